// Movies made from pictures: the file FFmpeg reads back (codec, time base,
// one frame of 60 units a picture, each frame the picture's offscreen
// drawing pixel for pixel), the temporary file's name and life, saving,
// failures, and the movie window with its controller pane.
#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LGWorld.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/SMovie/SMoovCommander.h"
#include "SClass/SMovie/SMovie.h"
#include "SClass/SMovie/SMovieWindow.h"
#include "SClass/SMovie/STrack.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

// A recorded picture: a white frame with a coloured block and a line.
Pic* MovieTestPic(Rect frame, Rect block, const RGBColor& colour)
{
    // The unique_ptr frees the picture if a drawing call throws. On return, release() runs before
    // the locals are destroyed, so the recording is closed on a picture that is still alive and
    // now belongs to the caller.
    auto pic = std::make_unique<Pic>("frame");
    StPicOpen open(pic.get(), frame);
    sPicGraph.RGBForeColor(&colour);
    sPicGraph.PaintRect(&block);
    sPicGraph.MoveTo(frame.left, frame.top);
    // The right and bottom edges are exclusive, so the line ends on the last pixel inside: (319,
    // 239) for a frame of 320 by 240.
    sPicGraph.LineTo(static_cast<SInt16>(frame.right - 1), static_cast<SInt16>(frame.bottom - 1));
    return pic.release();
}

// What the item looks like drawn into an offscreen world of the movie's
// size, as RGB24.
std::vector<UInt8> OffscreenDrawing(PicItem* item, SInt32 w, SInt32 h)
{
    // A Rect is top, left, bottom, right, hence the height before the width.
    Rect worldRect = {0, 0, static_cast<SInt16>(h), static_cast<SInt16>(w)};
    LGWorld world(worldRect);
    world.BeginDrawing();
    // Draws the item at its own place rather than at the origin, so a picture whose frame starts
    // at (40, 80) lands there in the movie's area too.
    Rect where = item->BoundingRect(false);
    item->Draw(&where);
    world.EndDrawing();
    // A movie of one frame turns the pixmap into RGB24, so the result has the same layout as the
    // frames it is compared with. The bytes are returned as a copy because the movie ends with
    // this function.
    QTMovie one(w, h, 600);
    one.AddFramePixMap(GetGWorldPixMap(world.GetMacGWorld()), worldRect, 60);
    return *one.Frames()[0].rgb;
}

// An item whose drawing fails.
class FailingPicItem : public PicItem {
public:
    FailingPicItem() : PicItem("failing") {}
    OSType GetType() const override { return 'Fail'; }
    void OpenPicture(Rect&) override {}
    void Close() override {}
    SInt32 GetSize() override { return 0; }
    void Draw(Rect*) override { Throw_(memFullErr); }
    Rect BoundingRect(bool) override { return Rect{0, 0, 20, 30}; }
    void StreamSelfTo(LStream&) override {}
    void StreamSelfFrom(LStream&) override {}
    void StreamSelfFromXML(SXMLElement*) override {}
    void StreamSelfToXML(SXMLElement*) override {}
};

std::string SStringText(const SString& s)
{
    // Takes the length from the string instead of looking for a terminating zero.
    return std::string(s.Data(), static_cast<size_t>(s.Length()));
}

}  // namespace

class SMovieTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        // Both classes have to be registered before a movie window is built, as the window and its
        // controller pane are created by class ID.
        TRegistrar<SMovieWindow>::Register('MvWn');
        TRegistrar<SMoovCommander>::Register('SMvC');
        std::string templ = (fs::temp_directory_path() / "qy-smovie-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the string must be writable; afterwards it holds
        // the real folder name.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        mFolder = templ;
        // The movies are told their folder by directory ID, not by path, so the new folder is
        // looked up once here.
        FSSpec folder;
        ASSERT_EQ(FSPathMakeFSSpec(mFolder, &folder), noErr);
        Boolean isFolder = false;
        ASSERT_EQ(FSpGetDirectoryID(&folder, &mFolderID, &isFolder), noErr);
        // Four pictures, one away from (0, 0): its frame reaches (240, 320).
        mPictures = std::make_unique<PicList>(Rect{0, 0, 240, 320}, "movie");
        const RGBColor colours[] = {kRed, kGreen, kBlue, kBlack};
        const Rect frames[] = {{0, 0, 240, 320}, {0, 0, 240, 320}, {40, 80, 240, 320}, {0, 0, 120, 160}};
        for (int i = 0; i < 4; ++i) {
            const Rect f = frames[i];
            // The block shifts with the index, so no two frames look alike and a swapped frame
            // would be noticed. For the third picture, i = 2 and the frame starts at top 40, left
            // 80: the block runs from top 84, left 112 to bottom 140, right 200.
            const Rect block = {static_cast<SInt16>(f.top + 20 + 12 * i), static_cast<SInt16>(f.left + 16 * i),
                                static_cast<SInt16>(f.top + 100), static_cast<SInt16>(f.left + 120)};
            mPictures->AddPic(MovieTestPic(f, block, colours[i]), f, 0x7FFFFFFF);
        }
        // The double is shared between tests; without this, notices left by an earlier one would
        // upset the counts.
        TheNotificationDouble().Reset();
    }
    void TearDown() override
    {
        QtWindowsTest::TearDown();
        mPictures.reset();
        std::error_code ec;
        // The form with an error code keeps a failed removal from throwing out of the teardown.
        fs::remove_all(mFolder, ec);
    }
    std::string File(const std::string& name) const { return mFolder + "/" + name; }

    std::string mFolder;
    SInt32 mFolderID = 0;
    std::unique_ptr<PicList> mPictures;
};

