#pragma once
// Erases its host's frame to a background colour before the host draws
// (panes that draw over whatever lies beneath them). Layout keys as the
// paint attachment's; back is the colour erased to.
#include "Platform/PowerPlant/LPaintAttachment.h"

class LColorEraseAttachment : public LPaintAttachment {
public:
    enum { class_ID = 'cers' };
    using LPaintAttachment::LPaintAttachment;

protected:
    void DrawFrame(const Rect& inFrame) override;
};
