#pragma once
// GKineticsWindow ('GKWn', layout 570): the window of one kinetics node. The
// time series in a GTimeSeriesPane, the controls that choose the statistic,
// its smoothing, the y scaling and the threshold (dialog 563), a caption that
// says what is plotted and the table of slice statistics. The window keeps no
// settings of its own: it reads the node's spec, changes fields and hands the
// whole spec back; the node fills the table and captions through
// IKineticsView.
#include "Source/UI/GraphWindow/TFitWindow.h"
#include "Source/UI/Platforms/Kinetics/GTimeSeriesPane.h"   // complete for TFitWindow's members
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"
#include "Source/Analysis/Platforms/Kinetics/UKineticsWindowService.h"

class FKineticsTable;
class FSample;

constexpr ResIDT kKineticsWindowLayoutID = 570;
constexpr ResIDT kKineticsThresholdDialogID = 563;
constexpr ResIDT kKineticsSliceMenuID = 201;
constexpr SInt16 kKineticsHelpPage = 27;
constexpr SInt16 kKineticsThresholdHelpPage = 28;
constexpr SInt16 kKineticsUsageCounter = 23;
constexpr ResIDT kKineticsCopySound = 132;
// The graph-spec flag that keeps the options disclosed.
constexpr UInt32 kKineticsOptionsSpecFlag = 64;
// The y pop-up's change command.
constexpr CommandT kKineticsCmdChangeYAxis = 5506;
constexpr CommandT kKineticsCmdClear = 15;

// "Disp" lists calculations 0-3, a separator, then 4-8.
inline SInt16 KineticsItemToCalculation(SInt32 item) { return SInt16(item - (item >= 5 ? 1 : 0) - 1); }
inline SInt32 KineticsCalculationToItem(SInt32 code) { return code + (code > 3 ? 1 : 0) + 1; }
// The description of what the node plots ("Func").
SString KineticsFunctionText(const KineticsSpec& spec, const SString& yName);

class GKineticsWindow : public TFitWindow<GTimeSeriesPane>, public IKineticsView {
public:
    enum { class_ID = 'GKWn' };

    explicit GKineticsWindow(LStream* stream);

    // A new window of node for the sample, registered as the node's window 1.
    // An offscreen window (pictures only) is never shown nor listed.
    static GKineticsWindow* CreateGKineticsWindow(FSample* sample, FWorkspace* workspace, FKineticsNode* node,
                                                  bool offscreen);
    void Init(FSample* sample);
    GTimeSeriesPane* FindObjPane();
    bool IsOffscreen() const { return fOffscreen; }

    // ---- accessors ----
    FKineticsNode* GetKNode();
    void SetKineticsNode(FKineticsNode* node);
    FKineticsTable* Table() const { return fTable; }
    TimeSeriesInfo GetTimeSeriesInfo();
    ScalingInfo GetScaleInfo();
    ThresholdInfo GetThresholdInfo();

    // ---- IKineticsView ----
    void InvalidateGraph() override;
    void FillFunctionName() override;
    void UpdateDimensionMenu() override;
    void SetKineticsFields() override;
    void AdjustKineticsFields() override;
    void SetMinMaxFields() override;
    void RangesChanged() override;
    void SetRowCount(SInt32 rows) override;
    void SetCell(SInt32 row, SInt32 column, const SString& text) override;
    void SetCell(SInt32 row, SInt32 column, double value, SInt16 precision) override;
    void SetRowColor(SInt32 row, const RGBColor& colour) override;
    void SetFirstLegendRow(SInt32 row) override;
    void RemoveRow(SInt32 row) override;
    void TableChanged() override;

    // ---- controls ----
    KineticsSpec GetKineticsFields();
    // Hands the controls' spec to the node and replots; unchanged settings
    // do nothing unless forced.
    void Apply(bool force);
    // Dialog 563; true when a threshold was accepted.
    bool DefineNewThreshold();
    bool ChangeYAxis();
    void SetAxesPopups() override;
    void SetOptionsDisclosure(bool on);
    void DiscloseOptions(bool initial);
    void ResizeGraph(SInt32 dy);

    // ---- commands ----
    Boolean ObeyGraphCommand(long command, void* param, short recursion) override;
    void FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                           Str255 name) override;
    void Show() override;
    void GraphSpecChanged(bool flag) override;
    void EditRow(short row) override;
    bool InstallTable(PicItem*& item) override;
    void CopyTable();
    void CopyText() override;
    void DoCopy(bool alternate) override;
    void CopyToVavArer(bool alternate) override;
    void NextSample(bool next, void* param) override;
    void GotoSample(long item) override;

protected:
    void FinishCreateSelf() override;

private:
    void InitializeTable();
    // The picture kind the copies use: -2 with preference 68, inverted by
    // alternate or the Option key.
    SInt16 CopyPictureKind(bool alternate);
    bool OpenInPlaceOf(FKineticsNode* other);

    FKineticsTable* fTable = nullptr;
    bool fOffscreen = false;
};

// Makes the kinetics window the nodes' window service (the shell calls it).
void InstallKineticsWindowService();