TEST_F(SMovieTest, OneFramePerPictureAsFFmpegReadsIt)
{
    // Declared outside the inner block, because the path is needed after the movie, and with it
    // GetTempFile, is gone.
    std::string tempPath;
    {
        SMovie movie(*mPictures, mFolderID);
        ASSERT_NE(movie.GetMovie(), nullptr);
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
        tempPath = FSSpecPath(movie.GetTempFile());
        EXPECT_EQ(tempPath, File("Untitled movie - 1"));
        SString descriptor;
        movie.GetDescriptor(descriptor);
        EXPECT_EQ(SStringText(descriptor), "Untitled movie - 1");
        EXPECT_EQ(movie.GetTimeScale(), timeScale);
        // Four pictures of 60 units make 240, which at 600 units a second is 0.4 seconds.
        EXPECT_EQ(movie.GetDuration(), 4 * frameDuration);
        EXPECT_EQ(movie.GetBounds(), (Rect{0, 0, 240, 320}));
        TimeRecord now;
        EXPECT_EQ(movie.GetMovieTime(now), 0);

        // The temporary file and a saved copy, read by FFmpeg's demuxer and decoder.
        FSSpec saved;
        FSPathMakeFSSpec(File("saved.mov"), &saved);
        ASSERT_EQ(movie.SaveAs(saved), noErr);
        // The temporary file is read while the movie is still alive, so it has to be complete on
        // disk by then and not only after the movie closes it.
        for (const std::string& path : {tempPath, File("saved.mov")}) {
            SCOPED_TRACE(path);
            const QTMovieFileInfo info = QTProbeMovieFile(path);
            EXPECT_EQ(info.codecTag, kAnimationCodecType);
            EXPECT_EQ(info.codecName, "qtrle");
            EXPECT_EQ(info.timeBaseNum, 1);
            EXPECT_EQ(info.timeBaseDen, 600);
            EXPECT_EQ(info.width, 320);
            EXPECT_EQ(info.height, 240);
            EXPECT_EQ(info.durations, (std::vector<SInt64>(4, 60)));
            // Each frame starts where the one before ends, so the times are the running sums of
            // the durations.
            EXPECT_EQ(info.pts, (std::vector<SInt64>{0, 60, 120, 180}));
            auto back = QTMovie::ReadFile(path);
            ASSERT_EQ(back->FrameCount(), 4);
            // Frames count from 0 and picture items from 1. Exact equality can be asked for
            // because the Animation codec, qtrle, loses nothing.
            for (SInt32 i = 0; i < 4; ++i)
                EXPECT_TRUE(*back->Frames()[static_cast<size_t>(i)].rgb ==
                            OffscreenDrawing(mPictures->GetItem(i + 1), 320, 240))
                    << "frame " << i;
        }
        // Saving again replaces the file; nothing is left beside it.
        ASSERT_EQ(movie.SaveAs(saved), noErr);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(mFolder)) names.push_back(entry.path().filename().string());
        // A directory is listed in no fixed order. Sorted by bytes, the capital U comes before the
        // small s.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Untitled movie - 1", "saved.mov"}));
        FSSpec nowhere;
        FSPathMakeFSSpec(File("no/such/x.mov"), &nowhere);
        EXPECT_EQ(movie.SaveAs(nowhere), dirNFErr);
        // The failure is told, naming the file and why.
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        EXPECT_NE(TheNotificationDouble().notices[0].message.find("\"x.mov\": the folder was not found"),
                  std::string::npos)
            << TheNotificationDouble().notices[0].message;
    }
    // The temporary file goes with the movie; the saved one stays.
    EXPECT_FALSE(fs::exists(tempPath));
    EXPECT_TRUE(fs::exists(File("saved.mov")));
}

