/*
 * Couples the controls of a graph options window to a graph specification, in two forms. In the
 * full form SetNewGSpec writes a specification into the controls, AdjustFields makes the type
 * menu, the Y menu, the enabled states and the defaults agree after a change, and GetCurrentFields
 * reads the controls back. fCurrentType remembers the type of the last adjustment, which is how a
 * later one tells which menu moved. The compact form, made by the constructor that takes a const
 * reference, has its own menu order, keeps copies of type, flags and levels, and works through
 * AdjustControls and the const GetCurrentFields.
 */
#include "Source/UI/GraphWindow/GraphSpecEditor.h"

#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LGroupBox.h"
#include "Platform/PowerPlant/LPane.h"
#include "Platform/PowerPlant/LStdRadioButton.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

namespace {

constexpr const char* kGraphSpecEditorSource = "Source/Data/GraphWindow/GraphSpecEditor";

// The eight-item type menu of graph windows, layouts and gate panes.
const UInt32 kGraphSpecEditorMenuTypes[GraphSpecEditor::kGraphMenuItems] = {
    kGraphTypeContour,     kGraphTypeDensity,        kGraphTypeZebra,     kGraphTypePseudocolor,
    kGraphTypeDotPlot,     kGraphTypePolyChromatic,  kGraphTypeHistogram, kGraphTypeCDF};

// The compact six-item menu of the preferences dialog.
const UInt32 kGraphSpecEditorCompactTypes[] = {kGraphTypeDotPlot,     kGraphTypeDensity, kGraphTypeContour,
                                               kGraphTypePseudocolor, kGraphTypeZebra,   kGraphTypeHistogram};

// The Y menu offers these two views beside the parameters. Its text is compared with them byte for
// byte, so they have to match the menu's entries exactly.
const char kGraphSpecEditorHistogram[] = "Histogram";
const char kGraphSpecEditorCDF[] = "CDF";

LPane* GraphSpecEditorPane(LView* inWindow, PaneIDT inID)
{
    return inWindow != nullptr ? inWindow->FindPaneByID(inID) : nullptr;
}

// A pane with the right ID but another class comes back as null, like a missing one, and the
// callers treat both as a control this host lacks.
template <class T>
T* GraphSpecEditorFind(LView* inHost, PaneIDT inID)
{
    return dynamic_cast<T*>(GraphSpecEditorPane(inHost, inID));
}

bool GraphSpecEditorIsText(const SString& inText, const char* inWanted)
{
    return static_cast<size_t>(inText.Length()) == std::strlen(inWanted) &&
           std::memcmp(inText.Data(), inWanted, std::strlen(inWanted)) == 0;
}

void GraphSpecEditorSetText(LEditField* inField, const SString& inText)
{
    if (inField != nullptr) inField->SetText(std::string(inText.Data(), static_cast<size_t>(inText.Length())));
}

SString GraphSpecEditorFieldText(const LEditField* inField)
{
    SString text;
    if (inField != nullptr) {
        const std::string s = inField->GetText();
        text.Assign(s.data(), static_cast<SInt32>(s.size()));
    }
    return text;
}

SString GraphSpecEditorMenuText(SPopupMenu* inMenu)
{
    SString text;
    if (inMenu != nullptr) inMenu->GetStringValue(text);
    return text;
}

void GraphSpecEditorEnable(LPane* inPane, bool inOn)
{
    if (inPane == nullptr) return;
    if (inOn) inPane->Enable(); else inPane->Disable();
}

// The default graph type of the application's preferences.
UInt32 GraphSpecEditorDefaultType()
{
    return static_cast<UInt32>(PreferenceOrFactory(nullptr, GW_DefaultGraphType).GW_DefaultGraphType);
}

// A count of events as a whole number: the short number forms turn large
// counts into exponent notation that the field would read back wrong.
SString GraphSpecEditorCountText(float inCount)
{
    SString text;
    // SInt32 ends at 2147483647, so counts from 1e9 on take the float form rather than risk
    // overflowing the cast. Below that the count is rounded: 12345.6 gives 12346.
    if (inCount >= 1e9f) text.Assign(inCount, 1);
    else text.Assign(static_cast<SInt32>(std::lround(inCount)));
    return text;
}

}  // namespace

