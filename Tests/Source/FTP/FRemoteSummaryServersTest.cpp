// Summaries of the real test FCS files served by real loopback servers.
#include "Source/UI/FTP/FRemoteFilesService.h"
#include "Source/Data/FTP/FURLBrowseText.h"
#include "Source/Data/FTP/FURLProcessing.h"
#include "SClass/Strings/SStringTable.h"
#include "Tests/Source/FTP/RemoteSummaryCache.h"
#include "Tests/Support/LoopbackServers.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// A path that can't be opened yields an empty string, not an error; ExpectedSummaryLines then
// treats it as too short and gives no lines.
std::string ServedFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The summary lines the test expects for a local file: its address and its
// TEXT with the delimiter a backslash (backslashes doubled first), CR and LF
// blanks; nothing for files under 1,024 bytes or not starting "FCS".
std::string ExpectedSummaryLines(const std::string& url, const std::string& bytes)
{
    // The size test comes first so that the substr calls at offsets 10 and 18 can't run past the
    // end and throw.
    if (bytes.size() < 1024 || bytes.compare(0, 3, "FCS") != 0) return "";
    // The two offsets are eight-character decimal fields. strtoul skips their leading blanks, and
    // the explicit base 10 keeps a zero-padded field from being read as octal.
    const size_t first = std::strtoul(bytes.substr(10, 8).c_str(), nullptr, 10);
    const size_t last = std::strtoul(bytes.substr(18, 8).c_str(), nullptr, 10);
    // The last offset is inclusive, hence the + 1: offsets 58 and 1023 give 966 bytes.
    std::string text = bytes.substr(first, last - first + 1);
    // A TEXT already delimited by backslashes is left as it is, since doubling would turn each
    // delimiter into an escaped backslash.
    if (text[0] != '\\') {
        std::string escaped;
        for (char c : text) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        // std::replace takes the old value by reference. It refers to text, not to escaped, so it
        // keeps its value while escaped is being overwritten.
        std::replace(escaped.begin(), escaped.end(), text[0], '\\');
        text = escaped;
    }
    // This has to follow the delimiter step: a CR or LF used as delimiter is a backslash by now,
    // so only those inside values become blanks. A CR left in would end the summary line early.
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return url + "\r" + text + "\r";
}

class RemoteSummaryServersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mData = std::filesystem::path(RealDataDir()) / "fcs";
        // An empty RealDataDir() makes mData the relative path "fcs", which could exist in the
        // working directory, so emptiness is tested on its own.
        if (RealDataDir().empty() || !std::filesystem::is_directory(mData)) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
        // Held by pointer so that the cache folder is set up only once the test data is known to
        // be there.
        mCache = std::make_unique<ScopedRemoteSummaryCache>("qy-remote-summary-");
        TheNotificationDouble().Reset();
    }
    // The served folder's files by name, largest TEXT last offsets noted.
    std::vector<std::string> ServedNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mData))
            if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
        // directory_iterator promises no order, and the comparisons need a repeatable one.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Lines follow the order of names. A file that gives no summary adds nothing, so callers can
    // pass the whole folder.
    std::string Expected(const std::string& base, const std::vector<std::string>& names) const
    {
        std::string expected = "SUMMARY_FILE 1\r";
        for (const std::string& name : names) expected += ExpectedSummaryLines(base + name, ServedFileBytes(mData / name));
        return expected;
    }
    std::string SummaryBytes(const FSSpec& spec) const { return ServedFileBytes(FSSpecPath(spec)); }

    std::filesystem::path mData;
    std::unique_ptr<ScopedRemoteSummaryCache> mCache;
    FURLProcessing mURLs;
};

TEST_F(RemoteSummaryServersTest, AListedFTPFolderIsSummarisedWithoutItsLogin)
{
    loopback::Server server;
    loopback::Options options;
    options.root = mData;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kFTP, options);
    // The expected summary is built from this login-free address, although the folder handed to
    // the browser carries the user and password.
    const std::string plain = server.base() + "/";
    SString folder = SStringOfStd("ftp://" + options.user + ":" + options.password + "@127.0.0.1:" +
                                  std::to_string(server.port()) + "/");
    // The plain server offers no TLS: the login goes in clear once allowed.
    TheNotificationDouble().confirmAnswers.Push('Conf');
    SStringTable listing;
    ASSERT_TRUE(mURLs.ShowFTPDirectory(folder, listing));
    // The browser's answer: the folder, then every file with its listed size.
    SStringArray chosen;
    chosen.InsertItemAt(0, folder);
    std::vector<std::string> names;
    for (SInt32 row = 0; row < listing.GetNRows(); ++row) {
        if (IsDirectoryRow(listing, row)) continue;
        names.push_back(Str(*listing.GetCell(row, kListingName)));
        chosen.InsertItemAt(chosen.GetCount(), *listing.GetCell(row, kListingName));
        chosen.InsertItemAt(chosen.GetCount(), *listing.GetCell(row, kListingSizeBytes));
    }
    // chosen keeps the order of the listing while names is sorted here, so the comparison below
    // also needs the summary to come out in name order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, ServedNames());

    FSSpec spec{};
    ASSERT_EQ(GetRemoteFilesNamed(mURLs, chosen, spec, SString("fcs")), noErr);
    EXPECT_EQ(SummaryBytes(spec), Expected(plain, names));
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    // One answer was queued and one confirmation is expected: the listing and all fetches after it
    // share a single consent.
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 1u);
    // The password went nowhere but the server.
    EXPECT_EQ(SummaryBytes(spec).find(options.password), std::string::npos);
}

TEST_F(RemoteSummaryServersTest, AListOfHTTPAddressesIsSummarisedWithSecondFetchesForLongTexts)
{
    loopback::Server server;
    loopback::Options options;
    options.root = mData;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kHTTP, options);
    const std::string base = server.base() + "/";
    const std::vector<std::string> names = ServedNames();
    SStringArray urls;
    // Expected has no line for this blank entry, so it must be passed over without an error or a
    // notice.
    urls.InsertItemAt(0, SString("   "));
    size_t longTexts = 0;
    for (const std::string& name : names) {
        urls.InsertItemAt(urls.GetCount(), SStringOfStd(base + name));
        const std::string bytes = ServedFileBytes(mData / name);
        // A first fetch of 4,096 bytes holds offsets 0 to 4,095, so a TEXT ending at 4,095 still
        // fits and one ending at 4,096 needs the second fetch. The summary lines are used here
        // only to leave out files that have none.
        if (!ExpectedSummaryLines(name, bytes).empty() && std::strtoul(bytes.substr(18, 8).c_str(), nullptr, 10) > 4095)
            ++longTexts;
    }
    // Without such a file the test would pass and never reach the second fetch.
    EXPECT_GT(longTexts, 0u) << "no TEXT of the real test files ends past byte 4,095";
    FSSpec spec{};
    ASSERT_EQ(mURLs.GetRemoteFilesList(urls, spec, SString("list.txt")), noErr);
    EXPECT_EQ(SummaryBytes(spec), Expected(base, names));
    EXPECT_EQ(FSSpecLeafName(spec), "list.txt");
}

}  // namespace
