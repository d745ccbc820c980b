#pragma once
// Paints its host's frame in a colour before (or instead of) the host's own
// drawing. Layout: written inside the view it attaches to, with the keys
// color (red, green, blue, 0-65535; default black), back (the background
// colour; default white) and executehost (0: the host does not draw).
#include "Platform/PowerPlant/LAttachment.h"
#include "Platform/Toolbox/MacTypes.h"

class LStream;

class LPaintAttachment : public LAttachment {
public:
    enum { class_ID = 'pnta' };
    LPaintAttachment(const RGBColor& inForeColor, const RGBColor& inBackColor, Boolean inExecuteHost = true);
    explicit LPaintAttachment(LStream* inStream);

    const RGBColor& GetForeColor() const { return mForeColor; }
    const RGBColor& GetBackColor() const { return mBackColor; }

protected:
    // ioParam: the host's frame (Rect*) in the port being drawn. The
    // colours are set around DrawFrame and put back after.
    void ExecuteSelf(MessageT inMessage, void* ioParam) override;
    virtual void DrawFrame(const Rect& inFrame);

    RGBColor mForeColor;
    RGBColor mBackColor;
};
