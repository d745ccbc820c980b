/*
 * Tests the unbuffered file stream against real files in scratch folders: the version peek on
 * opening, byte layouts, delimited text, file information, temporary files and the safe save. A
 * safe save makes a temporary file, writes the new contents there, closes the data fork and lets
 * SafeSaveCompletion put it in the document's place. Until completion the stream's specifier names
 * the temporary file, while GetSafeSaveSpec names the document. Many tests therefore end by
 * checking both the document's bytes and the folder's list of names, which shows whether a
 * temporary file was left behind.
 */
#include "SClass/FilesAndStreams/SFileStream.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>

namespace {

// The mask drops the file type bits of st_mode, so the result compares directly with an octal mode
// such as 0600.
mode_t ModeOf(const std::string& path)
{
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::string LeafName(const FSSpec& spec)
{
    return FSSpecLeafName(spec);
}

// Begins a safe save of the document the way the workspace does: a stream on
// the document, a temporary file beside it, the data fork opened on that.
void BeginSafeSave(SFileStream& s)
{
    // MakeTempFileOld changes the specification passed to it into that of the temporary file, so
    // it gets a local copy.
    FSSpec target;
    s.GetSpecifier(target);
    // A failed ASSERT leaves only this helper; the calling test carries on. The macro also
    // requires the helper to return void.
    ASSERT_EQ(s.MakeTempFileOld(target, 'QyTl', 'QyWS'), noErr);
    s.OpenDataFork(fsRdWrPerm);
}

}  // namespace

TEST(SFileStream, OpeningPeeksAtIdentityAndVersion)
{
    ScratchFolder folder;
    // Eight identity bytes, with the name padded by two zeros, then the version as a big-endian
    // 32-bit number: 0, 0, 0, 125.
    Bytes header = {'Q', 'y', 'n', 't', 'e', 'l', 0, 0, 0, 0, 0, 125, 'r', 'e', 's', 't'};
    WriteFileBytes(folder.File("ws"), header);
    SFileStream s(folder.Spec("ws"));
    s.OpenDataFork(fsRdPerm);
    char identity[8];
    s.GetIdentity(identity);
    EXPECT_EQ(std::memcmp(identity, "Qyntel\0\0", 8), 0);
    EXPECT_EQ(s.GetVersion(), 125);
    // The peek made on opening must put the marker back, or callers would start reading after the
    // header.
    EXPECT_EQ(s.GetMarker(), 0);
    EXPECT_TRUE(s.MoreData());

    // A short file leaves the version a writer set.
    WriteFileBytes(folder.File("short"), BytesOf("Qyn"));
    // Three bytes cannot hold identity and version. The version set before opening must survive,
    // and the marker must again be at the start.
    SFileStream t(folder.Spec("short"));
    t.SetVersion(7);
    t.OpenDataFork(fsRdPerm);
    EXPECT_EQ(t.GetVersion(), 7);
    EXPECT_EQ(t.GetMarker(), 0);
}

TEST(SFileStream, WriterBytes)
{
    struct Case {
        const char* what;
        std::function<void(SFileStream&)> write;
        Bytes expected;
    };
    // The two writes in the absent handle case leave just one length of -1, so one of the two
    // forms puts out nothing. The C string and length-byte string writers store characters only,
    // whereas SString and handles are preceded by a four-byte length.
    const Case cases[] = {
        {"WriteAscii", [](SFileStream& s) { s.WriteAscii(-12); }, BytesOf("-12")},
        {"16-bit", [](SFileStream& s) { s << static_cast<UInt16>(0x1234); }, {0x12, 0x34}},
        {"32-bit", [](SFileStream& s) { s << static_cast<SInt32>(-2) << static_cast<UInt32>(7); },
         {0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 7}},
        {"char", [](SFileStream& s) { s << 'z'; }, {'z'}},
        {"C string, no terminator", [](SFileStream& s) { s << "abc"; s.WriteCStr("d"); }, BytesOf("abcd")},
        {"length-byte string, no length", [](SFileStream& s) {
             // The first byte, 2, tells the writer how many characters follow and is not itself
             // written.
             s << reinterpret_cast<const unsigned char*>("\x02xy");
             s.WritePStr(reinterpret_cast<const unsigned char*>("\x01z"));
         }, BytesOf("xyz")},
        {"handle with its length", [](SFileStream& s) {
             Handle h = NewHandle(2);
             (*h)[0] = 5;
             (*h)[1] = 6;
             s << h;
             DisposeHandle(h);
         }, {0, 0, 0, 2, 5, 6}},
        {"absent handle", [](SFileStream& s) { s << Handle(nullptr); s.WriteHandle(nullptr); },
         {0xFF, 0xFF, 0xFF, 0xFF}},
        {"string record", [](SFileStream& s) { s << SString("ab"); }, {0, 0, 0, 2, 'a', 'b'}},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        WriteFileBytes(folder.File("f"), {});
        SFileStream s(folder.Spec("f"));
        s.OpenDataFork(fsRdWrPerm);
        c.write(s);
        // The file is compared only after the fork is closed.
        s.CloseDataFork();
        EXPECT_EQ(ReadFileBytes(folder.File("f")), c.expected) << c.what;
    }
}

TEST(SFileStream, ReadersAndShortReads)
{
    ScratchFolder folder;
    // The layout is a long at 0, a short at 4, a rectangle at 6, a character at 14 and three spare
    // bytes, 18 in total.
    WriteFileBytes(folder.File("f"), {0, 0, 0, 5, 0xFF, 0xFE, 0, 1, 0, 2, 0, 3, 0, 4, 'c', 9, 9, 9});
    SFileStream s(folder.Spec("f"));
    s.OpenDataFork(fsRdPerm);
    SInt32 l;
    SInt16 sh;
    Rect r;
    char c;
    s >> l >> sh >> r >> c;
    EXPECT_EQ(l, 5);
    EXPECT_EQ(sh, -2);
    EXPECT_EQ(r, (Rect{1, 2, 3, 4}));
    EXPECT_EQ(c, 'c');
    EXPECT_EQ(CodeOf([&] { UInt32 v; s >> v; }), eofErr);   // 3 bytes remain
    // From offset 12 six bytes remain, two fewer than a rectangle needs. Setting the marker also
    // shows that the stream is still usable after a failed read.
    s.SetMarker(12, streamFrom_Start);
    EXPECT_EQ(CodeOf([&] { Rect v; s >> v; }), eofErr);

    s.SetMarker(0, streamFrom_Start);
    // The handle belongs to the caller, which disposes of it below.
    Handle all = s.ReadAll();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(GetHandleSize(all), 18);
    EXPECT_EQ((*all)[14], 'c');
    DisposeHandle(all);
}

TEST(SFileStream, DelimitedTextReaders)
{
    ScratchFolder folder;
    WriteFileBytes(folder.File("f"), BytesOf("abc def"));
    SFileStream s(folder.Spec("f"));
    s.OpenDataFork(fsRdPerm);
    // The delimiter that ends the word is consumed but not returned: three letters and the space
    // leave the marker at 4.
    SString word = s.Get(" \t", 100);
    EXPECT_EQ(std::string(word.Data(), word.Length()), "abc");
    EXPECT_EQ(s.GetMarker(), 4);   // on the d
    // No delimiter follows this word, so the end of the file ends it without an error.
    word = s.Get(" \t", 100);
    EXPECT_EQ(std::string(word.Data(), word.Length()), "def");
    EXPECT_FALSE(s.MoreData());

    WriteFileBytes(folder.File("g"), BytesOf("key=\"value\" more"));
    SFileStream g(folder.Spec("g"));
    g.OpenDataFork(fsRdPerm);
    Str255 out;
    // The result counts from the old marker through the closing quote: key= is 4, the quotes are 2
    // and value is 5, together 11. The text goes to out as a length-byte string without the
    // quotes.
    EXPECT_EQ(g.GetBlock(out, '"', '"', 100), 11);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "value");
    // A Str255 has room for 255 characters, so a limit of 256 is refused with an exception. Get
    // refuses a limit of 300 with the same code.
    EXPECT_EQ(CodeOf([&] { g.GetBlock(out, '"', '"', 256); }), 9932);
    EXPECT_EQ(CodeOf([&] { g.Get(" ", 300); }), 9932);
}

