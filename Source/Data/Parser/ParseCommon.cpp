/*
 * Examines and narrows segments of formula text in place, without copying except to read a number.
 * Both ends of a segment are inclusive, so an empty one ends before it starts, and the scans here
 * check their bounds before reading a character. The backward scans help tell a sign from a binary
 * operator; OperatorCode turns an operator into the index with which OperatorPriority reads the
 * language's own table.
 */
#include "Source/Data/Parser/ParseCommon.h"

#include <cstring>
#include <locale.h>
#include <memory>

namespace ParseCommon {

namespace {

// Created on the first call and kept for the life of the program. Under a locale with a decimal
// comma, plain strtod() would stop at the point of "1.5".
locale_t CLocale()
{
    static locale_t sLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return sLocale;
}

}   // namespace

void StripWhiteSpace(ParseInfo* info)
{
    // For a segment of white space only, this loop leaves the end one before the start, and the
    // second loop then does nothing.
    while (info->segmentStart <= info->segmentEnd && IsWhite(*info->segmentStart))
        ++info->segmentStart;
    while (info->segmentEnd >= info->segmentStart && IsWhite(*info->segmentEnd))
        --info->segmentEnd;
}

// Looking at the two end characters is not enough: in "(a)+(b)" the first parenthesis closes
// early, so the answer is false.
bool IsWrappedInParentheses(const ParseInfo& info)
{
    if (info.IsEmpty() || *info.segmentStart != '(')
        return false;
    // Find the ")" that closes the first "(".
    SInt32 depth = 0;
    for (const char* p = info.segmentStart; p <= info.segmentEnd; ++p) {
        if (*p == '(')
            ++depth;
        else if (*p == ')' && --depth == 0)
            return p == info.segmentEnd;
    }
    return false;
}

bool ReadNumber(const ParseInfo& info, double* value)
{
    if (info.IsEmpty())
        return false;
    const size_t length = static_cast<size_t>(info.segmentEnd - info.segmentStart + 1);
    // Most numbers fit the small buffer: no allocation per constant.
    char small[64];
    std::unique_ptr<char[]> large;
    char* text = small;
    // One byte is kept for the terminator: up to 63 characters use the small buffer.
    if (length >= sizeof(small)) {
        large.reset(new char[length + 1]);
        text = large.get();
    }
    std::memcpy(text, info.segmentStart, length);
    text[length] = 0;
    char* stop = nullptr;
    double v = strtod_l(text, &stop, CLocale());
    // The whole text must be consumed, so "12ab" is not a number.
    if (stop != text + length)
        return false;
    *value = v;
    return true;
}

bool FindWhiteRun(const ParseInfo& info, const char** outStart, const char** outEnd)
{
    for (const char* p = info.segmentStart; p <= info.segmentEnd; ++p) {
        if (IsWhite(*p)) {
            const char* q = p;
            while (q < info.segmentEnd && IsWhite(q[1]))
                ++q;
            *outStart = p;
            *outEnd = q;
            return true;
        }
    }
    return false;
}

const char* LastNonWhiteBefore(const ParseInfo& info, const char* op)
{
    const char* q = op - 1;
    while (q >= info.segmentStart && IsWhite(*q))
        --q;
    return q;
}

// In "2E-5" the walk back over the digits reaches the start, giving true; in "x1E-5" it stops at
// "x", giving false.
bool IsExponentAfterMark(const ParseInfo& info, const char* mark)
{
    if (mark == info.segmentStart)
        return false;
    const char* r = mark - 1;
    while (r >= info.segmentStart && (IsDigitChar(*r) || *r == '.'))
        --r;
    return r < info.segmentStart || IsWhite(*r);
}

SInt32 OperatorCode(const char* op)
{
    // Without the cast, a signed char would make the bytes from 0x80 up negative and their cases
    // would never match.
    switch (static_cast<unsigned char>(op[0])) {
    case '+': return 1;
    case '-': return 2;
    case '*': return 3;
    case '/': return 4;
    case '%': return 5;
    case '^': return 6;
    case '>': return op[1] == '=' ? 9 : 7;
    case '<': return op[1] == '=' ? 10 : (op[1] == '>' ? 12 : 8);
    case 0xB3: return 9;
    case 0xB2: return 10;
    case '=': return 11;
    case 0xAD: return 12;
    case '&': return 13;
    case '|': return 14;
    case '!': return 15;
    case ';': return 16;
    case ':': return 17;
    default: return 0;
    }
}

// The usage is checked first because a sign has the same code in each role. byCode needs an entry
// for every code from 0 to 17.
SInt16 OperatorPriority(const char* op, OperatorUsage usage, const OperatorPriorities& priorities)
{
    if (usage == kOperatorUnarySign)
        return priorities.unarySign;
    if (usage == kOperatorExponentSign)
        return priorities.exponentSign;
    return priorities.byCode[OperatorCode(op)];
}

// A closing parenthesis reaches the default case, so the minus in "(a)-b" is binary.
bool EndsOperand(unsigned char c)
{
    if (c >= 0x80)
        return c != 0xAD && c != 0xB2 && c != 0xB3;
    if (c < 0x20)
        return c != '\t' && c != '\n' && c != '\r';
    switch (c) {
    case ' ': case '%': case '&': case '(': case '*': case '+': case '-': case '/':
    case '<': case '=': case '>': case '^': case '|':
        return false;
    default:
        return true;
    }
}

}   // namespace ParseCommon
