#pragma once
// The person at the keyboard of the real program: the application object
// with the program's own services, a hand that presses, moves and lets go
// of the mouse through the window system at the pace of a person, menus
// chosen by their titles, and modal dialogs answered with clicks and keys
// while they run their own loops.
#include "Platform/PowerPlant/LPane.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class FWorkspace;
class GGraphWindow;
class QWidget;
class TwistWidget;

namespace e2e {

void SetRunHome(const std::string& inHome);
const std::string& RunHome();
// A file of the repository's FCS test data.
std::string FCSPath(const char* inName);

// The program as its main runs it, with the loop's passes in the test's hands.
class E2EApp : public QyntelApp {
public:
    void Start()
    {
        MakeMenuBar();
        Initialize();
        StartUp();
        if (mState == programState_StartingUp) mState = programState_ProcessingEvents;
    }
};

// Global (screen) point of a pane's centre, or of a point of its frame.
Point PaneCentre(LPane* inPane);
Point PanePoint(LPane* inPane, SInt16 inH, SInt16 inV);

// One thing the hand does, after waiting afterMs.
struct HandStep {
    enum Kind { Press, Move, Release, DoubleClick, RightClick };
    Kind kind;
    Point where;  // global
    int afterMs = 16;
    bool alt = false;  // Alt (the option key) held
};

// Plays steps on a timer while the program runs its loops (tracking loops,
// drags and dialogs included), as mouse events of the window system.
void PlayHand(const std::vector<HandStep>& inSteps);
bool HandDone();
// A press, moves every 16 ms in steps of about inStepPixels along the line,
// a rest and a release: a drag at the speed of a person, with Alt held
// throughout when inAlt.
std::vector<HandStep> DragSteps(Point inFrom, Point inTo, int inStepPixels = 12, bool inAlt = false);
std::vector<HandStep> ClickSteps(Point inAt);

// The offscreen window system carries no drags (its drag ends at once): in
// its place this follows the pointer while the button is held, shows the
// drag to the window under it at each move and drops it where the button
// comes up, through the carried form a drag between windows takes.
void InstallPointerDragTracker();

// Something done (each time it answers false it is tried again 20 ms later,
// from whatever loop runs then) until it answers true or inMs pass.
void Whenever(std::function<bool()> inAct, int inMs = 20000);

// The modal dialog in front: a Qt one or one of the program's windows.
QWidget* ActiveModalQtWidget();
LWindow* FrontModalWindow();
// Types into the focused field of the window and clicks the button titled inTitle.
bool ClickButtonTitled(LWindow* inWindow, const std::string& inTitle);
bool ClickQtButtonTitled(QWidget* inDialog, const std::string& inTitle);
void TypeInto(QWidget* inWidget, const std::string& inText);
// The pop-up menu that is open: its item titled inTitle clicked.
bool ChoosePopupItem(const std::string& inTitle);
// From now on: the name dialog in front gets inName typed over the proposed
// one, then OK once the keys have come through the dialog's own loop.
void AnswerNameDialog(const std::string& inName);
// From now on, for inMs: the save question in front is answered "Don't Save",
// counted in outAsked when given.
void AnswerDontSave(std::shared_ptr<int> outAsked, int inMs);
// The file dialog in front: the name typed and accepted with Return.
bool AnswerFileDialog(const std::string& inPathOrNames);
// From now on: notices in front are read and closed with OK, then the file
// dialog that follows is answered with inPath.
void AnswerFileDialogAfterNotices(const std::string& inPath);

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Passes of the program's loop until inDone answers true or inMs pass.
    bool RunUntil(const std::function<bool()>& inDone, int inMs = 20000);
    void RunFor(int inMs);
    // Opens the menu titled inMenu in inWindow's bar with a click, then clicks
    // its item inItem (as displayed); with inSubItem, inItem's submenu is
    // opened by moving onto it and inSubItem clicked there instead. False
    // when a menu or item is missing or disabled.
    bool ChooseMenu(LWindow* inWindow, const std::string& inMenu, const std::string& inItem,
                    const std::string& inSubItem = {});
    // Plays the hand and runs the loop until it is done.
    bool Hand(const std::vector<HandStep>& inSteps, int inMs = 20000);
    bool Click(LPane* inPane) { return Hand(ClickSteps(PaneCentre(inPane))); }

