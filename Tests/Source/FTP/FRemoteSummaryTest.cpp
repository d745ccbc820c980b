/*
 * Checks how summaries of remote FCS files are built and stored, without any network. Made-up FCS
 * files sit in an in-memory server whose callback is handed to BuildRemoteSummary; it records each
 * request, so the tests compare both the finished text and the exact fetches made for it.
 * WriteRemoteSummary is then checked against the files it leaves in a cache folder belonging to
 * the fixture. Notices, progress titles and cancel answers go through shared doubles, which are
 * reset before each test and must be loaded with answers before the call under test.
 */
#include "Source/Data/FTP/FRemoteSummary.h"

#include "Source/Data/FTP/FURLBrowseText.h"
#include "Tests/Source/FTP/RemoteSummaryCache.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// An FCS header whose TEXT runs from first to last, padded to size bytes.
std::string RemoteSummaryFCSBytes(const std::string& text, size_t size, const char* first = nullptr,
                                  const char* last = nullptr)
{
    char header[64];
    // The last offset is inclusive: the eight characters of "/$TOT/1/" give 58 and 65. The fields
    // fill 42 bytes, well inside the buffer.
    std::snprintf(header, sizeof header, "FCS3.0    %8d%8d%8d%8d", 58, static_cast<int>(58 + text.size() - 1), 0, 0);
    std::string bytes(header);
    // An override must be exactly eight characters long; any other length would shift the fields
    // after it.
    if (first != nullptr) bytes.replace(10, 8, first);
    if (last != nullptr) bytes.replace(18, 8, last);
    // Pads the 42 header bytes with blanks so that the text really begins at offset 58, as the
    // header says.
    bytes.resize(58, ' ');
    bytes += text;
    // Padding only ever lengthens: a size smaller than header plus text leaves the bytes whole.
    if (bytes.size() < size) bytes.resize(size, 'x');
    return bytes;
}

// Served files by address, and every fetch as "address limit".
struct RemoteSummaryServer {
    long Fetch(SString& url, SString& out, long limit)
    {
        // Recorded before the lookup, so a request for a missing file counts as a fetch too.
        fetches.push_back(Str(url) + " " + std::to_string(limit));
        out.Clear();
        auto it = files.find(Str(url));
        // Any result but 0 stands for failure; 550 is the FTP reply for a file that is
        // unavailable. out has already been cleared, so nothing from an earlier fetch remains in
        // it.
        if (it == files.end()) return 550;
        const std::string& bytes = it->second;
        // A limit of zero or less means the whole file, and a file shorter than the limit comes
        // back complete without an error.
        const size_t n = limit > 0 ? std::min(bytes.size(), static_cast<size_t>(limit)) : bytes.size();
        out.Append(bytes.data(), static_cast<SInt32>(n));
        return 0;
    }
    RemoteHeadFetch Fetcher()
    {
        // The callback holds a pointer to this server, so the server must outlive every use of it.
        return [this](SString& url, SString& out, long limit) { return Fetch(url, out, limit); };
    }
    // Keyed by the full address as requested, login included; the same file asked for without its
    // login would not be found.
    std::map<std::string, std::string> files;
    std::vector<std::string> fetches;
};

// Flattens the pairs into the alternating layout BuildRemoteSummary reads: address, size, address,
// size. Sizes are text, and "-1" stands for unknown.
SStringArray RemoteSummaryPairs(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    SStringArray out;
    for (const auto& [url, size] : pairs) {
        out.InsertItemAt(out.GetCount(), SStringOfStd(url));
        out.InsertItemAt(out.GetCount(), SStringOfStd(size));
    }
    return out;
}

class RemoteSummaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheNotificationDouble().Reset();
        TheProgressDouble().Reset();
    }
    std::filesystem::path CacheFolder() { return mCache.Folder(); }
    static std::string FileBytes(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // GoogleTest makes a new fixture object for each test, so each one gets its own
    // ScopedRemoteSummaryCache.
    ScopedRemoteSummaryCache mCache{"qy-summary-"};
};