TEST(SFileStream, WholeFileInformation)
{
    ScratchFolder folder;
    WriteFileBytes(folder.File("f"), BytesOf("12345"));
    SFileStream s(folder.Spec("f"));
    // The mask keeps the date within a signed 32-bit value: 3000000000 becomes 852516352.
    EXPECT_EQ(s.SetModifyDate(3000000000u & 0x7FFFFFFF), noErr);
    SInt32 length = -1, modified = -1, created = -1;
    s.GetInfo(length, modified);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(modified, static_cast<SInt32>(3000000000u & 0x7FFFFFFF));
    FSSpec spec = folder.Spec("f");
    // The argument order differs from GetInfo: here the creation date comes first and the length
    // last. All three are SInt32, so the compiler would not notice a swap.
    EXPECT_EQ(GetFileInfo(&spec, created, modified, length), noErr);
    EXPECT_EQ(length, 5);

    s.OpenDataFork(fsRdWrPerm);
    s.SetMarker(0, streamFrom_End);
    s.WriteBlock("678", 3);
    // Ends the file at the marker, after the 5 old and 3 new bytes.
    s.SetEOF();
    s.GetInfo(length, modified);
    EXPECT_EQ(length, 8);   // the open stream's length
    s.CloseDataFork();

    // Deleting also empties the stream's specification, so it no longer points at a file that is
    // gone.
    EXPECT_EQ(s.DeleteFile(), noErr);
    EXPECT_FALSE(std::filesystem::exists(folder.File("f")));
    FSSpec cleared;
    s.GetSpecifier(cleared);
    EXPECT_TRUE(FSSpecIsEmpty(cleared));

    FSSpec missing = folder.Spec("missing");
    EXPECT_EQ(GetFileInfo(&missing, created, modified, length), fnfErr);
}