TEST_F(SMovieTest, TemporaryNamesSkipTakenOnesAndDetachedMoviesStay)
{
    // Each stream is a temporary that closes at the end of its statement, so both files are on
    // disk before the movie looks for a free name.
    for (const char* taken : {"Untitled movie - 1", "Untitled movie - 2"}) std::ofstream(File(taken)) << "mine";
    Movie kept = nullptr;
    {
        SMovie movie(*mPictures, mFolderID);
        ASSERT_NE(movie.GetMovie(), nullptr);
        EXPECT_EQ(FSSpecPath(movie.GetTempFile()), File("Untitled movie - 3"));
        // Detaching hands the movie over: it outlives the SMovie at the end of the block, its file
        // stays, and the test has to delete it.
        kept = movie.DetachMovie()->GetMovie();
    }
    EXPECT_TRUE(fs::exists(File("Untitled movie - 3")));
    EXPECT_EQ(kept->FrameCount(), 4);
    delete kept;
    // The files that held the first names must be skipped, not overwritten.
    std::ifstream first(File("Untitled movie - 1"));
    std::string text;
    first >> text;
    EXPECT_EQ(text, "mine");
}

TEST_F(SMovieTest, AFailedFrameGivesNotice112AndNoMovie)
{
    PicList list(Rect{0, 0, 20, 30}, "failing");
    // A good picture comes first, so the failure strikes after a frame has already been added and
    // there is something to clean up.
    list.AddPic(MovieTestPic(Rect{0, 0, 20, 30}, Rect{2, 2, 10, 10}, kRed), Rect{0, 0, 20, 30}, 0x7FFFFFFF);
    list.AddPic(new FailingPicItem, Rect{0, 0, 20, 30}, 0x7FFFFFFF);
    SMovie movie(list, mFolderID);
    EXPECT_EQ(movie.GetMovie(), nullptr);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the rest of the message free.
    EXPECT_EQ(TheNotificationDouble().notices[0].message.rfind("An error occured while creating the QuickTime Movie", 0),
              0u);
    EXPECT_TRUE(fs::is_empty(mFolder));   // no half-made file left
    // Without a movie every forwarder does nothing.
    movie.StartMovie();
    EXPECT_EQ(movie.GetDuration(), 0);
    EXPECT_EQ(movie.GetBounds(), (Rect{0, 0, 0, 0}));
    FSSpec target;
    FSPathMakeFSSpec(File("x.mov"), &target);
    // The save must report an error and also leave no empty file at the target.
    EXPECT_NE(movie.SaveAs(target), noErr);
    EXPECT_FALSE(fs::exists(File("x.mov")));
}

TEST_F(SMovieTest, SaveAsOffersTheDescriptorAsAMovName)
{
    struct Case {
        const char* descriptor;
        const char* offered;
    };
    // The extension is added only where it is lacking, so a name that has it is not given a second
    // one.
    const Case kCases[] = {{"Run 7", "Run 7.mov"}, {"Run 7.mov", "Run 7.mov"}};
    SMovie movie(*mPictures, mFolderID);
    for (const Case& c : kCases) {
        // Cleared on each round, so that asked holds just this round's question. The answer has to
        // be queued before SaveAs, which takes it in place of a real dialog.
        TheFileDialogDouble().Reset();
        movie.SetDescriptor(SString(c.descriptor));
        TheFileDialogDouble().answerPaths.Push(File("chosen.mov"));
        EXPECT_EQ(movie.SaveAs(), noErr);
        ASSERT_EQ(TheFileDialogDouble().asked.size(), 1u);
        EXPECT_EQ(TheFileDialogDouble().asked[0], c.offered);
    }
    EXPECT_EQ(QTMovie::ReadFile(File("chosen.mov"))->FrameCount(), 4);
    TheFileDialogDouble().answerPaths.Push("");
    EXPECT_EQ(movie.SaveAs(), userCanceledErr);
}

