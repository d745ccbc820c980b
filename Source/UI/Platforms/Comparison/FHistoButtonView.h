#pragma once
// A grid of toggle buttons, one per displayable parameter of a population's
// sample, each showing the parameter's histogram over the population and its
// name. The pictures are made by a plot task, so opening a window never waits
// for histograms. FCompHistoButtonView, used by the comparison window, lays
// the control population's histogram over each button and keeps the
// comparison node's parameter list in step with the buttons.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LBevelButton.h"
#include "Platform/PowerPlant/LView.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Tasks/TaskUtilities.h"

class FComparisonNode;
class FPopulationNode;
class FSample;
class Pic;

// The view's broadcast after any button change (parameter: the button's new
// value, or null after a select-all or unselect-all).
constexpr MessageT kHistoButtonsChanged = 'Butt';
// Handed to the view when the comparison's data or control change.
constexpr MessageT kHistoButtonsErase = 'Eras';
// The first button's pane ID; button k is kHistoButtonFirstID + k.
constexpr PaneIDT kHistoButtonFirstID = 'Btn0';
// Buttons the view reacts to.
constexpr SInt32 kHistoButtonMaxReacted = 100;
// The plot task's input code, type and priority.
constexpr UInt32 kHistoButtonPlotTask = 'GPlt';
constexpr SInt16 kHistoButtonPlotTaskType = 55;
constexpr UInt32 kHistoButtonPlotPriority = 5000;

// Picture states of the view.
enum : UInt8 {
    kHistoPicturesCurrent = 0,
    kHistoPicturesOutdated = 1,
    kHistoPicturesQueued = 2,
};

// A toggle button drawing a test histogram, an optional control histogram
// over it, and a title. A click broadcasts the pane ID with a pointer to the
// new value.
class FHistogramButton : public LBevelButton {
public:
    // A toggle with value 0, no title, whose value message is its pane ID.
    explicit FHistogramButton(const SPaneInfo& inPaneInfo);
    ~FHistogramButton() override;

    // Takes ownership of both pictures (either may be null), copies the
    // title and refreshes.
    virtual void SetImage(Pic* inTest, Pic* inControl, const SString& inTitle);
    void DoneTracking(ControlPartCode inHotSpot, Boolean inGoodTrack) override;
    // The title.
    StringPtr GetDescriptor(Str255 outDescriptor) const override;
    void SetDescriptor(ConstStr255Param inDescriptor) override;

    Pic* GetTestPicture() const { return fTestPicture; }
    Pic* GetControlPicture() const { return fControlPicture; }
    const SString& GetTitle() const { return fTitle; }

protected:
    void DrawSelf() override;
    void CreateWidgetSelf() override;
    void ValueChanged() override;

private:
    Pic* fTestPicture = nullptr;
    Pic* fControlPicture = nullptr;
    SString fTitle;
};

class FHistoButtonView : public LView,
                         public LBroadcaster,
                         public LListener,
                         public TaskScheduler,
                         public TaskExecutor {
public:
    enum { class_ID = 'HVue' };
    explicit FHistoButtonView(LStream* inStream);
    FHistoButtonView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    ~FHistoButtonView() override;

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    void TaskFinished(TaskOutput& output) override;
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    // Binds the view to the population and makes its buttons; once per view
    // (ResetupButtons replaces the set).
    virtual void SetUpButtons(FPopulationNode* inNode);
    SInt32 SampleLoaded(TaskInput& input) override;
    void ExecutorSamples(TaskInput& input, TSArray<FSample*>& samples) override;
    virtual void RefreshStats();
    // Remakes the pictures now; unless forced, nothing while hidden.
    virtual void RecreateButtonViews(bool inForce);
    virtual bool IsParmUsed(const SString& inName);

    void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;

    // Writes 1 or 0 per button into outStates when given; answers the share
    // of buttons that are on (not a number with no buttons).
    float GetButtonStates(unsigned char* outStates);
    void SelectAll() { ApplySelectionToAll(true); }
    void UnselectAll() { ApplySelectionToAll(false); }
    // Deletes the buttons and makes them again for the bound population.
    void ResetupButtons();
    // Every button shows "Calculating..." until the next pictures arrive.
    void EraseButtonViews();

    // Whether parameter inIndex of the bound sample gets a button.
    bool ParmView(SInt32 inIndex);
    // The sample's parameter count and how many of them get a button.
    void GetParmCt(SInt32& outTotal, SInt32& outShown);
    // The grid for inCount buttons in the view's frame.
    void CalcButtonSize(SInt32 inCount, SInt32& outWidth, SInt32& outHeight, SInt32& outColumns) const;
    // The sample's index of the parameter shown on button inButton, or -1.
    SInt32 ParmIndexOfButton(SInt32 inButton);
    // Button inButton, or null when that pane is missing or not a button.
    FHistogramButton* GetButton(SInt32 inButton);

    FPopulationNode* GetPopulationNode() const { return fNode; }
    FSample* GetSample() const { return fSample; }
    UInt8 GetPictureState() const { return fPictureState; }

protected:
    void DrawSelf() override;
    // The population laid over every button (none in the plain view).
    virtual FPopulationNode* OverlayPopulation() { return nullptr; }
    // Makes and hands out the pictures; false when nothing was done.
    bool BuildPictures(bool inForce);
    void ApplySelectionToAll(bool inSelect);
    // The number of buttons from 'Btn0' upward.
    SInt32 CountButtons();

    FPopulationNode* fNode = nullptr;
    FSample* fSample = nullptr;
    UInt8 fPictureState = kHistoPicturesOutdated;
};

class FCompHistoButtonView : public FHistoButtonView {
public:
    enum { class_ID = 'MCmp' };
    explicit FCompHistoButtonView(LStream* inStream);
    FCompHistoButtonView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    ~FCompHistoButtonView() override;

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    void RefreshStats() override;
    void RecreateButtonViews(bool inForce) override;
    bool IsParmUsed(const SString& inName) override;
    using FHistoButtonView::SetUpButtons;
    // Binds the view to the comparison node and its parent population.
    virtual void SetUpButtons(FComparisonNode* inNode);

    FComparisonNode* GetComparisonNode() const { return fCompNode; }

protected:
    FPopulationNode* OverlayPopulation() override;

private:
    FComparisonNode* fCompNode = nullptr;
};