TEST(SFileStream, ResourceForkOpeningMakesAMissingFile)
{
    ScratchFolder folder;
    SFileStream s(folder.Spec("new"));
    // The call reports failure and yet creates the missing file, so callers cannot take -1 to mean
    // that nothing changed on disk. The second call gives the same answer when the file already
    // exists.
    EXPECT_EQ(s.OpenResourceFork(fsRdWrPerm, 'QyTl', 'TEXT'), -1);   // no resource forks here
    EXPECT_TRUE(std::filesystem::exists(folder.File("new")));
    EXPECT_EQ(s.OpenResourceFork(fsRdWrPerm, 'QyTl', 'TEXT'), -1);
    s.Close();
}

TEST(SFileStream, TemporaryFilesArePrivate)
{
    ScratchFolder folder;
    ::chmod(folder.Path().c_str(), 0700);
    FSSpec folderSpec = folder.FolderSpec();
    SFileStream s;
    FSSpec made;
    ASSERT_EQ(s.MakeTempFile(folderSpec, 'QyTl', 'TEXT', &made), noErr);
    // A result of 0 from rfind with position 0 means that the name starts with this prefix; the
    // rest of the name is left open.
    EXPECT_EQ(LeafName(made).rfind("Qyntel-Temp-", 0), 0u) << LeafName(made);
    EXPECT_EQ(FSSpecPath(made).rfind(folder.Path() + "/", 0), 0u);
    // Only the owner may read or write the file, even though it lies in a folder the caller
    // picked.
    EXPECT_EQ(ModeOf(FSSpecPath(made)), 0600u);
    FSSpec current;
    s.GetSpecifier(current);
    EXPECT_TRUE(FSSpecsEqual(current, made));

    // A second one gets its own name; without outSpec the stream keeps its file.
    ASSERT_EQ(s.MakeTempFile(folderSpec, 'QyTl', 'TEXT', nullptr), noErr);
    EXPECT_EQ(folder.Names().size(), 2u);
    s.GetSpecifier(current);
    EXPECT_TRUE(FSSpecsEqual(current, made));

    // A plain file given as the folder must be refused with an error code.
    WriteFileBytes(folder.File("plain"), {});
    FSSpec notAFolder = folder.Spec("plain");
    EXPECT_EQ(s.MakeTempFile(notAFolder, 'QyTl', 'TEXT', &made), notAFileErr);
}

