#pragma once
// Radio buttons and the groups that keep one of them on.
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LView.h"

#include <string>
#include <vector>

// A radio button: a click turns it on (never off); its group turns the
// others off. Each change broadcasts the value message with the value.
class LStdRadioButton : public LStdCheckBox {
public:
    enum { class_ID = 'rbut' };
    LStdRadioButton(const SPaneInfo& inPaneInfo, MessageT inMessage, SInt32 inValue,
                    ConstStr255Param inTitle);
    explicit LStdRadioButton(LStream* inStream);

protected:
    void HotSpotResult(ControlPartCode inHotSpot) override;
};

// Keeps at most one of its radio buttons on. In a layout it is an invisible
// pane naming its buttons (radios='Rad1','Rad2'), which lie in the same view.
class LRadioGroup : public LPane, public LListener {
public:
    enum { class_ID = 'radg' };
    LRadioGroup();
    explicit LRadioGroup(LStream* inStream);
    ~LRadioGroup() override;

    void AddRadio(LControl* inRadio);
    void RemoveRadio(LControl* inRadio);
    // The pane ID of the button that is on (PaneIDT_Undefined when none).
    PaneIDT GetCurrentRadioID() const;
    void SetCurrentRadioID(PaneIDT inRadioID);
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    const std::vector<LControl*>& GetRadios() const { return mRadios; }

protected:
    void FinishCreateSelf() override;
    void CreateWidgetSelf() override {}  // nothing to show

private:
    std::vector<LControl*> mRadios;
    std::vector<PaneIDT> mRadioIDs;  // from the layout, linked when finished
    LControl* mCurrent = nullptr;
    Boolean mSwitching = false;
};

// A view whose radio buttons (at any depth) form one group.
class LRadioGroupView : public LView {
public:
    enum { class_ID = 'rgpv' };
    LRadioGroupView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    explicit LRadioGroupView(LStream* inStream);

    PaneIDT GetCurrentRadioID() const;
    void SetCurrentRadioID(PaneIDT inRadioID);
    LRadioGroup& GetGroup() { return mGroup; }

protected:
    void FinishCreateSelf() override;

private:
    LRadioGroup mGroup;  // not in the pane tree
};
