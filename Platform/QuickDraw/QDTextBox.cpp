// Text boxes over the port's own text drawing.
#include "Platform/QuickDraw/QDTextBox.h"

#include "Platform/QuickDraw/Fonts.h"
#include "Platform/QuickDraw/QDPrivate.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/TextUtils.h"

#include <algorithm>

#include <string>
#include <vector>

using namespace qd;

namespace {

// The text as Mac Roman bytes; characters Mac Roman lacks become '?'.
std::string MacRomanOf(CFStringRef text)
{
    std::string out;
    if (!text) return out;
    const CFIndex n = CFStringGetLength(text);
    std::vector<UniChar> chars(static_cast<size_t>(n));
    if (n > 0) CFStringGetCharacters(text, CFRange{0, n}, chars.data());
    for (CFIndex i = 0; i < n; ++i) {
        UInt32 cp = chars[i];
        // A high and a low surrogate make one code point, and ++i steps over the low half so that
        // a pair yields one byte. For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && chars[i + 1] >= 0xDC00 && chars[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (chars[++i] - 0xDC00);
        const int b = UnicodeToMacRoman(cp);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

// Saves and restores the port's text state and clip; clips to the box.
class BoxScope {
public:
    BoxScope(GrafPort& p, const Rect& box) : fPort(p), fClip(p.clip), fWide(p.clipIsWide), fFont(p.txFont),
        fSize(p.txSize), fFace(p.txFace), fMode(p.txMode), fPen(p.pnLoc)
    {
        // With clipIsWide set, the box replaces the clip instead of being intersected with it; the
        // flag is then cleared so that the narrower clip counts.
        p.clip = fWide ? QDRegion(box) : QDRegion::Intersection(p.clip, QDRegion(box));
        p.clipIsWide = false;
    }
    // Runs on every way out of the caller, early returns and exceptions included, and so also
    // takes back the pen movement of DrawText.
    ~BoxScope()
    {
        fPort.clip = fClip;
        fPort.clipIsWide = fWide;
        fPort.txFont = fFont;
        fPort.txSize = fSize;
        fPort.txFace = fFace;
        fPort.txMode = fMode;
        fPort.pnLoc = fPen;
    }

private:
    GrafPort& fPort;
    QDRegion fClip;
    bool fWide;
    SInt16 fFont, fSize;
    Style fFace;
    SInt16 fMode;
    Point fPen;
};

SInt16 Width(const std::string& s, size_t from, size_t n)
{
    return n ? TextWidth(s.data(), static_cast<SInt16>(from), static_cast<SInt16>(n)) : 0;
}

}  // namespace

OSStatus DrawThemeTextBox(CFStringRef text, ThemeFontID font, ThemeDrawState state, Boolean wrapToWidth,
                          const Rect* box, SInt16 just, void* context)
{
    (void)state;
    (void)context;
    if (!text || !box) return paramErr;
    GrafPort& p = Current();
    BoxScope scope(p, *box);
    if (font != kThemeCurrentPortFont) {
        p.txFont = systemFont;
        p.txSize = (font == kThemeSmallSystemFont || font == kThemeSmallEmphasizedSystemFont) ? 10 : 12;
        p.txFace = font == kThemeSmallEmphasizedSystemFont ? bold : normal;
    }
    p.txMode = srcOr;
    const std::string s = MacRomanOf(text);
    FontInfo fi;
    GetFontInfo(&fi);
    const SInt32 boxWidth = box->right - box->left;
    SInt32 baseline = box->top + fi.ascent;
    // Moves the baseline down even when n is 0, so blank lines keep their height. With ascent 12,
    // descent 3 and leading 1, a box top of 10 puts the baselines at 22, 38 and 54.
    auto place = [&](size_t from, size_t n) {
        while (n > 0 && (s[from + n - 1] == ' ')) --n;   // trailing spaces take no room
        const SInt16 w = Width(s, from, n);
        SInt32 h = box->left;
        // In a box 100 wide from left 20, a line of 40 starts at 20 + 30 = 50. A line of 140
        // starts at 20 - 20 = 0, so both ends are clipped equally.
        if (just == teCenter) h = box->left + (boxWidth - w) / 2;
        else if (just == teFlushRight) h = box->right - w;
        MoveTo(static_cast<SInt16>(h), static_cast<SInt16>(baseline));
        if (n) DrawText(s.data(), static_cast<SInt16>(from), static_cast<SInt16>(n));
        baseline += fi.ascent + fi.descent + fi.leading;
    };
    size_t start = 0;
    // The test is <= so that empty text, or text ending in a break, still gets a last empty line.
    while (start <= s.size()) {
        size_t end = s.find_first_of("\r\n", start);
        if (end == std::string::npos) end = s.size();
        if (!wrapToWidth || end == start) {
            place(start, end - start);
        } else {
            size_t at = start;
            while (at < end) {
                // Set afresh for each line, because StyledLineBreak takes off the width it used.
                Fixed width = boxWidth << 16;
                SInt32 offset = 1;
                StyledLineBreak(const_cast<char*>(s.data()), static_cast<SInt32>(end), static_cast<SInt32>(at),
                                static_cast<SInt32>(end), 0, &width, &offset);
                // offset counts from the start of s, not from at. Taking at least at + 1 moves on
                // by a byte even when nothing fits, so a very narrow box cannot loop for ever.
                const size_t next = std::max<size_t>(static_cast<size_t>(offset), at + 1);
                place(at, next - at);
                at = next;
            }
        }
        if (end >= s.size()) break;
        // CR LF counts as one break: in "a\r\nb" end is 1 and start becomes 3.
        start = end + ((s[end] == '\r' && end + 1 < s.size() && s[end + 1] == '\n') ? 2 : 1);
    }
    return noErr;
}

OSStatus TXNDrawCFStringTextBox(CFStringRef text, const Rect* box, ATSUStyle style,
                                const TXNTextBoxOptionsData* options)
{
    (void)style;
    if (!text || !box) return paramErr;
    GrafPort& p = Current();
    BoxScope scope(p, *box);
    p.txMode = srcOr;
    const std::string s = MacRomanOf(text);
    if (s.empty()) return noErr;
    FontInfo fi;
    GetFontInfo(&fi);
    const SInt32 w = Width(s, 0, s.size());
    const SInt32 thick = fi.ascent + fi.descent;
    const SInt32 bw = box->right - box->left, bh = box->bottom - box->top;
    SInt32 degrees = 0;
    // Division drops the fraction towards zero: -5898240 gives -90, while -44.5 degrees gives -44
    // and stays horizontal. From 45 either way the text snaps to a quarter turn.
    if (options && (options->optionTags & kTXNRotateTextMask)) degrees = options->rotation / 65536;
    // Here the descent lies left of the baseline. With a box 40 wide, ascent 12 and descent 4, the
    // text is 16 thick and its baseline lies 12 + 4 = 16 from the left edge.
    if (degrees <= -45) {
        // Reads downwards: the tops of the letters face right.
        MoveTo(static_cast<SInt16>(box->left + (bw - thick) / 2 + fi.descent),
               static_cast<SInt16>(box->top + (bh - w) / 2));
        QyDrawRotatedText(s.data(), static_cast<SInt32>(s.size()), -90);
    } else if (degrees >= 45) {
        // Here the ascent lies left of the baseline: the same box gives 12 + 12 = 24, and the text
        // starts near the bottom.
        MoveTo(static_cast<SInt16>(box->left + (bw - thick) / 2 + fi.ascent),
               static_cast<SInt16>(box->bottom - (bh - w) / 2));
        QyDrawRotatedText(s.data(), static_cast<SInt32>(s.size()), 90);
    } else {
        MoveTo(static_cast<SInt16>(box->left + (bw - w) / 2), static_cast<SInt16>(box->top + (bh - thick) / 2 + fi.ascent));
        DrawText(s.data(), 0, static_cast<SInt16>(s.size()));
    }
    return noErr;
}