TEST(SFileStream, TemporaryFileInTheTrashFolder)
{
    ScratchFolder folder;
    WriteFileBytes(folder.File("doc"), BytesOf("doc"));
    SFileStream s(folder.Spec("doc"));
    ASSERT_EQ(s.MakeTempFileInTrash(), noErr);
    FSSpec made;
    s.GetSpecifier(made);
    const std::string path = FSSpecPath(made);
    const std::string privateFolder = QyPrivateTempFolder();
    ASSERT_FALSE(privateFolder.empty());
    // This temporary file goes to the user's private folder and not beside the document. It still
    // begins a safe save, as the checks on the pending state below show.
    EXPECT_EQ(path.rfind(privateFolder + "/-Temp.", 0), 0u) << path;
    EXPECT_EQ(ModeOf(path), 0600u);
    // The folder must be closed to other users and owned by the current one, since file names in
    // it would otherwise be open to them.
    EXPECT_EQ(ModeOf(privateFolder), 0700u);
    struct stat st;
    ASSERT_EQ(::stat(privateFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_TRUE(s.IsSafeSavePending());
    EXPECT_EQ(FSSpecPath(s.GetSafeSaveSpec()), folder.File("doc"));
    // The file is in the private folder, not the scratch folder, so the test removes it itself.
    s.DeleteFile();
}

TEST(SFileStream, SafeSaveReplacesTheDocument)
{
    ScratchFolder folder;
    WriteFileBytes(folder.File("doc.wsp"), BytesOf("old contents"));
    ::chmod(folder.File("doc.wsp").c_str(), 0640);
    {
        SFileStream s(folder.Spec("doc.wsp"));
        BeginSafeSave(s);
        FSSpec temp;
        s.GetSpecifier(temp);
        // The temporary file sits beside the document and takes its name plus a number.
        EXPECT_EQ(LeafName(temp), "doc.wsp-1");
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"doc.wsp", "doc.wsp-1"}));
        s.WriteBlock("new", 3);
        // The fork is closed before completion, so the contents are finished when the file takes
        // the document's name.
        s.CloseDataFork();
        s.SafeSaveCompletion();
        EXPECT_FALSE(s.IsSafeSavePending());
        // After completion the stream names the document again, so a later save starts from the
        // right file.
        FSSpec now;
        s.GetSpecifier(now);
        EXPECT_EQ(FSSpecPath(now), folder.File("doc.wsp"));
    }
    EXPECT_EQ(ReadFileBytes(folder.File("doc.wsp")), BytesOf("new"));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"doc.wsp"});
    // The replacement must take over the old document's permissions, not keep those of the
    // temporary file.
    EXPECT_EQ(ModeOf(folder.File("doc.wsp")), 0640u);
}