// Items 1 to 4 stand for 10, 20, 50 and -50 levels, the negative value being logarithmic. A number
// without an item shows as item 2, so 30 levels appear as 20.
SInt32 ContourLevelsToPopup(long inLevels)
{
    switch (inLevels) {
        case 10: return 1;
        case 50: return 3;
        case -50: return 4;
        default: return 2;
    }
}

SInt32 PopupToLevels(long inItem)
{
    switch (inItem) {
        case 0: return 0;
        case 1: return 10;
        case 3: return 50;
        case 4: return -50;
        default: return 20;
    }
}

// ---- statics of the type menu -------------------------------------------------------------------

SInt32 GraphSpecEditor::CmdToGraphMenuItem(long inType)
{
    for (SInt32 i = 0; i < kGraphMenuItems; ++i)
        if (static_cast<long>(kGraphSpecEditorMenuTypes[i]) == inType) return i + 1;
    // A type without an item, such as a time series, falls back to the contour item, so callers
    // must keep such types away from the menu.
    return 1;
}

UInt32 GraphSpecEditor::GraphMenuItemToCmd(long inItem)
{
    // Items outside the menu are pulled to its ends: 0 gives contour and 12 gives CDF.
    const long item = std::clamp<long>(inItem, 1, kGraphMenuItems);
    return kGraphSpecEditorMenuTypes[item - 1];
}

void GraphSpecEditor::GetDefaultGraphOptions(unsigned long inType, unsigned char& outSmoothing,
                                             unsigned char& outOutliers, unsigned char& outHighRes,
                                             long& outLevels)
{
    // Density and zebra start with both smoothing and high resolution, contour and histogram with
    // smoothing alone, dot plot, pseudocolor and polychromatic with high resolution alone, and CDF
    // and time series with neither.
    outLevels = 20;
    outOutliers = 0;
    outSmoothing = (inType == kGraphTypeDensity || inType == kGraphTypeContour || inType == kGraphTypeZebra ||
                    inType == kGraphTypeHistogram)
                       ? 1
                       : 0;
    outHighRes = (inType == kGraphTypeDotPlot || inType == kGraphTypeDensity || inType == kGraphTypePseudocolor ||
                  inType == kGraphTypeZebra || inType == kGraphTypePolyChromatic)
                     ? 1
                     : 0;
}

// ---- construction -------------------------------------------------------------------------------

