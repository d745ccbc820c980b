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
