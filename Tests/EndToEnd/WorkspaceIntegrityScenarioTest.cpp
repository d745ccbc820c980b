// A workspace saved through File > Save As…, changed on disk afterwards the
// way a failing disk changes it (one bit, one unwritten sector), then opened
// again through File > Open…: the person is told which file changed, and
// the undamaged file opens without a word and shows the file's own count.
#include "Tests/EndToEnd/EndToEndSupport.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/TestHelpers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace e2e;

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps each byte as stored. A file that cannot be opened gives an empty string,
    // not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    // Truncating matters because every case writes to the same path: no tail of the previous
    // case's bytes may remain.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class WorkspaceIntegrityScenarioTest : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        // The shared pointers are handed over here, so the test later empties the vector in place
        // instead of replacing it.
        KeepNotices(mNotices, mLastNotice);
    }
    std::shared_ptr<std::vector<std::string>> mNotices = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<LWindow*> mLastNotice = std::make_shared<LWindow*>(nullptr);

};

TEST_F(WorkspaceIntegrityScenarioTest, AFileChangedOnDiskAfterItsSaveOpensWithANoticeNamingIt)
{
    const std::string data = FCSPath("Data001.fcs");
    if (!std::filesystem::exists(data)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    const IntegerFCS fcs = ReadIntegerFCS(data);
    const std::string events = fcs.keywords.at("$TOT");

    FWorkspace* ws = NewWorkspaceWithSamples({"Data001.fcs"});
    ASSERT_NE(ws, nullptr);
    std::vector<std::string> rows = SampleRows(ws);
    ASSERT_EQ(Cell(rows, RowNamed(rows, "Data.001"), "#Cells"), events);
    const std::string path = OutDir() + "/Run.qn";
    ASSERT_TRUE(ChooseWithFile(ws->GetWindow(), "File", "Save As…", path));
    ASSERT_TRUE(RunUntil([&path]() { return std::filesystem::exists(path); }, 10000)) << "nothing written";
    // The file existing does not show that its writing has ended, so events run a little longer
    // before the bytes are read.
    RunFor(300);
    ASSERT_TRUE(CloseWorkspace(ws));
    const std::string saved = ReadAll(path);
    EXPECT_EQ(*mNotices, std::vector<std::string>{});

    // One bit of the sample's stored name; an unwritten sector where the
    // analysis tree of the sample lies.
    std::string renamed = saved;
    const size_t name = renamed.find("Data.001");
    ASSERT_NE(name, std::string::npos);
    // Index 7 is the final '1' of "Data.001": 0x31 becomes 0x30, giving "Data.000". The text stays
    // well formed and of equal length, so neither a parse error nor a changed size gives the
    // damage away.
    renamed[name + 7] ^= 0x01;
    std::string unwritten = saved;
    // Rounds down to a 512-byte boundary: a name at 1300 gives sector 1024, zeroed through 1535.
    // The min below stops at the end of the file when the last sector is short.
    const size_t sector = (name / 512) * 512;
    std::fill(unwritten.begin() + long(sector), unwritten.begin() + long(std::min(sector + 512, unwritten.size())), '\0');

    struct Case {
        const char* what;
        // A reference, so the three strings must outlive the table of cases.
        const std::string& bytes;
        std::vector<std::string> told;   // each in one notice; none: no notice
    };
    const Case cases[] = {
        {"one bit changed", renamed, {"was changed after Qyntel saved it", "File \"Run.qn\": its bytes no longer match"}},
        {"a sector unwritten", unwritten, {"File \"Run.qn\""}},
        {"as saved", saved, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(path, c.bytes);
        mNotices->clear();
        *mLastNotice = nullptr;
        // Taken before the menu command, so that a larger count afterwards means a workspace was
        // opened.
        const size_t before = mApp->GetWorkspaceList().size();
        AnswerFileDialogAfterNotices(path);
        ASSERT_TRUE(ChooseMenu(nullptr, "File", "Open…"));
        // The result is not checked: a notice or a new workspace ends the wait, and a timeout is
        // left to the checks below. The extra run after it lets a second notice or a late window
        // arrive.
        RunUntil([this, before]() { return mApp->GetWorkspaceList().size() > before || !mNotices->empty(); }, 10000);
        RunFor(800);
        if (c.told.empty()) {
            EXPECT_EQ(*mNotices, std::vector<std::string>{});
        } else {
            // Must stop the test when it fails, since front() needs an element.
            ASSERT_EQ(mNotices->size(), 1u) << ::testing::PrintToString(*mNotices);
            for (const std::string& part : c.told) EXPECT_NE(mNotices->front().find(part), std::string::npos) << mNotices->front();
        }
        // A damaged file may be opened or refused, as long as it was told; only the undamaged one
        // has to open.
        if (mApp->GetWorkspaceList().size() > before) {
            FWorkspace* opened = mApp->GetWorkspaceList().back();
            // One row is present without samples, so more than one means the sample has arrived.
            RunUntil([opened]() { return SampleRows(opened).size() > 1; }, 5000);
            rows = SampleRows(opened);
            if (c.told.empty()) {
                EXPECT_EQ(Cell(rows, RowNamed(rows, "Data.001"), "#Cells"), events);
            }
            EXPECT_TRUE(CloseWorkspace(opened));
        } else {
            EXPECT_FALSE(c.told.empty()) << "the undamaged file was refused";
        }
    }
}

}  // namespace
