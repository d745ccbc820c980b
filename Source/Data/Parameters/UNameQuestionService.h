#pragma once
// Small modal questions of the parameter tools: naming a new object in a
// dialog whose name field is checked on every pass, and a one-line question
// with a typed answer. The GUI layer installs the windows; the headless
// default accepts an acceptable proposal and answers with the default.
#include "Platform/Framework/UServices.h"
#include "SClass/Strings/SString.h"

#include <functional>

// What the naming dialog shows for the current text of its name field.
struct NameDialogState {
    bool nameInUse = false;    // show the name-in-use caption ('BadN')
    bool okayEnabled = false;  // 'Okay' may be pressed
};

class INameQuestionService {
public:
    virtual ~INameQuestionService() = default;

    // Dialog dialogID with the proposal in its name field, selected. check is
    // called with the field's text on each pass. Returns true with the
    // field's text in name when 'Okay' was pressed, false when cancelled.
    // helpPage is the page 'Help' opens.
    virtual bool AskForName(SInt16 dialogID, SInt16 helpPage, SString& name,
                            const std::function<NameDialogState(const SString&)>& check) = 0;

    // A question with a typed answer; false when the person cancelled.
    virtual bool Ask(const SString& prompt, const SString& defaultAnswer, SString& answer) = 0;
};
using NameQuestionService = ServiceSlot<INameQuestionService>;