GraphSpecEditor::GraphSpecEditor(GraphSpec* inSpec, LWindow* inHost)
{
    LView* host = inHost;
    fPrefsSource = inSpec != nullptr ? inSpec->GetPrefsSource() : nullptr;
    fXParm = GraphSpecEditorFind<SPopupMenu>(host, 'XPar');
    if (fXParm != nullptr) fXParm->LoadValues();
    fYParm = GraphSpecEditorFind<SPopupMenu>(host, 'YPar');
    // Loading comes before SetNewGSpec, which selects Histogram or CDF by its text and needs the
    // entries in place.
    if (fYParm != nullptr) fYParm->LoadValues();
    fLevels = GraphSpecEditorFind<SPopupMenu>(host, 'GLev');
    fGraph = GraphSpecEditorFind<SPopupMenu>(host, 'Grf1');
    fSmooth = GraphSpecEditorFind<LControl>(host, 'GSmo');
    fOutliers = GraphSpecEditorFind<LControl>(host, 'GOut');
    fHighRes = GraphSpecEditorFind<LControl>(host, 'GRes');
    f1DGroup = GraphSpecEditorFind<LTextGroupBox>(host, '1DGr');
    fLabelsGroup = GraphSpecEditorFind<LTextGroupBox>(host, 'Lbls');
    fForePalette = GraphSpecEditorFind<SPopUpPalette>(host, 'GFor');
    fBackPalette = GraphSpecEditorFind<SPopUpPalette>(host, 'GBck');
    // SetNewGSpec and AdjustFieldsOnce call fGraph and fLevels without a null test, so these two
    // must exist. The option boxes are reached through helpers that pass over null.
    if (fLevels == nullptr) AssertionFailed("fLevels", kGraphSpecEditorSource, __LINE__);
    if (fGraph == nullptr) AssertionFailed("fGraph", kGraphSpecEditorSource, __LINE__);
    if (fSmooth == nullptr) AssertionFailed("fSmooth", kGraphSpecEditorSource, __LINE__);
    if (fOutliers == nullptr) AssertionFailed("fOutliers", kGraphSpecEditorSource, __LINE__);
    if (fHighRes == nullptr) AssertionFailed("fHighRes", kGraphSpecEditorSource, __LINE__);

    // The Y-range controls exist only together with their group.
    if (f1DGroup != nullptr) {
        fAutoRadio = GraphSpecEditorFind<LControl>(host, 'Auto');
        fFixedRadio = GraphSpecEditorFind<LControl>(host, 'FixS');
        if (fAutoRadio != nullptr && fFixedRadio != nullptr) {
            fRadioGroup = std::make_unique<LRadioGroup>();
            fRadioGroup->AddRadio(fAutoRadio);
            fRadioGroup->AddRadio(fFixedRadio);
        }
        fAutoCheck = GraphSpecEditorFind<LControl>(host, 'AChk');
        fMinField = GraphSpecEditorFind<LEditField>(host, 'MinS');
        fMaxField = GraphSpecEditorFind<LEditField>(host, 'MaxS');
        fLimitsGroup = GraphSpecEditorFind<LTextGroupBox>(host, 'Limt');
    }

    fXLabel = GraphSpecEditorFind<LEditField>(host, 'XLab');
    fYLabel = GraphSpecEditorFind<LEditField>(host, 'YLab');
    if (inSpec != nullptr) {
        const SString x = inSpec->GetXAxisLabel();
        const SString y = inSpec->GetYAxisLabel();
        if (fXLabel != nullptr && !x.IsEmpty()) GraphSpecEditorSetText(fXLabel, x);
        if (fYLabel != nullptr && !y.IsEmpty()) GraphSpecEditorSetText(fYLabel, y);
    }

    fDotCount = GraphSpecEditorFind<LEditField>(host, 'Disp');
    fEventLimit = GraphSpecEditorPane(host, 'EvLm');
    fNumberRadio = GraphSpecEditorFind<LControl>(host, 'Numb');
    fPercentRadio = GraphSpecEditorFind<LControl>(host, '%Dot');
    fPrefRadio = GraphSpecEditorFind<LControl>(host, 'Pref');
    // The event-limit controls come as a set.
    if (fDotCount == nullptr || fEventLimit == nullptr || fNumberRadio == nullptr || fPercentRadio == nullptr ||
        fPrefRadio == nullptr) {
        // With one of the five missing, all are dropped, so a test of a single pointer later
        // answers for the whole set.
        fDotCount = nullptr;
        fEventLimit = nullptr;
        fNumberRadio = fPercentRadio = fPrefRadio = nullptr;
    }

    SetNewGSpec(inSpec);
}

GraphSpecEditor::~GraphSpecEditor() = default;

void GraphSpecEditor::SetCheck(LControl* inBox, bool inOn)
{
    if (inBox != nullptr) inBox->SetValue(inOn ? 1 : 0);
}

// A missing control counts as off, so callers can ask for both the radio and the box of a host
// that has just one.
bool GraphSpecEditor::IsOn(const LControl* inBox) { return inBox != nullptr && inBox->GetValue() == 1; }

// ---- showing a specification --------------------------------------------------------------------

