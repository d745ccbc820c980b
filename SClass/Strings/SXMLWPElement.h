#pragma once
// The element that stores a window's position: "WindowPosition" with "y",
// "x", "width", "height" and "open" (written only as "0", when closed).
#include "SClass/Strings/SXMLElement.h"

class LWindow;
class SRecListDocument;

extern const char* const XMLElem_WindowPosition;   // "WindowPosition"
extern const char* const XMLAttr_Top;              // "y"
extern const char* const XMLAttr_Left;             // "x"
extern const char* const XMLAttr_Width;            // "width"
extern const char* const XMLAttr_Height;           // "height"
extern const char* const XMLAttr_Open;             // "open"

class SXMLWPElement : public SXMLElement {
public:
    SXMLWPElement();
    // "y", "x", "width", "height" in that order; "open"="1" only when open.
    SXMLWPElement(short y, short x, short height, short width, bool open);
    // The editor window's saved placement; open when the record says the
    // editor window was visible. A null document: empty and not open.
    explicit SXMLWPElement(SRecListDocument* document);
    // The window's content in global coordinates; open when it is visible.
    // A null window: empty and not open.
    explicit SXMLWPElement(LWindow* window);

    // Nothing for an empty rectangle; "open"="0" when not open.
    void AddAttributes(Rect& r, bool open);
    // All four of y, x, width, height must exist; else false and (0,0,0,0).
    bool GetRect(Rect& r);
    // "open" when present (true); otherwise open = whether "y" exists (false).
    bool GetOpenStatus(bool& open);
};
