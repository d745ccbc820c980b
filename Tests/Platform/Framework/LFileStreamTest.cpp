/*
 * Checks file access against real files in a temporary directory: typed values and blocks through
 * the stream, whole forks through the file object, and the error code raised for each misuse. What
 * was written is compared through a standard file stream as well, so a mistake made alike in
 * writing and reading would still show. A fork has to be opened before it is used, and the bytes
 * are compared after it is closed.
 */
#include "Platform/Framework/LFileStream.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

class LFileStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the trailing X
        // characters in place.
        char templ[] = "/tmp/qy-lfile-test-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        mRoot = templ;
        // The spec names a file that does not exist yet; each test creates it through the object
        // under test.
        FSPathMakeFSSpec(mRoot + "/file", &mSpec);
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + mRoot + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string Contents() const
    {
        std::ifstream in(mRoot + "/file", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string mRoot;
    FSSpec mSpec;
};

} // namespace

TEST_F(LFileStreamTest, NumbersGoToTheFileBigEndianAndReadBack)
{
    LFileStream stream(mSpec);
    stream.CreateNewDataFile('QyTl', 'TEXT');
    stream.OpenDataFork(fsRdWrPerm);
    stream << SInt32(0x01020304) << SInt16(-2) << UInt8(0xAB);
    Str255 p = {3, 'a', 'b', 'c'};
    stream.WritePString(p);
    // 4 + 2 + 1 bytes for the numbers, then a length byte and three characters for the string: 11.
    EXPECT_EQ(stream.GetLength(), 11);
    EXPECT_EQ(stream.GetMarker(), 11);
    stream.CloseDataFork();
    // The literal is split after \x03 because a, b and c are hex digits and would otherwise be
    // read as part of the escape.
    EXPECT_EQ(Contents(), std::string("\x01\x02\x03\x04\xFF\xFE\xAB\x03" "abc", 11));

    stream.OpenDataFork(fsRdPerm);
    SInt32 l = 0;
    SInt16 s = 0;
    UInt8 b = 0;
    stream >> l >> s >> b;
    EXPECT_EQ(l, 0x01020304);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(b, 0xAB);
    // Three back from 11 is marker 8, just behind the string's length byte at 7.
    stream.SetMarker(-3, streamFrom_End);
    char tail[3];
    stream.ReadBlock(tail, 3);
    EXPECT_EQ(std::string(tail, 3), "abc");
    // A fixed-size value that the file cannot complete is an error.
    EXPECT_EQ(CodeOf([&] { stream >> l; }), eofErr);
    // An impossible marker raises an error here, with different codes for before the start and
    // past the end. A handle stream pins the marker to its data instead.
    EXPECT_EQ(CodeOf([&] { stream.SetMarker(-1, streamFrom_Start); }), posErr);
    EXPECT_EQ(CodeOf([&] { stream.SetMarker(1, streamFrom_End); }), eofErr);
    EXPECT_EQ(CodeOf([&] { stream.SetLength(0); }), wrPermErr);
    stream.CloseDataFork();
}

TEST_F(LFileStreamTest, LengthAndMarkerFollowTheFork)
{
    LFileStream stream(mSpec);
    stream.CreateNewDataFile(0, 0);
    stream.OpenDataFork(fsRdWrPerm);
    stream.WriteBlock("0123456789", 10);
    stream.SetMarker(4, streamFrom_Start);
    stream.SetLength(2);
    EXPECT_EQ(stream.GetLength(), 2);
    // The marker stood at 4 and is pulled back to the new end, so it does not point past the data.
    EXPECT_EQ(stream.GetMarker(), 2);
    stream.SetMarker(0, streamFrom_End);
    stream.WriteBlock("xy", 2);
    stream.CloseDataFork();
    EXPECT_EQ(Contents(), "01xy");
}

TEST_F(LFileStreamTest, FileObjectCreatesOpensAndMovesWholeForks)
{
    LFile file(mSpec);
    EXPECT_FALSE(file.SpecifierExists());
    EXPECT_EQ(CodeOf([&] { file.OpenDataFork(fsRdPerm); }), fnfErr);
    EXPECT_EQ(CodeOf([&] { file.OpenResourceFork(fsRdPerm); }), fnfErr);
    file.CreateNewFile('QyTl', 'TEXT');
    EXPECT_TRUE(file.SpecifierExists());
    EXPECT_EQ(CodeOf([&] { file.CreateNewDataFile('QyTl', 'TEXT'); }), dupFNErr);
    // Creating the file gave it no resource fork to read, and that is told apart from a missing
    // file, which gave fnfErr above.
    EXPECT_EQ(CodeOf([&] { file.OpenResourceFork(fsRdPerm); }), eofErr);
    EXPECT_EQ(CodeOf([&] { file.ReadDataFork(); }), rfNumErr);

    const SInt16 ref = file.OpenDataFork(fsRdWrPerm);
    EXPECT_NE(ref, 0);
    EXPECT_EQ(file.OpenDataFork(fsRdWrPerm), ref);   // already open
    file.WriteDataFork("a longer text", 13);
    // Each write replaces the whole fork: the shorter text must not leave the tail of the longer
    // one behind it.
    file.WriteDataFork("short", 5);
    Handle h = file.ReadDataFork();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(*h, static_cast<size_t>(GetHandleSize(h))), "short");
    // The handle from ReadDataFork belongs to the caller.
    DisposeHandle(h);
    file.CloseDataFork();
    file.CloseDataFork();   // closing twice is harmless
    EXPECT_EQ(file.GetDataForkRefNum(), 0);
    EXPECT_EQ(Contents(), "short");

    FSSpec other, got;
    FSPathMakeFSSpec(mRoot + "/other", &other);
    file.SetSpecifier(other);
    file.GetSpecifier(got);
    EXPECT_TRUE(file.UsesSpecifier(other));
    EXPECT_TRUE(FSSpecsEqual(got, other));
}
