/*
 * Checks how directory listings become table rows, and the small text rules behind remote
 * summaries. Listing text goes through ParseDirectoryListing into an SStringTable, and each row is
 * flattened into one string so that a whole row can be compared at once. Fixed listings pin down
 * the odd lines; a real temporary folder, listed by ls and by the Python FTP server's code, then
 * checks the same parser against genuine output. The last group needs no files and covers header
 * offsets, delimiter conversion and the names a summary may take.
 */
#include "Source/Data/FTP/FURLBrowseText.h"

#include "SClass/Strings/SStringTable.h"
#include "Source/Data/FTP/QyntelCache.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// One listing row as "name|target|shown size|date|time|bytes|permissions".
std::string ListingRowText(const SStringTable& table, SInt32 row)
{
    std::string out;
    // This order of columns is the order of the fields in every expected string below.
    for (SInt32 c : {kListingName, kListingLinkTarget, kListingSizeShown, kListingDate, kListingTime,
                     kListingSizeBytes, kListingPermissions}) {
        // The separator depends on text already being there, so fields line up only when the name,
        // which comes first, is not empty. A missing cell still leaves its empty field, as in "My
        // Folder|||".
        if (!out.empty()) out += '|';
        const SString* cell = table.GetCell(row, c);
        if (cell != nullptr) out += Str(*cell);
    }
    return out;
}

// The year is fixed by default so that the results don't depend on the clock. It fills in for
// lines that give a time instead of a year.
std::vector<std::string> ParsedRows(const std::string& listing, const char* year = "2024")
{
    SStringTable table;
    ParseDirectoryListing(listing, SString(year), table);
    std::vector<std::string> rows;
    for (SInt32 r = 0; r < table.GetNRows(); ++r) rows.push_back(ListingRowText(table, r));
    return rows;
}

TEST(DirectoryListing, LongUnixLinesBecomeRows)
{
    // Nine lines go in and four rows come out: the total, the "." and ".." entries, the line cut
    // off after its group and the blank line give none.
    const std::string listing =
        "total 2312\r\n"
        "drwxr-xr-x   2 ann      lab          4096 Mar 14  2005 My Folder\r\n"
        "-rw-r--r--   1 ann      lab       2345678 Jun  2 09:15 big run.fcs\r\n"
        "lrwxrwxrwx   1 ann      lab             7 Jun  2 09:15 latest -> big run.fcs\r\n"
        "-rw-r--r--   1 ann      lab             5 Jan  1  2005 a->b\r\n"
        "drwxr-xr-x   3 ann      lab          4096 Jun  2 09:15 .\r\n"
        "drwxr-xr-x   3 ann      lab          4096 Jun  2 09:15 ..\r\n"
        "-rw-r--r--   1 ann      lab\r\n"
        "\r\n";
    // A folder shows no size but keeps its 4096 in the bytes column. A line with a year has no
    // time and shows 00:00; a line with a time takes the year passed in.
    EXPECT_EQ(ParsedRows(listing), (std::vector<std::string>{
                                       "My Folder|||Mar 14, 2005|00:00|4096|drwxr-xr-x",
                                       "big run.fcs||2.3 Mb|Jun 2, 2024|09:15|2345678|-rw-r--r--",
                                       "latest|big run.fcs|7 bytes|Jun 2, 2024|09:15|7|lrwxrwxrwx",
                                       // Only a link's name has a target.
                                       "a->b||5 bytes|Jan 1, 2005|00:00|5|-rw-r--r--",
                                   }));
    // Lines ended by CR alone, LF alone, or with a leading line feed.
    EXPECT_EQ(ParsedRows("-rw-r--r-- 1 a b 999 Feb  3  2001 one\r-rw-r--r-- 1 a b 1500 Feb  3  2001 two\n"
                         "\n-rw-r--r-- 1 a b 15000 Feb  3  2001 three"),
              (std::vector<std::string>{"one||999 bytes|Feb 3, 2001|00:00|999|-rw-r--r--",
                                        "two||1.5 Kb|Feb 3, 2001|00:00|1500|-rw-r--r--",
                                        "three||15 Kb|Feb 3, 2001|00:00|15000|-rw-r--r--"}));
    EXPECT_TRUE(ParsedRows("").empty());
}