TEST(SFileStream, SafeSaveNames)
{
    ScratchFolder folder;
    // A long name is cut to 28 characters before the number is added. The name ending in -1 is
    // taken here, so the search goes on to -2.
    const std::string longName(40, 'n');
    WriteFileBytes(folder.File(longName), {});
    WriteFileBytes(folder.File(std::string(28, 'n') + "-1"), {});
    SFileStream s(folder.Spec(longName));
    FSSpec target = folder.Spec(longName);
    ASSERT_EQ(s.MakeTempFileOld(target, 'QyTl', 'QyWS'), noErr);
    EXPECT_EQ(LeafName(target), std::string(28, 'n') + "-2");
    EXPECT_EQ(FSSpecPath(s.GetSafeSaveSpec()), folder.File(longName));

    // Eight numbered names taken: the ninth candidate is the fallback name.
    ScratchFolder full;
    WriteFileBytes(full.File("d"), {});
    for (int i = 1; i <= 8; ++i)
        WriteFileBytes(full.File("d-" + std::to_string(i)), {});
    SFileStream t(full.Spec("d"));
    FSSpec d = full.Spec("d");
    ASSERT_EQ(t.MakeTempFileOld(d, 'QyTl', 'QyWS'), noErr);
    EXPECT_EQ(LeafName(d), "QyntelTempFile");

    // The bare fallback name is already in use by t, which is still alive. With its five numbered
    // forms taken as well, the search gives up, and it does so by an exception rather than a
    // returned code.
    for (int i = 1; i <= 5; ++i)
        WriteFileBytes(full.File("QyntelTempFile-" + std::to_string(i)), {});
    SFileStream u(full.Spec("d"));
    d = full.Spec("d");
    EXPECT_EQ(CodeOf([&] { u.MakeTempFileOld(d, 'QyTl', 'QyWS'); }), kSafeSaveNoNameErr);
    EXPECT_FALSE(u.IsSafeSavePending());
}

TEST(SFileStream, AbandonedSafeSaveLeavesTheDocumentAlone)
{
    ScratchFolder folder;
    WriteFileBytes(folder.File("doc"), BytesOf("precious"));
    {
        // The inner scope matters: leaving it destroys the stream without a completion, and the
        // destructor has to remove the temporary file.
        SFileStream s(folder.Spec("doc"));
        BeginSafeSave(s);
        s.WriteBlock("half-written", 12);
        // An exception in the writer ends the save here.
    }
    EXPECT_EQ(ReadFileBytes(folder.File("doc")), BytesOf("precious"));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"doc"});
}

// The workspace keeps its stream after a failed save and saves again with
// a copy of the stream's specification.
TEST(SFileStream, SaveAfterAFailedSaveReachesTheDocument)
{
    ScratchFolder folder;
    WriteFileBytes(folder.File("doc"), BytesOf("first"));
    SFileStream s(folder.Spec("doc"));
    BeginSafeSave(s);
    s.WriteBlock("broken", 6);   // the save fails here

    // The first save is neither completed nor abandoned here, and its fork is still open. Starting
    // again must aim at the document; taking the old temporary file as the target would send the
    // new contents to the wrong name.
    BeginSafeSave(s);
    EXPECT_EQ(FSSpecPath(s.GetSafeSaveSpec()), folder.File("doc"));
    s.WriteBlock("second", 6);
    s.CloseDataFork();
    s.SafeSaveCompletion();
    EXPECT_EQ(ReadFileBytes(folder.File("doc")), BytesOf("second"));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"doc"});

    BeginSafeSave(s);
    // Abandoning explicitly does at once what the destructor does otherwise: the temporary file is
    // removed, and the stream also names the document again.
    s.AbandonSafeSave();
    FSSpec now;
    s.GetSpecifier(now);
    EXPECT_EQ(FSSpecPath(now), folder.File("doc"));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"doc"});
}

// The disk fills up while the document is written: the save reports the
// error and the document keeps its old contents. The file-size limit stands
// for the full disk, in a child so that the limit ends with it.
TEST(SFileStream, SafeSaveOnAFullDiskKeepsTheOriginal)
{
    ScratchFolder folder;
    // The old contents are far below the limit of 200000 bytes, so only the new ones can reach it.
    const Bytes original(5000, 'o');
    WriteFileBytes(folder.File("doc"), original);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(60);   // a save that never ends fails the test too
        // By default this signal ends the process. When it is ignored, the write beyond the limit
        // fails with an error that the stream can report.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {200000, 200000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Exit code 0 means an LException with a nonzero code, 2 one with code zero, and 3 some
        // other exception. The parent accepts only 0.
        int code = 1;   // 1: the save claimed success
        try {
            // The stream lives inside the try block, so its destructor runs before _exit, which
            // would skip it. The parent's check that no temporary file remains depends on this.
            SFileStream s(folder.Spec("doc"));
            FSSpec target;
            s.GetSpecifier(target);
            s.MakeTempFileOld(target, 'QyTl', 'QyWS');
            s.OpenDataFork(fsRdWrPerm);
            const Bytes chunk(10000, 'n');
            // A hundred chunks of 10000 bytes make 1000000; twenty of them reach the limit of
            // 200000 exactly, and the next cannot fit.
            for (int i = 0; i < 100; ++i)
                s.WriteBlock(chunk.data(), static_cast<SInt32>(chunk.size()));
            s.CloseDataFork();
            s.SafeSaveCompletion();
        } catch (const LException& e) {
            code = e.GetErrorCode() != 0 ? 0 : 2;
        } catch (...) {
            // The child leaves through _exit, so it neither returns into the test runner nor
            // destroys the scratch folder that the parent still examines.
            code = 3;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False if a signal ended the child, as the alarm would do to a save that hangs.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save was not reported";
    EXPECT_EQ(ReadFileBytes(folder.File("doc")), original);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"doc"});
}

