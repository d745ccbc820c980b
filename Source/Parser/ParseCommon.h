#pragma once
// Parsing steps the formula language and the simple language share: white
// space, enclosing parentheses, numbers, the parentheses of a call and the
// context of a sign. What differs between the two languages (operators,
// priorities, names) stays with each parser.
#include "Source/Parser/ParseInfo.h"

namespace ParseCommon {

// White space as the C library classifies it in the "C" locale.
inline bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// Moves the segment's ends inwards past white space.
void StripWhiteSpace(ParseInfo* info);

// Whether the segment starts with a "(" whose ")" is its last character.
bool IsWrappedInParentheses(const ParseInfo& info);

// Strips white space (with inStrip) and parentheses around the whole segment
// until neither is left.
template <class Strip>
void TrimParentheses(ParseInfo* info, Strip inStrip)
{
    for (;;) {
        inStrip(info);
        if (!IsWrappedInParentheses(*info))
            return;
        ++info->segmentStart;
        --info->segmentEnd;
    }
}

// The whole segment read as a number in the C locale, whatever the program's
// locale is; false when it is empty or not a number.
bool ReadNumber(const ParseInfo& info, double* value);

// The first run of white space in the segment: true with its first and last
// characters, false when there is none.
bool FindWhiteRun(const ParseInfo& info, const char** outStart, const char** outEnd);

// The last character before op that is not white space; before the segment's
// start when there is none.
const char* LastNonWhiteBefore(const ParseInfo& info, const char* op);

// For a sign whose predecessor mark is an "E" or "e": whether the sign is a
// number's exponent sign (the mark follows only digits and points, which
// start the segment or follow white space).
bool IsExponentAfterMark(const ParseInfo& info, const char* mark);

// The error codes of one language for CallParentheses.
struct CallErrorCodes {
    UInt8 missingOperator;
    UInt8 badSyntax;
    UInt8 unbalancedParentheses;
};

// Checks the parentheses of a would-be call (a name, then one group that ends
// the segment) and answers its first "(", or nullptr when the segment has
// none. Faults go to inThrow(code, start offset, end offset), which throws.
template <class Thrower>
const char* CallParentheses(const ParseInfo& info, const CallErrorCodes& codes, Thrower inThrow)
{
    const char* s = info.segmentStart;
    const char* e = info.segmentEnd;
    SInt32 depth = 0;
    const char* firstOpen = nullptr;
    const char* lastClose = nullptr;
    for (const char* p = s; p <= e; ++p) {
        if (*p == '(') {
            if (depth == 0 && lastClose)
                inThrow(codes.missingOperator, info.Offset(lastClose), info.Offset(p));
            if (!firstOpen)
                firstOpen = p;
            ++depth;
        } else if (*p == ')') {
            if (--depth < 0)
                inThrow(codes.unbalancedParentheses, info.Offset(p), info.Offset(p));
            if (depth == 0)
                lastClose = p;
        }
    }
    if (depth > 0)
        inThrow(codes.unbalancedParentheses, info.Offset(firstOpen), info.Offset(firstOpen));
    if (!firstOpen)
        return nullptr;
    if (lastClose != e)
        inThrow(codes.badSyntax, info.Offset(lastClose), info.Offset(e));
    return firstOpen;
}

}   // namespace ParseCommon
