#pragma once
// Named calibrations of a parameter and the workspace's list of them, kept
// in both workspace forms: calibrated parameters name their standard.
#include "Platform/Framework/LArray.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

class FSample;
class FWorkspace;
class SCommonStreamIO;
class SXMLElement;

// A plain record: the numbers' meaning depends on how it was defined (from
// the peaks of a population or from typed points) and on the source's scale.
struct CalibrationStandard {
    SInt16 kind = 0;
    SStringSt name;              // unique within the workspace
    SStringSt sourceParameter;   // the parameter it was made from
    bool logarithmic = false;
    float offset = 0.0f;
    float gainOrDecades = 0.0f;
};

// The workspace's child element that holds the list: "Calibrations".
extern const char* const XMLElem_WS_CalibManager;

// Menu commands 17001..17100 apply standard (command - 17000).
constexpr SInt32 kFirstCalibrationCommand = 17001;
constexpr SInt32 kLastCalibrationCommand = 17100;
// The naming dialog, its fields and its help page.
constexpr SInt16 kCalibrationNameDialogID = 1203;
constexpr SInt16 kCalibrationHelpPage = 33;
// Workspace stream versions up to this one store the names as counted strings.
constexpr SInt32 kLastPStringCalibrationVersion = 31;

class FCalibrationMgr : public LArray {
public:
    explicit FCalibrationMgr(FWorkspace* workspace);
    ~FCalibrationMgr() override;
    FCalibrationMgr(const FCalibrationMgr&) = delete;
    FCalibrationMgr& operator=(const FCalibrationMgr&) = delete;

    // The "Calibrations" element (caller owns), one child per standard in
    // list order; null without standards, so such documents stay as they were.
    virtual SXMLElement* StreamToXML();
    // Appends the standards of the element; one without a name, or with the
    // name of a standard already listed, is passed over. True when an
    // element is given.
    virtual bool StreamFromXML(SXMLElement* element);
    // Asks for a name (proposal "Absolute", made unique) and appends a copy
    // of standard under it; false when cancelled.
    virtual bool CreateCalibrationStandard(CalibrationStandard& standard, FSample* sample);
    // The first standard of exactly that name.
    virtual bool FindStandardByName(const SString& name, CalibrationStandard*& standard);
    // 1-based; false outside the list.
    virtual bool GetStandard(SInt16 index, CalibrationStandard*& standard);
    virtual void Write(SCommonStreamIO& stream);
    // Appends the standards read; returns how many.
    virtual SInt32 Read(SCommonStreamIO& stream);
    virtual bool IsDerivedCmd(SInt32 command);
    // widget and node are the outline's; both may be null.
    virtual bool ObeyDerivedCommand(SInt32 command, void* widget, void* node);

    // Appends a copy (the list owns it); returns its index.
    ArrayIndexT AddStandard(const CalibrationStandard& standard);
    FWorkspace* GetWorkspace() const { return fWorkspace; }

    // How a standard is applied to the outline's samples: the outline
    // widget adds the calibrated parameter and the workspace is marked
    // modified. Installed by the workspace window; without it nothing is
    // applied but the command is still taken.
    using ApplyHook = void (*)(FCalibrationMgr& manager, SInt32 standardIndex, void* widget, void* node);
    static void SetApplyHook(ApplyHook hook);

private:
    FWorkspace* fWorkspace;
};
