// Samples added to a workspace from a summary of the real test FCS files served
// by the loopback FTP and HTTP servers load through the disk cache the same
// events as their local files.
#include "Source/Data/FTP/QyntelCache.h"
#include "Source/UI/FTP/FRemoteFilesService.h"
#include "Source/Data/FTP/FURLProcessing.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Data/FTP/URemoteFilesService.h"
#include "Tests/Source/FCSAndRelated/FCSRealFileSupport.h"
#include "Tests/Source/FTP/RemoteSummaryCache.h"
#include "Tests/Support/LoopbackServers.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Different instruments, versions, data types and sizes.
const char* const kRemoteSampleFiles[] = {"cyflow_cube_8.fcs", "B01_KC-A-W---91-US.fcs",
                                          "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs", "Partec_-_PAS.FCS"};

using RemoteSampleEvents = std::vector<std::vector<UInt16>>;

// Copies the events out, one vector per parameter, so they can still be compared after the sample
// has been purged. A parameter or data block that is absent gives an empty vector, which keeps
// each index equal to its parameter number. Nothing is loaded here; the sample must have been
// loaded beforehand.
RemoteSampleEvents RemoteSampleEventsOf(FSample& sample)
{
    RemoteSampleEvents out;
    for (SInt16 i = 0; i < sample.GetNParms(); ++i) {
        GParameter* p = sample.GetParmNoLoad(i);
        const UInt16* data = p != nullptr ? p->GetDataPtr() : nullptr;
        out.emplace_back(data != nullptr ? std::vector<UInt16>(data, data + sample.GetNRows()) : std::vector<UInt16>());
    }
    return out;
}

std::string RemoteSampleKeyword(FSample& sample, const char* key)
{
    SString value;
    sample.GetKeywordValue(SString(key), value, true);
    return Str(value);
}

// The browser hands over the prepared choice; summaries are the real ones.
class RemoteSamplesBrowser : public IRemoteFilesService {
public:
    // Keeps a reference only, so the real service must outlive this object.
    explicit RemoteSamplesBrowser(IRemoteFilesService& real) : mReal(real) {}
    // Stands in for the user's selection: replaces the list with the prepared choice and returns
    // true, as if the browser had been confirmed.
    bool NavView(SStringArray& ioList, SInt16 mode) override
    {
        EXPECT_EQ(mode, kRemoteBrowseChooseFiles);
        ioList.Clear();
        for (const std::string& s : choice) ioList.InsertItemAt(ioList.GetCount(), SStringOfStd(s));
        return true;
    }
    // Passed on unchanged, so the summary still comes over the network from the loopback server.
    OSErr GetRemoteFiles(SStringArray& list, const SString& name, FSSpec& outSpec) override
    {
        return mReal.GetRemoteFiles(list, name, outSpec);
    }
    OSErr GetRemoteFilesList(SStringArray& urls, FSSpec& outSpec, const SString& name) override
    {
        return mReal.GetRemoteFilesList(urls, outSpec, name);
    }
    // The folder's address first, then a name and a size for each file; the order carries the
    // meaning.
    std::vector<std::string> choice;

private:
    IRemoteFilesService& mReal;
};

