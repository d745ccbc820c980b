/*
 * Runs the Toolbox file calls against real files and compares the outcome with what plain POSIX
 * calls and streams see. Each test works in its own new folder under /tmp, and the fixture removes
 * that folder and restores the environment variables afterwards. The tests cover specs and refs in
 * their stored form, error codes, open forks with their marks and lengths, paths of edited specs,
 * catalog data and the search for standard folders. Specs are often made for files that do not
 * exist, since many calls are checked for how they refuse.
 */
#include "Platform/Toolbox/Files.h"

#include "Platform/Toolbox/TextUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file, so comparing
// with known contents also shows that the file exists.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // bytes are in the file when the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st;
    // The mask drops the file type and keeps the permission bits, so 0100600 gives 0600. A path
    // that cannot be examined gives 0.
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Gives each test an empty folder of its own and puts back the environment variables that tests
// may change.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be an array that can
        // be changed and not a pointer to a literal.
        char templ[] = "/tmp/qy-files-test-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        mRoot = templ;
        for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
            const char* value = std::getenv(v);
            // An unset variable is remembered as nullopt and not as an empty string, so TearDown
            // can remove it again instead of setting it to nothing.
            mSavedEnv[v] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    void TearDown() override
    {
        for (const auto& [name, value] : mSavedEnv) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // Permissions are opened up first, because a folder without write permission could not be
        // emptied.
        std::string cmd = "chmod -R u+rwx '" + mRoot + "' && rm -rf '" + mRoot + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string Path(const std::string& leaf) const { return mRoot + "/" + leaf; }
    FSSpec Spec(const std::string& leaf) const
    {
        FSSpec s;
        // The result is ignored on purpose: for a missing file the call reports an error, but
        // tests still need the spec to create the file or to see calls refuse it.
        FSPathMakeFSSpec(Path(leaf), &s);
        return s;
    }

    std::string mRoot;
    std::map<std::string, std::optional<std::string>> mSavedEnv;
};

} // namespace

TEST_F(FilesTest, StoredFSSpecIsSeventyBytesAndReadsBack)
{
    WriteFile(Path("a.txt"), "x");
    const FSSpec spec = Spec("a.txt");
    FSSpec folder;
    ASSERT_EQ(FSPathMakeFSSpec(mRoot, &folder), noErr);
    SInt32 dirID = 0;
    ASSERT_EQ(FSpGetDirectoryID(&folder, &dirID, nullptr), noErr);
    EXPECT_EQ(spec.parID, dirID);

    UInt8 stored[kFSSpecStoredSize];
    FSSpecToStored(spec, stored);
    // The layout is two tag bytes, the folder number with its high byte first, the name's length
    // and 63 bytes for the name: 2 + 4 + 1 + 63 = 70. The array is zero after the five letters, so
    // the comparison also requires the unused name bytes to be cleared.
    UInt8 expected[kFSSpecStoredSize] = {0xFF, 0xFF,
                                         static_cast<UInt8>(dirID >> 24), static_cast<UInt8>(dirID >> 16),
                                         static_cast<UInt8>(dirID >> 8), static_cast<UInt8>(dirID),
                                         5, 'a', '.', 't', 'x', 't'};
    EXPECT_EQ(std::memcmp(stored, expected, sizeof stored), 0);
    FSSpec back;
    ASSERT_EQ(FSSpecFromStored(stored, &back), noErr);
    EXPECT_EQ(FSSpecPath(back), Path("a.txt"));

    // A leaf that Mac Roman cannot hold whole is stored as a node number.
    const std::string longLeaf = std::string(70, 'n') + "\xE6\x97\xA5";
    WriteFile(Path(longLeaf), "y");
    FSSpecToStored(Spec(longLeaf), stored);
    EXPECT_EQ(stored[0], 0xFF);
    EXPECT_EQ(stored[1], 0xFE);
    EXPECT_EQ(stored[6], 63);
    ASSERT_EQ(FSSpecFromStored(stored, &back), noErr);
    EXPECT_EQ(FSSpecPath(back), Path(longLeaf));

    // A cleared spec is all zeros; numbers nobody handed out are refused.
    FSSpec cleared;
    FSClearSpec(&cleared);
    FSSpecToStored(cleared, stored);
    EXPECT_TRUE(std::all_of(stored, stored + kFSSpecStoredSize, [](UInt8 b) { return b == 0; }));
    ASSERT_EQ(FSSpecFromStored(stored, &back), noErr);
    EXPECT_TRUE(FSSpecIsEmpty(back));
    // The buffer still holds the zeros of the cleared spec, so these bytes make a well-formed
    // record with folder number 0x7F000000 and the name "z". Only the unknown number is a reason
    // to refuse it.
    stored[0] = 0xFF, stored[1] = 0xFF, stored[2] = 0x7F, stored[6] = 1, stored[7] = 'z';
    EXPECT_EQ(FSSpecFromStored(stored, &back), paramErr);
}

