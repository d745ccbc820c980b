/*
 * Covers the path from an untrusted name to a new file on disk. The name is first turned into a
 * single component or refused, then checked against the folder, and then created so that an
 * existing entry is left alone. SafeCreateFileExclusive refuses a name with a separator, while
 * SafeCreateFileInFolder cleans it and adds a number when the name is taken. The file system tests
 * run in a ScratchFolder, so they work on real files and links.
 */
#include "SClass/FilesAndStreams/SafeFileName.h"

#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// For refused names, out is the empty string that the call must leave behind.
struct NameCase {
    const char* what;
    std::string in;
    bool accepted;
    std::string out;
};

// Tests the shape only: the lead byte gives the length and each following byte must look like
// 10xxxxxx. For example 0xC3 >> 5 is 6, so one more byte is expected.
bool IsValidUTF8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A length of 0 means a byte that cannot start a character. The second test catches a
        // character cut off at the end and keeps the loop below inside the string.
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

TEST(SafeFileNameTest, HostileNamesBecomeOneComponentOrAreRefused)
{
    // Replacement goes by character, not by byte: the two-byte C1 control becomes one dash, while
    // two malformed bytes become two. Dots are kept, since ..-x is an ordinary name once the
    // separator is gone; only names that are exactly . or .. are refused. The accented literals
    // are split because the hex escape would otherwise swallow the c.
    const std::vector<NameCase> cases = {
        {"parent path", "../x", true, "..-x"},
        {"separator", "a/b", true, "a-b"},
        {"absolute", "/etc/passwd", true, "-etc-passwd"},
        {"colon", "CD4:FITC", true, "CD4-FITC"},
        {"empty", "", false, ""},
        {"dot", ".", false, ""},
        {"dot dot", "..", false, ""},
        {"NUL inside", std::string("a\0b", 3), true, "a-b"},
        {"control characters", "a\tb\rc\nd\x7F", true, "a-b-c-d-"},
        {"C1 control", "a\xC2\x85z", true, "a-z"},
        {"malformed UTF-8", "a\xFF\xC3z", true, "a--z"},
        {"accented", "Sp\xC3\xA9" "cimen.fcs", true, "Sp\xC3\xA9" "cimen.fcs"},
        {"slash only", "/", true, "-"},
        {"dots and slash", "../..", true, "..-.."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled beforehand to show that a refusal clears the output.
        std::string out = "junk";
        EXPECT_EQ(MakeSafeFileName(c.in, out), c.accepted);
        EXPECT_EQ(out, c.out);
    }
}

TEST(SafeFileNameTest, LengthIsCappedInBytesWithoutSplittingACharacter)
{
    // 200 two-byte characters: 400 bytes, cut to 127 whole characters.
    std::string accented;
    for (int i = 0; i < 200; ++i) accented += "\xC3\xA9";
    std::string out;
    ASSERT_TRUE(MakeSafeFileName(accented, out));
    // The cap of 255 is odd, so the 128th two-byte character would not fit whole.
    EXPECT_EQ(out.size(), 254u);
    EXPECT_TRUE(IsValidUTF8(out));

    // Three-byte characters after one ASCII byte: 1 + 3k <= 255.
    std::string wide = "x";
    for (int i = 0; i < 100; ++i) wide += "\xE2\x82\xAC";   // euro sign
    ASSERT_TRUE(MakeSafeFileName(wide, out));
    // 1 + 3 * 84 is 253; one more character would make 256.
    EXPECT_EQ(out.size(), 253u);
    EXPECT_TRUE(IsValidUTF8(out));

    ASSERT_TRUE(MakeSafeFileName(std::string(300, 'a'), out));
    EXPECT_EQ(out, std::string(255, 'a'));

    ASSERT_TRUE(MakeSafeFileName("abcdef", out, 4));
    EXPECT_EQ(out, "abcd");

    // A Mac Roman name: 0x8E is "é", 0xC9 the ellipsis (three bytes in UTF-8).
    SString macRoman;
    // A pair takes 3 + 2 = 5 bytes, so the 300 characters come to 750 bytes and have to be cut
    // after conversion, not before.
    for (int i = 0; i < 300; ++i) macRoman.Append(static_cast<char>(i % 2 ? 0x8E : 0xC9));
    ASSERT_TRUE(MakeSafeFileNameMacRoman(macRoman, out));
    EXPECT_LE(out.size(), 255u);
    EXPECT_GE(out.size(), 252u);
    EXPECT_TRUE(IsValidUTF8(out));
    EXPECT_EQ(out.substr(0, 5), "\xE2\x80\xA6\xC3\xA9");

    SString hostile("x:y/z");
    ASSERT_TRUE(MakeSafeFileNameMacRoman(hostile, out));
    EXPECT_EQ(out, "x-y-z");
    EXPECT_FALSE(MakeSafeFileNameMacRoman(SString(".."), out));
}

TEST(SafeFileNameTest, NamesMustStayInsideTheFolder)
{
    ScratchFolder folder;
    ::mkdir(folder.File("sub").c_str(), 0700);
    EXPECT_TRUE(SafeNameStaysInFolder(folder.Path(), "data.fcs"));
    // Dots in the folder path are fine as long as it leads to a real folder; the rules below apply
    // to the name.
    EXPECT_TRUE(SafeNameStaysInFolder(folder.Path() + "/sub/..", "data.fcs"));
    // sub/x is refused although sub exists, because a name has to be a single component.
    for (const char* bad : {"..", ".", "", "a/b", "../data.fcs", "sub/x"})
        EXPECT_FALSE(SafeNameStaysInFolder(folder.Path(), bad)) << bad;
    EXPECT_FALSE(SafeNameStaysInFolder(folder.File("missing"), "data.fcs"));
}

TEST(SafeFileNameTest, CreationIsExclusiveAndNeverFollowsALink)
{
    ScratchFolder folder;
    const FSSpec where = folder.FolderSpec();
    FSSpec made;
    ASSERT_EQ(SafeCreateFileExclusive(where, "data.fcs", made), noErr);
    EXPECT_EQ(FSSpecPath(made), folder.File("data.fcs"));
    // The first call made the file, so the same name must now fail.
    EXPECT_EQ(SafeCreateFileExclusive(where, "data.fcs", made), dupFNErr);
    EXPECT_EQ(SafeCreateFileExclusive(where, "../escape.fcs", made), bdNamErr);
    EXPECT_EQ(SafeCreateFileExclusive(where, "..", made), bdNamErr);

    // A link of the name, even a dangling one, is never written through.
    ScratchFolder outside;
    ASSERT_EQ(::symlink(outside.File("target").c_str(), folder.File("link.fcs").c_str()), 0);
    EXPECT_EQ(SafeCreateFileExclusive(where, "link.fcs", made), dupFNErr);
    // An empty outside folder proves that the link's target was not created.
    EXPECT_TRUE(outside.Names().empty());

    FSSpec missing;
    FSPathMakeFSSpec(folder.File("nothere"), &missing);
    EXPECT_EQ(SafeCreateFileExclusive(missing, "x", made), dirNFErr);
}

TEST(SafeFileNameTest, ExistingNamesGetANumberInsteadOfBeingOverwritten)
{
    ScratchFolder folder;
    const FSSpec where = folder.FolderSpec();
    WriteFileBytes(folder.File("data.fcs"), BytesOf("keep"));
    FSSpec made;
    ASSERT_EQ(SafeCreateFileInFolder(where, "data.fcs", made), noErr);
    // The number goes before the extension and starts at 2; the next call finds 2 taken and moves
    // on to 3.
    EXPECT_EQ(FSSpecLeafName(made), "data 2.fcs");
    ASSERT_EQ(SafeCreateFileInFolder(where, "data.fcs", made), noErr);
    EXPECT_EQ(FSSpecLeafName(made), "data 3.fcs");
    ASSERT_EQ(SafeCreateFileInFolder(where, "a/b", made), noErr);
    EXPECT_EQ(FSSpecLeafName(made), "a-b");
    EXPECT_EQ(ReadFileBytes(folder.File("data.fcs")), BytesOf("keep"));
    EXPECT_EQ(SafeCreateFileInFolder(where, "..", made), bdNamErr);

    // Bounded: a name whose numbered forms all exist ends with -48.
    WriteFileBytes(folder.File("x"), BytesOf(""));
    WriteFileBytes(folder.File("x 2"), BytesOf(""));
    EXPECT_EQ(SafeCreateFileInFolder(where, "x", made, 1), dupFNErr);

    // Numbered names keep the cap and whole characters.
    const std::string numbered = SafeNumberedName(std::string(254, 'a') + ".txt", 12);
    // The suffix takes 7 bytes, so the 254 letters are shortened to 248 to stay at 255.
    EXPECT_EQ(numbered.size(), 255u);
    EXPECT_EQ(numbered.substr(numbered.size() - 7), " 12.txt");
    // A leading dot does not start an extension, so the number goes at the end.
    EXPECT_EQ(SafeNumberedName(".profile", 2), ".profile 2");
    std::string accented;
    // 254 bytes plus a two-byte suffix would be 256, so a whole character has to give way.
    for (int i = 0; i < 127; ++i) accented += "\xC3\xA9";
    EXPECT_TRUE(IsValidUTF8(SafeNumberedName(accented, 3)));
}
