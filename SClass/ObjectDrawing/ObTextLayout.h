#pragma once
// The layout of a text box's text: paragraphs at CR, broken at word
// boundaries or truncated to the box, aligned by the style's justification,
// optionally turned a quarter turn, drawn through the recording layer. Text
// boxes, their pictures and the batch drawer of layouts share it.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

class Pic;

// The rotation of a text box: none, left (reads upwards), right (reads
// downwards).
enum ERotation : UInt8 { kRotationNone = 0, kRotationLeft = 1, kRotationRight = 2 };

// Lays text out in box (and draws it when asked); used receives what it
// covers, the last line's descent included unless omitDescent. descentRoom
// lets the clip reach one descent beyond the box.
void DrawTextBox(const SString& text, const Rect& box, const TextTraitsRecord& traits, bool wrap, Rect& used,
                 bool draw, bool descentRoom, bool omitDescent, ERotation rotation);

// A new picture (the caller owns it) over frame: background, frame of
// penSize, then the text laid out in box. Null colours, and the no-fill
// colour, are not painted.
Pic* DrawTextBoxPic(const SString& text, Rect frame, const Rect& box, const TextTraitsRecord& traits, bool wrap,
                    Rect& used, SInt16 penSize, ERotation rotation, const RGBColor* back, const RGBColor* border);

struct PixMap;
typedef PixMap* PixMapPtr;
typedef PixMapPtr* PixMapHandle;

// Sets the interval [a, b] of the box along a line (b < a when the line runs
// backwards) to what length characters of text from start cover when
// aligned by justification (-1 flush right, 1 centred, else flush left).
void FindTextPosition(const SString& text, SInt16 justification, SInt16& a, SInt16& b, SInt32 start, SInt32 length);

// Copies area of source to destination turned a quarter (unturned for
// kRotationNone): left moves the area's left edge to the top, right moves it
// to the bottom. The destination holds at least area's height x width.
// Pixels of 1, 2, 4, 8, 16 and 32 bits; other sizes copy nothing.
void RotateBitmap(ERotation rotation, const Rect* area, PixMapHandle source, PixMapHandle destination);

// The text state through the recording layer, so that pictures get it too;
// info, when given, receives the resulting font's metrics.
void SetTextMode(SInt16 font, SInt16 size, SInt16 style, FontInfo* info);
void SetTextMode(const TextTraitsRecord& traits, FontInfo* info);
void DoTrapTextFont(SInt16 font);
// The current font's ascent; info, when given, receives all its metrics.
SInt16 GetFontSize(FontInfo* info);

// Turned text at (h, v) for devices that can and cannot turn text: the
// rotation comments around the text clipped away, then the bitmap rendition.
// The caller has recorded the text already; nothing here is recorded.
void PicDrawRotatedText(SInt16 h, SInt16 v, SInt16 angle, SInt16 flip, const SString& text,
                        const TextTraitsRecord& traits);
// The text drawn into a bitmap, turned, and laid onto the port (srcOr) with
// its baseline along column h, ending at v: from v - width down to v turning
// left (clockwise, the glyphs' tops right of h), from v up to v - width
// turning right (counter-clockwise, the tops left of h).
void RotatedBitmapText(SInt16 h, SInt16 v, const SString& text, ERotation rotation, const TextTraitsRecord& traits);
