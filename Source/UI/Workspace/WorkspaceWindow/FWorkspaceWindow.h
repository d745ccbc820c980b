#pragma once
// The workspace window: the mouse wheel scrolls the outline pane under the
// mouse by one row per notch (sideways: the pane on duty); making one
// installs the calibration menu's hook.
#include "Platform/PowerPlant/LWindow.h"

class FWorkspaceWindow : public LWindow {
public:
    enum { class_ID = 'WsWn' };
    explicit FWorkspaceWindow(LStream* inStream);
    Boolean WheelMoved(SInt16 inAxis, SInt32 inDelta) override;
};