TEST_F(RemoteSummaryTest, OnlyFCSFilesOfAKilobyteOrUnknownSizeAreSummarised)
{
    RemoteSummaryServer server;
    // The value FSC\A holds a backslash of its own, which must come out doubled to stay apart from
    // the new delimiters.
    server.files["ftp://h/d/a.fcs"] = RemoteSummaryFCSBytes("/$TOT/10/$P1N/FSC\\A/", 2000);
    // Only 300 bytes long, yet summarised: its size is listed as unknown, so the one-kilobyte rule
    // can't exclude it beforehand.
    server.files["ftp://h/d/unknown.fcs"] = RemoteSummaryFCSBytes("|$TOT|7|", 300);
    server.files["ftp://h/d/small.fcs"] = RemoteSummaryFCSBytes("/$TOT/1/", 1023);
    server.files["ftp://h/d/notes.txt"] = std::string(3000, 'n');
    // From here on each header has one fault: a first offset of 0, a letter among the digits, a
    // first offset after the last, and an end at 1,600 in a file of 1,500 bytes. Each is fetched
    // once and then adds no line.
    server.files["ftp://h/d/zeros.fcs"] = RemoteSummaryFCSBytes("/$TOT/1/", 3000, "       0", nullptr);
    server.files["ftp://h/d/letters.fcs"] = RemoteSummaryFCSBytes("/$TOT/1/", 3000, "     5x8", nullptr);
    server.files["ftp://h/d/backwards.fcs"] = RemoteSummaryFCSBytes("/$TOT/1/", 3000, "     100", "      99");
    server.files["ftp://h/d/short.fcs"] = RemoteSummaryFCSBytes("/$TOT/1/", 1500, nullptr, "    1600");
    SStringArray pairs = RemoteSummaryPairs({{"ftp://h/d/a.fcs", "2000"},
                                             {"ftp://h/d/small.fcs", "1023"},
                                             {"ftp://h/d/unknown.fcs", "-1"},
                                             {"ftp://h/d/notes.txt", "3000"},
                                             {"ftp://h/d/missing.fcs", "5000"},
                                             {"ftp://h/d/zeros.fcs", "3000"},
                                             {"ftp://h/d/letters.fcs", "3000"},
                                             {"ftp://h/d/backwards.fcs", "3000"},
                                             {"ftp://h/d/short.fcs", "1500"}});
    const std::string summary = BuildRemoteSummary(pairs, server.Fetcher());
    EXPECT_EQ(summary, "SUMMARY_FILE 1\r"
                       "ftp://h/d/a.fcs\r\\$TOT\\10\\$P1N\\FSC\\\\A\\\r"
                       "ftp://h/d/unknown.fcs\r\\$TOT\\7\\\r");
    // The small file is never fetched; every other one once, for its first
    // 4,096 bytes.
    EXPECT_EQ(server.fetches.size(), 8u);
    for (const std::string& fetch : server.fetches) {
        EXPECT_EQ(fetch.find("small"), std::string::npos);
        EXPECT_TRUE(fetch.ends_with(" 4096")) << fetch;
    }
    // The progress window names the work and moves once per file.
    EXPECT_EQ(TheProgressDouble().titles.front(), "Examining remote files...");
}

TEST_F(RemoteSummaryTest, ATextEndingPastTheFirstBlockIsFetchedAgainUpToItsEnd)
{
    RemoteSummaryServer server;
    // The text is 14 + 5,000 + 1 = 5,015 bytes, so it ends at offset 5,072 and the second fetch
    // must ask for 5,073 bytes.
    const std::string longText = "/$TOT/3/$NOTE/" + std::string(5000, 'k') + "/";
    server.files["ftp://h/long.fcs"] = RemoteSummaryFCSBytes(longText, 9000);
    // A TEXT said to end at 20,000,000 is never fetched that far.
    server.files["ftp://h/huge.fcs"] = RemoteSummaryFCSBytes("/$TOT/3/", 9000, nullptr, "20000000");
    SStringArray pairs = RemoteSummaryPairs({{"ftp://h/long.fcs", "9000"}, {"ftp://h/huge.fcs", "9000"}});
    const std::string summary = BuildRemoteSummary(pairs, server.Fetcher());
    EXPECT_EQ(summary, "SUMMARY_FILE 1\rftp://h/long.fcs\r\\$TOT\\3\\$NOTE\\" + std::string(5000, 'k') + "\\\r");
    // The second request starts over from the beginning of the file with a larger limit, and comes
    // before the next file's first request. huge.fcs stops after one fetch and adds no line.
    EXPECT_EQ(server.fetches, (std::vector<std::string>{"ftp://h/long.fcs 4096",
                                                        "ftp://h/long.fcs " + std::to_string(58 + longText.size()),
                                                        "ftp://h/huge.fcs 4096"}));
}