    // The front workspace of the application.
    FWorkspace* FrontWorkspace();
    // Rows of the outline's pane as displayed (tab-separated cells, one line each).
    static std::vector<std::string> SampleRows(FWorkspace* inWorkspace);
    static std::vector<std::string> GroupRows(FWorkspace* inWorkspace);
    // The displayed row (0 is the first under the heading) whose first cell is inName; -1 when none.
    static SInt32 RowNamed(const std::vector<std::string>& inRows, const std::string& inName);
    // The displayed cell of a row (as RowNamed counts them) under the heading
    // inColumn; "?" when the row or the heading is missing.
    static std::string Cell(const std::vector<std::string>& inRows, SInt32 inRow, const std::string& inColumn);
    // Global point of a row's middle, inH across the pane.
    static Point RowPoint(TwistWidget* inPane, SInt32 inRow, SInt16 inH = 60);
    // A double click on a row of the samples pane; the graph window that
    // opens, plotted; nullptr when none opens.
    GGraphWindow* OpenGraphOfRow(FWorkspace* inWorkspace, SInt32 inRow);
    // The polygon tool of the graph window, a click at each corner, then a
    // double click at the last one (in the graph pane's local points).
    bool DrawPolygon(GGraphWindow* inGraph, const std::vector<std::pair<SInt16, SInt16>>& inCorners);
    // Opens (or closes) a row's children with a click on its triangle.
    bool ClickTriangle(TwistWidget* inPane, SInt32 inRow);
    // The visible window titled inTitle; nullptr when none.
    static LWindow* WindowTitled(const std::string& inTitle);
    // File > New, then File > Add Samples… with the file dialog answered by
    // the files' paths, each in quotes; nullptr when a file or menu is missing.
    FWorkspace* NewWorkspaceWithSamples(const std::vector<std::string>& inFiles);
    // A file dialog answered with inPath, then the menu item that asks for it.
    // A notice before the dialog is read and closed with OK.
    bool ChooseWithFile(LWindow* inWindow, const std::string& inMenu, const std::string& inItem,
                        const std::string& inPath);
    // The workspace at inPath opened with File > Open…, shown once its
    // outline has more than inSamples rows; null when none came.
    FWorkspace* OpenWorkspaceFile(const std::string& inPath, size_t inSamples);
    // File > Close on the workspace's window, changes not saved.
    bool CloseWorkspace(FWorkspace* inWorkspace);
    // Graph > Enter Gate Coordinates… on the graph: the four limits typed over
    // the proposed ones, OK, then the population's name typed and OK (a
    // failure of the test when the field then holds another name, as a
    // completion makes it). False when the menu item cannot be chosen.
    bool TypeGateLimits(GGraphWindow* inGraph, const std::string& inXLow, const std::string& inXUp,
                        const std::string& inYLow, const std::string& inYUp, const std::string& inName);
    // A median under a row: the row selected, the Statistic button, the
    // first kind (Median) of "Add Statistics" with inParameter from its
    // pop-up, Add, Close; with inShot, a picture of the window before Add.
    // False when the window or its list is missing or a button failed.
    bool AddMedianOf(FWorkspace* inWorkspace, SInt32 inRow, const std::string& inParameter,
                     const std::string& inShot = {});
    // A folder of this test's own for files it writes.
    std::string OutDir() const { return mOut; }
    std::string Shot(LWindow* inWindow, const std::string& inName);

    std::unique_ptr<E2EApp> mApp;
    std::vector<LWindow*> mWindowsBefore;
    std::string mOut;
};

// The descriptor text of a pane of the window; "?" when there is no such pane.
std::string PaneText(LWindow* inWindow, PaneIDT inID);

// A list-mode FCS file of 16-bit integers, read here by the file format's
// own rules and apart from the program's reader, so that tests check the
// program's numbers against the file itself. Empty (no names, no rows) when
// the file is missing, truncated or not of that kind.
struct IntegerFCS {
    std::map<std::string, std::string> keywords;  // keys upper-cased
    std::vector<std::string> names;               // $PnN, in parameter order
    std::vector<uint32_t> ranges;                 // $PnR
    std::vector<std::vector<uint32_t>> rows;      // one per event, one value per parameter

    size_t Events() const { return rows.size(); }
    // The parameter's place in a row; -1 when the file has none of that name.
    int Column(const std::string& inName) const;
    // The parameter's $PnR; 0 when the file has none of that name.
    uint32_t Range(const std::string& inName) const;
    // The parameter's values in event order; empty when there is none of that name.
    std::vector<uint32_t> Values(const std::string& inName) const;
};
IntegerFCS ReadIntegerFCS(const std::string& inPath);

// The whole text of a notice window: the message field of an ordinary
// notice, or the scrolling text of a long one; empty for any other window.
std::string NoticeText(LWindow* inNotice);

// From now on, for inMs: every notice in front is read into outTold, each
// once, and closed with OK (or with inOtherButton when it has no OK).
// outLast follows the last notice seen; a window made where the last one was
// freed has its address, and only its text tells it apart.
void KeepNotices(std::shared_ptr<std::vector<std::string>> outTold, std::shared_ptr<LWindow*> outLast,
                 const char* inOtherButton = nullptr, int inMs = 120000);

}  // namespace e2e
