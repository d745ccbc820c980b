// The movie panes in a window: sizing to the movie and its bar, playing
// through clicks, keys and idle time, stopping when hidden, and the Edit
// commands with undo through the controller's toggle.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/QuickTime/LMoovController.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <memory>

namespace {

// Frame i is filled with the byte 20 * i, so a test can tell frames apart by one pixel: frame 1 is
// 20, frame 2 is 40. Each lasts 60 units at scale 600, so ten frames make one second.
std::unique_ptr<QTMovie> GreyMovie(SInt32 w, SInt32 h, int frames)
{
    auto movie = std::make_unique<QTMovie>(w, h, 600);
    for (int i = 0; i < frames; ++i) {
        std::vector<UInt8> rgb(static_cast<size_t>(w) * h * 3, static_cast<UInt8>(20 * i));
        movie->AddFrameRGB24(rgb.data(), w * 3, 60);
    }
    return movie;
}

// A commander above the pane that keeps posted actions, as an undoer does.
class ActionKeeper : public LCommander {
public:
    ActionKeeper() : LCommander(nullptr) {}
    ~ActionKeeper() override { delete kept; }
    // Takes ownership of the posted action and runs Redo at once, so an edit command has already
    // changed the movie when ObeyCommand returns. The previous action is deleted first, so a
    // pointer taken from kept is good only until the next post.
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override
    {
        if (inCommand != msg_PostAction) return LCommander::ObeyCommand(inCommand, ioParam);
        delete kept;
        kept = static_cast<LAction*>(ioParam);
        kept->Redo();
        return true;
    }
    LAction* kept = nullptr;
};

// whereLocal stays in the pane's own coordinates, while wherePort starts as the same point and is
// converted in place.
SMouseDownEvent MovieClickAt(LPane* pane, Point local, EventModifiers modifiers)
{
    SMouseDownEvent e{};
    e.macEvent.what = mouseDown;
    e.macEvent.modifiers = modifiers;
    e.whereLocal = local;
    e.wherePort = local;
    pane->LocalToPortPoint(e.wherePort);
    return e;
}

}  // namespace

// Builds the chain a posted action climbs: the pane, its window, then the keeper. Tests call
// commands on mPane and look at the resulting action in mKeeper->kept.
class MoovPaneTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        TheClipboardDouble().Reset();
        mKeeper = std::make_unique<ActionKeeper>();
        // Must be set before the window is read, so that the window is created below the keeper.
        // The default then moves to the window for the pane created next.
        LCommander::SetDefaultCommander(mKeeper.get());
        mWindow = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
            "PPob 1\n'wind' title=\"Movie\" bounds=100,60,300,200 { }\n"));
        ASSERT_NE(mWindow, nullptr);
        LCommander::SetDefaultCommander(mWindow);
        mPane = new LMoovCommander(SPaneInfo{'Moov', 50, 50, true, true, {false, false, false, false}, 0, 10, 0, mWindow},
                                   true, true);
        mWindow->Show();
        // Holds the tick count at 1000, so the movie's clock moves only by what a test passes to
        // AdvanceTicks.
        Pump().FixTicks(1000);
    }
    void TearDown() override
    {
        LCommander::SetDefaultCommander(nullptr);
        QtWindowsTest::TearDown();
        // The keeper goes only after the base TearDown, because until then it is still the
        // commander above the window. Resetting it also deletes the last kept action.
        mKeeper.reset();
        Pump().ReleaseTicks();
    }
    // Gives a point halfway up the bar, which lies along the bottom of the frame; h counts from
    // the left edge. Point takes the vertical value first.
    Point BarPoint(SInt16 h) const
    {
        Rect r;
        mPane->CalcLocalFrameRect(r);
        return Point{static_cast<SInt16>(r.bottom - kQTControllerBarHeight / 2), static_cast<SInt16>(r.left + h)};
    }
    std::unique_ptr<ActionKeeper> mKeeper;
    LWindow* mWindow = nullptr;
    LMoovCommander* mPane = nullptr;
};

