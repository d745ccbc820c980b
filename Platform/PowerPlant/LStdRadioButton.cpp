/*
 * Gives a check box radio behaviour and keeps at most one button of a group on. A group listens to
 * its buttons: when one reports a value other than 0, the group looks for the button that is on
 * but not current, makes it current and turns the others off. The group view gathers the buttons
 * below it and hands them to a group of its own.
 */
#include "Platform/PowerPlant/LStdRadioButton.h"

#include "Platform/PowerPlant/LLayout.h"

#include <algorithm>

// --- radio button ----------------------------------------------------------------------

LStdRadioButton::LStdRadioButton(const SPaneInfo& inPaneInfo, MessageT inMessage, SInt32 inValue,
                                 ConstStr255Param inTitle)
    : LStdCheckBox(inPaneInfo, inMessage, inValue, inTitle)
{
    mClassID = class_ID;
    mRadioStyle = true;
    // The base constructor has already run with the check box style, so the widget is made again.
    RebuildWidget();
}

LStdRadioButton::LStdRadioButton(LStream* inStream) : LStdCheckBox(inStream)
{
    mRadioStyle = true;
    RebuildWidget();
}

void LStdRadioButton::HotSpotResult(ControlPartCode) { SetValue(1); }

// --- group -----------------------------------------------------------------------------

LRadioGroup::LRadioGroup() { mClassID = class_ID; }

LRadioGroup::LRadioGroup(LStream* inStream) : LPane(inStream)
{
    // The buttons may not exist yet, so just their IDs are kept until FinishCreateSelf looks them
    // up.
    for (SInt32 id : LayoutOf(inStream).GetNumbers("radios")) mRadioIDs.push_back(id);
    mFrameSize = {0, 0};
    ReleaseWidget();  // made while the pane part was built; nothing to show
    Hide();
}

LRadioGroup::~LRadioGroup() = default;

void LRadioGroup::FinishCreateSelf()
{
    LView* where = GetSuperView();
    // An ID that finds no control is passed over.
    for (PaneIDT id : mRadioIDs)
        if (auto* radio = dynamic_cast<LControl*>(where != nullptr ? where->FindPaneByID(id) : nullptr))
            AddRadio(radio);
}

void LRadioGroup::AddRadio(LControl* inRadio)
{
    // Skipping a button already in the list keeps it from being listed and listened to twice.
    if (inRadio == nullptr || std::find(mRadios.begin(), mRadios.end(), inRadio) != mRadios.end()) return;
    // A button that joins while on turns the others off.
    mRadios.push_back(inRadio);
    inRadio->AddListener(this);
    // This needs the button in mRadios already, since the ID is looked up there. If several join
    // while on, the last one stays on.
    if (inRadio->GetValue() != 0) SetCurrentRadioID(inRadio->GetPaneID());
}

void LRadioGroup::RemoveRadio(LControl* inRadio)
{
    mRadios.erase(std::remove(mRadios.begin(), mRadios.end(), inRadio), mRadios.end());
    inRadio->RemoveListener(this);
    if (mCurrent == inRadio) mCurrent = nullptr;
}

PaneIDT LRadioGroup::GetCurrentRadioID() const
{
    // Reads the buttons' own values, not mCurrent, so a button turned off by other code is not
    // reported.
    for (LControl* radio : mRadios)
        if (radio->GetValue() != 0) return radio->GetPaneID();
    return PaneIDT_Undefined;
}

void LRadioGroup::SetCurrentRadioID(PaneIDT inRadioID)
{
    LControl* on = nullptr;
    for (LControl* radio : mRadios)
        if (radio->GetPaneID() == inRadioID) on = radio;
    // An unknown ID leaves the group as it was.
    if (on == nullptr) return;
    mCurrent = on;
    // SetValue broadcasts back to ListenToMessage; the flag makes the group ignore its own
    // changes. The others go off before the new one goes on, so two are not on together in
    // between.
    mSwitching = true;
    for (LControl* radio : mRadios)
        if (radio != on) radio->SetValue(0);
    on->SetValue(1);
    mSwitching = false;
}

void LRadioGroup::ListenToMessage(MessageT inMessage, void* ioParam)
{
    if (inMessage == msg_BroadcasterDied) {
        // Only its address is left to compare.
        auto* dead = static_cast<LBroadcaster*>(ioParam);
        mRadios.erase(std::remove_if(mRadios.begin(), mRadios.end(),
                                     [dead](LControl* r) { return static_cast<LBroadcaster*>(r) == dead; }),
                      mRadios.end());
        if (mCurrent != nullptr && static_cast<LBroadcaster*>(mCurrent) == dead) mCurrent = nullptr;
        return;
    }
    // A button turned on by the person: the one that was on goes off.
    if (mSwitching || ioParam == nullptr || *static_cast<SInt32*>(ioParam) == 0) return;
    // The message carries a value but not its sender. With 11 current and 12 just clicked, both
    // are on, and 12 is the one that differs from mCurrent.
    LControl* turnedOn = nullptr;
    for (LControl* radio : mRadios)
        if (radio->GetValue() != 0 && radio != mCurrent) turnedOn = radio;
    if (turnedOn != nullptr) SetCurrentRadioID(turnedOn->GetPaneID());
}

// --- group view ------------------------------------------------------------------------

LRadioGroupView::LRadioGroupView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : LView(inPaneInfo, inViewInfo)
{
    mClassID = class_ID;
}

LRadioGroupView::LRadioGroupView(LStream* inStream) : LView(inStream) {}

namespace {
void CollectRadios(LView* inView, LRadioGroup& ioGroup)
{
    for (LPane* sub : inView->GetSubPanes()) {
        if (auto* radio = dynamic_cast<LStdRadioButton*>(sub)) ioGroup.AddRadio(radio);
        else if (auto* view = dynamic_cast<LView*>(sub)) CollectRadios(view, ioGroup);
    }
}
}  // namespace

void LRadioGroupView::FinishCreateSelf()
{
    LView::FinishCreateSelf();
    // Buttons are gathered once, here; one added to the view later must be given to the group with
    // AddRadio.
    CollectRadios(this, mGroup);
}

PaneIDT LRadioGroupView::GetCurrentRadioID() const { return mGroup.GetCurrentRadioID(); }

void LRadioGroupView::SetCurrentRadioID(PaneIDT inRadioID) { mGroup.SetCurrentRadioID(inRadioID); }
