// Aliases of data files and the searches that find a moved file again.
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SAliasUtilities.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class AliasTest : public ::testing::Test {
protected:
    std::string Put(const std::string& relative)
    {
        const std::string path = folder.File(relative);
        fs::create_directories(fs::path(path).parent_path());
        WriteFileBytes(path, BytesOf("data"));
        return path;
    }
    // An alias of the path as written, unlike one made from a location.
    static AliasHandle RawAlias(const std::string& path)
    {
        AliasHandle alias = reinterpret_cast<AliasHandle>(NewHandle(static_cast<Size>(8 + path.size())));
        UInt8* p = reinterpret_cast<UInt8*>(*alias);
        const UInt32 tag = kAliasTag, n = static_cast<UInt32>(path.size());
        for (int i = 0; i < 4; ++i) {
            p[i] = UInt8(tag >> (24 - 8 * i));
            p[4 + i] = UInt8(n >> (24 - 8 * i));
        }
        std::memcpy(p + 8, path.data(), path.size());
        return alias;
    }
    AliasHandle AliasOf(const std::string& path)
    {
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        AliasHandle alias = nullptr;
        EXPECT_EQ(MakeNewAlias(&spec, &alias), noErr);
        return alias;
    }
    ScratchFolder folder;
};

TEST_F(AliasTest, AliasBytesNameAndUpdate)
{
    const std::string path = Put("run/tube.fcs");
    AliasHandle alias = AliasOf(path);
    ASSERT_NE(alias, nullptr);
    const UInt8* p = reinterpret_cast<const UInt8*>(*alias);
    ASSERT_EQ(GetHandleSize(alias), static_cast<Size>(8 + path.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 4), "QyAl");
    EXPECT_EQ((p[4] << 24) | (p[5] << 16) | (p[6] << 8) | p[7], static_cast<int>(path.size()));
    EXPECT_EQ(AliasPath(alias), path);
    SString name;
    EXPECT_EQ(SafeGetAliasName(alias, name), noErr);
    EXPECT_EQ(std::string(name.Data(), static_cast<size_t>(name.Length())), "tube.fcs");

    FSSpec other;
    FSPathMakeFSSpec(Put("run/other.fcs"), &other);
    Boolean changed = false;
    EXPECT_EQ(SafeUpdateAlias(&other, alias, &changed), noErr);
    EXPECT_TRUE(changed);
    EXPECT_EQ(SafeUpdateAlias(&other, alias, &changed), noErr);
    EXPECT_FALSE(changed);

    // A handle that is no alias gives nothing.
    Handle junk = NewHandle(3);
    EXPECT_EQ(SafeGetAliasName(junk, name), paramErr);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(AliasPath(junk), "");
    DisposeHandle(junk);
    DisposeHandle(alias);
}

TEST_F(AliasTest, MatchAliasTellsAMissingVolumeFromAMissingFile)
{
    AliasHandle here = AliasOf(Put("a/b.fcs"));
    FSSpec out;
    EXPECT_EQ(MatchAlias(nullptr, kARMNoUI, here, &out), noErr);
    EXPECT_EQ(FSSpecPath(out), folder.File("a/b.fcs"));

    fs::remove(folder.File("a/b.fcs"));
    EXPECT_EQ(MatchAlias(nullptr, kARMNoUI, here, &out), fnfErr);
    // Searching more finds the name below the nearest folder that is left.
    Put("a/deeper/still/b.fcs");
    EXPECT_EQ(MatchAlias(nullptr, kARMSearchMore, here, &out), noErr);
    EXPECT_EQ(FSSpecPath(out), folder.File("a/deeper/still/b.fcs"));

    FSSpec gone;
    FSPathMakeFSSpec("/qy-no-such-volume-here/x/b.fcs", &gone);
    AliasHandle away = nullptr;
    ASSERT_EQ(MakeNewAlias(&gone, &away), noErr);
    EXPECT_EQ(MatchAlias(nullptr, kARMNoUI, away, &out), nsvErr);
    DisposeHandle(here);
    DisposeHandle(away);
}

// Below the folders where removable disks are mounted, a file whose disk
// is not mounted now is on a missing volume, even though the mount folder
// itself is there; elsewhere a missing folder is only a missing file.
TEST_F(AliasTest, MissingVolumeMeansTheRecordedMountPointIsAbsent)
{
    struct Case {
        std::string recorded;
        OSErr want;
    };
    const Case kCases[] = {
        {"/media/qy-absent-disk/run/a.fcs", nsvErr},
        {"/media/qy-user/qy-absent-disk/a.fcs", nsvErr},
        {"/run/media/qy-user/qy-absent-disk/a.fcs", nsvErr},
        {"/mnt/qy-absent-share/a.fcs", nsvErr},
        {"/Volumes/Lab Disk/run/a.fcs", nsvErr},
        {"/qy-no-such-top/x/a.fcs", nsvErr},
        // A folder of a mounted disk that is gone, and a file that is gone.
        {folder.File("gone/run/a.fcs"), fnfErr},
        {folder.File("a.fcs"), fnfErr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.recorded);
        FSSpec spec, out;
        FSPathMakeFSSpec(c.recorded, &spec);
        AliasHandle alias = nullptr;
        ASSERT_EQ(MakeNewAlias(&spec, &alias), noErr);
        EXPECT_EQ(MatchAlias(nullptr, kARMNoUI | kARMMultVols | kARMSearch, alias, &out), c.want);
        // Re-mounting mounts nothing: the answer stays.
        EXPECT_EQ(MatchAlias(nullptr, kARMMountVol | kARMSearch, alias, &out), c.want);
        DisposeHandle(alias);
    }
}