TEST_F(MoovPaneTest, TheMovieSizesThePaneAndPlaysThroughTheBar)
{
    // The movie is released to the pane and not deleted here; the raw pointer is kept to read its
    // clock directly.
    QTMovie* movie = GreyMovie(120, 40, 10).release();
    mPane->SetMovie(movie, true);
    SDimension16 size;
    mPane->GetFrameSize(size);
    EXPECT_EQ(size.width, 120);
    // The pane began as 50 by 50. It takes the movie's width unchanged, and the bar adds to the
    // height alone.
    EXPECT_EQ(size.height, 40 + kQTControllerBarHeight);
    EXPECT_EQ(mPane->GetBarHeightDelta(), kQTControllerBarHeight);
    EXPECT_EQ(mPane->GetBarWidthDelta(), 0);
    EXPECT_TRUE(mPane->IsEditingAllowed());

    // The button starts playing; idle time moves the movie on while it plays.
    SMouseDownEvent click = MovieClickAt(mPane, BarPoint(5), 0);
    mPane->Click(click);
    EXPECT_TRUE(mPane->IsPlaying());
    EXPECT_TRUE(mPane->IsRepeating());
    EventRecord idle{};
    // The first idle after the start only sets the clock's starting tick. The 30 ticks that follow
    // are half a second, which is 300 units at scale 600.
    LPeriodical::DevoteTimeToRepeaters(idle);
    Pump().AdvanceTicks(30);
    LPeriodical::DevoteTimeToRepeaters(idle);
    EXPECT_EQ(movie->GetTime(), 300);
    // The end stops it, and then it idles no more.
    Pump().AdvanceTicks(60);
    // Sixty more ticks would lead to 900, but the movie is 600 long, so it is held there and
    // stops. The pane must then also leave the repeaters.
    LPeriodical::DevoteTimeToRepeaters(idle);
    EXPECT_FALSE(mPane->IsPlaying());
    EXPECT_FALSE(mPane->IsRepeating());

    // Going to a time; a selection; Select All.
    mPane->GoToTime(120);
    EXPECT_EQ(movie->GetTime(), 120);
    mPane->SetSelection(60, 120);
    EXPECT_EQ(mPane->GetController()->GetSelectionStart(), 60);
    mPane->ObeyCommand(cmd_SelectAll, nullptr);
    // The whole movie is ten frames of 60 units, whatever was selected before.
    EXPECT_EQ(mPane->GetController()->GetSelectionDuration(), 600);

    // Keys: space plays; hiding the pane stops the movie.
    EventRecord key{};
    key.what = keyDown;
    key.message = ' ';
    EXPECT_TRUE(mPane->HandleKeyPress(key));
    EXPECT_TRUE(mPane->IsPlaying());
    mPane->Hide();
    EXPECT_FALSE(mPane->IsPlaying());
    mPane->Show();

    // Clicks outside the controller's area are not the pane's.
    Rect port;
    mPane->CalcPortFrameRect(port);
    // The points are in port coordinates, one pixel inside the left edge and one pixel beyond the
    // right edge.
    EXPECT_TRUE(mPane->PointIsInFrame(port.left + 1, port.top + 1));
    EXPECT_FALSE(mPane->PointIsInFrame(port.right + 1, port.top + 1));
}

