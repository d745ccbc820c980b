#pragma once
// The cluster window of one population: parameters chosen by buttons, the
// division and joining settings, the clusters in a table beside a Y-by-Y
// matrix of their graphs, colours, showing and hiding, renaming, gates of
// chosen clusters and the graphs as output. The controller owns itself: it
// lives until its window closes and is deleted later by the application.
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LCommander.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Analysis/Platforms/Cluster/Cluster.h"
#include "Source/Data/Tasks/TaskUtilities.h"
#include "Source/Documents/Workspace/WorkspaceWindowsAgain.h"

#include <utility>
#include <vector>

class EditRowTableView;
class FHistoButtonView;
class FPopulationNode;
class FYbyYView;
class LPane;
class LWindow;
class SCaption;
class SPopUpPalette;

constexpr ResIDT kClusterWindowID = 700;
constexpr SInt16 kClusterHelpPage = 57;

// Columns of the cluster table.
enum : SInt32 {
    kClusterColGated = 0,
    kClusterColShow = 1,
    kClusterColEvents = 2,
    kClusterColName = 3,
    kClusterColLabel = 4,
    kClusterColFirstLevel = 5,
};
// Rows: 0 the header, 1 the parent, 2..41 the clusters.
constexpr SInt32 kClusterFirstRow = 2;
constexpr SInt32 kClusterLastRow = 41;

// The mean level text of column 5 on: "–" for L = 0, else L plus signs (at
// most four), L = int(mean × 5) ÷ resolution.
SString ClusterLevelText(float mean, SInt32 resolution);

// TaskExecutor is the base through which the application deletes the
// controller later (QyntelApp::ScheduleDeleteObject).
class FCluster : public LListener, public LCommander, public TaskExecutor, public IWorkspaceWindow {
public:
    explicit FCluster(FPopulationNode* population);
    ~FCluster() override;
    FCluster(const FCluster&) = delete;
    FCluster& operator=(const FCluster&) = delete;

    void ListenToMessage(MessageT message, void* param) override;
    Boolean ObeyCommand(CommandT command, void* param) override;
    void FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                           Str255 name) override;
    Boolean AllowSubRemoval(LCommander* sub) override;

    void ClusterPopulation();
    void JoinPopulations();
    void CreateGates();
    void ButtonChanged();
    void FillClusterInformation();
    void TableChanged();
    void SetUpGraphs();
    void TableSelection();
    void Highlight();
    void SetGateButton();
    void ColorChanged();
    void DoubleClickTable(SInt32 row);
    void AllowEdit(SInt32& row);
    void TableEdited(const SString& name);
    void CheckGatedPopulations(void* dying);
    void CopyTable();
    void DoOutput(UInt32 kind);
    void DiscloseOptions();
    void CloseTriangle();
    void GetParameters(SStringArray& names, SStringArray* labels);
    FPopulationNode* GetNode(SInt32 row) const;
    // 0 for the header and rows without a population; else the row's
    // population index in the graphs (the parent is 1).
    SInt32 GatedIndex(SInt32 row) const;
    RGBColor RowColor(SInt32 row) const;
    void SetRowColor(SInt32 row, const RGBColor& color);

    // Opened again on a rebuilt workspace with the chosen parameters and the
    // settings; the clusters of a run are not carried, as the undo may have
    // changed the population's events.
    LWindow* ShownWindow() override { return fWindow; }
    FWorkspace* ShownWorkspace() override;
    WindowAgain Again() override;

    LWindow* GetWindow() const { return fWindow; }
    EditRowTableView* GetTable() const { return fClusterTable; }
    FYbyYView* GetYbyYView() const { return fYbyYView; }
    FHistoButtonView* GetHistoView() const { return fHistoView; }
    SPopUpPalette* GetPalette() const { return fClusterColor; }
    Cluster& GetEngine() { return fCluster; }
    FPopulationNode* GetPopulation() const { return fPopulation; }
    bool IsBusy() const { return fBusy; }
    bool GetShowParent() const { return fShowParent; }

private:
    class StBusy;
    // The settings' controls: a field's text, or a box's value.
    struct Settings {
        SStringArray parameters;
        std::vector<std::pair<PaneIDT, SString>> texts;
        std::vector<std::pair<PaneIDT, SInt32>> values;
    };
    Settings GetSettings();
    void ApplySettings(const Settings& settings);
    LPane* Pane(PaneIDT id, const char* checkName) const;
    void EnableButton(PaneIDT id, bool enabled);
    SString Cell(SInt32 row, SInt32 column) const;
    void SetCell(SInt32 row, SInt32 column, const SString& text);
    bool IsGated(SInt32 row) const { return !Cell(row, kClusterColGated).IsEmpty(); }
    void ResizeGraph(SInt16 h);
    // Forgets every pane of the window (which is going).
    void ForgetPanes();

    LWindow* fWindow = nullptr;
    FHistoButtonView* fHistoView = nullptr;
    FYbyYView* fYbyYView = nullptr;
    EditRowTableView* fClusterTable = nullptr;
    SPopUpPalette* fClusterColor = nullptr;
    SCaption* fClusterNumber = nullptr;
    LPane* fGateButton = nullptr;
    FPopulationNode* fPopulation = nullptr;
    Cluster fCluster;
    bool fShowParent = true;
    bool fHighlight = false;
    bool fBusy = false;
    bool fLayoutChange = false;
    bool fSettingPalette = false;
};
