// Whole-file helpers, file names, folders, the system's names and opening
// documents in other programs.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/UFileDialogService.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Copies by length and not up to a terminator, so a NUL inside the string would show up in a
// comparison.
std::string TextOfSString(const SString& s)
{
    return std::string(s.Data(), static_cast<size_t>(s.Length()));
}

// Sets an environment variable for the scope of a test.
class StEnvironmentValue {
public:
    StEnvironmentValue(const char* name, const std::string& value) : fName(name)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid afterwards.
        if (const char* old = std::getenv(name)) fOld = old, fHad = true;
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that did not exist before is removed again and not left behind as an empty one,
    // since programs can tell the two apart.
    ~StEnvironmentValue()
    {
        if (fHad)
            ::setenv(fName, fOld.c_str(), 1);
        else
            ::unsetenv(fName);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* fName;
    std::string fOld;
    // Tells a variable that was set to an empty string from one that was not set at all.
    bool fHad = false;
};

// Waits for a file a started program writes (programs run on their own).
std::string AwaitFileText(const std::string& path)
{
    // 500 tries with 10 ms between them wait about five seconds. After that the empty result makes
    // the caller's comparison fail instead of hanging the test.
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The closing mark shows that the writer is done. Missing, empty or half-written files
        // lack it and lead to another try; the mark itself is cut off the result.
        if (!text.empty() && text.back() == '\x04') return text.substr(0, text.size() - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::string();
}

}  // namespace

TEST(MakeIntoFilenameTest, NamesBecomeOneSafeComponent)
{
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    // The slash stands at index 10 of 40 characters. The expected name is the 10 before it, a dash
    // and the next 20, which makes 31.
    const std::string forty = "abcdefghij/bcdefghijabcdefghijabcdefghij";
    // Only the complete names "." and ".." are replaced, since they stand for the folder itself
    // and its parent; "..." is an ordinary name and stays. An empty name becomes a dash, so the
    // result is usable as a name.
    const Case kCases[] = {
        {"plain", "Tube 1.fcs", "Tube 1.fcs"},
        {"slash to dash, cut to 31", forty, forty.substr(0, 10) + "-" + forty.substr(11, 20)},
        {"controls to spaces", std::string("a\x01" "b\tc\x7F", 6), "a b c "},
        {"NUL to space", std::string("a\0b", 3), "a b"},
        {"Mac Roman letters kept", "\xB5m \x8E" "t\x8E", "\xB5m \x8E" "t\x8E"},
        {"empty", "", "-"},
        {"dot", ".", "-"},
        {"dot dot", "..", "--"},
        {"slashes only", "//", "--"},
        {"dots with more", "...", "..."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The length is passed explicitly, so the row with a NUL in the middle reaches the
        // function whole.
        SString s(c.in.data(), static_cast<SInt32>(c.in.size()));
        MakeIntoFilename(s);
        EXPECT_EQ(TextOfSString(s), c.out);
        EXPECT_LE(s.Length(), 31);
    }
}

TEST(FSSpecStateTest, ClearTestAndDummy)
{
    struct Case {
        SInt16 volume;
        SInt32 dir;
        const char* name;
        // A spec counts as set when both volume and folder are nonzero; the name plays no part.
        // The row with a name but no volume is a dummy, the one with both numbers and an empty
        // name is not.
        bool set;
    };
    const Case kCases[] = {
        {0, 0, "", false}, {kQyVolume, 0, "a", false}, {0, 5, "named", false}, {kQyVolume, 5, "", true},
    };
    for (const Case& c : kCases) {
        FSSpec spec;
        FSClearSpec(&spec);
        spec.vRefNum = c.volume;
        spec.parID = c.dir;
        // The name is a length-prefixed string: byte 0 holds the count and the characters start at
        // byte 1, without a terminator.
        spec.name[0] = static_cast<UInt8>(std::strlen(c.name));
        std::memcpy(spec.name + 1, c.name, spec.name[0]);
        EXPECT_EQ(bool(TestFSSpec(&spec)), c.set) << c.volume << "/" << c.dir << "/" << c.name;
        EXPECT_EQ(bool(IsDummyFSSpec(&spec)), !c.set);
        // Clearing must also work on a spec that was filled in, and leave a name of length 0.
        ClearFSSpec(&spec);
        EXPECT_TRUE(IsDummyFSSpec(&spec));
        EXPECT_EQ(spec.name[0], 0);
    }
}

TEST(FreeSpaceTest, KilobytesInSixtyFourBitsSaturated)
{
    struct Case {
        UInt64 blockSize, freeBlocks;
        UInt32 kb;
    };
    const Case kCases[] = {
        {512, 10, 5},                          // small blocks still count
        {4096, 1000, 4000},
        {4096, 0, 0},
        {4096, 0x40000000ull, 0xFFFFFFFFu},    // 4 TB
        {1ull << 40, 1ull << 40, 0xFFFFFFFFu}, // no overflow of the product
        {0, 99, 0},
    };
    // 512 * 10 / 1024 is 5, while dividing the block size first would give 0. 4096 * 0x40000000 is
    // 2^42 bytes or 2^32 KB, one more than 32 bits hold, so it stops at the maximum. The product
    // 2^80 would not even fit in 64 bits.
    for (const Case& c : kCases) EXPECT_EQ(FreeSpaceKB(c.blockSize, c.freeBlocks), c.kb) << c.blockSize;
    ScratchFolder folder;
    EXPECT_GT(GetFreeSpaceKBAt(folder.Path()), 0u);
    // A path that does not exist reports no space instead of an error code.
    EXPECT_EQ(GetFreeSpaceKBAt(folder.File("missing/x")), 0u);
}

TEST(WriteFileTest, ReplacesThroughATemporaryFile)
{
    ScratchFolder folder;
    WriteFileBytes(folder.File("out.txt"), BytesOf("old contents"));
    ::chmod(folder.File("out.txt").c_str(), 0640);
    FSSpec spec = folder.Spec("out.txt");
    char data[] = "new";
    ASSERT_EQ(WriteFile(data, 3, spec, 'QYNt', 'TEXT'), noErr);
    EXPECT_EQ(ReadFileBytes(folder.File("out.txt")), BytesOf("new"));
    // The file had mode 0640 before the write. The contents arrive in a new file that takes its
    // place, so the mode has to be carried over on purpose.
    EXPECT_EQ(fs::status(folder.File("out.txt")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The old name must be the only entry left: the temporary file has been renamed, not copied.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.txt"});

    // A new file; an empty one.
    FSSpec fresh = folder.Spec("fresh.txt");
    // A null pointer is valid together with a length of 0; the file is still created.
    ASSERT_EQ(WriteBlockToFile(nullptr, 0, fresh, 0, 0), noErr);
    EXPECT_TRUE(fs::exists(folder.File("fresh.txt")));
    EXPECT_EQ(fs::file_size(folder.File("fresh.txt")), 0u);

    // A missing folder.
    FSSpec nowhere;
    // The result is not checked here because the folder does not exist. The spec is still passed
    // on, and WriteFile has to report the missing folder itself.
    FSPathMakeFSSpec(folder.File("no/such/file"), &nowhere);
    EXPECT_EQ(WriteFile(data, 3, nowhere, 0, 0), dirNFErr);
}

TEST(WriteFileTest, AFailedStepLeavesTheOldFileAndNoTemporary)
{
    // Each round lets a later file step fail. The loop has no limit of its own: it ends when the
    // armed fault no longer fires, which means the write had fewer steps than failAt and each of
    // them has failed once.
    for (SInt32 failAt = 1;; ++failAt) {
        // A new folder for each round keeps a leftover of one failure from being mistaken for the
        // result of the next.
        ScratchFolder folder;
        WriteFileBytes(folder.File("keep.txt"), BytesOf("original"));
        FSSpec spec = folder.Spec("keep.txt");
        std::string big(100000, 'x');
        QyArmFileFaults(QyFileFaultPlan{kQyFileStepAny, failAt, ioErr, nullptr});
        const OSErr err = WriteFile(big.data(), static_cast<long>(big.size()), spec, 0, 0);
        // Whether the fault fired is asked while the plan is still in place. It is disarmed before
        // the checks, so the file reads they make run without it.
        const bool fired = QyFileFaultFired();
        QyDisarmFileFaults();
        if (!fired) {
            EXPECT_EQ(err, noErr);
            // At least two rounds must have hit a fault. Without this the test would pass even if
            // the fault plan never took effect.
            EXPECT_GT(failAt, 2);
            break;
        }
        SCOPED_TRACE(failAt);
        EXPECT_EQ(err, ioErr);
        EXPECT_EQ(ReadFileBytes(folder.File("keep.txt")), BytesOf("original"));
        // After a failure the temporary file must be gone too, not just the old contents kept.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"keep.txt"});
    }
}

TEST(ReadHandleFromFileTest, WholeFileOrNull)
{
    ScratchFolder folder;
    WriteFileBytes(folder.File("a.txt"), BytesOf("hello"));
    FSSpec spec = folder.Spec("a.txt");
    Handle h = ReadHandleFromFile(&spec);
    ASSERT_NE(h, nullptr);
    // The handle holds the bare bytes, so the text is built with GetHandleSize and not as a C
    // string. The caller owns the handle and disposes of it.
    EXPECT_EQ(std::string(*h, static_cast<size_t>(GetHandleSize(h))), "hello");
    DisposeHandle(h);
    FSSpec missing = folder.Spec("missing.txt");
    EXPECT_EQ(ReadHandleFromFile(&missing), nullptr);
    FSSpec dir = folder.FolderSpec();
    // A folder exists but has no contents to read, and is answered with null like a missing file.
    EXPECT_EQ(ReadHandleFromFile(&dir), nullptr);
    // A cancelled chooser gives nothing.
    TheFileDialogDouble().choices.Push(std::vector<std::string>{});
    EXPECT_EQ(ReadHandleFromTextFile(nullptr), nullptr);
}

TEST(ReadHandleFromFileTest, ChosenFilesAndChosenPrograms)
{
    ScratchFolder folder;
    // Recorded programs are stored below this variable's folder, so the test does not touch the
    // user's own settings. Declared after the scratch folder, it is destroyed first and restores
    // the variable before the folder goes.
    StEnvironmentValue config("XDG_CONFIG_HOME", folder.File("config"));
    WriteFileBytes(folder.File("t.txt"), BytesOf("text"));
    WriteFileBytes(folder.File("plain"), BytesOf("not a program"));
    WriteFileBytes(folder.File("tool.desktop"), BytesOf("[Desktop Entry]\nExec=tool %f\n"));
    InstallServiceDoubles();
    FileDialogDouble& dialog = TheFileDialogDouble();
    dialog.Reset();
    // An empty path stands for a cancelled dialog and becomes an empty list; other paths become a
    // list of one.
    const auto file = [](const std::string& path) { return path.empty() ? std::vector<std::string>{} : std::vector{path}; };
    // The typed read asks the open dialog; the text-file reads the chooser.
    dialog.answerPaths.Push(folder.File("t.txt"));
    // Answers are used up in order: the first text-file read below is cancelled, the second gets
    // t.txt.
    dialog.choices.Push(file(""), file(folder.File("t.txt")));
    FSSpec chosen;
    Handle h = ReadHandleFromFile('TEXT', 0, 'ttro', 0, &chosen);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(*h, static_cast<size_t>(GetHandleSize(h))), "text");
    DisposeHandle(h);
    EXPECT_EQ(FSSpecPath(chosen), folder.File("t.txt"));
    // Unused type slots are passed as 0 and must not reach the dialog, so four arguments leave two
    // types.
    EXPECT_EQ(dialog.openTypes.at(0), (std::vector<OSType>{'TEXT', 'ttro'}));
    EXPECT_EQ(ReadHandleFromTextFile(&chosen), nullptr);   // cancelled
    h = ReadHandleFromTextFile(nullptr);
    ASSERT_NE(h, nullptr);
    DisposeHandle(h);
    // Only the two text-file reads appear here; the typed read went through the open dialog and is
    // not counted.
    ASSERT_EQ(dialog.chooserRequests.size(), 2u);
    EXPECT_EQ(dialog.chooserRequests[1].title + "|" + dialog.chooserRequests[1].message,
              "Read File|Select a text file.");

    // A program must be an executable or a desktop entry.
    dialog.choices.Push(file(folder.File("plain")), file(folder.File("tool.desktop")), file(""));
    // The three queued answers meet three calls: the plain file is refused, the desktop entry is
    // accepted, the last call is cancelled.
    EXPECT_FALSE(AskForApp('ABCD'));
    EXPECT_TRUE(AskForApp('ABCD'));
    EXPECT_FALSE(AskForApp('WXYZ'));
    FSSpec app;
    // The accepted choice has been recorded under its code, so a later lookup finds it without
    // asking again.
    EXPECT_EQ(FindAppFromSig('ABCD', &app, nullptr, nullptr), noErr);
    EXPECT_EQ(FSSpecPath(app), folder.File("tool.desktop"));
    // A cancelled request must not leave an entry behind.
    EXPECT_EQ(FindAppFromSig('WXYZ', &app, nullptr, nullptr), fnfErr);
}

TEST(FolderHelpersTest, DirectoriesParentsAndCaselessFolderSearch)
{
    ScratchFolder folder;
    fs::create_directories(folder.File("Top/data"));
    // The folder "Other" and the file "other" exist side by side, so this test needs a file system
    // that tells upper from lower case.
    fs::create_directories(folder.File("Top/Other"));
    WriteFileBytes(folder.File("Top/DATA2"), BytesOf("f"));
    WriteFileBytes(folder.File("Top/Data.file"), BytesOf("f"));
    WriteFileBytes(folder.File("Top/other"), BytesOf("f"));   // a file of the wanted name: skipped

    FSSpec top = folder.Spec("Top"), file = folder.Spec("Top/DATA2");
    EXPECT_TRUE(IsDirectory(&top));
    EXPECT_FALSE(IsDirectory(&file));
    long dirID = 0;
    ASSERT_EQ(GetFolderDirID(&top, &dirID), noErr);
    EXPECT_EQ(FSDirectoryPath(static_cast<SInt32>(dirID)), folder.File("Top"));
    // The file exists, but it is not a folder, which is reported as a missing folder.
    EXPECT_EQ(GetFolderDirID(&file, &dirID), dirNFErr);
    // Only the parent's own name comes back, not its path.
    EXPECT_EQ(TextOfSString(GetParentFolder(&file)), "Top");

    struct Case {
        const char* wanted;
        const char* found;   // "" : fnfErr
    };
    // "DATA" finds the folder "data" by ignoring case. "data2" matches only a file, so it counts
    // as not found.
    const Case kCases[] = {{"DATA", "Top/data"}, {"other", "Top/Other"}, {"data2", ""}, {"missing", ""}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.wanted);
        short volume = kQyVolume;
        // dir goes in as the folder to search and comes back as the folder found, so it is set to
        // Top again for each case.
        long dir = 0;
        ASSERT_EQ(GetFolderDirID(&top, &dir), noErr);
        const OSErr err = LookForFolder(SString(c.wanted), volume, dir);
        if (*c.found) {
            ASSERT_EQ(err, noErr);
            EXPECT_EQ(FSDirectoryPath(static_cast<SInt32>(dir)), folder.File(c.found));
        } else {
            EXPECT_EQ(err, fnfErr);
        }
    }
}

TEST(SystemNamesTest, MachineUserAndProgram)
{
    SString machine;
    GetMachineName(machine);
    // The buffer is zeroed and one byte less is offered to gethostname, so the name is terminated
    // even if it had to be cut.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(TextOfSString(machine), host);

    SString shortName, longName;
    // true asks for the login name, false for the full name.
    GetUserName(shortName, true);
    GetUserName(longName, false);
    const struct passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(TextOfSString(shortName), pw->pw_name);
    std::string gecos = pw->pw_gecos ? pw->pw_gecos : "";
    // The full name is the field before the first comma. Without a comma find gives npos and
    // substr keeps the whole text; an empty field falls back to the login name.
    gecos = gecos.substr(0, gecos.find(','));
    EXPECT_EQ(TextOfSString(longName), gecos.empty() ? std::string(pw->pw_name) : gecos);

    FSSpec app;
    ASSERT_EQ(GetAppSpec(&app), noErr);
    // On Linux this link names the running executable, which makes the check independent of how
    // the test was started.
    EXPECT_EQ(FSSpecPath(app), fs::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(AuthorizeUser(), ::geteuid() == 0);
}

TEST(DesktopExecTest, SplitsByTheDesktopEntryRules)
{
    struct Case {
        const char* exec;
        std::vector<std::string> args;
    };
    const std::string doc = "/d/My Run; rm -rf ~.txt";
    // The same path as a URL: each space becomes %20 and the semicolon %3B, while slashes, dashes
    // and the tilde stay.
    const std::string url = "file:///d/My%20Run%3B%20rm%20-rf%20~.txt";
    // %f and %F give the path, %u and %U the URL, also inside a longer argument. Without such a
    // code the document is added at the end. %i, %c and %k vanish, %% leaves one percent sign.
    // Inside quotes a backslash protects the next character, so $HOME stays literal. An unclosed
    // quote or an empty line gives no arguments at all.
    const Case kCases[] = {
        {"viewer", {"viewer", doc}},
        {"viewer %f", {"viewer", doc}},
        {"viewer --open=%u", {"viewer", "--open=" + url}},
        {"viewer %F %i %c", {"viewer", doc}},
        {"\"/opt/My App/run\" -x %U", {"/opt/My App/run", "-x", url}},
        {"sh -c \"echo \\\"\\$HOME\\\" \\\\\" %f", {"sh", "-c", "echo \"$HOME\" \\", doc}},
        {"tool 100%% %k", {"tool", "100%", doc}},
        {"\"unclosed %f", {}},
        {"", {}},
    };
    for (const Case& c : kCases) EXPECT_EQ(SplitDesktopExec(c.exec, doc), c.args) << c.exec;
}

TEST(AppLaunchTest, CreatorTableAndLaunchingWithoutAShell)
{
    ScratchFolder folder;
    StEnvironmentValue config("XDG_CONFIG_HOME", folder.File("config"));

    // A program that writes its arguments, one a line, then a mark.
    const std::string script = folder.File("show args");
    {
        // The inner block closes the stream before the script is started; Linux refuses to run a
        // file that is still open for writing.
        std::ofstream out(script);
        // The script finds its output folder from its own path and writes under a temporary name.
        // The move comes after the mark, so args.txt appears only when complete.
        out << "#!/bin/sh\nout=\"$(dirname \"$0\")/args.txt\"\n: > \"$out.tmp\"\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
               "printf '\\004' >> \"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\n";
    }
    ::chmod(script.c_str(), 0755);
    // A shell would split this name at the spaces and the semicolon and expand the parentheses.
    // The argument list checked further down shows that it arrives as one piece.
    const std::string docPath = folder.File("Run 1; touch pwned $(id).fcs");
    WriteFileBytes(docPath, BytesOf("doc"));
    FSSpec doc, app;
    ASSERT_EQ(FSPathMakeFSSpec(docPath, &doc), noErr);
    ASSERT_EQ(FSPathMakeFSSpec(script, &app), noErr);

    // Nothing recorded: not found, and the document opens in the default program.
    FSSpec found;
    // Starts as true, so the false below proves that the lookup writes it even when it finds
    // nothing.
    unsigned char running = true;
    EXPECT_EQ(FindAppFromSig('XCEL', &found, &running, nullptr), fnfErr);
    EXPECT_FALSE(running);
    EXPECT_TRUE(FSSpecIsEmpty(found));
    TheURLOpenDouble().Reset();
    // With an empty program spec the document goes to the URL opener, once, as a file URL in which
    // spaces are encoded.
    EXPECT_EQ(LaunchAppWithDoc(false, &found, nullptr, &doc, 0, 0x4C00), noErr);
    ASSERT_EQ(TheURLOpenDouble().opened.size(), 1u);
    EXPECT_EQ(TheURLOpenDouble().opened[0].rfind("file://", 0), 0u);
    EXPECT_EQ(TheURLOpenDouble().opened[0].find(' '), std::string::npos);

    // Recorded: found by its code, its name, and started with the path as one argument.
    ASSERT_EQ(RecordAppForSig('XCEL', app), noErr);
    EXPECT_EQ(FindAppFromSig('XCEL', &found, &running, nullptr), noErr);
    EXPECT_EQ(FSSpecPath(found), script);
    SString name("untouched");
    EXPECT_EQ(FindAppNameFromSig('XCEL', name), noErr);
    EXPECT_EQ(TextOfSString(name), "show args");
    // A failed lookup must leave the name alone, so the earlier "show args" is still there.
    EXPECT_EQ(FindAppNameFromSig('R*ch', name), fnfErr);
    EXPECT_EQ(TextOfSString(name), "show args");
    EXPECT_TRUE(fs::exists(folder.File("config/Qyntel/") + kCreatorTableName));

    EXPECT_EQ(LaunchAppWithDoc(false, &found, nullptr, &doc, 0, 0x4C00), noErr);
    // The script prints one argument per line, so a single line means that the path was not split.
    EXPECT_EQ(AwaitFileText(folder.File("args.txt")), docPath + "\n");
    EXPECT_FALSE(fs::exists(folder.File("pwned")));

    // A desktop entry: its Exec line, the document where %f stands.
    fs::remove(folder.File("args.txt"));
    const std::string entry = folder.File("viewer.desktop");
    {
        std::ofstream out(entry);
        // The script's path contains a space and therefore needs the quotes. The second group has
        // an Exec line too, which must not replace the one of the main group.
        out << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=\"" << script << "\" --view %f --icon %i\n"
            << "[Desktop Action Other]\nExec=nothing\n";
    }
    FSSpec entrySpec;
    ASSERT_EQ(FSPathMakeFSSpec(entry, &entrySpec), noErr);
    EXPECT_EQ(LaunchAppWithDoc(false, &entrySpec, nullptr, &doc, 0, 0x4C00), noErr);
    // The output of the first launch was removed beforehand; otherwise the wait would return that
    // old text at once. %i adds nothing, but the literal --icon before it stays.
    EXPECT_EQ(AwaitFileText(folder.File("args.txt")), "--view\n" + docPath + "\n--icon\n");

    // A program that is gone; forgetting the code.
    FSSpec gone;
    FSPathMakeFSSpec(folder.File("gone"), &gone);
    // Unlike the empty spec above, a named program that no longer exists is an error.
    EXPECT_EQ(LaunchAppWithDoc(false, &gone, nullptr, &doc, 0, 0), fnfErr);
    FSSpec clear;
    FSClearSpec(&clear);
    // Recording an empty spec under a code removes its entry.
    ASSERT_EQ(RecordAppForSig('XCEL', clear), noErr);
    EXPECT_EQ(FindAppFromSig('XCEL', &found, nullptr, nullptr), fnfErr);
}
