#pragma once
// FBackGateAnalysis: the back-gating window. For a population P with
// ancestors A1 (under the sample) ... Ak (P's parent) it shows, for each of
// A1 ... Ak, P, the graph that member's gate was drawn on, its parent's
// events in the "ungated" colour with P's events over them in the "gated"
// colour, two labels under each plot. The single picture is rebuilt by a
// task ('BckG'); a window closed while that task runs hides and is deleted
// by a close task ('ClGW') that names it by a registered window ID.
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/PanesAndViews/SPictureWindow.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Tasks/TaskUtilities.h"
#include "Source/Documents/Workspace/WorkspaceWindowsAgain.h"

#include <vector>

class FPopulationNode;
class FSample;
class FWorkspace;
class LEditField;
class LStdCheckBox;
class LStdPopupMenu;
class PicList;
class SPicture;
class SPopUpColorPalette;

// The window layout.
constexpr ResIDT kBackGateWindowID = 551;
// The picture task: input code, type ("Creating plot") and priority.
constexpr UInt32 kBackGatePictureTask = 'BckG';
constexpr SInt16 kBackGatePictureTaskType = 55;
constexpr UInt32 kBackGatePicturePriority = 5000;
// Help page of the window.
constexpr SInt16 kBackGateHelpPage = 69;

// The magnification item the next back-gating window starts with.
extern SInt32 kBGA_MagMenuValue;

class FBackGateAnalysis : public SPictureWindow,
                          public TaskExecutor,
                          public TaskScheduler,
                          public IWorkspaceWindow {
public:
    enum { class_ID = 'BGAW' };
    explicit FBackGateAnalysis(LStream* stream);
    ~FBackGateAnalysis() override;
    FBackGateAnalysis(const FBackGateAnalysis&) = delete;
    FBackGateAnalysis& operator=(const FBackGateAnalysis&) = delete;

    // A new window on population, shown and in front; null when population
    // lies directly under its sample or group (nothing to back-gate).
    static FBackGateAnalysis* CreateAnalysis(FPopulationNode* population);

    // ---- added operations ----
    virtual void ScheduleClose(bool force);
    // Builds the chain A1 ... Ak, P; false when it has fewer than two members.
    virtual bool SetPopulation(FPopulationNode* population);
    void TaskFinished(TaskOutput& output) override;
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    SInt32 SampleLoaded(TaskInput& input) override;
    void ExecutorSamples(TaskInput& input, TSArray<FSample*>& samples) override;
    virtual void AdjustToMagnification();
    virtual void SchedulePic();
    virtual void MakePic();

    // ---- framework overrides ----
    Boolean ObeyCommand(CommandT command, void* param) override;
    void FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                           Str255 name) override;
    void AttemptClose() override;
    void ListenToMessage(MessageT message, void* param) override;
    void ChangeMagnification(SInt32 delta) override;
    void SetMagnification() override { AdjustToMagnification(); }

    // ---- opened again on a rebuilt workspace ----
    LWindow* ShownWindow() override;
    FWorkspace* ShownWorkspace() override { return Workspace(); }
    WindowAgain Again() override;

    // ---- what tests and the close task look at ----
    const std::vector<FPopulationNode*>& GetChain() const { return fChain; }
    FPopulationNode* GetPopulation() const { return fPopulation; }
    SInt32 GetColumns() const { return fColumns; }
    bool IsClosing() const { return fClosing; }
    // The label texts of the last picture, one pair per plot drawn.
    struct PlotLabels {
        SString left, right;
        Rect plot;
    };
    const std::vector<PlotLabels>& GetLabels() const { return fLabels; }

    // ---- the registry of live back-gating windows ----
    UInt32 GetWindowID() const { return fWindowID; }
    // The live window of that ID; null when it went.
    static FBackGateAnalysis* FindByID(UInt32 id);
    // The executor of the close tasks ('ClGW').
    static TaskExecutor& Closer();

protected:
    void FinishCreateSelf() override;

private:
    // The person's choices in the window's controls.
    struct Settings {
        SInt32 gatedType = 1, ungatedType = 1;
        RGBColor gated{}, ungated{}, background{};
        bool fullyGated = false, savePrefs = false;
        SInt32 columns = 1, magnification = 1;
    };
    Settings GetSettings();
    // Takes them over: the picture keeps the window's size.
    void ApplySettings(const Settings& settings);

    SPicture* PicPane();
    LStdPopupMenu* Popup(PaneIDT id, const char* check);
    SPopUpColorPalette* Palette(PaneIDT id, const char* check);
    LStdCheckBox* CheckBox(PaneIDT id, const char* check);
    LEditField* ColumnField();
    FWorkspace* Workspace() const;

    std::vector<FPopulationNode*> fChain;
    FPopulationNode* fPopulation = nullptr;
    SString fName;
    bool fClosing = false;
    bool fResizePending = true;
    SInt32 fColumns = 0;
    std::vector<PlotLabels> fLabels;
    UInt32 fWindowID = 0;
};
