#pragma once
// Questions the analysis tree asks a person. The headless default answers
// cancel to both; the user-interface toolkit installs the dialogs.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

class IAnalysisNodeQuestions {
public:
    virtual ~IAnalysisNodeQuestions() = default;
    // Entry index of the confirmation table with the two button names;
    // true for the first (confirming) button.
    virtual bool ConfirmButtonNames(SInt16 index, const char* ok, const char* cancel) = 0;
    // The duplicate-action dialog: 'Repl' (replace), 'Reta' (retain),
    // 'Rena' (rename) or 'Canc' (cancel).
    virtual OSType AskDupAction() = 0;
};
using AnalysisNodeQuestions = ServiceSlot<IAnalysisNodeQuestions>;