TEST(DirectoryListing, SizesAreShownInTheLargestUnitBelowAThousand)
{
    // Units step by 1,000, and exactly 1,000 stays in bytes. Digits are cut, not rounded: 1999
    // gives 1.9 Kb and 9999999 gives 9.9 Mb. The decimal is dropped from ten units up, and Gb is
    // the largest unit, hence 7000 Gb. The last two sizes don't fit a signed 32-bit integer.
    const std::pair<const char*, const char*> cases[] = {
        {"5", "5 bytes"},        {"0", "0 bytes"},         {"999", "999 bytes"},     {"1000", "1000 bytes"},
        {"1001", "1.0 Kb"},      {"1500", "1.5 Kb"},       {"1999", "1.9 Kb"},       {"15000", "15 Kb"},
        {"2345678", "2.3 Mb"},   {"9999999", "9.9 Mb"},    {"10000000", "10 Mb"},    {"3500000000", "3.5 Gb"},
        {"7000000000000", "7000 Gb"},
    };
    for (const auto& [token, shown] : cases) EXPECT_EQ(Str(ListingSizeForDisplay(token)), shown) << token;
}

// A folder of the cases the browser meets, listed by GNU ls and by the FTP
// server's own listing code.
class RealListingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's folder.
        mDir = std::filesystem::path(testing::TempDir()) / ("qy-listing-" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left, since an extra entry
        // would upset the row count.
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directories(mDir / "My Folder");
        // The names include single and double blanks, which the parser must keep exactly as they
        // are.
        const std::map<std::string, size_t> files = {{"five.fcs", 5},          {"nine nine nine", 999},
                                                     {"one k.fcs", 1500},      {"fifteen.fcs", 15000},
                                                     {"big  blanks.fcs", 2345678}};
        // Each temporary stream closes at the end of its statement, so the contents are on file
        // before SetModified sets the dates; a later write would change them again.
        for (const auto& [name, size] : files) std::ofstream(mDir / name) << std::string(size, 'x');
        // The target is relative, so a listing shows it as plain "five.fcs" and not as a path that
        // differs from run to run.
        std::filesystem::create_symlink("five.fcs", mDir / "link to five");
        std::tm old{};
        // tm_year counts from 1900 and tm_mon from 0, so this is 14 March 2005. Noon keeps the day
        // clear of midnight, and tm_isdst = -1 leaves daylight saving to mktime.
        old.tm_year = 2005 - 1900;
        old.tm_mon = 2;
        old.tm_mday = 14;
        old.tm_hour = 12;
        old.tm_isdst = -1;
        SetModified("My Folder", std::mktime(&old));
        SetModified("nine nine nine", std::mktime(&old));
        ::utimensat(AT_FDCWD, (mDir / "link to five").c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }
    void SetModified(const char* name, std::time_t when)
    {
        // The first entry is the access time, the second the modification time that listings show.
        const timespec times[2] = {{when, 0}, {when, 0}};
        ::utimensat(AT_FDCWD, (mDir / name).c_str(), times, 0);
    }
    // Returns whatever the command printed. The exit status is not passed on, so callers recognise
    // a failed command by its empty output and skip the test.
    static std::string Run(const std::string& command)
    {
        std::string out;
        FILE* p = ::popen(command.c_str(), "r");
        if (p == nullptr) return out;
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        ::pclose(p);
        return out;
    }
    void ExpectTheFolder(const std::string& listing)
    {
        SStringTable table;
        ParseDirectoryListing(listing, CurrentListingYear(), table);
        // Keyed by name, so the checks don't depend on the order in which either program lists the
        // folder.
        std::map<std::string, std::string> rows;
        for (SInt32 r = 0; r < table.GetNRows(); ++r) rows[Str(*table.GetCell(r, kListingName))] = ListingRowText(table, r);
        const std::string year = Str(CurrentListingYear());
        // Five files, one folder and one link. It is an ASSERT because looking up a missing name
        // below would quietly insert an empty row.
        ASSERT_EQ(rows.size(), 7u) << listing;
        EXPECT_TRUE(rows["My Folder"].starts_with("My Folder|||Mar 14, 2005|00")) << rows["My Folder"];
        // The file was dated at noon, yet 00:00 is expected: for old files the listing gives the
        // year in place of the time.
        EXPECT_TRUE(rows["nine nine nine"].starts_with("nine nine nine||999 bytes|Mar 14, 2005|00:00|999")) << rows["nine nine nine"];
        EXPECT_TRUE(rows["five.fcs"].starts_with("five.fcs||5 bytes|")) << rows["five.fcs"];
        EXPECT_TRUE(rows["one k.fcs"].starts_with("one k.fcs||1.5 Kb")) << rows["one k.fcs"];
        EXPECT_TRUE(rows["fifteen.fcs"].starts_with("fifteen.fcs||15 Kb")) << rows["fifteen.fcs"];
        EXPECT_TRUE(rows["big  blanks.fcs"].starts_with("big  blanks.fcs||2.3 Mb")) << rows["big  blanks.fcs"];
        EXPECT_TRUE(rows["link to five"].starts_with("link to five|five.fcs|")) << rows["link to five"];
        // Files of this year show their time and the current year.
        const std::string& recent = rows["fifteen.fcs"];
        // The comma and the bar tie the match to the end of the date field, so a year elsewhere in
        // the row can't satisfy it.
        EXPECT_NE(recent.find(", " + year + "|"), std::string::npos) << recent;
        EXPECT_EQ(recent.find("|00:00|"), std::string::npos) << recent;
        // Only the owner's first permissions are compared, since the rest depend on the umask of
        // whoever runs the test.
        EXPECT_NE(recent.find("|15000|-rw"), std::string::npos) << recent;
    }
    std::filesystem::path mDir;
};