// The recorded path re-rooted at a folder of the same name on the new path,
// then (extended) below the folder's parent.
TEST_F(AliasTest, MatchFileWithinDirectoryReRootsTheRecordedPath)
{
    struct Case {
        const char* what;
        const char* recorded;
        const char* existing;   // "" : none
        const char* folder;
        bool extended;
        const char* found;      // "" : not found
    };
    const Case kCases[] = {
        {"common folder", "Old/Projects/Data/run1/tube.fcs", "me/Data/run1/tube.fcs", "me/Data", false,
         "me/Data/run1/tube.fcs"},
        {"parent tails", "Old/Projects/Data/run1/tube.fcs", "me/run1/tube.fcs", "me/Data", true,
         "me/run1/tube.fcs"},
        {"parent tails not tried", "Old/Projects/Data/run1/tube.fcs", "me/run1/tube.fcs", "me/Data", false, ""},
        {"a folder is no file", "Old/Data/tube.fcs", "me/Data/tube.fcs/", "me/Data", true, ""},
        {"above the folder searched", "Old/me/x.fcs", "me/x.fcs", "me/Data", false, ""},
        {"above it, found from the parent", "Old/me/x.fcs", "me/x.fcs", "me/Data", true, "me/x.fcs"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder.File("me"));
        std::string existing = c.existing;
        if (!existing.empty() && existing.back() == '/')
            fs::create_directories(folder.File(existing));
        else if (!existing.empty())
            Put(existing);
        fs::create_directories(folder.File(c.folder));
        AliasHandle alias = nullptr;
        FSSpec recorded;
        FSPathMakeFSSpec(folder.File(c.recorded), &recorded);
        ASSERT_EQ(MakeNewAlias(&recorded, &alias), noErr);
        FSSpec dir = folder.Spec(c.folder), out;
        const OSErr err = MatchFileWithinDirectory(dir, alias, &out, c.extended);
        if (*c.found) {
            EXPECT_EQ(err, noErr);
            EXPECT_EQ(FSSpecPath(out), folder.File(c.found));
        } else {
            EXPECT_EQ(err, fnfErr);
        }
        DisposeHandle(alias);
    }
}

// A recorded path is read from a file: its "." and ".." parts are refused,
// since the location made from a candidate folds them by text while the
// inside check follows links, and the two can disagree.
TEST_F(AliasTest, RecordedPathsWithDotPartsAreNotFollowed)
{
    Put("new/data/outside/a.fcs");
    Put("new/outside/a.fcs");
    Put("new/data/run/a.fcs");
    fs::create_directories(folder.File("new/data/x/y"));
    fs::create_symlink(folder.File("new/data/x/y"), folder.File("new/data/link"));
    const char* const kRecorded[] = {"old/data/link/../../outside/a.fcs", "old/data/./run/a.fcs",
                                     "old/data//run/a.fcs"};
    FSSpec dir = folder.Spec("new/data"), out;
    for (const char* recorded : kRecorded) {
        SCOPED_TRACE(recorded);
        AliasHandle alias = RawAlias(folder.File(recorded));
        ASSERT_EQ(AliasPath(alias), folder.File(recorded));
        EXPECT_EQ(MatchFileWithinDirectory(dir, alias, &out, true), fnfErr);
        DisposeHandle(reinterpret_cast<Handle>(alias));
    }
}

