#pragma once
// Choosing the parameters of the reduction tools (t-SNE, PCA, LDA): the
// selection table (dialog 4307) and the 'Parm' pop-up the three tools share.
// The tools keep the selection as parameter names in the order chosen; the
// menu marks the items of the selected parameters.
#include "Platform/Framework/LListener.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Platforms/DerivedParameters/ReductionSeriesNames.h"

class FSample;
class GParameter;
class SMenuUtility;

// The selection table. names and stains run in parallel, one entry per
// parameter, shown in that order; compensated lists the names 'Comp' marks
// (the button is hidden when it is empty); preselected the names marked at
// the start. chosen is emptied first; after Done (answer true) it holds the
// marked names in row order. Cancel answers false.
bool SelectParameters(SStringArray& names, SStringArray& stains, SStringArray& compensated,
                      SStringArray& preselected, SStringArray& chosen);

// The 'Parm' menu's fixed items; parameters follow from item 7.
enum EReductionParmItem : SInt32 {
    kParmItemChoose = 1,
    kParmItemShowTable = 2,
    kParmItemCompensated = 3,
    kParmItemAll = 4,
    kParmItemNone = 5,
    kParmItemSeparator = 6,
    kParmItemFirstParameter = 7
};

// Item 3 reads "Select all compensated parameters" in the PCA tool and
// "Select all compensated" in the t-SNE and LDA tools.
enum class EParmMenuTool { kPCA, kLDA, kTSNE };

// The 'Parm' menu of one tool window over one sample. Neither the menu, the
// sample nor the selection is owned: the tool keeps its selection list and
// hands it in, so its own steps (remembered names, deletions) see the same
// names.
class ReductionParameterMenu : public LListener {
public:
    ReductionParameterMenu(SMenuUtility& menu, FSample* sample, SStringArray& selection, EParmMenuTool tool);
    ReductionParameterMenu(const ReductionParameterMenu&) = delete;
    ReductionParameterMenu& operator=(const ReductionParameterMenu&) = delete;

    // Rebuilds the menu: the six fixed items, the sample's parameters from
    // item 7 (descriptors), no marks; the selection is emptied.
    void Build();

    // Acts on a chosen item (2 and above): 2 the table, 3 the compensated
    // fluorescence parameters, 4 all but the uncompensated twins, 5 none,
    // 7 and on toggles one parameter (appended at the end when it was not
    // selected). The menu shows item 1 again. Answers whether it acted
    // (the tool then discards its computed results); 1 and 0 do nothing.
    bool Act(SInt32 item);
    // Act on the menu's current value when it is above 1. Answers whether
    // that, or a choice acted on as it was made since the last call, acted.
    bool ActOnChoice();
    // A choice of the pop-up is acted on as it is made: a tool's loop may
    // not come round between two choices (a second click already queued
    // opens the menu again), and would see only the last.
    void ListenToMessage(MessageT message, void* param) override;

    // Adds names to the selection, in their order, keeping only those the
    // sample has and the menu lists, and marks their items (the t-SNE tool's
    // remembered names). Names already selected are not added twice.
    void Restore(const SStringArray& names);
    // Appends an item for a parameter made while the tool is open (the
    // t-SNE output parameters), unmarked.
    void AppendParameter(GParameter* parameter);
    // Takes the members of a series out of the menu and the selection.
    void RemoveSeries(EReductionKind kind, const SString& base);

    // The item that shows the parameter of that name; 0 when none.
    SInt32 ItemOfName(const SString& name) const;
    // The parameter name of item 7 or later; false when the sample lacks it.
    bool NameOfItem(SInt32 item, SString& name) const;

    // The texts of item 3.
    static const char* CompensatedItemText(EParmMenuTool tool);

    SMenuUtility& Menu() { return fMenu; }
    FSample* Sample() const { return fSample; }
    void SetSample(FSample* sample) { fSample = sample; }
    SStringArray& Selection() { return fSelection; }
    const SStringArray& Selection() const { return fSelection; }

private:
    void ShowTable();
    void SelectAll(bool compensatedOnly);
    void Toggle(SInt32 item);
    void ClearMarks();

    SMenuUtility& fMenu;
    FSample* fSample;
    SStringArray& fSelection;
    EParmMenuTool fTool;
    bool fActedUnseen = false;
};

// Whether the parameter counts as compensated in its sample: the sample is
// compensated, the parameter is a fluorescence parameter and compensated.
bool IsCompensatedReductionParameter(FSample& sample, GParameter* parameter);
// A fluorescence parameter of a compensated sample that is not compensated
// itself (the raw twin of a compensated one).
bool IsUncompensatedTwin(FSample& sample, GParameter* parameter);
