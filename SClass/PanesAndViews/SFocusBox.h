#pragma once
// The ring that shows which pane has the keyboard: a pane of its own in
// the host's superview, just outside the host's frame, shown while the host
// is the target. It takes no clicks and no mouse-over help.
#include "Platform/PowerPlant/LPane.h"

class SFocusBox : public LPane {
public:
    // Pixels between the host's frame and the ring's outer edge.
    static constexpr SInt16 kOutset = 3;
    // Thickness of the ring.
    static constexpr SInt16 kRingWidth = 2;

    // Placed around inHost (in inHost's superview), hidden until shown.
    // The superview may delete the box before its owner does: the owner's
    // pointer, ioOwnerSlot, is cleared then.
    SFocusBox(LPane* inHost, SFocusBox** ioOwnerSlot);
    ~SFocusBox() override;
    SFocusBox(const SFocusBox&) = delete;
    SFocusBox& operator=(const SFocusBox&) = delete;
    LPane* GetHost() const { return fHost; }

    Boolean Contains(SInt32 inHorizPort, SInt32 inVertPort) const override;

protected:
    void DrawSelf() override;

private:
    LPane* fHost;
    SFocusBox** fOwnerSlot;
};
