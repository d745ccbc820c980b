/*
 * Turns Tab and Shift+Tab into a move of the target among the group's sub-commanders and passes
 * other keys on to LCommander. The search goes round from the one on duty until one accepts.
 */
#include "Platform/PowerPlant/LTabGroup.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/PPTextPane.h"

LTabGroup::LTabGroup(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, LCommander* inSuper)
    : LView(inPaneInfo, inViewInfo), LCommander(inSuper != nullptr ? inSuper : LCommander::GetDefaultCommander())
{
    mClassID = class_ID;
}

LTabGroup::LTabGroup(LStream* inStream) : LView(inStream) {}

Boolean LTabGroup::HandleKeyPress(const EventRecord& inKeyEvent)
{
    if ((inKeyEvent.message & charCodeMask) == 0x09 && !(inKeyEvent.modifiers & (cmdKey | optionKey))) {
        RotateTarget((inKeyEvent.modifiers & shiftKey) != 0);
        // The key counts as handled even when no sub-commander took the target.
        return true;
    }
    return LCommander::HandleKeyPress(inKeyEvent);
}

void LTabGroup::RotateTarget(Boolean inBackward)
{
    const std::vector<LCommander*>& subs = GetSubCommanders();
    if (subs.empty()) return;
    // Where the target is now: the sub-commander on duty, else before the first.
    SInt32 count = static_cast<SInt32>(subs.size()), at = inBackward ? 0 : -1;
    for (SInt32 i = 0; i < count; ++i)
        if (subs[static_cast<size_t>(i)]->IsOnDuty()) at = i;
    for (SInt32 step = 1; step <= count; ++step) {
        // Adding count before the second remainder keeps the index from going negative: of three,
        // going back from 0 gives -1, then 2. The last step tries the starting one again.
        LCommander* next = subs[static_cast<size_t>(((at + (inBackward ? -step : step)) % count + count) % count)];
        auto* pane = dynamic_cast<LPane*>(next);
        if (pane != nullptr && (!pane->IsVisible() || !pane->IsEnabled())) continue;
        if (!next->AllowBeTarget() || !SwitchTarget(next)) continue;
        if (auto* text = dynamic_cast<PPTextPane*>(next)) text->SelectAll();
        return;
    }
}