TEST_F(MoovPaneTest, EditCommandsUseTheClipboardAndUndoThroughTheController)
{
    QTMovie* movie = GreyMovie(8, 8, 5).release();
    mPane->SetMovie(movie, true);
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name;
    struct Expect {
        CommandT command;
        bool enabled;
        const char* text;
    };
    // Asks the pane for each command's status. The name is emptied before each call so that text
    // from the previous command cannot pass for this one; a null text means the name is not
    // compared. Str255 keeps its length in byte 0, so the characters start at name + 1.
    const auto check = [&](const std::vector<Expect>& expects) {
        for (const Expect& e : expects) {
            name[0] = 0;
            mPane->FindCommandStatus(e.command, enabled, usesMark, mark, name);
            EXPECT_EQ(bool(enabled), e.enabled) << e.command;
            if (e.text != nullptr) {
                EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), e.text) << e.command;
            }
        }
    };
    // With nothing selected and the clipboard reset in SetUp, only Select All is enabled, yet the
    // other commands still get their plain names.
    check({{cmd_Cut, false, "Cut"}, {cmd_Copy, false, "Copy"}, {cmd_Paste, false, "Paste"}, {cmd_Clear, false, "Clear"},
           {cmd_SelectAll, true, nullptr}});
    mPane->SetSelection(60, 120);
    check({{cmd_Cut, true, nullptr}, {cmd_Copy, true, nullptr}, {cmd_Clear, true, nullptr}, {cmd_Paste, false, nullptr}});

    // Copy puts a movie of the selection on the clipboard.
    ASSERT_TRUE(mPane->ObeyCommand(cmd_Copy, nullptr));
    ASSERT_TRUE(TheClipboardDouble().Has(kQTMovieFlavor));
    auto copied = QTMovie::ReadBytes(TheClipboardDouble().flavors[kQTMovieFlavor]);
    // The selection starts at 60 and lasts 120, so it covers the frames starting at 60 and 120.
    // The first of these is frame 1, hence the grey of 20 below.
    ASSERT_EQ(copied->FrameCount(), 2);
    EXPECT_EQ((*copied->Frames()[0].rgb)[0], 20);
    check({{cmd_Paste, true, nullptr}});

    // Cut: kept by the undoer; undo and every later redo toggle in the controller.
    ASSERT_TRUE(mPane->ObeyCommand(cmd_Cut, nullptr));
    EXPECT_EQ(movie->FrameCount(), 3);
    ASSERT_NE(mKeeper->kept, nullptr);
    // The keeper still owns this action. The pointer may be used until the paste below posts the
    // next one.
    LAction* cut = mKeeper->kept;
    Str255 redoText, undoText;
    cut->GetDescription(redoText, undoText);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(undoText + 1), undoText[0]), "Undo Cut");
    EXPECT_TRUE(cut->CanUndo());
    cut->Undo();
    EXPECT_EQ(movie->FrameCount(), 5);
    EXPECT_TRUE(cut->CanRedo());
    cut->Redo();
    EXPECT_EQ(movie->FrameCount(), 3);
    // Leaves the cut undone, so the paste starts from all five frames.
    cut->Undo();
    EXPECT_EQ(movie->FrameCount(), 5);

    // Paste puts the clipboard's frames at the current time.
    mPane->GoToTime(0);
    mPane->SetSelection(0, 0);
    ASSERT_TRUE(mPane->ObeyCommand(cmd_Paste, nullptr));
    // The empty selection at 0 replaces nothing, so the two copied frames add to the five. Frame 0
    // now has grey 20 where it had 0.
    EXPECT_EQ(movie->FrameCount(), 7);
    EXPECT_EQ((*movie->Frames()[0].rgb)[0], 20);

    // The pane goes before the undo does: the action then does nothing.
    auto* other = new LMoovCommander(
        SPaneInfo{'Mov3', 20, 20, true, true, {false, false, false, false}, 200, 10, 0, mWindow}, true, true);
    other->SetMovie(GreyMovie(4, 4, 3).release(), true);
    other->SelectAll();
    ASSERT_TRUE(other->ObeyCommand(cmd_Clear, nullptr));
    LAction* clear = mKeeper->kept;
    EXPECT_TRUE(clear->CanUndo());
    delete other;
    // The action outlives its pane in the keeper, so it has to notice that the pane is gone. Undo
    // then changes nothing, and the action still counts as done.
    EXPECT_FALSE(clear->CanUndo());
    clear->Undo();
    EXPECT_TRUE(clear->IsDone());

    // Leaving the status to the commander chain.
    auto* chained = new LMoovCommander(
        SPaneInfo{'Mov2', 20, 20, true, true, {false, false, false, false}, 100, 10, 0, mWindow}, true, true, true);
    chained->SetMovie(GreyMovie(4, 4, 2).release(), true);
    chained->SelectAll();
    // enabled is still true from the last check, so the false result shows that it was written
    // during this call. Cut is refused here despite the selection, because the last constructor
    // argument leaves the answer to the chain.
    chained->FindCommandStatus(cmd_Cut, enabled, usesMark, mark, name);
    EXPECT_FALSE(enabled);
}

TEST_F(MoovPaneTest, AMovieFileIsReadAndAFolderRefused)
{
    std::string templ = (std::filesystem::temp_directory_path() / "qy-moov-pane-XXXXXX").string();
    // mkdtemp replaces the X's inside templ itself, so templ names the real folder from here on.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    GreyMovie(10, 6, 3)->WriteFile(templ + "/m.mov");
    FSSpec file, folder;
    FSPathMakeFSSpec(templ + "/m.mov", &file);
    FSPathMakeFSSpec(templ, &folder);
    mPane->FindAndSetMovie(&file, 0, 0, 0, true);
    ASSERT_NE(mPane->GetMovie(), nullptr);
    EXPECT_EQ(mPane->GetMovie()->FrameCount(), 3);
    // Returns the code of the framework exception, or noErr if the call did not throw. Exceptions
    // of other types pass through and fail the test.
    const auto codeOf = [&](const FSSpec* spec) {
        try {
            mPane->FindAndSetMovie(spec, 0, 0, 0, true);
        } catch (const LException& e) {
            return static_cast<OSErr>(e.GetErrorCode());
        }
        return OSErr(noErr);
    };
    EXPECT_EQ(codeOf(&folder), paramErr);
    FSSpec missing;
    FSPathMakeFSSpec(templ + "/none.mov", &missing);
    EXPECT_EQ(codeOf(&missing), fnfErr);
    EXPECT_EQ(mPane->GetMovie()->FrameCount(), 3);   // the shown movie stays
    std::filesystem::remove_all(templ);
}
