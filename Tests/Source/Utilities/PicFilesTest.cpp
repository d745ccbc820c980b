/*
 * Checks how pictures are saved, exported, read back and copied, by running the real calls in a
 * fresh folder and comparing bytes, pixels, folder contents and notices. Many tests record the
 * same 40 x 30 picture, hand it to a save, export or clipboard call, and read the result from disk
 * or from a service double. The doubles answer the file dialog, collect notices and record
 * launches, so a test queues the dialog's answers before the call that asks for them. The failure
 * tests first run a call to count its file steps, then repeat it with each step failing in turn.
 * The last test leaves the fixture aside and goes through a global preferences pointer, which it
 * puts back.
 */
#include "SClass/Utilities/PicFiles.h"

#include "Platform/QuickTime/QTGraphicsExporters.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Tests/Source/Utilities/PicFilesFixture.h"
#include "Tests/Support/PictureFileKind.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"
// Some of these tests read what the program's own services answer, which
// the test main installs.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using pictest::World;

namespace {

// Preferences with the picture files' typed values set by the test.
class PicFilesPrefsDouble : public SwitchPreferencesDouble {
public:
    // A key the test has not set answers false and leaves out untouched, so the caller's own
    // default stays in force. The lookup uses find and not operator[], which would add the key and
    // make it look set from then on.
    bool PreferenceOSType(GenericPreferences*, const char* key, OSType& out) override
    {
        const auto it = osTypes.find(key);
        if (it == osTypes.end()) return false;
        out = it->second;
        return true;
    }
    bool PreferenceShort(GenericPreferences*, const char* key, SInt16& out) override
    {
        const auto it = shorts.find(key);
        if (it == shorts.end()) return false;
        out = it->second;
        return true;
    }
    // Both maps start empty and belong to the fixture's fPrefs, so a value set by one test does
    // not reach the next.
    std::map<std::string, OSType> osTypes;
    std::map<std::string, SInt16> shorts;
};

// Copies the handle's whole length, zero bytes included, so two handles can be compared as
// strings. A null handle gives an empty string, the same as a handle of size 0; a test that must
// tell them apart has to check the pointer first. The handle stays the caller's to dispose.
std::string PicFilesHandleBytes(Handle h)
{
    if (h == nullptr) return std::string();
    return std::string(*h, static_cast<size_t>(GetHandleSize(h)));
}

// One row of an image table: file name, then the PNG bytes.
void PicFilesSetRow(SStringTable& table, SInt32 row, const std::string& name, const std::string& bytes)
{
    // Both cells are assigned with explicit lengths, because image bytes may hold zeros that would
    // end a C string early.
    SStringArray& cells = *table[row];
    cells[0]->Assign(name.data(), SInt32(name.size()));
    cells[1]->Assign(bytes.data(), SInt32(bytes.size()));
}

// Gives the shared fixture this file's preferences double and a parent folder of its own. SetUp
// empties only the subfolder named after the running test, so tests do not see each other's files.
class PicFilesTest : public pictest::PicFilesFixture<PicFilesPrefsDouble> {
protected:
    PicFilesTest() : PicFilesFixture(pictest::PicturesDir() / "picfiles") {}
};

// ---- PICT files -----------------------------------------------------------------------------

TEST_F(PicFilesTest, PictFileHasTheFixedHeaderAndReadsBackItsData)
{
    // The pattern steps by 7, which is odd, so all 256 byte values turn up before it repeats. A
    // zero comes as early as index 73 (73 * 7 + 1 = 512), which would expose a writer or reader
    // that stops at a zero byte.
    Handle h = NewHandle(3000);
    for (int i = 0; i < 3000; ++i) (*h)[i] = static_cast<char>(i * 7 + 1);
    FSSpec spec = SpecOf("data.pict");
    EXPECT_TRUE(ConvertPictToPictFile(reinterpret_cast<PicHandle>(h), &spec, 'ogle'));

    const std::string file = pictest::PicFileBytes(fDir / "data.pict");
    // 508 zero bytes, a 4-byte count and 3000 bytes of data make 3512. The count is stored high
    // byte first: 3000 is 0x00000BB8.
    ASSERT_EQ(file.size(), 3512u);
    EXPECT_EQ(file.substr(0, 508), std::string(508, '\0'));
    EXPECT_EQ(file.substr(508, 4), std::string("\x00\x00\x0B\xB8", 4));
    EXPECT_EQ(file.substr(512), PicFilesHandleBytes(h));

    // The reader answers a new handle that the test owns, so both it and the original are disposed
    // below.
    PicHandle back = ReadPictFromFile(&spec);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(PicFilesHandleBytes(reinterpret_cast<Handle>(back)), PicFilesHandleBytes(h));
    DisposeHandle(reinterpret_cast<Handle>(back));
    DisposeHandle(h);
}

TEST_F(PicFilesTest, RecordedPictureSavesAsPictAndAPictureWithoutDataAsTheHeaderOnly)
{
    // The expected file is built from the picture's own data, with the byte count split by shifts
    // so that it comes out high byte first on any machine.
    auto pic = BlockPic();
    FSSpec spec = SpecOf("blocks.pict");
    ASSERT_TRUE(SavePictToFile(spec, pic.get(), 'ogle', 'PICT'));
    const std::string data = PicFilesHandleBytes(reinterpret_cast<Handle>(pic->GetPicHandle()));
    ASSERT_FALSE(data.empty());
    const UInt32 n = static_cast<UInt32>(data.size());
    const std::string head = std::string(508, '\0') + std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    EXPECT_EQ(pictest::PicFileBytes(fDir / "blocks.pict"), head + data);

    // With no data even the count is left out, so the file is 508 bytes and not 512. The save
    // still counts as a success and shows no notice.
    Pic empty("never recorded");
    FSSpec emptySpec = SpecOf("empty.pict");
    ASSERT_TRUE(SavePictToFile(emptySpec, &empty, 'ogle', 'PICT'));
    EXPECT_EQ(pictest::PicFileBytes(fDir / "empty.pict"), std::string(508, '\0'));
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(PicFilesTest, ReadingIgnoresTheHeaderAndGivesNullForShortFiles)
{
    // The null flag is kept apart from the expected data because a 512-byte file gives a valid but
    // empty handle, while one byte less gives null.
    struct Case {
        const char* name;
        std::string bytes;
        bool null;
        std::string data;
    };
    // The count here claims 0x7FFFFFFF bytes, yet only three follow. Getting exactly "abc" back
    // shows that the length is taken from the file's size and not from the header, which a reader
    // trusting the count would get badly wrong.
    const std::string junkHeader = std::string(508, 'x') + std::string("\x7F\xFF\xFF\xFF", 4);
    const Case cases[] = {
        {"empty", "", true, ""},
        {"511 bytes", std::string(511, '\0'), true, ""},
        {"header only", std::string(512, '\0'), false, ""},
        {"other program's header, wrong count", junkHeader + "abc", false, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pictest::PicFileWrite(fDir / "in.pict", c.bytes);
        FSSpec spec = SpecOf("in.pict");
        PicHandle h = ReadPictFromFile(&spec);
        EXPECT_EQ(h == nullptr, c.null);
        if (h != nullptr) {
            EXPECT_EQ(PicFilesHandleBytes(reinterpret_cast<Handle>(h)), c.data);
            DisposeHandle(reinterpret_cast<Handle>(h));
        }
    }
    // A file that does not exist and a null spec both answer null, so callers have one failure
    // value to test.
    FSSpec missing = SpecOf("missing.pict");
    EXPECT_EQ(ReadPictFromFile(&missing), nullptr);
    EXPECT_EQ(ReadPictFromFile(static_cast<FSSpec*>(nullptr)), nullptr);
}

// ---- graphics exporters -----------------------------------------------------------------

TEST_F(PicFilesTest, ExportsReadBackAtThePictureSizeAndLosslessOnesEqualTheOffscreenDrawing)
{
    // The reference drawing is made once, offscreen at the picture's own size, and the lossless
    // formats must match all 1200 pixels of it.
    auto pic = BlockPic();
    const std::vector<UInt32> drawn = pictest::PicDrawnRGB(pic->GetPicHandle(), 40, 30);
    bool tiffMissing = false;
    for (const pictest::PicExportFormat& f : pictest::kPicExportFormats) {
        const std::string file = std::string("out.") + f.extension;
        SCOPED_TRACE(file);
        // Only the TIFF writer may be absent. Its absence is noted and the loop goes on, so that
        // the remaining formats are still checked before the test reports itself skipped; any
        // other missing writer is a failure.
        if (!QTHasGraphicsExporter(f.format)) {
            tiffMissing = f.format == 'TIFF';
            if (!tiffMissing) ADD_FAILURE() << "no writer";
            continue;
        }
        FSSpec spec = SpecOf(file);
        ASSERT_TRUE(SavePictToFile(spec, pic.get(), 'ogle', f.format));
        std::vector<UInt32> pixels;
        // An ASSERT inside the helper leaves only the helper. Without this wrapper the test would
        // go on with an empty pixel list and index past its end in the JPEG check below.
        ASSERT_NO_FATAL_FAILURE(pictest::PicExpectReadsBack(fDir / file, f, 40, 30, drawn, pixels));
        if (!f.lossless) {
            // Inside the red block, well away from its edges; white outside.
            const UInt32 red = pixels[12 * 40 + 15], white = pixels[25 * 40 + 2];
            // JPEG changes colours slightly, so bounds are tested and not exact values. Index 12 *
            // 40 + 15 = 495 is row 12, column 15, inside the red block's rows 5 to 19 and columns
            // 5 to 29 and left of the blue frame, which starts at column 22. Row 25, column 2 is
            // background.
            EXPECT_GT(red >> 16 & 0xFF, 200u);
            EXPECT_LT(red >> 8 & 0xFF, 60u);
            EXPECT_GT(white & 0xFF, 230u);
        }
    }
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    if (tiffMissing) GTEST_SKIP() << "the TIFF image plugin (qt6-image-formats-plugins) is not installed";
}

TEST_F(PicFilesTest, CompressionPreferenceReachesTheWriterClampedToTheTable)
{
    struct Case {
        SInt16 index;
        SInt32 quality;
    };
    // Indexes below 0 are held at 0 and those above 5 at 5, so -3 gives 0 and 9 gives 1024. Index
    // 4 gives 1023, one short of the top, which keeps it apart from index 5.
    const Case cases[] = {{-3, 0}, {0, 0}, {1, 256}, {2, 512}, {3, 768}, {4, 1023}, {5, 1024}, {9, 1024}};
    for (const Case& c : cases) EXPECT_EQ(QTGraphicsExportQuality(c.index), c.quality) << c.index;
    // The 0 to 1024 scale becomes a percentage, rounded down: 1023 * 100 / 1024 is 99.9 and gives
    // 99, so only the full 1024 reaches 100.
    EXPECT_EQ(QTWriterQuality(0), 0);
    EXPECT_EQ(QTWriterQuality(512), 50);
    EXPECT_EQ(QTWriterQuality(1023), 99);
    EXPECT_EQ(QTWriterQuality(1024), 100);

    // JPEG at the lowest quality is smaller than at lossless; the format comes
    // from the preference when the call gives 0.
    auto pic = BlockPic();
    // The two saves differ only in the compression preference, 0 against 5, so a difference in
    // file size must come from it.
    fPrefs.osTypes["Gr_GraphicsFileFormat"] = 'JPEG';
    fPrefs.shorts["Gr_GraphicsCompression"] = 0;
    FSSpec low = SpecOf("low.jpg");
    ASSERT_TRUE(SavePictToFile(low, pic.get(), 'ogle', 0));
    fPrefs.shorts["Gr_GraphicsCompression"] = 5;
    FSSpec high = SpecOf("high.jpg");
    ASSERT_TRUE(SavePictToFile(high, pic.get(), 'ogle', 0));
    QTReadBackImage image;
    // Reading the file back proves that its content is JPEG, which the .jpg name alone would not.
    ASSERT_TRUE(QTReadImageFile((fDir / "low.jpg").string().c_str(), image));
    EXPECT_EQ(image.format, "jpeg");
    EXPECT_LT(fs::file_size(fDir / "low.jpg"), fs::file_size(fDir / "high.jpg"));
}

TEST_F(PicFilesTest, FormatsWithoutAWriterAnswerComponentNotFoundAndWriteNothing)
{
    auto pic = BlockPic();
    for (const OSType format : {OSType('GIFf'), OSType('ZZZZ')}) {
        SCOPED_TRACE(format);
        // The buffer starts with old text to show that a failed export clears it and does not
        // leave bytes a caller could take for an image.
        std::string bytes = "stale";
        EXPECT_EQ(QTExportPicture(pic->GetPicHandle(), format, 2, bytes), invalidComponentID);
        EXPECT_TRUE(bytes.empty());
        FSSpec spec = SpecOf("out");
        EXPECT_EQ(DoQTExport(pic->GetPicHandle(), format, spec, 16, 2), invalidComponentID);
        EXPECT_FALSE(SavePictToFile(spec, pic.get(), 'ogle', format));
        EXPECT_TRUE(pictest::PicFolderNames(fDir).empty());
    }
    // Three calls fail for each of the two formats, but only one notice per format is expected:
    // the lower export calls answer an error code, and the save is where it is shown.
    EXPECT_EQ(TheNotificationDouble().notices.size(), 2u);
    // PNG is a format that has a writer, so paramErr here can only come from the null picture.
    std::string bytes;
    EXPECT_EQ(QTExportPicture(nullptr, 'PNGf', 2, bytes), paramErr);
}

// The formats written here: Photoshop and SGI files hold the picture's
// pixels plane by plane (SGI's rows from the bottom), a QuickTime image
// holds its description and the picture as JPEG.
TEST_F(PicFilesTest, PhotoshopSGIAndQuickTimeImageFilesHoldThePicture)
{
    auto pic = BlockPic();   // 40 x 30: red at (10, 10), white at (2, 25)
    constexpr size_t w = 40, h = 30;
    // These read numbers stored high byte first. Each byte goes through UInt8 before it is
    // widened, since a plain char may be signed and a value above 127 would otherwise spread its
    // sign into the upper bits.
    auto u16 = [](const std::string& b, size_t at) { return (UInt32(UInt8(b[at])) << 8) | UInt8(b[at + 1]); };
    auto u32 = [&](const std::string& b, size_t at) { return (u16(b, at) << 16) | u16(b, at + 2); };

    ASSERT_TRUE(QTHasGraphicsExporter('8BPS'));
    FSSpec psdSpec = SpecOf("blocks.psd");
    ASSERT_TRUE(SavePictToFile(psdSpec, pic.get(), 'ogle', '8BPS'));
    const std::string psd = pictest::PicFileBytes(fDir / "blocks.psd");
    // The total is 26 bytes of header, three empty sections of a 4-byte length each, a 2-byte
    // compression field and three planes of 1200 bytes: 3640 in all. The planes therefore start at
    // 40.
    ASSERT_EQ(psd.size(), 26u + 4 * 3 + 2 + 3 * w * h);
    EXPECT_EQ(psd.substr(0, 4), "8BPS");
    EXPECT_EQ(u16(psd, 12), 3u);   // channels
    EXPECT_EQ(u32(psd, 14), h);
    EXPECT_EQ(u32(psd, 18), w);
    EXPECT_EQ(u16(psd, 24), 3u);   // RGB
    const size_t planes = 26 + 12 + 2;
    // Planes follow one another, each in rows from the top. Channel 1 at (10, 10) is byte 40 +
    // 1200 + 10 * 40 + 10 = 1650.
    auto psdAt = [&](int channel, size_t x, size_t y) { return UInt8(psd[planes + channel * w * h + y * w + x]); };
    EXPECT_EQ(psdAt(0, 10, 10), 255);
    EXPECT_EQ(psdAt(1, 10, 10), 0);
    EXPECT_EQ(psdAt(2, 10, 10), 0);
    EXPECT_EQ(psdAt(1, 2, 25), 255);

    FSSpec sgiSpec = SpecOf("blocks.sgi");
    ASSERT_TRUE(SavePictToFile(sgiSpec, pic.get(), 'ogle', '.SGI'));
    const std::string sgi = pictest::PicFileBytes(fDir / "blocks.sgi");
    // A 512-byte header and three planes of 1200 bytes give 4112, which also shows that the rows
    // are stored without compression.
    ASSERT_EQ(sgi.size(), 512u + 3 * w * h);
    EXPECT_EQ(u16(sgi, 0), 474u);
    EXPECT_EQ(u16(sgi, 6), w);
    EXPECT_EQ(u16(sgi, 8), h);
    EXPECT_EQ(u16(sgi, 10), 3u);
    // The row is turned round before indexing, as the lowest row is stored first: y = 10 becomes
    // stored row 19, so channel 0 at (10, 10) is byte 512 + 19 * 40 + 10 = 1282.
    auto sgiAt = [&](int channel, size_t x, size_t y) { return UInt8(sgi[512 + channel * w * h + (h - 1 - y) * w + x]); };
    EXPECT_EQ(sgiAt(0, 10, 10), 255);
    EXPECT_EQ(sgiAt(1, 10, 10), 0);
    EXPECT_EQ(sgiAt(1, 2, 25), 255);
    // This is the check that proves the row order. Read the wrong way round, (10, 10) would land
    // on row 19, still red, and (2, 25) on row 4, still white. But (10, 22) would land on row 7
    // inside the red block and give 0 in green, where the right order gives 255.
    EXPECT_EQ(sgiAt(1, 10, 22), 255) << "rows run from the bottom";

    // The QuickTime image holds JPEG data, so it depends on a writer the two formats above do not
    // need. Asking only now keeps their checks running where that writer is absent.
    if (!QTHasGraphicsExporter('qtif')) QY_FAIL_OR_SKIP_MISSING("Qt's JPEG writer");
    FSSpec qtSpec = SpecOf("blocks.qt");
    ASSERT_TRUE(SavePictToFile(qtSpec, pic.get(), 'ogle', 'qtif'));
    const std::string qt = pictest::PicFileBytes(fDir / "blocks.qt");
    // Two blocks are expected, each opening with its size and a 4-letter type. The description
    // fills bytes 0 to 93, the image block starts at 94, and its data starts at 102. Offsets
    // written as 8 + n are n bytes into the description, past its block header.
    ASSERT_GT(qt.size(), 94u + 8);
    EXPECT_EQ(u32(qt, 0), 94u);
    EXPECT_EQ(qt.substr(4, 4), "idsc");
    EXPECT_EQ(qt.substr(12, 4), "jpeg");
    EXPECT_EQ(u16(qt, 8 + 32), w);
    EXPECT_EQ(u16(qt, 8 + 34), h);
    EXPECT_EQ(qt.substr(98, 4), "idat");
    // The block's size counts its own 8-byte header, while the size in the description counts the
    // data alone. For 1000 bytes of JPEG the file is 1102 long, the first reads 1008 and the
    // second 1000.
    EXPECT_EQ(u32(qt, 94), qt.size() - 94);
    EXPECT_EQ(u32(qt, 8 + 44), qt.size() - 102) << "the description's data size";
    // The payload is saved as a file of its own so that the ordinary image reader can show it is a
    // complete JPEG, not just bytes of the right length.
    pictest::PicFileWrite(fDir / "payload.jpg", qt.substr(102));
    QTReadBackImage image;
    ASSERT_TRUE(QTReadImageFile((fDir / "payload.jpg").string().c_str(), image));
    EXPECT_EQ(image.width, SInt32(w));
    EXPECT_EQ(image.height, SInt32(h));
    const UInt32 red = image.pixels[10 * w + 10];
    EXPECT_GT(red >> 16, 200u);
    EXPECT_LT((red >> 8) & 0xFF, 60u);
}

// ---- failures keep the old file -----------------------------------------------------------

TEST_F(PicFilesTest, EveryFailingStepOfASaveKeepsTheOldFileAndShowsTheError)
{
    auto pic = BlockPic();
    const std::string old = "the old file";
    struct Case {
        OSType format;
        const char* file;
    };
    // One format is taken from each way of writing: PICT data, an image exporter, and the two
    // vector documents.
    const Case cases[] = {{'PICT', "a.pict"}, {'PNGf', "a.png"}, {'svg ', "a.svg"}, {'PDF ', "a.pdf"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        pictest::PicFileWrite(fDir / c.file, old);
        FSSpec spec = SpecOf(c.file);
        // A plan with its default values fails nothing but still counts the steps. The count has
        // to be read before disarming, and it sets how often the loop below runs, so a step added
        // to the save later is covered without changing the test.
        QyArmFileFaults(QyFileFaultPlan{});
        ASSERT_TRUE(SavePictToFile(spec, pic.get(), 'ogle', c.format));
        const SInt32 steps = QyFileFaultSteps();
        QyDisarmFileFaults();
        ASSERT_GE(steps, 2);
        for (SInt32 failAt = 1; failAt <= steps; ++failAt) {
            SCOPED_TRACE(failAt);
            // The counting run above replaced the file with a real picture, so the old content is
            // put back before each failing run. Clearing the notices lets the later check ask for
            // exactly one.
            pictest::PicFileWrite(fDir / c.file, old);
            TheNotificationDouble().notices.clear();
            QyFileFaultPlan plan;
            plan.failAt = failAt;
            QyArmFileFaults(plan);
            EXPECT_FALSE(SavePictToFile(spec, pic.get(), 'ogle', c.format));
            // Read before disarming. It shows that the save failed because of the planned fault
            // and not for some other reason.
            const bool fired = QyFileFaultFired();
            QyDisarmFileFaults();
            EXPECT_TRUE(fired);
            EXPECT_EQ(pictest::PicFileBytes(fDir / c.file), old);
            EXPECT_EQ(pictest::PicFolderNames(fDir), std::vector<std::string>{c.file});   // no temporary left
            ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        }
        // The last step is the rename over the old file: notification 35,
        // naming the file.
        const std::string& told = TheNotificationDouble().notices.back().message;
        // rfind with position 0 matches only at the start, so this means "begins with". The notice
        // is the one left by the last pass of the loop, where failAt equals steps.
        EXPECT_EQ(told.rfind("Could not delete previously-existing file with the same name; new file not created.", 0), 0u)
            << told;
        EXPECT_NE(told.find(std::string("\"") + c.file + "\""), std::string::npos) << told;
        // The folder must hold just one file while a case runs, so this one makes way for the
        // next.
        fs::remove(fDir / c.file);
    }
}

// The folder takes the document's name without its suffix, and the document and the images of the
// table go inside it. The call has three outcomes: true when all is written, false when the folder
// is already there, and an LException when a write fails or an image name is refused.
TEST_F(PicFilesTest, SvgFolderHoldsImagesAndDocumentAndGoesWhenAWriteFails)
{
    SStringTable images;
    const std::string png1 = std::string("\x89PNG one", 8), png2 = std::string("\x89PNG two", 8);
    PicFilesSetRow(images, 0, "Image_1.png", png1);
    PicFilesSetRow(images, 1, "Image_2.png", png2);

    FSSpec spec = SpecOf("Graph.svg");
    ASSERT_TRUE(PicFileWriteSVGFolder(spec, "<svg/>", images));
    // The spec is changed by the call: Graph.svg in the test's folder becomes Graph.svg inside
    // Graph. Code that opens the file after saving needs this new path, and a further save needs a
    // fresh spec, as made below.
    EXPECT_EQ(FSSpecPath(spec), (fDir / "Graph" / "Graph.svg").string());
    EXPECT_EQ(pictest::PicFolderNames(fDir / "Graph"), (std::vector<std::string>{"Graph.svg", "Image_1.png", "Image_2.png"}));
    EXPECT_EQ(pictest::PicFileBytes(fDir / "Graph" / "Image_2.png"), png2);
    EXPECT_EQ(pictest::PicFileBytes(fDir / "Graph" / "Graph.svg"), "<svg/>");

    // The folder exists now: a second save makes nothing and answers false.
    FSSpec again = SpecOf("Graph.svg");
    EXPECT_FALSE(PicFileWriteSVGFolder(again, "<svg/>", images));
    EXPECT_EQ(pictest::PicFolderNames(fDir / "Graph").size(), 3u);

    // A failing write at any step removes the folder it made.
    FSSpec other = SpecOf("Other.svg");
    // Counts the steps with a plan that fails nothing. The folder this run makes is then removed,
    // because with it in place the calls in the loop would answer false before reaching the step
    // that should fail.
    QyArmFileFaults(QyFileFaultPlan{});
    ASSERT_TRUE(PicFileWriteSVGFolder(other, "<svg/>", images));
    const SInt32 steps = QyFileFaultSteps();
    QyDisarmFileFaults();
    fs::remove_all(fDir / "Other");
    for (SInt32 failAt = 1; failAt <= steps; ++failAt) {
        SCOPED_TRACE(failAt);
        FSSpec target = SpecOf("Other.svg");
        QyFileFaultPlan plan;
        plan.failAt = failAt;
        QyArmFileFaults(plan);
        EXPECT_THROW(PicFileWriteSVGFolder(target, "<svg/>", images), LException);
        QyDisarmFileFaults();
        // A folder left behind would also spoil the next pass, which would answer false and not
        // throw.
        EXPECT_FALSE(fs::exists(fDir / "Other"));
    }
    TheNotificationDouble().notices.clear();

    // A name that is not a bare file name never leaves the folder.
    SStringTable bad;
    // Joined to the folder Third, this name would land one level up, beside it, which is why
    // escape.png is looked for in the test's own folder. Third itself must be gone as well.
    PicFilesSetRow(bad, 0, "../escape.png", "x");
    FSSpec third = SpecOf("Third.svg");
    EXPECT_THROW(PicFileWriteSVGFolder(third, "<svg/>", bad), LException);
    EXPECT_FALSE(fs::exists(fDir / "Third"));
    EXPECT_FALSE(fs::exists(fDir / "escape.png"));
}

// SVG and PDF files hold the renderings asked for. The renderers are still
// placeholders here, so the bytes compared may be empty; checks of the real
// documents belong with the renderers.
TEST_F(PicFilesTest, VectorFilesHoldTheRenderingsAndSvgWithoutImagesIsOneFile)
{
    // The expected bytes come from calling the renderers directly with the picture's original
    // frame, so the test compares the file with the rendering and says nothing about what the
    // rendering should contain.
    auto pic = BlockPic();
    Rect frame = pic->OriginalRect();
    SString svg, pdf;
    SStringTable none;
    pic->RenderAsSVG(frame, svg, false, none);
    pic->RenderAsPDF(frame, pdf);
    struct Case {
        OSType format;
        const char* file;
        std::string expected;
    };
    // 'svgi' is the variant that can write a folder with images. This picture yields none, so it
    // must give the same single file as 'svg ', which the regular-file check and the final listing
    // confirm.
    const Case cases[] = {{'svg ', "p.svg", std::string(svg.Data(), size_t(svg.Length()))},
                          {'svgi', "q.svg", std::string(svg.Data(), size_t(svg.Length()))},
                          {'PDF ', "p.pdf", std::string(pdf.Data(), size_t(pdf.Length()))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FSSpec spec = SpecOf(c.file);
        ASSERT_TRUE(SavePictToFile(spec, pic.get(), 'ogle', c.format));
        ASSERT_TRUE(fs::is_regular_file(fDir / c.file));
        EXPECT_EQ(pictest::PicFileBytes(fDir / c.file), c.expected);
    }
    EXPECT_EQ(pictest::PicFolderNames(fDir), (std::vector<std::string>{"p.pdf", "p.svg", "q.svg"}));
}

// ---- the save dialog and opening the saved file -------------------------------------------

TEST_F(PicFilesTest, SaveDialogSuggestsTheSuffixAndNeverDeletesTheFileItReplaces)
{
    struct Case {
        const char* name;
        OSType format;
        const char* offered;
    };
    fPrefs.osTypes["Gr_GraphicsFileFormat"] = 'PNGf';
    // A format of 0 takes the preference, here PNG, so Graph is offered as Graph.png. A name that
    // already has a suffix is offered unchanged, even one that names no picture format, such as
    // Graph.old.
    const Case cases[] = {{"Graph", 'JPEG', "Graph.jpg"}, {"Graph", 'svgi', "Graph.svg"},
                          {"Graph", 'PICT', "Graph.pic"}, {"Graph", 0, "Graph.png"},
                          {"Graph.old", 'JPEG', "Graph.old"}};
    TheFileDialogDouble().agreeToReplace = true;
    pictest::PicFileWrite(fDir / "kept", "old");
    for (const Case& c : cases) {
        // Each call takes one queued path. It points at an existing file, and choosing it must
        // leave the content alone: asking for a name does not yet mean that a new file will be
        // written.
        TheFileDialogDouble().answerPaths.Push((fDir / "kept").string());
        SString name(c.name);
        FSSpec spec;
        EXPECT_TRUE(AskForFileSpec(name, spec, c.format));
        EXPECT_EQ(TheFileDialogDouble().asked.back(), c.offered);
        EXPECT_EQ(pictest::PicFileBytes(fDir / "kept"), "old");
    }
    // An empty path stands for a cancelled dialog, which answers false.
    TheFileDialogDouble().answerPaths.Push("");
    SString name("Graph");
    FSSpec spec;
    EXPECT_FALSE(AskForFileSpec(name, spec, 'PICT'));
}

// The file written is what its name says: a picture suffix the person types
// chooses the writer over the format proposed; a name without one gets the
// suffix of the format left chosen in the dialog.
TEST_F(PicFilesTest, ATypedSuffixChoosesTheWriterAndANameWithoutOneGetsTheChosenFormats)
{
    auto pic = BlockPic();
    const struct {
        OSType preferred;
        const char* typed;
        const char* written;
        const char* kind;
    } cases[] = {
        {'PICT', "Layout.pdf", "Layout.pdf", "PDF"},   {'PICT', "Figure.SVG", "Figure.SVG", "SVG"},
        {'PDF ', "shot.png", "shot.png", "PNG"},       {'PICT', "photo.jpeg", "photo.jpeg", "JPEG"},
        {'PNGf', "scan.tiff", "scan.tiff", "TIFF"},    {'PICT', "plain.bmp", "plain.bmp", "BMP"},
        {'PDF ', "old.pict", "old.pict", "PICT"},      {'PNGf', "Layout", "Layout.png", "PNG"},
        {'PDF ', "CD4.CD8", "CD4.CD8.pdf", "PDF"},     {'svg ', "Graph", "Graph.svg", "SVG"},
        {'PICT', "Graph", "Graph.pic", "PICT"},        {'BMPf', "Graph 2", "Graph 2.bmp", "BMP"},
    };
    // The format passed to the save is 0, so the preference plays the part of the format left
    // chosen in the dialog. With 'PDF ' preferred, shot.png is still written as PNG, while CD4.CD8
    // ends in no known suffix and becomes CD4.CD8.pdf.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        fPrefs.osTypes["Gr_GraphicsFileFormat"] = c.preferred;
        TheFileDialogDouble().answerPaths.Push((fDir / c.typed).string());
        SString name("Suggested");
        ASSERT_TRUE(SavePictToFile(pic.get(), name, 'ogle', false, 0));
        EXPECT_EQ(picturefilekind::KindOfFile(fDir / c.written), c.kind);
        // Where a suffix was added, nothing may be left under the name as typed.
        if (std::string(c.typed) != c.written) {
            EXPECT_FALSE(fs::exists(fDir / c.typed));
        }
    }
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

// The columns are the name, the format chosen, the format the name stands for (0 for none) and the
// format to write. A name that stands for none leaves the choice as it is; "png" and ".png" count
// as such, since a suffix needs a name before it. For a.svg the name says 'svg ' but a chosen
// 'svgi' is kept, as both share that suffix.
TEST(PicFileNames, SuffixesStandForTheirFormatsInAnyCase)
{
    const struct {
        const char* leaf;
        OSType chosen;
        OSType named;
        OSType written;
    } cases[] = {
        {"a.PDF", 'PICT', 'PDF ', 'PDF '}, {"a.pict", 'PNGf', 'PICT', 'PICT'}, {"a.pct", 0, 'PICT', 'PICT'},
        {"a.JPG", 'PNGf', 'JPEG', 'JPEG'}, {"a.tif", 'PICT', 'TIFF', 'TIFF'},  {"a.psd", 'PICT', '8BPS', '8BPS'},
        {"a.sgi", 'PICT', '.SGI', '.SGI'}, {"a.qt", 'PICT', 'qtif', 'qtif'},   {"a.svg", 'svgi', 'svg ', 'svgi'},
        {"a.fcs", 'PNGf', 0, 'PNGf'},      {"png", 'PDF ', 0, 'PDF '},         {".png", 'PDF ', 0, 'PDF '},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        EXPECT_EQ(PicFileFormatOfName(c.leaf), c.named);
        EXPECT_EQ(PicFileFormatToSave(c.leaf, c.chosen), c.written);
    }
    // An unknown suffix is kept and the new one added after it, not put in its place. A known one
    // is left just as typed, capitals included, even when another format was chosen.
    EXPECT_EQ(PicFileFinishName("a.fcs", 'PNGf'), "a.fcs.png");
    EXPECT_EQ(PicFileFinishName("a.Png", 'PDF '), "a.Png");
}

TEST_F(PicFilesTest, SavedFileOpensInTheDesktopDefaultAndAFailedLaunchIsShown)
{
    // The file name has a space on purpose: the launch gets a URL, where it must appear as %20.
    auto pic = BlockPic();
    const std::string path = (fDir / "open me.png").string();
    TheFileDialogDouble().answerPaths.Push(path);
    SString name("open me");
    EXPECT_TRUE(SavePictToFile(pic.get(), name, 'ogle', true, 'PNGf'));
    ASSERT_EQ(TheURLOpenDouble().opened.size(), 1u);
    EXPECT_NE(TheURLOpenDouble().opened[0].find("open%20me.png"), std::string::npos) << TheURLOpenDouble().opened[0];
    EXPECT_EQ(TheURLOpenDouble().opened[0].rfind("file://", 0), 0u);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());

    // The file is already written when the launch fails, so the save still answers true and the
    // failure is told through a single notice.
    TheURLOpenDouble().status = kLSApplicationNotFoundErr;
    TheFileDialogDouble().answerPaths.Push(path);
    EXPECT_TRUE(SavePictToFile(pic.get(), name, 'ogle', true, 'PNGf'));
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message,
              "The application could not be launched; either it was not found or there is not enough free memory.");

    // Without open nothing is launched; a cancelled dialog saves nothing.
    TheFileDialogDouble().answerPaths.Push(path, std::string());
    // Two answers were queued, a path for this save and an empty one that cancels the next. The
    // count stays at 2 because the failed launch above was recorded too, while neither of these
    // calls starts one.
    EXPECT_TRUE(SavePictToFile(pic.get(), name, 'ogle', false, 'PNGf'));
    EXPECT_FALSE(pic->SaveToFile(name, 'ogle', true, 'PNGf'));
    EXPECT_EQ(TheURLOpenDouble().opened.size(), 2u);
}

// ---- the clipboard ------------------------------------------------------------------------

TEST_F(PicFilesTest, ClipboardHoldsThePictureAndTheVectorFlavoursThePreferencesAsk)
{
    auto pic = BlockPic();
    Rect frame = pic->OriginalRect();
    SString svg, pdf;
    SStringTable none;
    pic->RenderAsSVG(frame, svg, false, none);
    pic->RenderAsPDF(frame, pdf);
    const std::string pict = PicFilesHandleBytes(reinterpret_cast<Handle>(pic->GetPicHandle()));
    struct Case {
        bool svg;
        bool pdf;
        std::vector<ResType> flavours;
    };
    // The flavours are listed in ascending order of their codes, since the comparison depends on
    // order: 'PDF ' comes before 'PICT', and the lower-case 'svg ' last. None of the lists has
    // 'TEXT', so the older text must be gone.
    const Case cases[] = {{false, false, {'PICT'}},
                          {true, false, {'PICT', 'svg '}},
                          {false, true, {'PDF ', 'PICT'}},
                          {true, true, {'PDF ', 'PICT', 'svg '}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.svg << c.pdf);
        fPrefs.on.clear();
        if (c.svg) fPrefs.on.insert("Gr_CopySVGToClipboard");
        if (c.pdf) fPrefs.on.insert("Gr_CopyPDFToClipboard");
        ClipboardDouble& clip = TheClipboardDouble();
        clip.Reset();
        clip.flavors['TEXT'] = "older";
        pic->PutScrap(true);
        // The types are gathered before any flavour is looked up by key, because indexing adds a
        // missing entry, as the 'TEXT' line shows, and would then change the list.
        std::vector<ResType> held;
        for (const auto& [type, data] : clip.flavors) held.push_back(type);
        EXPECT_EQ(held, c.flavours);
        EXPECT_EQ(clip.flavors['PICT'], pict);
        if (c.svg) {
            EXPECT_EQ(clip.flavors['svg '], std::string(svg.Data(), size_t(svg.Length())));
        }
        if (c.pdf) {
            EXPECT_EQ(clip.flavors['PDF '], std::string(pdf.Data(), size_t(pdf.Length())));
        }
    }
    // Without clearing, what was there stays beside the picture.
    TheClipboardDouble().Reset();
    // The last case left both vector preferences on. They are switched off so that the count of 2
    // means exactly the old text and the picture.
    TheClipboardDouble().flavors['TEXT'] = "older";
    fPrefs.on.clear();
    SPicGraphics::PutScrap(pic.get(), false);
    EXPECT_EQ(TheClipboardDouble().flavors.size(), 2u);
    EXPECT_EQ(TheClipboardDouble().flavors['TEXT'], "older");
}

TEST_F(PicFilesTest, ListIsRecordedIntoATemporaryPictureForTheClipboard)
{
    PicList list(Rect{0, 0, 30, 40}, "list");
    // release hands over the bare pointer, so this test no longer deletes the block picture
    // itself.
    list.AddPic(BlockPic().release(), Rect{0, 0, 30, 40}, 0x7FFFFFFF);
    TheClipboardDouble().Reset();
    list.PutScrap(true);
    ASSERT_TRUE(TheClipboardDouble().Has('PICT'));
    // The temporary picture draws what the list draws.
    std::string data = TheClipboardDouble().flavors['PICT'];
    // The clipboard data is a string, and drawing needs a handle, so the bytes are copied into one
    // that this test disposes.
    Handle h = NewHandle(static_cast<Size>(data.size()));
    std::memcpy(*h, data.data(), data.size());
    World world(40, 30);
    Rect bounds = world.Bounds();
    ::DrawPicture(reinterpret_cast<PicHandle>(h), &bounds);
    // The red block alone covers 15 rows of 25 columns, 375 pixels, so a drawn list passes 300
    // easily and an empty one cannot.
    EXPECT_GT(world.CountMarked(), 300);
    DisposeHandle(h);
}

}  // namespace

// The application's preference service answers the typed preferences the
// picture files read, and nothing before the preferences exist.

TEST(PicFilesPreferencesTest, ApplicationServiceAnswersTheTypedPreferences)
{
    // With no preferences object the answers are the built-in defaults: PICT, compression index 4
    // and no application. The global pointer is saved first because the rest of the program's
    // tests share it.
    InstallServiceDoubles();
    GenericPreferences* saved = gPrefsMgr;
    gPrefsMgr = nullptr;
    EXPECT_EQ(PicFilePreferredFormat(), OSType('PICT'));
    EXPECT_EQ(PicFilePreferredCompression(), 4);
    EXPECT_EQ(PicFilePreferredApplication(), 0u);

    GenericPreferences app;
    app.SetPreferenceSource(Gr_GraphicsFileFormat)->Gr_GraphicsFileFormat = 'TIFF';
    app.SetPreferenceSource(Gr_GraphicsCompression)->Gr_GraphicsCompression = 1;
    app.SetPreferenceSource(LE_DefaultApplication)->LE_DefaultApplication = 'ABCD';
    gPrefsMgr = &app;
    // The answers are taken into locals so that the global can be put back before anything is
    // compared. It must not keep pointing at app, which ends with this test.
    const OSType format = PicFilePreferredFormat();
    const SInt16 compression = PicFilePreferredCompression();
    const OSType application = PicFilePreferredApplication();
    OSType unknown = 0;
    // A key the service does not know has to answer false, so that a caller can tell it from a
    // preference whose value is 0.
    const bool found = PreferencesService::Get().PreferenceOSType(nullptr, "Gr_NoSuchPreference", unknown);
    gPrefsMgr = saved;
    EXPECT_EQ(format, OSType('TIFF'));
    EXPECT_EQ(compression, 1);
    EXPECT_EQ(application, OSType('ABCD'));
    EXPECT_FALSE(found);
}