void GraphSpecEditor::SetNewGSpec(GraphSpec* inSpec)
{
    if (inSpec == nullptr) AssertionFailed("gSpec", kGraphSpecEditorSource, __LINE__);
    // A time series keeps its type for the editor's life.
    if (!fKinetics) fGraph->Enable();
    const UInt32 t = inSpec->GetType();
    // A time series has no item in the type menu, so the menu is disabled and fKinetics stands in
    // for its value from here on.
    if (t == kGraphTypeTimeSeries) {
        fKinetics = true;
        if (fXParm != nullptr) fXParm->Disable();
        fGraph->Disable();
    } else if (t == kGraphTypeHistogram && fYParm != nullptr) {
        fYParm->SetStringValue(SString(kGraphSpecEditorHistogram));
    } else if (t == kGraphTypeCDF && fYParm != nullptr) {
        fYParm->SetStringValue(SString(kGraphSpecEditorCDF));
    }
    if (fForePalette != nullptr) fForePalette->SetColor(inSpec->GetForeColor());
    if (fBackPalette != nullptr) fBackPalette->SetColor(inSpec->GetBackColor());

    // There is no type to show. The zero makes the adjustment at the end take whatever the menu
    // holds for a new type and load its default options.
    if (t == kGraphTypeError || t == kGraphTypeBlank) {
        fCurrentType = 0;
    } else {
        if (t != kGraphTypeTimeSeries) fGraph->SetValue(CmdToGraphMenuItem(t));
        fLevels->SetValue(ContourLevelsToPopup(inSpec->GetLevels()));
        // A contour is always smoothed; logarithmic levels draw no outliers.
        if (t == kGraphTypeContour) {
            // This changes the caller's specification, not only the boxes, and has to precede the
            // SetCheck calls that read the flags.
            inSpec->SetFlag(kGraphFlagSmoothing);
            if (inSpec->GetLevels() < 0) inSpec->ClrFlag(kGraphFlagOutliers);
        }
        SetCheck(fSmooth, inSpec->TestFlag(kGraphFlagSmoothing));
        SetCheck(fOutliers, inSpec->TestFlag(kGraphFlagOutliers));
        SetCheck(fHighRes, inSpec->TestFlag(kGraphFlagHighResolution));
        // A time series counts as its own type, or showing it would reset
        // its options and range to a new type's defaults.
        fCurrentType = fKinetics ? kGraphTypeTimeSeries : GetType();
    }

    // A maximum of -1 with automatic scaling off marks a third range choice. Its minimum and the
    // field texts are remembered so that GetCurrentFields can write it back if nobody touches the
    // range controls.
    fThirdRange = false;
    if (f1DGroup != nullptr) {
        bool autoX = false, autoY = false;
        inSpec->GetAutoScaling(autoX, autoY);
        float min = 0, max = 0;
        inSpec->GetYAxisLimits(min, max);
        SString minText, maxText;
        if (autoY) {
            SetCheck(fAutoRadio, true);
            SetCheck(fAutoCheck, true);
        } else if (max == -1.0f) {
            // No control stands for this choice: neither radio nor the box is on.
            fThirdRange = true;
            fThirdMin = min;
            SetCheck(fAutoRadio, false);
            SetCheck(fFixedRadio, false);
            SetCheck(fAutoCheck, false);
            if (t == kGraphTypeCDF) {
                minText.Assign("0");
                maxText.Assign("100");
            }
        } else if (t != kGraphTypeHistogram && t != kGraphTypeCDF && t != kGraphTypeTimeSeries) {
            SetCheck(fAutoRadio, true);
            SetCheck(fAutoCheck, true);
        } else {
            minText.Assign(min, 0);
            maxText.Assign(max, 0);
            SetCheck(fFixedRadio, true);
            SetCheck(fAutoCheck, false);
        }
        GraphSpecEditorSetText(fMinField, minText);
        GraphSpecEditorSetText(fMaxField, maxText);
        // Read back from the fields rather than taken from minText and maxText, so the later
        // comparison sees text in the field's own form.
        if (fMinField != nullptr) fThirdTexts[0] = fMinField->GetText();
        if (fMaxField != nullptr) fThirdTexts[1] = fMaxField->GetText();
    }

    if (fPrefRadio != nullptr) {
        // The sign carries the unit: 0 follows the preferences, 5000 is a number of events and -25
        // is 25 percent.
        const float x = inSpec->ActualEventsDisplay();
        if (x == 0) {
            SetCheck(fPrefRadio, true);
            GraphSpecEditorSetText(fDotCount, SString());
        } else if (x > 0) {
            SetCheck(fNumberRadio, true);
            GraphSpecEditorSetText(fDotCount, GraphSpecEditorCountText(x));
        } else {
            SetCheck(fPercentRadio, true);
            SString text;
            text.Assign(-x, 2);
            GraphSpecEditorSetText(fDotCount, text);
        }
    }
    // Without a sample the pass leaves the type and Y menus unreconciled and settles just the
    // enabled states, the event count and the defaults.
    AdjustFields(nullptr);
}

// ---- reading the controls -----------------------------------------------------------------------

