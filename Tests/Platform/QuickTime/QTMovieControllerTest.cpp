// The movie controller: playing by ticks, going to times, selections,
// looping both ways, the bar's clicks and keys, the action filter, and
// editing by whole frames with an undo that toggles.
#include "Platform/Framework/UEventPump.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/QuickTime/QTMovieController.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Ten frames of 4 x 2, frame i all of grey i (one second at 600).
std::unique_ptr<QTMovie> CountingMovie(int frames = 10)
{
    auto movie = std::make_unique<QTMovie>(4, 2, 600);
    for (int i = 0; i < frames; ++i) {
        std::vector<UInt8> rgb(4 * 2 * 3, static_cast<UInt8>(i));
        movie->AddFrameRGB24(rgb.data(), 12, 60);
    }
    return movie;
}

// The grey of each frame: which frames are left, in order.
std::vector<int> FrameGreys(const QTMovie& movie)
{
    std::vector<int> out;
    for (const auto& f : movie.Frames()) out.push_back((*f.rgb)[0]);
    return out;
}

void* RateParam(Fixed rate)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(rate));
}

void* FlagParam(bool on)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(on));
}

}  // namespace

TEST(QTMovieControllerTest, PlaysStopsAndLoopsByTicks)
{
    struct Case {
        const char* what;
        bool looping, palindrome;
        Fixed rate;
        TimeValue from;
        UInt32 ticks;   // after the clock started
        TimeValue time;
        bool playing;
    };
    const Case kCases[] = {
        {"plays", false, false, kQTFixedOne, 0, 30, 300, true},
        {"stops at the end", false, false, kQTFixedOne, 300, 60, 600, false},
        {"loops to the start", true, false, kQTFixedOne, 500, 12, 0, true},
        {"back and forth turns round", true, true, kQTFixedOne, 500, 12, 600, true},
        {"backwards stops at the start", false, false, -kQTFixedOne, 100, 30, 0, false},
        {"backwards loops to the end", true, false, -kQTFixedOne, 100, 30, 600, true},
        {"double rate", false, false, 2 * kQTFixedOne, 0, 15, 300, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        auto movie = CountingMovie();
        QTMovieController mc(movie.get(), Rect{0, 0, 2, 4}, 0);
        mc.DoAction(mcActionSetLooping, FlagParam(c.looping));
        mc.DoAction(mcActionSetLoopIsPalindrome, FlagParam(c.palindrome));
        TimeRecord from{c.from, 600, nullptr};
        mc.DoAction(mcActionGoToTime, &from);
        mc.DoAction(mcActionPlay, RateParam(c.rate));
        EXPECT_TRUE(mc.GetInfo() & mcInfoIsPlaying);
        mc.Idle(1000);   // the clock starts
        mc.Idle(1000 + c.ticks);
        EXPECT_EQ(movie->GetTime(), c.time);
        EXPECT_EQ((mc.GetInfo() & mcInfoIsPlaying) != 0, c.playing);
    }
    // Back and forth: after turning at the end the movie runs backwards.
    auto movie = CountingMovie();
    QTMovieController mc(movie.get(), Rect{0, 0, 2, 4}, 0);
    mc.DoAction(mcActionSetLooping, FlagParam(true));
    mc.DoAction(mcActionSetLoopIsPalindrome, FlagParam(true));
    mc.DoAction(mcActionPlay, RateParam(kQTFixedOne));
    mc.Idle(10);
    mc.Idle(70);   // the end
    mc.Idle(76);
    EXPECT_EQ(movie->GetTime(), 540);
    EXPECT_LT(movie->GetRate(), 0);
    // Stopping, then playing from the end starts over.
    mc.DoAction(mcActionPlay, RateParam(0));
    EXPECT_FALSE(mc.GetInfo() & mcInfoIsPlaying);
    movie->SetTime(600);
    mc.DoAction(mcActionPlay, RateParam(kQTFixedOne));
    EXPECT_EQ(movie->GetTime(), 0);
}

TEST(QTMovieControllerTest, TimesSelectionsAndTheFilter)
{
    auto movie = CountingMovie();
    QTMovieController mc(movie.get(), Rect{10, 20, 12, 24}, 0);
    EXPECT_EQ(mc.GetBounds().bottom, 12 + kQTControllerBarHeight);
    // A time in another scale is converted; a time past the end is held there.
    TimeRecord t{5, 10, nullptr};
    mc.DoAction(mcActionGoToTime, &t);
    EXPECT_EQ(movie->GetTime(), 300);
    TimeRecord far{99999, 600, nullptr};
    mc.DoAction(mcActionGoToTime, &far);
    EXPECT_EQ(movie->GetTime(), 600);
    TimeRecord begin{120, 600, nullptr}, length{180, 600, nullptr};
    mc.DoAction(mcActionSetSelectionBegin, &begin);
    mc.DoAction(mcActionSetSelectionDuration, &length);
    EXPECT_EQ(mc.GetSelectionStart(), 120);
    EXPECT_EQ(mc.GetSelectionDuration(), 180);

    // The filter sees each action first; what it takes has no effect.
    std::vector<SInt16> seen;
    mc.SetActionFilter([&](SInt16 action, void*) {
        seen.push_back(action);
        return action == mcActionPlay;
    });
    EXPECT_TRUE(mc.DoAction(mcActionPlay, RateParam(kQTFixedOne)));
    EXPECT_EQ(movie->GetRate(), 0);
    mc.DoAction(mcActionGoToTime, &t);
    EXPECT_EQ(movie->GetTime(), 300);
    EXPECT_EQ(seen, (std::vector<SInt16>{mcActionPlay, mcActionGoToTime}));
    EXPECT_FALSE(mc.DoAction(999, nullptr));
    bool setsCursor = true;
    mc.DoAction(mcActionGetCursorSettingEnabled, &setsCursor);
    EXPECT_FALSE(setsCursor);
}

TEST(QTMovieControllerTest, TheBarTakesClicksAndKeys)
{
    // A movie 200 wide: the slider runs from 20 to 196.
    QTMovie wide(200, 2, 600);
    std::vector<UInt8> rgb(200 * 2 * 3, 0);
    for (int i = 0; i < 10; ++i) wide.AddFrameRGB24(rgb.data(), 600, 60);
    QTMovieController mc(&wide, Rect{0, 0, 2, 200}, 0);
    const SInt16 barV = 2 + kQTControllerBarHeight / 2;
    EXPECT_FALSE(mc.Click(Point{1, 100}, 0));   // the movie, not the bar
    EXPECT_TRUE(mc.Click(Point{barV, 5}, 0));     // the button plays
    EXPECT_NE(wide.GetRate(), 0);
    EXPECT_TRUE(mc.Click(Point{barV, 5}, 0));     // and stops
    EXPECT_EQ(wide.GetRate(), 0);
    EXPECT_TRUE(mc.Click(Point{barV, 108}, 0));   // the middle of the slider
    EXPECT_EQ(wide.GetTime(), 300);
    EXPECT_TRUE(mc.Click(Point{barV, 196}, shiftKey));   // shift: a selection to there
    EXPECT_EQ(mc.GetSelectionStart(), 300);
    EXPECT_EQ(mc.GetSelectionDuration(), 300);
    EXPECT_EQ(mc.TimeAtBarPoint(0), 0);
    EXPECT_EQ(mc.TimeAtBarPoint(1000), 600);

    // Keys only once enabled: space plays, the arrows step a frame.
    EXPECT_FALSE(mc.Key(' ', 0));
    mc.DoAction(mcActionSetKeysEnabled, FlagParam(true));
    EXPECT_TRUE(mc.Key(' ', 0));
    EXPECT_NE(wide.GetRate(), 0);
    EXPECT_TRUE(mc.Key(' ', 0));
    EXPECT_TRUE(mc.Key(0x1D, 0));
    EXPECT_EQ(wide.GetTime(), 360);
    EXPECT_TRUE(mc.Key(0x1C, 0));
    EXPECT_TRUE(mc.Key(0x1C, 0));
    EXPECT_EQ(wide.GetTime(), 240);
    EXPECT_FALSE(mc.Key('x', 0));

    // A hidden bar takes no clicks and leaves the movie area alone.
    mc.SetVisible(false);
    EXPECT_FALSE(mc.Click(Point{barV, 5}, 0));
    EXPECT_EQ(mc.GetWindowRect().bottom, 2);
    EXPECT_EQ(mc.GetBounds().bottom, 2 + kQTControllerBarHeight);
}

TEST(QTMovieControllerTest, EditingByWholeFramesWithAToggledUndo)
{
    TheClipboardDouble().Reset();
    auto movie = CountingMovie();
    QTMovieController mc(movie.get(), Rect{0, 0, 2, 4}, 0);
    const auto select = [&](TimeValue start, TimeValue length) {
        TimeRecord b{start, 600, nullptr}, d{length, 600, nullptr};
        mc.DoAction(mcActionSetSelectionBegin, &b);
        mc.DoAction(mcActionSetSelectionDuration, &d);
    };
    select(120, 180);
    // Nothing is editable until editing is enabled.
    EXPECT_EQ(mc.GetInfo() & (mcInfoCutAvailable | mcInfoEditingEnabled), 0u);
    EXPECT_EQ(mc.Cut(), nullptr);
    EXPECT_EQ(mc.GetMenuString(0, mcMenuUndo), "Can't Undo");
    mc.EnableEditing(true);
    EXPECT_EQ(mc.GetInfo() & 0x21F, mcInfoEditingEnabled | mcInfoCutAvailable | mcInfoCopyAvailable | mcInfoClearAvailable);

    auto cut = mc.Cut();
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(FrameGreys(*cut), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(FrameGreys(*movie), (std::vector<int>{0, 1, 5, 6, 7, 8, 9}));
    EXPECT_EQ(mc.GetSelectionDuration(), 0);
    EXPECT_EQ(movie->GetTime(), 120);
    EXPECT_TRUE(mc.GetInfo() & mcInfoUndoAvailable);
    EXPECT_EQ(mc.GetMenuString(0, mcMenuUndo), "Undo Cut");
    EXPECT_EQ(mc.Undo(), noErr);
    EXPECT_EQ(FrameGreys(*movie), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(mc.GetMenuString(0, mcMenuUndo), "Redo Cut");
    EXPECT_EQ(mc.Undo(), noErr);   // the toggle does it again
    EXPECT_EQ(FrameGreys(*movie), (std::vector<int>{0, 1, 5, 6, 7, 8, 9}));

    // Paste at the current time; the pasted frames become the selection.
    movie->SetTime(60);
    EXPECT_EQ(mc.Paste(*cut), noErr);
    EXPECT_EQ(FrameGreys(*movie), (std::vector<int>{0, 2, 3, 4, 1, 5, 6, 7, 8, 9}));
    EXPECT_EQ(mc.GetSelectionStart(), 60);
    EXPECT_EQ(mc.GetSelectionDuration(), 180);
    EXPECT_EQ(mc.GetMenuString(0, mcMenuUndo), "Undo Paste");
    // Paste over a selection replaces it.
    select(0, 60);
    EXPECT_EQ(mc.Paste(*cut), noErr);
    EXPECT_EQ(FrameGreys(*movie), (std::vector<int>{2, 3, 4, 2, 3, 4, 1, 5, 6, 7, 8, 9}));
    EXPECT_EQ(mc.Paste(QTMovie(9, 9, 600)), paramErr);   // nothing to paste
    auto other = std::make_unique<QTMovie>(3, 3, 600);
    std::vector<UInt8> px(27, 1);
    other->AddFrameRGB24(px.data(), 9, 60);
    EXPECT_EQ(mc.Paste(*other), paramErr);   // another frame size

    select(540, 10000);
    EXPECT_EQ(mc.Clear(), noErr);
    EXPECT_EQ(FrameGreys(*movie), (std::vector<int>{2, 3, 4, 2, 3, 4, 1, 5, 6}));
    EXPECT_EQ(mc.GetMenuString(0, mcMenuUndo), "Undo Clear");
    select(0, 0);
    EXPECT_EQ(mc.Clear(), paramErr);
    EXPECT_EQ(mc.Copy(), nullptr);

    // Paste is offered while the clipboard holds a movie.
    EXPECT_FALSE(mc.GetInfo() & mcInfoPasteAvailable);
    UScrap::SetData(kQTMovieFlavor, "x", 1, true);
    EXPECT_TRUE(mc.GetInfo() & mcInfoPasteAvailable);
    TheClipboardDouble().Reset();
}
