/*
 * Fills a rectangle with one colour when its host is drawn or printed. The colours come from the
 * constructor's arguments or from a layout object, and ExecuteSelf sets them in the current port
 * around the virtual DrawFrame, so a subclass can paint another shape without handling colours.
 */
#include "Platform/PowerPlant/LPaintAttachment.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LLayout.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacErrors.h"

#include <vector>

namespace {

RGBColor LayoutColor(const LLayoutObject& inObject, const char* inKey, const RGBColor& inDefault)
{
    if (!inObject.Has(inKey)) return inDefault;
    const std::vector<SInt32> c = inObject.GetNumbers(inKey);
    // An absent key gives the default, but one that is present must hold exactly three numbers.
    if (c.size() != 3) Throw_(paramErr);
    // Pins instead of letting the cast wrap: 70000 becomes 65535 and -5 becomes 0.
    auto channel = [](SInt32 v) { return static_cast<UInt16>(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); };
    return RGBColor{channel(c[0]), channel(c[1]), channel(c[2])};
}

}  // namespace

LPaintAttachment::LPaintAttachment(const RGBColor& inForeColor, const RGBColor& inBackColor, Boolean inExecuteHost)
    : LAttachment(msg_DrawOrPrint, inExecuteHost), mForeColor(inForeColor), mBackColor(inBackColor)
{
}

LPaintAttachment::LPaintAttachment(LStream* inStream) : LAttachment(msg_DrawOrPrint, true)
{
    const LLayoutObject& obj = LLayoutStream::ObjectOf(inStream);
    mForeColor = LayoutColor(obj, "color", RGBColor{0, 0, 0});
    mBackColor = LayoutColor(obj, "back", RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
    mExecuteHost = obj.GetNumber("executehost", 1) != 0;
}

void LPaintAttachment::ExecuteSelf(MessageT, void* ioParam)
{
    if (ioParam == nullptr) return;
    RGBColor savedFore, savedBack;
    ::GetForeColor(&savedFore);
    ::GetBackColor(&savedBack);
    RGBForeColor(&mForeColor);
    RGBBackColor(&mBackColor);
    // PaintRect fills with the port's pen pattern and mode, so both are reset first.
    PenNormal();
    DrawFrame(*static_cast<const Rect*>(ioParam));
    RGBForeColor(&savedFore);
    RGBBackColor(&savedBack);
}

void LPaintAttachment::DrawFrame(const Rect& inFrame) { PaintRect(&inFrame); }
