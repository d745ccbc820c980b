/*
 * Turns Pascal strings and CR-separated layout items into C++ strings, and edits Mac Roman text
 * around a selection. PPTextBuffer's edits all go through Replace, which leaves an empty selection
 * behind the new text. Its methods rely on 0 <= selStart <= selEnd <= Size() and keep it so; code
 * that writes the fields directly must do the same.
 */
#pragma once
// Private to the framework: Pascal strings and item lists of layouts.
#include "Platform/Toolbox/MacTypes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// The first byte is the length and the text follows it, so zero bytes inside the text are kept.
inline std::string PPFromPString(ConstStr255Param inText)
{
    return std::string(reinterpret_cast<const char*>(inText + 1), inText[0]);
}

// Text beyond 255 bytes is cut, as the length must fit in one byte. No ending zero is written.
inline StringPtr PPToPString(const std::string& inText, Str255 outText)
{
    size_t n = inText.size() > 255 ? 255 : inText.size();
    outText[0] = static_cast<unsigned char>(n);
    std::memcpy(outText + 1, inText.data(), n);
    return outText;
}

// The items of a layout's "items" text: one per line, lines ended by CR
// (written \r in the layout).
inline std::vector<std::string> PPSplitItems(const std::string& inText)
{
    // Empty text gives no items, but empty lines count: "A\r\rB" gives "A", "" and "B", and a CR
    // at the end adds an empty last item.
    std::vector<std::string> items;
    if (inText.empty()) return items;
    size_t start = 0;
    for (;;) {
        size_t cr = inText.find('\r', start);
        items.push_back(inText.substr(start, cr == std::string::npos ? std::string::npos : cr - start));
        if (cr == std::string::npos) break;
        start = cr + 1;
    }
    return items;
}

// The text and selection (byte offsets) of an editable pane, and the edits
// its keys make. Lines end with CR.
struct PPTextBuffer {
    std::string text;  // Mac Roman
    SInt32 selStart = 0;
    SInt32 selEnd = 0;

    SInt32 Size() const { return static_cast<SInt32>(text.size()); }
    void Set(const std::string& inText)
    {
        text = inText;
        selStart = selEnd = Size();
    }
    // Takes the ends in either order and pins both: Select(9, -2) on five bytes selects 0 to 5.
    void Select(SInt32 inStart, SInt32 inEnd)
    {
        auto pin = [this](SInt32 v) { return v < 0 ? 0 : (v > Size() ? Size() : v); };
        selStart = pin(inStart < inEnd ? inStart : inEnd);
        selEnd = pin(inStart < inEnd ? inEnd : inStart);
    }
    void Replace(const std::string& inWith)
    {
        text.replace(static_cast<size_t>(selStart), static_cast<size_t>(selEnd - selStart), inWith);
        selStart = selEnd = selStart + static_cast<SInt32>(inWith.size());
    }
    // An empty selection first grows one byte to the left; at offset 0 nothing is removed.
    void Backspace()
    {
        if (selStart == selEnd && selStart > 0) --selStart;
        Replace(std::string());
    }
    void ForwardDelete()
    {
        if (selStart == selEnd && selEnd < Size()) ++selEnd;
        Replace(std::string());
    }
    // The search starts before inAt, so a CR at inAt still belongs to the line it ends. In
    // "ab\rcd", offset 2 gives 0 and offset 3 gives 3.
    SInt32 LineStart(SInt32 inAt) const
    {
        size_t cr = inAt > 0 ? text.rfind('\r', static_cast<size_t>(inAt - 1)) : std::string::npos;
        return cr == std::string::npos ? 0 : static_cast<SInt32>(cr) + 1;
    }
    SInt32 LineEnd(SInt32 inAt) const
    {
        size_t cr = text.find('\r', static_cast<size_t>(inAt));
        return cr == std::string::npos ? Size() : static_cast<SInt32>(cr);
    }
    // Left 0x1C, right 0x1D, up 0x1E, down 0x1F, home 0x01, end 0x04.
    void MoveCursor(UInt8 inKey)
    {
        SInt32 at = selEnd;
        switch (inKey) {
            case 0x1C: at = selStart != selEnd ? selStart : (selStart > 0 ? selStart - 1 : 0); break;
            case 0x1D: at = selStart != selEnd ? selEnd : (selEnd < Size() ? selEnd + 1 : Size()); break;
            case 0x01: at = 0; break;
            case 0x04: at = Size(); break;
            case 0x1E: {
                SInt32 start = LineStart(selStart);
                if (start == 0) { at = 0; break; }
                SInt32 prev = LineStart(start - 1);
                // Keeps the column, but stops at the end of a shorter line: in "ab\rwxyz" from 7,
                // start is 3 and prev 0, so min(4, 2) gives 2.
                at = prev + std::min(selStart - start, start - 1 - prev);
                break;
            }
            case 0x1F: {
                SInt32 end = LineEnd(selEnd);
                if (end == Size()) { at = Size(); break; }
                SInt32 column = selEnd - LineStart(selEnd);
                // The same going down: in "abcd\rxy" from 3, min(5 + 3, 7) gives 7.
                at = std::min(end + 1 + column, LineEnd(end + 1));
                break;
            }
            default: return;
        }
        selStart = selEnd = at;
    }
};