TEST_F(RemoteSummaryTest, SummaryLinesCarryNoLoginAndCancelKeepsWhatWasExamined)
{
    RemoteSummaryServer server;
    server.files["ftp://ann:secret@h/a.fcs"] = RemoteSummaryFCSBytes("/$TOT/1/", 2000);
    server.files["ftp://h/b.fcs"] = RemoteSummaryFCSBytes("/$TOT/2/", 2000);
    SStringArray pairs = RemoteSummaryPairs({{"ftp://ann:secret@h/a.fcs", "2000"}, {"ftp://h/b.fcs", "2000"}});
    // The first answer lets a.fcs go ahead and the second stops the run, so b.fcs is never
    // requested.
    TheProgressDouble().stopAnswers.Push(false, true);
    const std::string summary = BuildRemoteSummary(pairs, server.Fetcher());
    EXPECT_EQ(summary, "SUMMARY_FILE 1\rftp://h/a.fcs\r\\$TOT\\1\\\r");
    // The login is still needed to fetch the file, so it appears in the request while the summary
    // line above has lost it.
    EXPECT_EQ(server.fetches, (std::vector<std::string>{"ftp://ann:secret@h/a.fcs 4096"}));
}

TEST_F(RemoteSummaryTest, TheSummaryFileIsWrittenPrivatelyIntoTheCacheFolder)
{
    struct Case {
        const char* name;
        const char* file;   // null: refused with notification 178
    };
    // The name starting with byte A5, the Mac Roman bullet, is stored under its three-byte UTF-8
    // form. Its literals are split because the C and a of "CacheInfo" are hex digits and would be
    // taken into the escape.
    const Case cases[] = {
        {"run 1", "run 1"}, {"cache7", "_cache7"}, {"\xA5" "CacheInfo.Txt", "_\xE2\x80\xA2" "CacheInfo.Txt"},
        {"..", nullptr},    {"a/b", nullptr},     {"", nullptr},
    };
    const std::string text = "SUMMARY_FILE 1\rftp://h/a.fcs\r\\$TOT\\1\\\r";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the notice counts below belong to one name only.
        TheNotificationDouble().Reset();
        FSSpec spec{};
        const OSErr err = WriteRemoteSummary(text, SString(c.name), spec);
        if (c.file == nullptr) {
            EXPECT_NE(err, noErr);
            // An ASSERT, because the next line indexes the first notice.
            ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
            EXPECT_EQ(TheNotificationDouble().notices[0].message, "Error creating summary file in Cache folder");
            continue;
        }
        ASSERT_EQ(err, noErr);
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
        const std::filesystem::path path = CacheFolder() / c.file;
        EXPECT_EQ(FSSpecPath(spec), path.string());
        EXPECT_EQ(FileBytes(path), text);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type bits; what remains must be read and write for the owner and
        // nothing for anyone else.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // A second summary of the same name replaces the first; a folder in its
    // place is left alone and the summary refused.
    FSSpec spec{};
    // "run 1" is still there from the table above and holds a longer text, so leftover bytes would
    // show if the old content were not fully replaced.
    ASSERT_EQ(WriteRemoteSummary("SUMMARY_FILE 1\r", SString("run 1"), spec), noErr);
    EXPECT_EQ(FileBytes(CacheFolder() / "run 1"), "SUMMARY_FILE 1\r");
    std::filesystem::create_directory(CacheFolder() / "taken");
    TheNotificationDouble().Reset();
    EXPECT_NE(WriteRemoteSummary(text, SString("taken"), spec), noErr);
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(CacheFolder() / "taken"));
}

}  // namespace