// Sets up the cache folder, the address handling and the file service before the workspace that
// works with them, and takes the workspace down first.
class RemoteSamplesLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mData = std::filesystem::path(RealDataDir()) / "fcs";
        // The empty check matters on its own: an empty data folder joined with "fcs" gives the
        // relative path "fcs", which could happen to exist in the current directory.
        if (RealDataDir().empty() || !std::filesystem::is_directory(mData)) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
        mCache = std::make_unique<ScopedRemoteSummaryCache>("qy-remote-samples-");
        TheNotificationDouble().Reset();
        mOldURLs = gURLs;
        gURLs = &mURLs;
        // Takes out whatever service was installed and remembers it for TearDown, then lets the
        // real one be installed in its place.
        IRemoteFilesService* before = RemoteFilesService::Install(nullptr);
        InstallRemoteFilesService();
        // Must be fetched before the browser double is installed. Afterwards Get() would return
        // the double, which would then forward its calls to itself without end.
        mReal = &RemoteFilesService::Get();
        mBrowser = std::make_unique<RemoteSamplesBrowser>(*mReal);
        RemoteFilesService::Install(mBrowser.get());
        mOldBrowser = before;
        mWorkspace = std::make_unique<FWorkspace>();
    }
    void TearDown() override
    {
        // The workspace goes while the service, gURLs and the cache folder are all still in place.
        mWorkspace.reset();
        // If SetUp stopped because the data files are missing, no browser was made and the
        // installed service was never touched.
        if (mBrowser) RemoteFilesService::Install(mOldBrowser);
        gURLs = mOldURLs;
        mCache.reset();
    }
    // The workspace's samples by the name of their remote file.
    std::map<std::string, FSample*> SamplesByName()
    {
        std::map<std::string, FSample*> out;
        // Samples are numbered from 1, so the last valid index equals the count.
        for (SInt32 i = 1; i <= mWorkspace->GetSampleMgr()->SampleCount(); ++i) {
            FSample* s = mWorkspace->GetSampleMgr()->GetSample(i);
            const std::string url = Str(s->GetInfo().url);
            // The key is what follows the last slash: an address ending in "/Partec_-_PAS.FCS" is
            // filed under "Partec_-_PAS.FCS". Without a slash, npos + 1 wraps to 0 and the whole
            // address is the key. A second sample of the same name would replace the first.
            out[url.substr(url.rfind('/') + 1)] = s;
        }
        return out;
    }
    std::string CacheIndex() const
    {
        // The name starts with a bullet in UTF-8. The literal is split because C is also a hex
        // digit and would otherwise be read as part of the last escape.
        return FCSRealFiles::ReadFile(mCache->Folder() / "\xE2\x80\xA2" "CacheInfo.Txt");
    }
    // Each remote sample loads the events of its local file, through a file
    // the cache lists under its address; a second load reads the cached
    // copy. downloads(name) counts the server's transfers of the file so far
    // (the summary's among them).
    void ExpectSamplesLoadAsTheirLocalFiles(const std::string& base,
                                            const std::function<size_t(const std::string&)>& downloads)
    {
        std::map<std::string, FSample*> samples = SamplesByName();
        ASSERT_EQ(samples.size(), std::size(kRemoteSampleFiles));
        for (const char* name : kRemoteSampleFiles) {
            SCOPED_TRACE(name);
            // Indexing the map with an unknown name inserts a null pointer, which the next line
            // catches.
            FSample* remote = samples[name];
            ASSERT_NE(remote, nullptr);
            const SString url = SStringOfStd(base + name);
            EXPECT_EQ(Str(remote->GetInfo().url), base + name);
            // Building the summary read from this file but must not have left it in the cache;
            // otherwise the load below would prove nothing about fetching.
            EXPECT_FALSE(qyCacheMgr->Resident(url));
            // Taken as a starting point because the summary has already caused transfers; only the
            // difference made by loading is checked.
            const size_t before = downloads(name);
            ASSERT_EQ(remote->Reload(true), 0);
            EXPECT_EQ(downloads(name), before + 1);

            // The file added itself: compensated by its keywords' matrix
            // as the remote sample is.
            FWorkspace localWorkspace;
            // Lives for one round of the loop. The local sample belongs to it and must not be used
            // beyond that.
            FSSpec spec{};
            ASSERT_EQ(FSPathMakeFSSpec((mData / name).string(), &spec), noErr);
            FSample* added = nullptr;
            ASSERT_EQ(localWorkspace.AddFile(spec, added, nullptr), kAddFileSampleAdded);
            FSample& local = *added;
            ASSERT_EQ(local.Reload(true), 0);
            EXPECT_EQ(remote->GetCompensatorID(), local.GetCompensatorID());
            ASSERT_EQ(remote->GetNParms(), local.GetNParms());
            ASSERT_EQ(remote->GetNRows(), local.GetNRows());
            EXPECT_GT(remote->GetNRows(), 0);
            const RemoteSampleEvents events = RemoteSampleEventsOf(*remote);
            // Compared inside EXPECT_TRUE, so a mismatch does not print every event of both
            // samples.
            EXPECT_TRUE(events == RemoteSampleEventsOf(local));
            for (SInt16 i = 0; i < remote->GetNParms(); ++i)
                EXPECT_EQ(Str(remote->GetParmNoLoad(i)->Name()), Str(local.GetParmNoLoad(i)->Name())) << i;

            // Where the reference reader has the file: its event and
            // parameter counts and names.
            const std::filesystem::path refPath = mData / "reference" / (std::string(name) + ".json");
            if (std::filesystem::exists(refPath)) {
                FCSRealFiles::Json ref;
                ASSERT_TRUE(FCSRealFiles::JsonReader(FCSRealFiles::ReadFile(refPath)).Read(ref));
                // Only the first data set of the reference is compared.
                const FCSRealFiles::Json& set = ref.Find("datasets")->items.at(0);
                EXPECT_EQ(remote->GetNRows(), static_cast<SInt32>(set.Find("events_read")->number));
                // Both sides are turned into numbers, so blanks padding the keyword in front or
                // behind make no difference.
                EXPECT_EQ(std::stol(RemoteSampleKeyword(*remote, "$TOT")), std::stol(set.Find("tot")->text));
                const auto& parameters = set.Find("parameters")->items;
                // The sample may have more parameters than the reference lists; only those listed
                // are compared by name.
                ASSERT_GE(static_cast<size_t>(remote->GetNParms()), parameters.size());
                // Parameter keywords count from 1 while the list counts from 0: the first round
                // reads $P1N.
                for (size_t p = 0; p < parameters.size(); ++p)
                    EXPECT_EQ(RemoteSampleKeyword(*remote, ("$P" + std::to_string(p + 1) + "N").c_str()),
                              parameters[p].Find("N")->text);
            }

            // The cache lists the file under the address, without a login.
            EXPECT_TRUE(qyCacheMgr->Resident(url));
            const std::string cached = FSSpecPath(remote->GetFSSpec());
            EXPECT_EQ(std::filesystem::path(cached).parent_path(), mCache->Folder());
            // Byte for byte the served file, so nothing was converted or cut off on the way into
            // the cache.
            EXPECT_TRUE(FCSRealFiles::ReadFile(cached) == FCSRealFiles::ReadFile(mData / name));
            const std::string leaf = std::filesystem::path(cached).filename().string();
            // An entry starts with the address, a tab and the file's leaf name. The closing tab
            // makes sure that the whole leaf is matched and not just the beginning of a longer
            // one.
            EXPECT_NE(CacheIndex().find(base + name + "\t" + leaf + "\t"), std::string::npos) << CacheIndex();

            // Dropped and loaded again: read from the cache.
            remote->Purge(0);
            // The events are gone after the purge, so this has to read a file again; the unchanged
            // transfer count below shows that it was the cached one.
            ASSERT_EQ(remote->Reload(true), 0);
            EXPECT_TRUE(RemoteSampleEventsOf(*remote) == events);
            EXPECT_EQ(downloads(name), before + 1);
            remote->Purge(0);
        }
        // Searched once the loop is done, when the index has entries for all the files.
        EXPECT_EQ(CacheIndex().find("pa55-w0rd"), std::string::npos);
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
    }

    std::filesystem::path mData;
    std::unique_ptr<ScopedRemoteSummaryCache> mCache;
    // gURLs points at this member during a test, so TearDown has to restore the old pointer before
    // the fixture is destroyed.
    FURLProcessing mURLs;
    FURLProcessing* mOldURLs = nullptr;
    IRemoteFilesService* mOldBrowser = nullptr;
    IRemoteFilesService* mReal = nullptr;
    std::unique_ptr<RemoteSamplesBrowser> mBrowser;
    std::unique_ptr<FWorkspace> mWorkspace;
};