TEST_F(FilesTest, StoredFSRefIsTagNumberAndZeros)
{
    WriteFile(Path("r"), "");
    FSRef ref;
    const FSSpec spec = Spec("r");
    ASSERT_EQ(FSpMakeFSRef(&spec, &ref), noErr);
    UInt8 stored[kFSRefStoredSize];
    FSRefToStored(ref, stored);
    EXPECT_EQ(std::memcmp(stored, "QyFR", 4), 0);
    // Bytes 4 to 7 hold the number with the high byte first. Each is widened before the shift, so
    // the top byte cannot run into the sign of an int. The number must lie above that of the root
    // folder.
    const UInt32 id = (UInt32(stored[4]) << 24) | (UInt32(stored[5]) << 16) | (UInt32(stored[6]) << 8) | stored[7];
    EXPECT_GT(id, UInt32(fsRtDirID));
    EXPECT_TRUE(std::all_of(stored + 8, stored + kFSRefStoredSize, [](UInt8 b) { return b == 0; }));
    FSRef back;
    ASSERT_EQ(FSRefFromStored(stored, &back), noErr);
    EXPECT_EQ(FSCompareFSRefs(&ref, &back), noErr);
    FSSpec fromRef;
    ASSERT_EQ(FSRefMakeFSSpec(&back, &fromRef), noErr);
    EXPECT_TRUE(FSSpecsEqual(fromRef, spec));

    // One changed tag byte is enough for the stored form to be refused.
    stored[0] = 'X';
    EXPECT_EQ(FSRefFromStored(stored, &back), paramErr);
    // With the file gone the ref stays a well-formed value but is no longer valid. Using it gives
    // fnfErr, unlike the paramErr for bad bytes.
    ASSERT_EQ(FSpDelete(&spec), noErr);
    EXPECT_FALSE(FSRefIsValid(ref));
    EXPECT_EQ(FSRefMakeFSSpec(&ref, &fromRef), fnfErr);
}

