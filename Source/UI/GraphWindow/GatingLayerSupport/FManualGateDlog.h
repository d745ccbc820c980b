#pragma once
// The manual gate dialog (layout 562): gates typed as a lower and an upper
// value per axis (a rectangle on two parameters, a range on one), the centre
// of a quadrant set, or a grid of equally wide gates over the axis range.
// Values are channels, scale values or percentiles of the displayed
// population. Gates are made through the gate pane as drawn ones are.
#include "Platform/PowerPlant/StDialogHandler.h"

class GatePane;
class GraphSpec;
class LControl;
class LEditField;
class LPane;
class SParameter;
class SString;
class ObDraw;

class FManualGateDlog : public StDialogHandler {
public:
    static constexpr ResIDT kManualGateDialog = 562;
    static constexpr SInt16 kManualGateHelpPage = 19;
    // Value modes of the 'Xscl' and 'Yscl' pop-ups.
    enum : SInt16 { kModeChannel = 1, kModeScale = 2, kModePercentile = 3 };
    // More gates than this are asked about first.
    static constexpr SInt32 kConfirmGateCount = 10;
    // A graph holds no more gates than this; a larger grid is refused.
    static constexpr SInt32 kMaxGridGates = 1000;

    explicit FManualGateDlog(GatePane* pane);
    ~FManualGateDlog() override;

    // Runs until Cancel or a successful OK.
    virtual void DlogLoop();
    // One gate between the values (channels, scale values or percentiles by
    // the modes); an empty name asks for one. Null when nothing was made.
    virtual ObDraw* MakeGate(float xLow, float xHigh, float yLow, float yHigh, SInt16 xMode, SInt16 yMode,
                             SString& name);
    // The grid of gates the width fields ask for, named from a prefix asked.
    virtual void MakeMultiGate(SInt16 xMode, SInt16 yMode);

    // The number of gates the fields make now (1 outside grid mode); 0 when
    // a grid width is no number above 0.
    SInt32 CountGates();
    bool IsTwoD() const { return fTwoD; }

private:
    struct AxisState {
        SParameter* parm = nullptr;
        SInt32 topChannel = 0;
        double minScale = 0, maxScale = 0;
        double span = 0, lower = 0, upper = 0;
        SInt16 shownMode = 0;
        LPane* scalePopup = nullptr;
        LPane* bounds = nullptr;
        LEditField* low = nullptr;
        LEditField* up = nullptr;
    };
    void SetUpAxis(AxisState& axis, const SString& name, const char* check);
    void ShowAxisMode(AxisState& axis);
    bool ValuesValid(const AxisState& axis, SInt16 mode, double low, double high, bool quad) const;
    // The channel of value by mode on axis.
    double ToChannel(AxisState& axis, SInt16 mode, double value);
    // Makes the gate(s) the fields ask for; false when the input was refused.
    bool MakeFromFields();

    GatePane* fPane = nullptr;
    GraphSpec* fSpec = nullptr;
    bool fTwoD = false;
    AxisState fX, fY;
    SInt32 fColumn = 1, fRow = 1;
    SInt32 fShownCount = -1;
    SInt32 fQuadShown = -1, fMultShown = -1;
    LPane* fLowName = nullptr;
    LPane* fHighName = nullptr;
    LPane* fQuadName = nullptr;
    LPane* fRangeName = nullptr;
    LPane* fEvery1 = nullptr;
    LPane* fEvery2 = nullptr;
    LPane* fNumGates = nullptr;
    LPane* fQuad = nullptr;
    LPane* fMulti = nullptr;
};
