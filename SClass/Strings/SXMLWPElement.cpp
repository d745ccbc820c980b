/*
 * Stores a window's placement as attributes of one element and reads it back. The document and
 * window constructors gather a rectangle and a visibility flag and hand both to AddAttributes,
 * which turns edges into an origin and a size; GetRect turns them back into edges. The constructor
 * that takes plain numbers writes the size as given, without AddAttributes.
 */
#include "SClass/Strings/SXMLWPElement.h"

#include "Platform/PowerPlant/LWindow.h"
#include "SClass/SRecListWindow/SRecListDocument.h"

const char* const XMLElem_WindowPosition = "WindowPosition";
const char* const XMLAttr_Top = "y";
const char* const XMLAttr_Left = "x";
const char* const XMLAttr_Width = "width";
const char* const XMLAttr_Height = "height";
const char* const XMLAttr_Open = "open";

SXMLWPElement::SXMLWPElement() : SXMLElement(SStringSt(XMLElem_WindowPosition), 5) {}

SXMLWPElement::SXMLWPElement(short y, short x, short height, short width, bool open)
    : SXMLWPElement()
{
    SInt32 top = y;
    SInt32 left = x;
    SInt32 w = width;
    SInt32 h = height;
    Add(XMLAttr_Top, top);
    Add(XMLAttr_Left, left);
    Add(XMLAttr_Width, w);
    Add(XMLAttr_Height, h);
    Add(XMLAttr_Open, open, false);
}

SXMLWPElement::SXMLWPElement(SRecListDocument* document) : SXMLWPElement()
{
    Rect r{0, 0, 0, 0};
    bool open = false;
    if (document != nullptr) {
        SRecListPersistanceRec rec{};
        document->GetSRecListPersistanceRec(rec);
        r = rec.editorWindow;
        open = (rec.flags & SRecListDocument::kEditorWindowVisible) != 0;
    }
    AddAttributes(r, open);
}

SXMLWPElement::SXMLWPElement(LWindow* window) : SXMLWPElement()
{
    Rect r{0, 0, 0, 0};
    bool open = false;
    if (window != nullptr) {
        window->GetGlobalBounds(r);
        open = window->IsVisible();
    }
    AddAttributes(r, open);
}

void SXMLWPElement::AddAttributes(Rect& r, bool open)
{
    // Touching or crossed edges count as empty, which covers the zero rectangle kept for a null
    // document or window.
    bool empty = r.bottom <= r.top || r.right <= r.left;
    if (!empty) {
        SInt32 top = r.top;
        SInt32 left = r.left;
        SInt32 width = r.right - r.left;
        SInt32 height = r.bottom - r.top;
        Add(XMLAttr_Top, top);
        Add(XMLAttr_Left, left);
        Add(XMLAttr_Width, width);
        Add(XMLAttr_Height, height);
    }
    if (!open)
        AddAttribute(XMLAttr_Open, SStringSt(XML_Boolean_False));
}

bool SXMLWPElement::GetRect(Rect& r)
{
    SInt32 y = 0;
    SInt32 x = 0;
    SInt32 width = 0;
    SInt32 height = 0;
    bool all = Get(XMLAttr_Top, y);
    // Get stands left of && so that it runs even after an earlier miss.
    all = Get(XMLAttr_Left, x) && all;
    all = Get(XMLAttr_Width, width) && all;
    all = Get(XMLAttr_Height, height) && all;
    if (!all) {
        r = Rect{0, 0, 0, 0};
        return false;
    }
    r.top = static_cast<SInt16>(y);
    r.left = static_cast<SInt16>(x);
    // The edge is origin plus size, so y 40 and height 200 give bottom 240; the sum is made in 32
    // bits, then narrowed to 16.
    r.bottom = static_cast<SInt16>(y + height);
    r.right = static_cast<SInt16>(x + width);
    return true;
}

bool SXMLWPElement::GetOpenStatus(bool& open)
{
    if (Get(XMLAttr_Open, open))
        return true;
    SStringSt y;
    // AddAttributes writes no open attribute for an open window, so the presence of y decides;
    // only the call's result matters here.
    open = GetAttributeValue(XMLAttr_Top, y);
    return false;
}