TEST_F(FilesTest, OperationsReportTheToolboxErrorCodes)
{
    ::mkdir(Path("dir").c_str(), 0755);
    WriteFile(Path("dir/inner"), "i");
    WriteFile(Path("exists"), "e");
    const FSSpec missing = Spec("missing"), dir = Spec("dir"), exists = Spec("exists");
    const FSSpec inMissingFolder = Spec("nofolder/x");
    SInt16 ref = 0;
    Str255 name;
    FSSpec out;

    // There is no volume 5, so the call fails before any name is needed.
    EXPECT_EQ(FSMakeFSSpec(5, 0, nullptr, &out), nsvErr);
    c2pstrcpy(name, "missing");
    SInt32 dirID = 0;
    ASSERT_EQ(FSpGetDirectoryID(&dir, &dirID, nullptr), noErr);
    EXPECT_EQ(FSMakeFSSpec(kQyVolume, dirID, name, &out), fnfErr);
    EXPECT_EQ(FSSpecPath(out), Path("dir/missing"));   // filled anyway
    // Volume 0 is accepted here, so the error comes from the folder number, which belongs to no
    // folder.
    EXPECT_EQ(FSMakeFSSpec(0, 0x7FFFFFF0, name, &out), dirNFErr);
    // A name must be a single leaf below the given folder. Anything with a slash, and the parent
    // entry, is refused as a bad name.
    for (const char* outside : {"../escape", "/etc/passwd", "..", "a/b"}) {
        c2pstrcpy(name, outside);
        EXPECT_EQ(FSMakeFSSpec(kQyVolume, dirID, name, &out), bdNamErr) << outside;
    }
    // Whatever the permission: a folder is no file and a missing file is
    // missing, and no fork is left open by the refusal.
    for (SInt8 permission : {fsRdPerm, fsWrPerm, fsRdWrPerm, fsCurPerm}) {
        SCOPED_TRACE(int(permission));
        EXPECT_EQ(FSpOpenDF(&missing, permission, &ref), fnfErr);
        EXPECT_EQ(FSpOpenDF(&inMissingFolder, permission, &ref), fnfErr);
        EXPECT_EQ(FSpOpenDF(&dir, permission, &ref), notAFileErr);
        // ref starts as 0 and must still be 0, so a refused opening hands out no number.
        EXPECT_EQ(ref, 0);
    }
    // 9 is none of the permission values tried above, so the argument itself is refused although
    // the file exists.
    EXPECT_EQ(FSpOpenDF(&exists, 9, &ref), paramErr);
    EXPECT_EQ(FSpCreate(&exists, 'QyTl', 'TEXT', smSystemScript), dupFNErr);
    EXPECT_EQ(FSpCreate(&inMissingFolder, 'QyTl', 'TEXT', smSystemScript), dirNFErr);
    EXPECT_EQ(FSpDelete(&missing), fnfErr);
    // The folder still holds "inner", and only an empty folder could be deleted.
    EXPECT_EQ(FSpDelete(&dir), fBsyErr);
    c2pstrcpy(name, "exists");
    // A rename onto an existing name is refused, where the POSIX call could replace the target
    // without a word.
    EXPECT_EQ(FSpRename(&dir, name), dupFNErr);
    c2pstrcpy(name, "a/b");
    EXPECT_EQ(FSpRename(&exists, name), bdNamErr);
    EXPECT_EQ(FSpExchangeFiles(&exists, &missing), fnfErr);
    EXPECT_EQ(FSpExchangeFiles(&exists, &dir), notAFileErr);
    SInt32 count = 1;
    char byte;
    // 999 was never handed out as a fork number, so reading and closing both report a bad
    // reference.
    EXPECT_EQ(FSRead(999, &count, &byte), rfNumErr);
    EXPECT_EQ(FSClose(999), rfNumErr);
    std::vector<FSSpec> items;
    // A file given as a folder and a folder that is missing have different codes, so a caller can
    // tell them apart.
    EXPECT_EQ(FSpGetFolderItems(&exists, items), dirNFErr);
    EXPECT_EQ(FSpGetFolderItems(&missing, items), fnfErr);
    EXPECT_EQ(FSpMakeFSRef(&missing, nullptr), fnfErr);

    // A fork opened for reading refuses writes; a read-only file cannot be
    // opened for writing (root can open it anyway).
    WriteFile(Path("ro"), "r");
    ::chmod(Path("ro").c_str(), 0444);
    const FSSpec ro = Spec("ro");
    // The mode bits do not hold back root, so these two openings are checked for other users only.
    if (geteuid() != 0) {
        EXPECT_EQ(FSpOpenDF(&ro, fsRdWrPerm, &ref), permErr);
        ASSERT_EQ(FSpOpenDF(&ro, fsCurPerm, &ref), noErr);   // falls back to reading
        EXPECT_EQ(FSClose(ref), noErr);
    }
    ASSERT_EQ(FSpOpenDF(&ro, fsRdPerm, &ref), noErr);
    count = 1;
    // count is the number of bytes wanted on the way in and the number written on the way out, so
    // a refused write must set it to 0.
    EXPECT_EQ(FSWrite(ref, &count, "x"), wrPermErr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(SetEOF(ref, 0), wrPermErr);
    EXPECT_EQ(FSClose(ref), noErr);
}

TEST_F(FilesTest, ReadWriteMarksAndEndOfFile)
{
    const FSSpec spec = Spec("data");
    ASSERT_EQ(FSpCreate(&spec, 'QyTl', 'TEXT', smSystemScript), noErr);
    SInt16 ref = 0;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
    SInt32 count = 11;
    ASSERT_EQ(FSWrite(ref, &count, "hello world"), noErr);
    EXPECT_EQ(count, 11);
    SInt32 eof = 0, mark = 0;
    ASSERT_EQ(GetEOF(ref, &eof), noErr);
    EXPECT_EQ(eof, 11);

    char buf[32] = {};
    // Offset 6 is the "w", and five bytes from there reach the end at 11. The next read finds
    // nothing and reports the end with a count of 0.
    ASSERT_EQ(SetFPos(ref, fsFromStart, 6), noErr);
    count = 5;
    EXPECT_EQ(FSRead(ref, &count, buf), noErr);
    EXPECT_EQ(std::string(buf, 5), "world");
    count = 4;
    EXPECT_EQ(FSRead(ref, &count, buf), eofErr);
    EXPECT_EQ(count, 0);

    // From the end, 11 - 5 = 6, and two back from that mark is 4.
    ASSERT_EQ(SetFPos(ref, fsFromLEOF, -5), noErr);
    ASSERT_EQ(SetFPos(ref, fsFromMark, -2), noErr);
    ASSERT_EQ(GetFPos(ref, &mark), noErr);
    EXPECT_EQ(mark, 4);
    // From 4 to the end there are 7 bytes. The result is still eofErr, so a caller has to look at
    // count to see that data arrived.
    count = 20;   // a short read keeps what it got
    EXPECT_EQ(FSRead(ref, &count, buf), eofErr);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(count)), "o world");

    // A position before the start and one past the end have different codes. For the second the
    // mark stands at the end of the file, 11, and not at 50.
    EXPECT_EQ(SetFPos(ref, fsFromStart, -1), posErr);
    EXPECT_EQ(SetFPos(ref, fsFromStart, 50), eofErr);
    ASSERT_EQ(GetFPos(ref, &mark), noErr);
    EXPECT_EQ(mark, 11);

    // Cutting the file to 5 bytes pulls the mark back from 11 to 5, so it cannot stay beyond the
    // end.
    ASSERT_EQ(SetEOF(ref, 5), noErr);
    ASSERT_EQ(GetFPos(ref, &mark), noErr);
    EXPECT_EQ(mark, 5);
    EXPECT_EQ(SetEOF(ref, -1), paramErr);
    EXPECT_EQ(FSFlushFork(ref), noErr);
    FSSpec forkSpec;
    ASSERT_EQ(FSGetForkSpec(ref, &forkSpec), noErr);
    EXPECT_TRUE(FSSpecsEqual(forkSpec, spec));
    EXPECT_EQ(FSClose(ref), noErr);
    // The number is void once the fork is closed, so a second close is an error and not a silent
    // success.
    EXPECT_EQ(FSClose(ref), rfNumErr);
    EXPECT_EQ(ReadFile(Path("data")), "hello");

    // The length as opened is the one the opening saw; writes since show
    // in GetEOF only.
    ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
    SInt32 opened = 0;
    ASSERT_EQ(GetEOFAsOpened(ref, &opened), noErr);
    EXPECT_EQ(opened, 5);
    count = 3;
    // The mark goes to the end first, so the three bytes are added and the length becomes 5 + 3 =
    // 8 instead of the start being overwritten.
    ASSERT_EQ(SetFPos(ref, fsFromLEOF, 0), noErr);
    ASSERT_EQ(FSWrite(ref, &count, "abc"), noErr);
    ASSERT_EQ(GetEOF(ref, &eof), noErr);
    EXPECT_EQ(eof, 8);
    ASSERT_EQ(GetEOFAsOpened(ref, &opened), noErr);
    EXPECT_EQ(opened, 5);
    EXPECT_EQ(FSClose(ref), noErr);
    EXPECT_EQ(GetEOFAsOpened(ref, &opened), rfNumErr);
}