UInt32 GraphSpecEditor::GetType() const
{
    return fGraph != nullptr ? GraphMenuItemToCmd(fGraph->GetValue()) : kGraphTypeUndefined;
}

SInt32 GraphSpecEditor::GetLevels() const { return fLevels != nullptr ? PopupToLevels(fLevels->GetValue()) : 0; }

void GraphSpecEditor::GetYAxisRange(float& outMin, float& outMax, bool& outAuto) const
{
    outMin = 0;
    outMax = 0;
    if (fMinField != nullptr) outMin = GetFloatingValue(fMinField);
    if (fMaxField != nullptr) outMax = GetFloatingValue(fMaxField);
    outAuto = IsOn(fAutoRadio) || IsOn(fAutoCheck);
}

void GraphSpecEditor::GetCurrentFields(GraphSpec* ioSpec, FSample* inSample)
{
    if (ioSpec == nullptr) return;
    // Only the three option bits belong to these boxes; hide, grid, all-events
    // and the open option groups are the graph's own.
    UInt32 flags = ioSpec->GetFlags() & ~(kGraphFlagOutliers | kGraphFlagSmoothing | kGraphFlagHighResolution);
    if (IsOn(fSmooth)) flags |= kGraphFlagSmoothing;
    if (IsOn(fHighRes)) flags |= kGraphFlagHighResolution;
    if (IsOn(fOutliers)) flags |= kGraphFlagOutliers;
    ioSpec->SetFlags(flags);

    const SInt32 item = fLevels != nullptr ? fLevels->GetValue() : 0;
    // Here item 0, which also stands for a missing menu, writes 20 levels, where PopupToLevels
    // would give 0.
    ioSpec->SetLevels(item == 3 ? 50 : item == 4 ? -50 : item == 1 ? 10 : 20);

    if (!fKinetics) ioSpec->SetType(GetType());
    const UInt32 type = fKinetics ? kGraphTypeTimeSeries : GetType();

    if (fForePalette != nullptr) ioSpec->SetForeColor(fForePalette->GetColor());
    if (fBackPalette != nullptr) ioSpec->SetBackColor(fBackPalette->GetColor());

    if (inSample != nullptr && fXParm != nullptr && fYParm != nullptr) {
        GParameter* x = inSample->FindParmByDescriptor(GraphSpecEditorMenuText(fXParm), true, false);
        GParameter* y = inSample->FindParmByDescriptor(GraphSpecEditorMenuText(fYParm), true, false);
        // A menu text that finds no parameter clears the axis name. Without a sample this block is
        // skipped and the names stay.
        ioSpec->SetXAxisName(x != nullptr ? x->Name() : SString());
        ioSpec->SetYAxisName(y != nullptr ? y->Name() : SString());
    }

    if (f1DGroup != nullptr) {
        float min = 0, max = 0;
        bool autoScale = false;
        GetYAxisRange(min, max, autoScale);
        // The third choice survives when neither automatic nor fixed is on and both texts are as
        // SetNewGSpec left them; one edited digit turns it into an ordinary fixed range.
        const bool thirdKept = fThirdRange && !autoScale && !IsOn(fFixedRadio) &&
                               (fMinField == nullptr || fMinField->GetText() == fThirdTexts[0]) &&
                               (fMaxField == nullptr || fMaxField->GetText() == fThirdTexts[1]);
        if (thirdKept) {
            ioSpec->SetYAxisLimits(fThirdMin, -1.0f, false);
        } else {
            if (!autoScale) {
                if (type == kGraphTypeCDF) {
                    // A CDF range stays within 0 to 100 and about 0.01 wide at the least: 30 to 10
                    // becomes 30 to 30.01, and 120 to 50 becomes 99.99 to 100.
                    min = std::clamp(min, 0.0f, 99.99f);
                    if (max < min + 0.01f) max = min + 0.01f;
                    if (max > 100.0f) max = 100.0f;
                }
                // The negated test also catches a NaN from the fields. A reversed range loses its
                // minimum, so 500 to 200 becomes 0 to 200.
                if (!(min < max)) min = 0;
            }
            ioSpec->SetYAxisLimits(min, max, autoScale);
        }
    } else {
        ioSpec->SetYAxisLimits(0, 0, true);
    }

    ioSpec->SetXAxisLabel(GraphSpecEditorFieldText(fXLabel));
    ioSpec->SetYAxisLabel(GraphSpecEditorFieldText(fYLabel));
    GetDotDisplayFromControls(ioSpec);
}