TEST_F(RealListingTest, GnuLsLongListingIsRead)
{
    // LC_ALL=C gives English month names and a fixed date style whatever the machine's locale is.
    const std::string listing = Run("LC_ALL=C ls -l '" + mDir.string() + "' 2>/dev/null");
    if (listing.empty()) GTEST_SKIP() << "ls gave no listing";
    ExpectTheFolder(listing);
}

// use_gmt_times=False makes the server code print local times, in line with the local dates from
// SetUp. The namespace object takes the place of a connection, so no server has to run.
TEST_F(RealListingTest, FtpServerListingIsRead)
{
    // The listing code of the FTP server the loopback tests run.
    const std::string script =
        "import sys, types\n"
        "from pyftpdlib.filesystems import AbstractedFS\n"
        "root = sys.argv[1]\n"
        "fs = AbstractedFS(root, types.SimpleNamespace(use_gmt_times=False, unicode_errors='replace'))\n"
        "import os\n"
        "for line in fs.format_list(root, sorted(os.listdir(root))): sys.stdout.buffer.write(line)\n";
    // Placed beside the test folder and not inside it, where it would be listed as an eighth
    // entry.
    const std::filesystem::path file = mDir.parent_path() / ("qy-list-" + std::to_string(::getpid()) + ".py");
    std::ofstream(file) << script;
    const std::string listing = Run("/usr/bin/python3 '" + file.string() + "' '" + mDir.string() + "' 2>/dev/null");
    std::filesystem::remove(file);
    if (listing.empty()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
    // These lines end in CR LF while those of ls end in LF, so the two tests together cover both
    // endings with real output.
    EXPECT_NE(listing.find("\r\n"), std::string::npos);
    ExpectTheFolder(listing);
}

// ---- summaries --------------------------------------------------------------------------

TEST(RemoteSummaryText, TextOffsetsAreDigitsInOrder)
{
    struct Case {
        const char* header;   // from offset 10: first, then last, eight characters each
        bool ok;
        uint64_t first, last;
    };
    // Numbers may stand left or right in their field, or be zero-padded. In "      5 8   1023" the
    // first field is a plain 5; it is the second, "8   1023", that fails for its inner blanks. A
    // first offset equal to the last is a TEXT of one byte and is accepted, while 0 is refused.
    // The last header ends two characters before its second field is full.
    const Case cases[] = {
        {"      58    1023", true, 58, 1023},
        {"58      1023    ", true, 58, 1023},
        {"0000005800065535", true, 58, 65535},
        {"       1       1", true, 1, 1},
        {"       0    1023", false, 0, 0},
        {"    1024    1023", false, 0, 0},
        {"     -58    1023", false, 0, 0},
        {"      5 8   1023", false, 0, 0},
        {"     0x1    1023", false, 0, 0},
        {"            1023", false, 0, 0},
        {"      58    10", false, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string header = std::string("FCS3.0    ") + c.header;
        // No expected offset is 99, so a success that left either value unset would be noticed.
        uint64_t first = 99, last = 99;
        EXPECT_EQ(ReadTextSegmentOffsets(header, first, last), c.ok) << c.header;
        if (c.ok) {
            EXPECT_EQ(first, c.first) << c.header;
            EXPECT_EQ(last, c.last) << c.header;
        }
    }
}

TEST(RemoteSummaryText, DelimiterBecomesABackslashOnOneLine)
{
    // A CR that serves as the delimiter becomes a backslash, while a CR or LF inside a value
    // becomes a blank. A text already using backslashes comes back unchanged, and an empty one
    // stays empty.
    const std::pair<std::string, std::string> cases[] = {
        {"/$TOT/10/$PAR/2/", "\\$TOT\\10\\$PAR\\2\\"},
        {"/PATH/C:\\data\\a/", "\\PATH\\C:\\\\data\\\\a\\"},
        {"|$TOT|10|", "\\$TOT\\10\\"},
        {"\\$TOT\\10\\", "\\$TOT\\10\\"},
        {"/NOTE/two\rlines\nhere/", "\\NOTE\\two lines here\\"},
        {"\r$TOT\r10\r", "\\$TOT\\10\\"},
        {"", ""},
    };
    for (const auto& [text, line] : cases) EXPECT_EQ(SummaryLineOfText(text), line) << text;
}

TEST(RemoteSummaryText, SummaryNamesAreOneSafeComponent)
{
    // Only lower-case "cache" followed by nothing but digits gets the underscore, as does the
    // index file's own name; "cache", "cache1a" and "Cache12" pass as they are. Empty names, "."
    // and "..", slashes and control characters are refused, but "..." is an ordinary name.
    const std::pair<std::string, const char*> cases[] = {
        {"run1", "run1"},
        {"a b", "a b"},
        {"127.0.0.1:2121", "127.0.0.1:2121"},
        {"cache12", "_cache12"},
        {"cache", "cache"},
        {"cache1a", "cache1a"},
        {"Cache12", "Cache12"},
        {kCacheIndexFileName, "_\xA5" "CacheInfo.Txt"},
        {"", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {"...", "..."},
        {"a/b", nullptr},
        {std::string("a\0b", 3), nullptr},
        {"tab\there", nullptr},
        {"del\x7F", nullptr},
    };
    for (const auto& [name, expected] : cases) {
        // No case expects "unchanged", so a success that never wrote to out would fail the
        // comparison.
        SString in, out("unchanged");
        // Assigned with an explicit length so that the name with a zero byte arrives whole; read
        // as a C string it would shrink to "a" and be accepted.
        in.Assign(name.data(), static_cast<SInt32>(name.size()));
        EXPECT_EQ(SummaryFileName(in, out), expected != nullptr) << name;
        if (expected != nullptr) {
            EXPECT_EQ(Str(out), expected) << name;
        }
    }
}

}  // namespace