TEST_F(FilesTest, ANameChangedInPlaceWinsOverTheStoredPath)
{
    FSSpec spec = Spec("first");
    // Only the name field changes here; the spec was made for "first". Creating the file must go
    // by the new name, and no file "first" may appear.
    c2pstrcpy(spec.name, "second");
    ASSERT_EQ(FSpCreate(&spec, 0, 0, 0), noErr);
    EXPECT_EQ(::access(Path("second").c_str(), F_OK), 0);
    EXPECT_NE(::access(Path("first").c_str(), F_OK), 0);
    EXPECT_EQ(FSSpecLeafName(spec), "second");
    // Writing into the field passes by the check made when a spec is built, so the name has to be
    // checked again when the spec is used.
    c2pstrcpy(spec.name, "../outside");
    EXPECT_EQ(FSpCreate(&spec, 0, 0, 0), bdNamErr);
}

// The path of a spec whose name or folder number a caller changed in place:
// plain, long (cut to 63) and non-ASCII leaves, a name that is only a prefix
// of the leaf, and folder numbers of another folder, the root and nobody.
TEST_F(FilesTest, APathFollowsTheNameAndFolderNumberOfItsSpec)
{
    ::mkdir(Path("other").c_str(), 0755);
    SInt32 otherID = 0;
    const FSSpec otherFolder = Spec("other");
    ASSERT_EQ(FSpGetDirectoryID(&otherFolder, &otherID, nullptr), noErr);
    const std::string longLeaf = std::string(70, 'L');
    const std::string accented = "caf\xC3\xA9.fcs";
    // In Mac Roman the accented letter is character 63 and just fits, and only the "x" is cut. In
    // UTF-8 the same letter takes bytes 63 and 64, so a cut by bytes would split it.
    const std::string cutAccented = std::string(62, 'c') + "\xC3\xA9x";
    // One letter shorter than the cut name of the long leaf. It matches the beginning of that
    // leaf, yet it must count as a new name.
    const std::string shorter = std::string(62, 'L');
    struct Case {
        const char* what;
        std::string leaf;
        const char* newName;   // nullptr: kept
        // 0 can mean "kept" because no case needs it as a folder number.
        SInt32 newParID;       // 0: kept
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "data.fcs", nullptr, 0, Path("data.fcs")},
        {"long leaf, cut name", longLeaf, nullptr, 0, Path(longLeaf)},
        {"non-ASCII leaf", accented, nullptr, 0, Path(accented)},
        {"non-ASCII at the cut", cutAccented, nullptr, 0, Path(cutAccented)},
        {"renamed", "data.fcs", "other.fcs", 0, Path("other.fcs")},
        {"renamed to a prefix", "data.fcs", "data.fc", 0, Path("data.fc")},
        {"renamed non-ASCII", accented, "plain", 0, Path("plain")},
        {"long leaf renamed shorter", longLeaf, shorter.c_str(), 0, Path(shorter)},
        {"moved to another folder", "data.fcs", nullptr, otherID, Path("other/data.fcs")},
        {"moved to the root", "data.fcs", nullptr, fsRtDirID, "/data.fcs"},
        {"moved and renamed", "data.fcs", "b.fcs", otherID, Path("other/b.fcs")},
        {"folder number of nobody", "data.fcs", nullptr, 0x7FFFFFF0, Path("data.fcs")},
        {"parent of the root", "data.fcs", nullptr, fsRtParID, Path("data.fcs")},
        {"renamed to a path", "data.fcs", "a/b", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The spec is built normally first and its fields are changed afterwards. An unknown
        // folder number falls back to the path it was built with, while a name with a slash gives
        // no path at all.
        FSSpec spec = Spec(c.leaf);
        if (c.newName)
            c2pstrcpy(spec.name, c.newName);
        if (c.newParID)
            spec.parID = c.newParID;
        EXPECT_EQ(FSSpecPath(spec), c.expected);
    }
}