bool GraphSpecEditor::GetDotDisplayFromControls(GraphSpec* ioSpec)
{
    if (fEventLimit == nullptr || ioSpec == nullptr) return false;
    const float v = GetFloatingValue(fDotCount);
    // An entry of 25 becomes 25 under the number radio, -25 under the percent radio and 0 under
    // neither. The old value is read before the write so that the result can say whether the
    // setting changed.
    const float value = IsOn(fNumberRadio) ? v : IsOn(fPercentRadio) ? -v : 0.0f;
    const float before = ioSpec->ActualEventsDisplay();
    ioSpec->SetEventsToDisplay(value);
    return value != before;
}

bool GraphSpecEditor::CurrentlyOneDimensional()
{
    // Reads the controls into a throwaway specification, so asking changes no graph. A time series
    // is named explicitly because GetCurrentFields writes no type in kinetics mode.
    GraphSpec scratch(fPrefsSource);
    GetCurrentFields(&scratch, nullptr);
    const UInt32 type = fKinetics ? kGraphTypeTimeSeries : scratch.GetType();
    return GraphSpec::Dimensions(type) == 1;
}

// ---- keeping the controls consistent ------------------------------------------------------------

void GraphSpecEditor::AdjustFields(FSample* inSample)
{
    // A menu changed to match the other is followed at once, so that the
    // options and ranges already fit what the menus now show.
    if (AdjustFieldsOnce(inSample)) AdjustFieldsOnce(inSample);
}

