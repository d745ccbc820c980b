#pragma once
// Text boxes: the theme's text-box drawing and the text-box drawing with
// rotation that string drawing asks of the platform. Both draw into the
// current port, clipped to the box, in the port's fore colour.
#include "Platform/CoreFoundation/CFString.h"
#include "Platform/QuickDraw/Quickdraw.h"

typedef UInt16 ThemeFontID;
enum { kThemeSystemFont = 0, kThemeSmallSystemFont = 1, kThemeSmallEmphasizedSystemFont = 2,
       kThemeViewsFont = 3, kThemeApplicationFont = 5, kThemeLabelFont = 6, kThemeCurrentPortFont = 200 };
typedef UInt32 ThemeDrawState;
enum { kThemeStateInactive = 0, kThemeStateActive = 1, kThemeStatePressed = 2 };
// Justifications: default (left), centred, right, left.
enum { teFlushDefault = 0, teCenter = 1, teFlushRight = -1, teFlushLeft = -2 };

// Lays the text out in the box from its top: paragraphs at CR or LF, each
// broken at word boundaries to the box width when wrapToWidth, else one line
// each. The theme fonts other than the current port's are the system font
// at 12 (small ones at 10). context is unused.
OSStatus DrawThemeTextBox(CFStringRef text, ThemeFontID font, ThemeDrawState state, Boolean wrapToWidth,
                          const Rect* box, SInt16 just, void* context);

typedef UInt32 TXNTextBoxOptions;
enum { kTXNSetFlushnessMask = 1u << 1, kTXNRotateTextMask = 1u << 3, kTXNUseFontFallBackMask = 1u << 4 };
struct TXNTextBoxOptionsData {
    TXNTextBoxOptions optionTags;
    Fixed flushness;      // unused
    Fixed justification;  // unused
    Fixed rotation;       // degrees, 16.16; counter-clockwise positive
    void* options;
};
typedef void* ATSUStyle;

// One line of text in the current port's font, centred in the box; with
// kTXNRotateTextMask and a rotation of -90 (or 90) degrees it reads
// downwards (or upwards) and is centred in the box the same way.
OSStatus TXNDrawCFStringTextBox(CFStringRef text, const Rect* box, ATSUStyle style,
                                const TXNTextBoxOptionsData* options);
