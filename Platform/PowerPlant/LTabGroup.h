#pragma once
// A view whose edit fields take turns with the Tab key: Tab makes the next
// one the target, Shift+Tab the one before, round the end; the new target's
// text is selected. The fields inside a tab group are its sub-commanders.
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LView.h"

class LTabGroup : public LView, public LCommander {
public:
    enum { class_ID = 'tabg' };
    LTabGroup(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, LCommander* inSuper = nullptr);
    explicit LTabGroup(LStream* inStream);

    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    // Moves the target to the next (or previous) sub-commander that takes it.
    void RotateTarget(Boolean inBackward);
};
