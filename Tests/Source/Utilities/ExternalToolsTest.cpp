// The runner the file checks rely on: a tool's exit code and output come
// back as the tool gave them, standard error only when asked for, and a
// page file that is not a gray PGM reads as null rather than as a picture.
#include "Tests/Support/ExternalTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

TEST(ExternalToolsTest, ExitCodeAndOutputComeBackAsTheToolGaveThem)
{
    for (const char* tool : {"printf", "ls"})
        if (!exttools::HasTool(tool)) GTEST_SKIP() << tool << " not on PATH";
    EXPECT_NE(exttools::FindTool("ls").find('/'), std::string::npos);
    EXPECT_EQ(exttools::FindTool("no-such-tool-here"), "");

    exttools::ToolRun run = exttools::RunTool({"printf", "one\\ntwo"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "one\ntwo");

    // ls on a missing file: a non-zero code, its complaint on standard error.
    const std::string missing = (exttools::OutputDir("tool-output") / "no-such-file").string();
    run = exttools::RunTool({"ls", missing});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
    run = exttools::RunTool({"ls", missing}, exttools::ToolOutput::kStdoutAndStderr);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("no-such-file"), std::string::npos) << run.output;

    // A run after a longer one does not see the earlier output.
    EXPECT_EQ(exttools::RunTool({"printf", "x"}).output, "x");
    EXPECT_EQ(exttools::RunTool({"no-such-tool-here"}).exitCode, -1);
    EXPECT_EQ(exttools::RunTool({}).exitCode, -1);
}

TEST(ExternalToolsTest, ReadsGrayPgmAndRefusesWhatIsNotOne)
{
    const auto dir = exttools::OutputDir("tool-output");
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"gray.pgm", std::string("P5\n3 2\n255\n") + std::string("\x00\x80\xFF\x10\x20\x30", 6), true},
        {"short.pgm", std::string("P5\n3 2\n255\n") + std::string("\x00\x80", 2), false},
        {"ascii.pgm", "P2\n3 2\n255\n0 1 2 3 4 5\n", false},
        {"deep.pgm", std::string("P5\n1 1\n65535\n") + std::string("\x00\x00", 2), false},
        {"empty.pgm", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / (std::to_string(::getpid()) + "-" + c.name);
        exttools::WriteOutputFile(file, c.bytes.data(), c.bytes.size());
        const exttools::GrayPage page = exttools::ReadPgm(file);
        std::filesystem::remove(file);
        EXPECT_EQ(page.isNull(), !c.valid);
        if (!c.valid) continue;
        ASSERT_EQ(page.width, 3);
        ASSERT_EQ(page.height, 2);
        EXPECT_EQ(page.gray(1, 0), 0x80);
        EXPECT_EQ(page.gray(2, 1), 0x30);
        EXPECT_EQ(page.DarkIn(0, 0, 3, 2), 4);   // below 96: 0x00, 0x10, 0x20, 0x30
        EXPECT_EQ(page.DarkIn(-5, 1, 99, 99), 3);  // clipped to the page
        EXPECT_EQ(page.DarkBounds(), (std::vector<int>{0, 0, 3, 2}));
    }
    EXPECT_TRUE(exttools::ReadPgm(dir / "never-written.pgm").isNull());
}