// One pass: find which menu the user changed, move the other to match, then set the enabled
// states, the event count and, for a new type, the defaults. Returns true when it moved a menu,
// which makes AdjustFields run it once more.
bool GraphSpecEditor::AdjustFieldsOnce(FSample* inSample)
{
    const UInt32 menuType = GetType();
    UInt32 effective = fKinetics ? kGraphTypeTimeSeries : menuType;
    bool reconciled = false;

    GraphSpec scratch(fPrefsSource);
    GetCurrentFields(&scratch, inSample);
    // The type is not written in kinetics mode; the options are those of a time series.
    if (fKinetics) scratch.SetType(kGraphTypeTimeSeries);

    // A time series has no type to choose, so nothing to reconcile.
    if (fYParm != nullptr && inSample != nullptr && !fKinetics) {
        const SString s = GraphSpecEditorMenuText(fYParm);
        const SInt16 d = scratch.Dimensions();
        // fCurrentType still holds the type from before the change. A Y menu on Histogram beside a
        // two-dimensional type is therefore the type menu's doing if the old type was
        // one-dimensional, and the Y menu's doing if it was not.
        const bool wasOneD = fCurrentType == kGraphTypeHistogram || fCurrentType == kGraphTypeCDF;
        const bool isHistogram = GraphSpecEditorIsText(s, kGraphSpecEditorHistogram);
        const bool isCDF = GraphSpecEditorIsText(s, kGraphSpecEditorCDF);
        auto selectType = [&](UInt32 inType) {
            fGraph->SetValue(CmdToGraphMenuItem(inType));
            // effective follows the menu so that the defaults of the new type load in this same
            // pass.
            effective = inType;
            reconciled = true;
        };
        auto selectYView = [&] {
            fYParm->SetStringValue(SString(menuType == kGraphTypeHistogram ? kGraphSpecEditorHistogram
                                                                             : kGraphSpecEditorCDF));
            reconciled = true;
        };
        if ((isHistogram || isCDF) && d >= 2) {
            if (wasOneD) {
                // The type menu went two-dimensional: the Y menu takes a parameter.
                fYParm->SetValue(1);
                reconciled = true;
            } else {
                selectType(isHistogram ? kGraphTypeHistogram : kGraphTypeCDF);
            }
        } else if (!isHistogram && !isCDF && d <= 1) {
            if (wasOneD) {
                // A parameter chosen on Y: the preferred two-dimensional type.
                fGraph->SetValue(CmdToGraphMenuItem(GraphSpecEditorDefaultType()));
                // effective keeps the old type here. The second pass reads the new item from the
                // menu and loads that type's defaults.
                reconciled = true;
            } else {
                // A one-dimensional type was picked in the type menu, so the Y menu shows its view
                // instead of a parameter.
                selectYView();
            }
        } else if ((isHistogram && menuType != kGraphTypeHistogram) || (isCDF && menuType != kGraphTypeCDF)) {
            // Both menus name one-dimensional views but different ones. If the type menu still
            // shows the old type, the Y menu moved: with Histogram shown and CDF picked on Y, the
            // type becomes CDF.
            if (menuType == fCurrentType) selectType(isHistogram ? kGraphTypeHistogram : kGraphTypeCDF);
            else selectYView();
        }
    }

    if (fKinetics) SetKineticsOptions();
    else SetDimensionOptions(scratch.Dimensions());

    // scratch holds the type read before the menus were reconciled; when that changed, the second
    // pass enables these for the new type.
    GraphSpecEditorEnable(fLevels, scratch.GraphSupportsOption(kGraphOption10Levels));
    GraphSpecEditorEnable(fSmooth, scratch.GraphSupportsOption(kGraphOptionSmoothing));
    GraphSpecEditorEnable(fOutliers, scratch.GraphSupportsOption(kGraphOptionOutliers));
    GraphSpecEditorEnable(fHighRes, scratch.GraphSupportsOption(kGraphOptionHighResolution));
    GraphSpecEditorEnable(fEventLimit, effective == kGraphTypeDotPlot || effective == kGraphTypePolyChromatic);

    if (fDotCount != nullptr) {
        const SInt32 d = fDotCount->GetValue();
        SInt32 f = 0;
        // Under percent, 1 to 100 stands, a negative count becomes 1, and 0 or 250 becomes 100. A
        // number of 0 becomes 8000. The preference gives 0, which empties the field.
        if (IsOn(fPercentRadio)) f = d >= 1 && d <= 100 ? d : d < 0 ? 1 : 100;
        else if (IsOn(fPrefRadio)) f = 0;
        else f = d != 0 ? d : 8000;
        GraphSpecEditorEnable(fDotCount, !IsOn(fPrefRadio));
        if (f > 0 && f != d) fDotCount->SetValue(f);
        else if (f == 0) fDotCount->SetText(std::string());
    }

    // Defaults load on a change of type alone; doing it on each pass would undo the user's own
    // boxes and range. Storing the type first means the second pass does not repeat it.
    if (effective != fCurrentType) {
        fCurrentType = effective;
        // These comparisons rest on the numeric order of the type constants. A type whose value
        // lies outside both ranges gets no defaults.
        if (effective >= kGraphTypeDotPlot && effective <= kGraphTypeZebra) {
            SetOptionBoxes(effective);
            fLevels->SetValue(ContourLevelsToPopup(20));
        } else if (effective >= kGraphTypeHistogram && effective <= kGraphTypeTimeSeries) {
            SetOptionBoxes(effective);
            SetCheck(fAutoRadio, true);
            SetCheck(fAutoCheck, true);
            SetYRange(0, 100);
            if (fYParm != nullptr && effective == kGraphTypeHistogram)
                fYParm->SetStringValue(SString(kGraphSpecEditorHistogram));
            else if (fYParm != nullptr && effective == kGraphTypeCDF)
                fYParm->SetStringValue(SString(kGraphSpecEditorCDF));
        }
    }
    return reconciled;
}

void GraphSpecEditor::SetOptionBoxes(UInt32 inType)
{
    unsigned char smoothing = 0, outliers = 0, highRes = 0;
    long levels = 0;
    GetDefaultGraphOptions(inType, smoothing, outliers, highRes, levels);
    SetCheck(fSmooth, smoothing != 0);
    SetCheck(fOutliers, outliers != 0);
    SetCheck(fHighRes, highRes != 0);
}

void GraphSpecEditor::SetYRange(float inMin, float inMax)
{
    if (fMinField == nullptr || fMaxField == nullptr) return;
    GraphSpecEditorSetText(fMinField, SString(inMin));
    GraphSpecEditorSetText(fMaxField, SString(inMax));
}

