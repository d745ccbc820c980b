#include "SClass/PanesAndViews/SFocusBox.h"

#include "Platform/PowerPlant/LView.h"
#include "SClass/Utilities/SPicGraphics.h"

namespace {

const RGBColor kFocusRingColor = {0x3A3A, 0x7C7C, 0xD8D8};

SPaneInfo FocusBoxInfoAround(LPane* inHost)
{
    SPaneInfo info;
    SPoint32 at{};
    SDimension16 size{};
    inHost->GetFrameInSuperImage(at, size);
    info.left = at.h - SFocusBox::kOutset;
    info.top = at.v - SFocusBox::kOutset;
    info.width = static_cast<SInt16>(size.width + 2 * SFocusBox::kOutset);
    info.height = static_cast<SInt16>(size.height + 2 * SFocusBox::kOutset);
    info.visible = false;
    info.enabled = true;
    // The box moves with the host by its bindings; the host's owner passes
    // on changes of size (ResizeFrameBy), so a side bound to stretch the
    // host stays unbound here.
    SBooleanRect bind{};
    inHost->GetFrameBinding(bind);
    info.bindings = bind;
    if (bind.left && bind.right) info.bindings.right = false;
    if (bind.top && bind.bottom) info.bindings.bottom = false;
    info.superView = inHost->GetSuperView();
    return info;
}

}  // namespace

SFocusBox::SFocusBox(LPane* inHost, SFocusBox** ioOwnerSlot)
    : LPane(FocusBoxInfoAround(inHost)), fHost(inHost), fOwnerSlot(ioOwnerSlot)
{
    if (fOwnerSlot != nullptr) *fOwnerSlot = this;
}

SFocusBox::~SFocusBox()
{
    if (fOwnerSlot != nullptr && *fOwnerSlot == this) *fOwnerSlot = nullptr;
}

Boolean SFocusBox::Contains(SInt32, SInt32) const
{
    // The ring encloses its host: clicks and the mouse go to what it surrounds.
    return false;
}

void SFocusBox::DrawSelf()
{
    Rect frame;
    CalcLocalFrameRect(frame);
    sPicGraph.PenNormal();
    sPicGraph.PenSize(kRingWidth, kRingWidth);
    sPicGraph.RGBForeColor(&kFocusRingColor);
    sPicGraph.FrameRect(&frame);
    sPicGraph.PenNormal();
}
