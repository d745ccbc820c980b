#pragma once
// Round tick values of a linear axis, the grid-line positions made from
// them, and one axis number drawn with a suffix or a raised exponent. Free
// functions without state.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SXMLElement.h"   // EJustificationT

class SString;

void AxisNotation(double min, double max, double& firstTick, double& majorStep, double& minorStep,
                  SInt16& nTicks, SInt16& nMinor, SInt16& decimals);

// Grid lines between 10 % and 90 % of the axis as fractions; at most maxSize.
void LinearAxisGridValues(double min, double max, float* values, SInt32 maxSize, SInt32& count);

// The text of an axis number split into what is drawn at the text size
// (mantissa) and what is raised (exponent, empty when none). A value that is
// a whole power of ten becomes "10" raised to it when powersOfTen is set;
// otherwise scientific text, K/M/G suffixes or the plain form. A non-empty
// exponent means the mantissa already ends in "x10" or is "10".
void SciNotationText(float value, bool powersOfTen, bool scientific, bool suffixes, SString& mantissa,
                     SString& exponent);
// The size raised exponents are drawn at for a text size.
SInt16 ExponentTextSize(SInt16 textSize);
// Draws value with its baseline at v, placed at h by the justification, in
// the current port's font through the recording layer. rect (may be nil)
// receives or is united with the text's extent; measureOnly draws nothing.
// The port's text size is restored on return.
void DrawValueWithSciNotation(float value, SInt16 h, SInt16 v, EJustificationT justification, bool powersOfTen,
                              bool scientific, bool suffixes, Rect* rect, bool measureOnly);
