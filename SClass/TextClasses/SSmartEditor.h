#pragma once
// The values a smart edit field offers: candidates for its pop-up and for
// completion while typing, and a comment on the current value. A plain
// editor offers a fixed list; objects that know their values derive from
// it. The pane ID tells an editor serving several fields which one asks.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

class LView;
class SSmartEditField;

class SSmartEditor {
public:
    SSmartEditor() = default;
    SSmartEditor(const SStringArray& inValues, LView* inView, long inPaneID);
    virtual ~SSmartEditor() = default;
    SSmartEditor(const SSmartEditor&) = delete;
    SSmartEditor& operator=(const SSmartEditor&) = delete;

    // A comment on the value; true switches the field to its other style.
    virtual bool CheckCaptionValue(long inPaneID, const SString& inValue, SString& outCaption) const;
    // Completion of what was typed; true when there is one.
    virtual bool PredictValue(long inPaneID, const SString& inTyped, SString& outPredicted);
    virtual void GetMenuStrings(long inPaneID, SStringArray& outValues);

    // Remembers the field with that pane ID in the view (null when it is no
    // smart field) and attaches itself to it.
    void AttachToSmartEditField(LView* inView, long inPaneID);
    SSmartEditField* GetAttachedField() const { return fField; }
    SStringArray& GetValues() { return fValues; }

    // Exactly one candidate beginning with the typed text (ignoring case):
    // the typed text as typed, then the rest of that candidate. Otherwise
    // empty.
    static void SelectPredictedValue(const SString& inTyped, SStringArray& inValues, SString& outPredicted);

protected:
    SSmartEditField* fField = nullptr;
    SStringArray fValues;
};