TEST_F(RemoteSamplesLoadTest, FilesAddedFromAnFTPFolderLoadThroughTheCache)
{
    loopback::Server server;
    loopback::Options options;
    options.root = mData;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kFTP, options);
    // The closing slash is needed because file names are appended directly, and because this same
    // text is the key the login is stored under.
    const std::string base = server.base() + "/";
    SString user(options.user.c_str()), password(options.password.c_str()), key = SStringOfStd(base);
    mURLs.AddLoginInfo(user, password, false, key);
    // The plain server offers no TLS: the login goes in clear once allowed.
    TheNotificationDouble().confirmAnswers.Push('Conf');

    // The browser's choice: the folder, then each file with its size.
    mBrowser->choice = {base};
    // Adds two entries per file, so with the folder the four files make nine.
    for (const char* name : kRemoteSampleFiles) {
        mBrowser->choice.push_back(name);
        mBrowser->choice.push_back(std::to_string(std::filesystem::file_size(mData / name)));
    }
    // The command asks the installed service for files, which ends in NavView of the double and so
    // in the choice prepared above.
    ASSERT_TRUE(mWorkspace->ObeyCommand('AddU', nullptr));
    ExpectSamplesLoadAsTheirLocalFiles(base, [&](const std::string& name) {
        const std::vector<std::string> lines = server.log();
        // Whole log lines are compared, so only transfers of exactly this file count. The log is
        // fetched anew on each call, since it grows between calls.
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), "CMD RETR " + name));
    });
    // One answer was prepared and one question is expected, although the summary and the loads
    // cause many transfers: the permission is asked for once.
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 1u);
}

TEST_F(RemoteSamplesLoadTest, FilesOfAnHTTPAddressListLoadThroughTheCache)
{
    loopback::Server server;
    loopback::Options options;
    options.root = mData;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kHTTP, options);
    const std::string base = server.base() + "/";
    // The first line marks the file as a list of addresses; after it comes one address per line,
    // each ended by a carriage return.
    std::string list = "URL_LIST\r";
    for (const char* name : kRemoteSampleFiles) list += base + name + "\r";
    // Placed beside the cache folder and not inside it, so it does not mix with the cached files.
    const std::filesystem::path listFile = mCache->Folder().parent_path() / "samples.txt";
    // The temporary stream closes the file here, before AddFSSpec reads it.
    std::ofstream(listFile, std::ios::binary) << list;
    FSSpec spec{};
    ASSERT_EQ(FSPathMakeFSSpec(listFile.string(), &spec), noErr);
    mWorkspace->AddFSSpec(false, spec, nullptr);
    ExpectSamplesLoadAsTheirLocalFiles(base, [&](const std::string& name) {
        const std::vector<std::string> lines = server.log();
        // The base address already ends with the slash, so the path asked for is a single slash
        // and the name.
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), "GET /" + name));
    });
}

}  // namespace