TEST(SFileStream, FailedReplacementIsReported)
{
    ScratchFolder folder;
    WriteFileBytes(folder.File("doc"), BytesOf("old"));
    SFileStream s(folder.Spec("doc"));
    BeginSafeSave(s);
    s.WriteBlock("new", 3);
    s.CloseDataFork();
    // Something that cannot be replaced by a file now holds the name.
    std::filesystem::remove(folder.File("doc"));
    // A directory with something in it cannot be replaced by renaming a file over it, so
    // completion has to fail although the writing succeeded.
    std::filesystem::create_directory(folder.File("doc"));
    WriteFileBytes(folder.File("doc") + "/inside", BytesOf("kept"));
    EXPECT_NE(CodeOf([&] { s.SafeSaveCompletion(); }), 0);
    EXPECT_EQ(ReadFileBytes(folder.File("doc") + "/inside"), BytesOf("kept"));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"doc"});   // the temporary file went
}

TEST(SFileStream, SafeSaveInAReadOnlyFolderIsRefused)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    ScratchFolder folder;
    WriteFileBytes(folder.File("doc"), BytesOf("old"));
    ::chmod(folder.Path().c_str(), 0555);
    SFileStream s(folder.Spec("doc"));
    FSSpec target = folder.Spec("doc");
    // No temporary file can be created beside the document, so the call returns an error and must
    // not leave a safe save pending.
    EXPECT_NE(s.MakeTempFileOld(target, 'QyTl', 'QyWS'), noErr);
    EXPECT_FALSE(s.IsSafeSavePending());
    EXPECT_EQ(ReadFileBytes(folder.File("doc")), BytesOf("old"));
}

TEST(SFileStream, UserFileFromTheSaveDialog)
{
    ScratchFolder folder;
    FileDialogDouble& dialog = TheFileDialogDouble();
    // Two answers are queued: a path for the first dialog and an empty one, which stands for
    // Cancel, for the second.
    dialog.answerPaths.Push(folder.File("chosen.txt"), "");
    SFileStream s;
    FSSpec out;
    // The leading byte 7 is the length of the default name; the dialog receives the name without
    // it.
    EXPECT_EQ(s.MakeUserFile(reinterpret_cast<const unsigned char*>("\x07" "Summary"), 'QyTl', 'TEXT', &out),
              noErr);
    EXPECT_EQ(dialog.asked, std::vector<std::string>{"Summary"});
    EXPECT_EQ(FSSpecPath(out), folder.File("chosen.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder.File("chosen.txt")));
    FSSpec current;
    s.GetSpecifier(current);
    EXPECT_TRUE(FSSpecsEqual(current, out));

    // Cancelled: nothing made; an empty default offers the application's name.
    EXPECT_EQ(s.MakeUserFile(reinterpret_cast<const unsigned char*>("\x00"), 'QyTl', 'TEXT', &out), noErr);
    const SString fallback(143, 15);
    EXPECT_EQ(dialog.asked.back(), std::string(fallback.Data(), fallback.Length()));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"chosen.txt"});
    // The double is reached through a shared accessor, so its answers and record are cleared
    // before another test uses it.
    dialog.Reset();
}