void GraphSpecEditor::SetDimensionOptions(long inDimensions)
{
    if (inDimensions == 1 && f1DGroup != nullptr) {
        f1DGroup->Enable();
        // The limits open with the fixed radio or with an automatic box that is present and off. A
        // missing box must not count as off, or a host with radios alone would have them open
        // under automatic too.
        const bool fixed = IsOn(fFixedRadio) || (fAutoCheck != nullptr && fAutoCheck->GetValue() == 0);
        GraphSpecEditorEnable(fLimitsGroup, fixed);
    } else if (f1DGroup != nullptr) {
        f1DGroup->Disable();
    }
}

void GraphSpecEditor::SetKineticsOptions()
{
    if (fXParm != nullptr) fXParm->Disable();
}

// ---- the compact form ---------------------------------------------------------------------------

SInt32 GraphSpecEditor::TypeToMenuItem(UInt32 inType)
{
    const auto* end = std::end(kGraphSpecEditorCompactTypes);
    const auto* found = std::find(std::begin(kGraphSpecEditorCompactTypes), end, inType);
    // Items count from 1 in the compact order, so zebra is 5; 0 means the menu has no such type,
    // as with CDF.
    return found == end ? 0 : static_cast<SInt32>(found - std::begin(kGraphSpecEditorCompactTypes)) + 1;
}

UInt32 GraphSpecEditor::MenuItemToType(SInt32 inItem)
{
    if (inItem < 1 || inItem > static_cast<SInt32>(std::size(kGraphSpecEditorCompactTypes))) return 0;
    return kGraphSpecEditorCompactTypes[inItem - 1];
}

// Type, flags and levels are copied here and the reference is not kept, so later changes to the
// specification do not reach this form.
GraphSpecEditor::GraphSpecEditor(const GraphSpec& inSpec, LView* inWindow)
    : fCompact(true), fCompactWindow(inWindow), fCompactType(inSpec.GetType()),
      fCompactItem(TypeToMenuItem(inSpec.GetType())), fCompactFlags(inSpec.GetFlags()),
      fCompactLevels(inSpec.GetLevels())
{
    // A type the menu lacks shows the first item but is kept unless another is chosen.
    if (LPane* type = GraphSpecEditorPane(fCompactWindow, 'GTyp')) type->SetValue(fCompactItem > 0 ? fCompactItem : 1);
    // This pane holds the level count itself, not an item number as in the full form.
    if (LPane* levels = GraphSpecEditorPane(fCompactWindow, 'GLev')) levels->SetValue(fCompactLevels);
    AdjustControls(false);
}

void GraphSpecEditor::AdjustControls(bool)
{
    LPane* type = GraphSpecEditorPane(fCompactWindow, 'GTyp');
    LPane* levels = GraphSpecEditorPane(fCompactWindow, 'GLev');
    if (type == nullptr || levels == nullptr || !type->IsEnabled()) return;
    // Contour and zebra alone open the levels pane; an item outside the menu gives type 0 and
    // disables it.
    const UInt32 t = MenuItemToType(type->GetValue());
    if (t == kGraphTypeContour || t == kGraphTypeZebra) levels->Enable(); else levels->Disable();
}

void GraphSpecEditor::GetCurrentFields(GraphSpec& ioSpec) const
{
    UInt32 type = fCompactType;
    SInt32 levels = fCompactLevels;
    if (LPane* pane = GraphSpecEditorPane(fCompactWindow, 'GTyp')) {
        const SInt32 item = pane->GetValue();
        // The item is compared with the one shown at the start. A CDF graph shows item 1 and stays
        // CDF while item 1 is selected; choosing item 2 makes it density.
        if (item != (fCompactItem > 0 ? fCompactItem : 1) && MenuItemToType(item) != 0) type = MenuItemToType(item);
    }
    // Without a levels pane the copied count goes back unchanged; with one, 0 becomes 1 and 2500
    // becomes 999.
    if (LPane* pane = GraphSpecEditorPane(fCompactWindow, 'GLev')) levels = std::clamp<SInt32>(pane->GetValue(), 1, 999);
    ioSpec.SetType(type);
    // This form has no controls for the flags, so they go back as they came.
    ioSpec.SetFlags(fCompactFlags);
    ioSpec.SetLevels(levels);
}