TEST_F(FilesTest, RenameExchangeReplaceAndTemporaryFiles)
{
    WriteFile(Path("a"), "AAA");
    WriteFile(Path("b"), "BBBB");
    FSSpec a = Spec("a"), b = Spec("b");
    // The contents change places and the names stay, so "a" now reads as the old "b".
    ASSERT_EQ(FSpExchangeFiles(&a, &b), noErr);
    EXPECT_EQ(ReadFile(Path("a")), "BBBB");
    EXPECT_EQ(ReadFile(Path("b")), "AAA");

    ASSERT_EQ(FSpRenameUTF8(&a, "caf\xC3\xA9"), noErr);
    EXPECT_EQ(ReadFile(Path("caf\xC3\xA9")), "BBBB");
    FSSpec cafe = Spec("caf\xC3\xA9");
    // The name field holds Mac Roman, where the accented letter is the single byte 8E; on disk it
    // is the two UTF-8 bytes.
    EXPECT_EQ(PStringToStd(cafe.name), "caf\x8E");

    // The first file takes the place of the second: "b" gets its contents, the old "AAA" is gone
    // and the source name no longer exists.
    ASSERT_EQ(FSpReplaceFile(&cafe, &b), noErr);
    EXPECT_EQ(ReadFile(Path("b")), "BBBB");
    EXPECT_FALSE(FSpExists(&cafe));

    // An empty leaf gives the path of the test folder itself.
    FSSpec folder = Spec(""), temp;
    ASSERT_EQ(FSpMakeUniqueTempFile(&folder, "Qyntel-Temp-", &temp), noErr);
    EXPECT_EQ(FSSpecLeafName(temp).rfind("Qyntel-Temp-", 0), 0u);
    // The file is readable and writable by its owner alone.
    EXPECT_EQ(ModeOf(FSSpecPath(temp)), 0600u);
    EXPECT_EQ(FSpMakeUniqueTempFile(&folder, "a/b", &temp), bdNamErr);
}