// What resolving finds for recorded paths of every shape: the file itself
// (through doubled slashes and a linked folder), nothing, a missing volume,
// a file of its name below the nearest folder left, and paths that cross a
// file or go on for thousands of parts.
TEST_F(AliasTest, MatchAliasAnswersOnATableOfPaths)
{
    Put("t/a/b.fcs");
    Put("t/deep/er/c.fcs");
    Put("t/flat.fcs");
    fs::create_symlink(folder.File("t/a"), folder.File("t/link"));
    std::string many = "t/gone";
    for (int i = 0; i < 3000; ++i) many += "/p" + std::to_string(i);
    struct Case {
        std::string recorded;
        UInt32 rules;
        OSErr want;
        const char* found;   // below the scratch folder, when found
    };
    const Case kCases[] = {
        {folder.File("t/a/b.fcs"), kARMNoUI, noErr, "t/a/b.fcs"},
        {folder.File("t//a///b.fcs"), kARMNoUI, noErr, "t/a/b.fcs"},
        {folder.File("t/link/b.fcs"), kARMNoUI, noErr, "t/link/b.fcs"},
        {folder.File("t/a/none.fcs"), kARMNoUI, fnfErr, nullptr},
        {folder.File("t/a"), kARMNoUI, fnfErr, nullptr},
        {folder.File("t/x/y/c.fcs"), kARMNoUI, fnfErr, nullptr},
        {folder.File("t/x/y/c.fcs"), kARMSearchMore, noErr, "t/deep/er/c.fcs"},
        {folder.File("t/x/y/none.fcs"), kARMSearchMore, fnfErr, nullptr},
        {folder.File("t/flat.fcs/x/c.fcs"), kARMSearchMore, noErr, "t/deep/er/c.fcs"},
        {folder.File(many + "/c.fcs"), kARMNoUI, fnfErr, nullptr},
        {folder.File(many + "/c.fcs"), kARMSearchMore, noErr, "t/deep/er/c.fcs"},
        {"/qy-no-such-top/x/c.fcs", kARMSearchMore, nsvErr, nullptr},
        {"/qy-no-such-file.fcs", kARMNoUI, nsvErr, nullptr},
        {"/" + many + "/c.fcs", kARMNoUI, nsvErr, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.recorded.substr(0, 200));
        AliasHandle alias = RawAlias(c.recorded);
        FSSpec out;
        FSClearSpec(&out);
        EXPECT_EQ(MatchAlias(nullptr, c.rules, alias, &out), c.want);
        if (c.found != nullptr) {
            EXPECT_EQ(FSSpecPath(out), folder.File(c.found));
        }
        DisposeHandle(alias);
    }
}

// A recorded path of 50,000 parts (each part a folder name that also ends
// the folder searched) is answered: resolved, re-rooted, named and split.
TEST_F(AliasTest, AliasesOfPathsOfManyPartsAreAnswered)
{
    constexpr int kParts = 50000;
    Put("me/x/tube.fcs");
    std::string recorded = folder.File("old");
    for (int i = 0; i < kParts; ++i) recorded += "/x";
    recorded += "/tube.fcs";
    AliasHandle alias = RawAlias(recorded);
    FSSpec out;
    EXPECT_EQ(MatchAlias(nullptr, kARMNoUI | kARMMultVols | kARMSearch, alias, &out), fnfErr);
    // Searching more looks below the nearest folder left, the scratch one.
    ASSERT_EQ(MatchAlias(nullptr, kARMSearchMore, alias, &out), noErr);
    EXPECT_EQ(FSSpecPath(out), folder.File("me/x/tube.fcs"));
    for (const bool extended : {false, true}) {
        ASSERT_EQ(MatchFileWithinDirectory(folder.Spec("me/x"), alias, &out, extended), noErr);
        EXPECT_EQ(FSSpecPath(out), folder.File("me/x/tube.fcs"));
    }
    EXPECT_EQ(MatchFileWithinDirectory(folder.Spec("me"), alias, &out, true), fnfErr);
    SString name;
    ASSERT_EQ(SafeGetAliasName(alias, name), noErr);
    EXPECT_EQ(std::string(name.Data(), size_t(name.Length())), "tube.fcs");
    SStringArray components;
    GetFullPath(alias, components, false);
    EXPECT_GT(components.GetCount(), kParts);
    DisposeHandle(alias);
}

TEST_F(AliasTest, CandidatesMustBeRegularFilesInsideTheFolder)
{
    Put("in/file");
    Put("out/file");
    fs::create_directories(folder.File("in/dir"));
    fs::create_symlink(folder.File("out/file"), folder.File("in/escape"));
    fs::create_symlink(folder.File("in/file"), folder.File("in/inner"));
    struct Case {
        const char* path;
        bool ok;
    };
    const Case kCases[] = {{"in/file", true}, {"in/inner", true}, {"in/dir", false},
                           {"in/escape", false}, {"in/../out/file", false}, {"in/none", false}};
    for (const Case& c : kCases)
        EXPECT_EQ(IsRegularFileInside(folder.File("in"), folder.File(c.path)), c.ok) << c.path;

    struct Name {
        const char* text;
        bool ok;
    };
    const Name kNames[] = {{"tube 1.fcs", true}, {"", false},     {".", false},  {"..", false},
                           {"a/b", false},       {"../x", false}, {"..a", true}};
    for (const Name& n : kNames) EXPECT_EQ(IsSafeBaseName(SString(n.text)), n.ok) << n.text;
    EXPECT_FALSE(IsSafeBaseName(SString("a\0b", 3)));
}

}  // namespace