TEST_F(SMovieTest, TheMovieWindowShowsTheMovieWithItsController)
{
    // Made with new and not deleted here, because closing its window at the end of the test
    // destroys it.
    auto* movie = new SMovie(*mPictures, mFolderID);
    const std::string tempPath = FSSpecPath(movie->GetTempFile());
    movie->Display(Rect{0, 0, 240, 320}, true, true);
    SMovieWindow* window = movie->GetMovieWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetMovie(), movie);
    SMoovCommander* pane = window->GetMovieController();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetMovieWindow(), window);
    EXPECT_EQ(pane->GetMovie(), movie->GetMovie());
    EXPECT_TRUE(pane->GetController()->IsLooping());
    EXPECT_TRUE(pane->GetController()->IsPalindrome());
    EXPECT_FALSE(pane->IsPlaying());
    EXPECT_EQ(movie->GetMovieRate(), 0);

    SDimension16 size;
    window->GetFrameSize(size);
    EXPECT_EQ(size.width, 320);
    EXPECT_EQ(size.height, 240 + kQTControllerBarHeight);
    pane->GetFrameSize(size);
    EXPECT_EQ(size.width, 320);
    EXPECT_EQ(size.height, 240 + kQTControllerBarHeight);
    EXPECT_EQ(window->GetBestSize().width, 320);
    // The bar keeps clear of the grow box.
    EXPECT_EQ(pane->GetController()->GetBarRect().right, 320 - 16);

    // Paste is never offered here; the other edit commands go to the chain.
    Boolean enabled = true, usesMark = false;
    UInt16 mark = 0;
    Str255 name;
    // Puts movie data on the scrap, the one case in which Paste might be expected to be offered.
    UScrap::SetData(kQTMovieFlavor, "x", 1, true);
    pane->FindCommandStatus(cmd_Paste, enabled, usesMark, mark, name);
    EXPECT_FALSE(enabled);
    window->FindCommandStatus(cmd_SaveAs, enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);

    // Step to the third frame, with the last two selected; look at the
    // window and check its pixels.
    pane->SetSelection(2 * frameDuration, 2 * frameDuration);
    pane->GoToTime(2 * frameDuration);
    window->Draw();
    std::vector<UInt32> px;
    SInt32 w = 0, h = 0;
    ASSERT_TRUE(window->GrabPixels(px, w, h));
    ASSERT_EQ(w, 320);
    const std::vector<UInt8> third = OffscreenDrawing(mPictures->GetItem(3), 320, 240);
    int same = 0;
    // Only the top 240 rows are compared, as the controller bar lies below them. The window's
    // pixels are packed as 0xRRGGBB and the drawing has three bytes each, so both indexes follow
    // the same point in different steps. Matches are counted so that a mismatch gives one failure
    // and not thousands.
    for (SInt32 y = 0; y < 240; ++y)
        for (SInt32 x = 0; x < 320; ++x) {
            const UInt32 p = px[static_cast<size_t>(y) * w + x];
            const UInt8* q = &third[(static_cast<size_t>(y) * 320 + x) * 3];
            same += ((p >> 16) & 0xFF) == q[0] && ((p >> 8) & 0xFF) == q[1] && (p & 0xFF) == q[2];
        }
    EXPECT_EQ(same, 320 * 240);
    const auto png = ScreenshotDir() / "movie-window.png";
    EXPECT_TRUE(window->WriteImagePNG(png.string().c_str()));

    struct Best {
        SInt32 kind;
        SInt16 w, h;
    };
    // Kind 1 doubles and kind 2 halves; 0 and the unknown 7 keep the normal size. The 256 is
    // scaled with the width and the 36 is added afterwards unscaled, which gives heights of 292,
    // 548 and 164.
    for (const Best& b : {Best{0, 320, 256 + 36}, Best{1, 640, 512 + 36}, Best{2, 160, 128 + 36}, Best{7, 320, 256 + 36}}) {
        const SDimension16 s = window->BestWindowSize(b.kind);
        EXPECT_EQ(s.width, b.w) << b.kind;
        EXPECT_EQ(s.height, b.h) << b.kind;
    }

    // Save As from the window: a save that fails is told.
    TheFileDialogDouble().Reset();
    TheFileDialogDouble().answerPaths.Push(File("from window.mov"));
    EXPECT_TRUE(window->ObeyCommand(cmd_SaveAs, nullptr));
    EXPECT_EQ(QTMovie::ReadFile(File("from window.mov"))->FrameCount(), 4);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    TheFileDialogDouble().answerPaths.Push(File("gone/x.mov"));
    // The command counts as handled even though the save fails; the error reaches the user through
    // the notice, not through the result.
    EXPECT_TRUE(window->ObeyCommand(cmd_Save, nullptr));
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message.rfind("Error during save.", 0), 0u);

    // Closing every movie window takes the movie and its file with it, and
    // misses none of several movie windows next to each other.
    new SMovieWindow();
    new SMovieWindow();
    SMovieWindow::CloseAllMovies();
    EXPECT_TRUE(LWindow::WindowList().empty());
    EXPECT_FALSE(fs::exists(tempPath));
}