TEST_F(FilesTest, CatalogInformationAndFolderListing)
{
    ::mkdir(Path("f").c_str(), 0755);
    // "b" is made before "a", so the order a, b, c found below comes from sorting by name and not
    // from the order of creation.
    WriteFile(Path("f/b"), "12345");
    WriteFile(Path("f/a"), "");
    ::mkdir(Path("f/c").c_str(), 0755);
    const FSSpec folder = Spec("f"), b = Spec("f/b");

    FSCatalogInfo info;
    ASSERT_EQ(FSpGetCatInfo(&b, &info), noErr);
    EXPECT_EQ(info.dataLogicalSize, 5);
    EXPECT_EQ(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
    // The parent is given as a folder number, which has to lead back to the folder's path.
    EXPECT_EQ(FSDirectoryPath(info.parentDirID), Path("f"));
    ASSERT_EQ(FSpSetModDate(&b, 3319102923u), noErr);
    ASSERT_EQ(FSpGetCatInfo(&b, &info), noErr);
    EXPECT_EQ(info.contentModDate, 3319102923u);
    ASSERT_EQ(FSpGetCatInfo(&folder, &info), noErr);
    EXPECT_NE(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
    // The count covers the direct contents: two files and one folder.
    EXPECT_EQ(info.valence, 3);
    Boolean isFolder = false;
    ASSERT_EQ(FSpIsFolder(&folder, &isFolder), noErr);
    EXPECT_TRUE(isFolder);

    std::vector<FSSpec> items;
    ASSERT_EQ(FSpGetFolderItems(&folder, items), noErr);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(FSSpecLeafName(items[0]), "a");
    EXPECT_EQ(FSSpecLeafName(items[2]), "c");
    FSSpec item;
    // Items count from 1, so 2 is "b". With three items, 4 is past the end.
    ASSERT_EQ(FSpGetIndexedItem(&folder, 2, &item), noErr);
    EXPECT_TRUE(FSSpecsEqual(item, b));
    EXPECT_EQ(FSpGetIndexedItem(&folder, 4, &item), fnfErr);
    FSSpec parent;
    ASSERT_EQ(FSpGetParentFolder(&b, &parent), noErr);
    EXPECT_TRUE(FSSpecsEqual(parent, folder));
}

TEST_F(FilesTest, FindFolderFollowsXdgVariablesAndKeepsPrivateFoldersPrivate)
{
    const std::string home = Path("home");
    ::mkdir(home.c_str(), 0755);
    // The home folder is moved into the test folder, so nothing is created in the real one.
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_CACHE_HOME");
    FSSpec spec;
    SInt16 vRef = 0;
    SInt32 dirID = 0;

    EXPECT_EQ(FindFolder(kOnSystemDisk, kPreferencesFolderType, kDontCreateFolder, &vRef, &dirID), fnfErr);
    // Neither ".config" nor the folder inside it exists yet, so creating has to make both levels.
    ASSERT_EQ(FindFolder(kOnSystemDisk, kPreferencesFolderType, kCreateFolder, &vRef, &dirID), noErr);
    EXPECT_EQ(FSDirectoryPath(dirID), home + "/.config/Qyntel");

    setenv("XDG_CONFIG_HOME", Path("cfg").c_str(), 1);
    setenv("XDG_CACHE_HOME", Path("cache").c_str(), 1);
    ASSERT_EQ(FindFolderSpec(kPreferencesFolderType, kCreateFolder, &spec), noErr);
    EXPECT_EQ(FSSpecPath(spec), Path("cfg/Qyntel"));
    ::mkdir(Path("cache").c_str(), 0755);
    ::mkdir(Path("cache/Qyntel").c_str(), 0755);   // too open: tightened
    ASSERT_EQ(FindFolderSpec(kCachedDataFolderType, kCreateFolder, &spec), noErr);
    EXPECT_EQ(FSSpecPath(spec), Path("cache/Qyntel"));
    EXPECT_EQ(ModeOf(Path("cache/Qyntel")), 0700u);
    // A relative path in the variable is ignored, and the default below the home folder is used
    // instead.
    setenv("XDG_CACHE_HOME", "relative/ignored", 1);
    ASSERT_EQ(FindFolderSpec(kCachedDataFolderType, kCreateFolder, &spec), noErr);
    EXPECT_EQ(FSSpecPath(spec), home + "/.cache/Qyntel");

    // Without a Desktop folder the home folder stands in for it; once one exists it is used.
    ASSERT_EQ(FindFolderSpec(kDesktopFolderType, kDontCreateFolder, &spec), noErr);
    EXPECT_EQ(FSSpecPath(spec), home);
    ::mkdir((home + "/Desktop").c_str(), 0755);
    ASSERT_EQ(FindFolderSpec(kDesktopFolderType, kDontCreateFolder, &spec), noErr);
    EXPECT_EQ(FSSpecPath(spec), home + "/Desktop");

    ::mkdir(Path("run").c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", Path("run").c_str(), 1);
    ASSERT_EQ(FindFolderSpec(kTemporaryFolderType, kCreateFolder, &spec), noErr);
    EXPECT_EQ(FSSpecPath(spec), Path("run/Qyntel"));
    EXPECT_EQ(ModeOf(Path("run/Qyntel")), 0700u);
    FSSpec temp;
    // A null folder means the temporary folder, here the one below XDG_RUNTIME_DIR.
    ASSERT_EQ(FSpMakeUniqueTempFile(nullptr, "Qyntel-Temp-", &temp), noErr);
    EXPECT_EQ(FSSpecPath(temp).rfind(Path("run/Qyntel/Qyntel-Temp-"), 0), 0u);
    EXPECT_EQ(ModeOf(FSSpecPath(temp)), 0600u);

    // Without a runtime folder: a per-user folder under TMPDIR.
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", mRoot.c_str(), 1);
    // The user number is part of the name, so users sharing the same TMPDIR get separate folders.
    EXPECT_EQ(QyPrivateTempFolder(), Path("Qyntel-" + std::to_string(geteuid())));
    // A symbolic link in its place is refused.
    const std::string linkPath = Path("Qyntel-" + std::to_string(geteuid()));
    ::rmdir(linkPath.c_str());
    // The folder made by the call above has to be removed before the link can take its name. The
    // link leads to a folder with mode 0700, so its being a link is the only reason for the
    // refusal.
    ASSERT_EQ(::symlink(Path("run").c_str(), linkPath.c_str()), 0);
    // The refusal shows as an empty path here and as afpAccessDenied through FindFolderSpec. An
    // unknown folder type is a different case and gives fnfErr, even when creating is allowed.
    EXPECT_EQ(QyPrivateTempFolder(), "");
    EXPECT_EQ(FindFolderSpec(kTemporaryFolderType, kCreateFolder, &spec), afpAccessDenied);
    EXPECT_EQ(FindFolderSpec('zzzz', kCreateFolder, &spec), fnfErr);
}
