#pragma once
// Parsing steps the formula language and the simple language share: white
// space, enclosing parentheses, numbers, the parentheses of a call, the scan
// for operators, operator codes and the context of a sign. What differs
// between the two languages (operator sets, priority tables, which operator
// wins, names) stays with each parser.
#include "Source/Data/Parser/ParseInfo.h"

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

// Operator codes, the same in both languages: 1 "+", 2 "-", 3 "*", 4 "/",
// 5 "%", 6 "^", 7 ">", 8 "<", 9 ">=" (or 0xB3), 10 "<=" (or 0xB2), 11 "=",
// 12 "<>" (or 0xAD), 13 "&", 14 "|", 15 "!", 16 ";", 17 ":"; 0 any other
// byte. Two-character forms read the byte after op.
SInt32 OperatorCode(const char* op);

// One language's operator priorities: by operator code, and for the two
// sign usages.
struct OperatorPriorities {
    const SInt16* byCode;
    SInt16 unarySign;
    SInt16 exponentSign;
};

SInt16 OperatorPriority(const char* op, OperatorUsage usage, const OperatorPriorities& priorities);

// Whether c can end an operand, so that an operator after it is binary:
// anything but white space, an opening parenthesis and the operator
// characters (except "!", ";" and ":").
bool EndsOperand(unsigned char c);

// The role of the operator at op from what stands before it: "!" is always
// binary; a sign at the segment's start, or after a character that
// binaryAfter refuses, is a unary sign; after an "E" or "e" it may be a
// number's exponent sign. Any other operator in such places goes to
// inBadSyntax(start offset, end offset), which throws.
template <class BinaryAfter, class Thrower>
OperatorUsage OperatorUsageAt(const ParseInfo& info, const char* op, BinaryAfter binaryAfter, Thrower inBadSyntax)
{
    if (*op == '!')
        return kOperatorBinary;
    const bool sign = *op == '+' || *op == '-';
    const char* q = LastNonWhiteBefore(info, op);
    if (q < info.segmentStart) {
        if (sign)
            return kOperatorUnarySign;
        inBadSyntax(info.Offset(op), info.Offset(op));
    }
    const unsigned char c = static_cast<unsigned char>(*q);
    if (c == 'E' || c == 'e')
        return IsExponentAfterMark(info, q) ? kOperatorExponentSign : kOperatorBinary;
    if (binaryAfter(c))
        return kOperatorBinary;
    if (sign)
        return kOperatorUnarySign;
    inBadSyntax(info.Offset(op), info.Offset(op));
    return kOperatorBinary;
}

// Whether the operator at op is "<=", ">=" or "<>" (end is the segment's
// last character).
inline bool IsTwoCharacterOperator(const char* op, const char* end)
{
    if (op + 1 > end)
        return false;
    return ((op[0] == '<' || op[0] == '>') && op[1] == '=') || (op[0] == '<' && op[1] == '>');
}

// Whether the sign at p is a number's exponent sign: it follows an "E" or
// "e" after digits and points, a digit follows it, and those digits start
// the segment or follow a character numberAfter accepts (else they end a
// name, as in x1e-5, and the sign is a minus).
template <class NumberAfter>
bool IsExponentSign(const ParseInfo& info, const char* p, NumberAfter numberAfter)
{
    const char* start = info.segmentStart;
    if (!((*p == '+' || *p == '-') && p - 2 >= start && p < info.segmentEnd && (p[-1] == 'E' || p[-1] == 'e') &&
          (IsDigitChar(p[-2]) || p[-2] == '.') && IsDigitChar(p[1])))
        return false;
    const char* r = p - 2;
    while (r >= start && (IsDigitChar(*r) || *r == '.'))
        --r;
    return r < start || numberAfter(static_cast<unsigned char>(*r));
}

// Walks the segment and hands every operator character (isOperator) that
// stands outside parentheses, and with quotes outside quoted texts, to
// inCandidate(p), in order; exponent signs of numbers are passed over and a
// two-character operator is handed over once. Unbalanced parentheses go to
// inUnbalanced(start offset, end offset), which throws.
template <class IsOperator, class NumberAfter, class Candidate, class Thrower>
void ScanOperators(const ParseInfo& info, bool quotes, IsOperator isOperator, NumberAfter numberAfter,
                   Candidate inCandidate, Thrower inUnbalanced)
{
    const char* start = info.segmentStart;
    const char* end = info.segmentEnd;
    SInt32 depth = 0;
    bool inQuotes = false;
    const char* firstOpen = nullptr;
    for (const char* p = start; p <= end; ++p) {
        const char c = *p;
        if (inQuotes) {
            // \" is a quote and \\ one backslash inside the text.
            if (c == '"')
                inQuotes = false;
            else if (c == '\\' && p < end && (p[1] == '"' || p[1] == '\\'))
                ++p;
            continue;
        }
        if (c == '(') {
            if (!firstOpen)
                firstOpen = p;
            ++depth;
        } else if (c == ')') {
            if (--depth < 0)
                inUnbalanced(info.Offset(p), info.Offset(p));
        } else if (quotes && c == '"') {
            inQuotes = true;
        } else if (depth == 0 && isOperator(static_cast<unsigned char>(c)) && !IsExponentSign(info, p, numberAfter)) {
            inCandidate(p);
        }
        if (IsTwoCharacterOperator(p, end))
            ++p;
    }
    if (depth > 0)
        inUnbalanced(info.Offset(firstOpen), info.Offset(firstOpen));
}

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
