#pragma once
// Types shared by both formula languages: the segment being parsed, the
// error thrown for every parse and evaluation failure, and the operator
// usage codes.
#include "Platform/Toolbox/MacTypes.h"

class FunctionInterpreter;
class SimpleFunctionInterpreter;

// Error kinds of the formula language (the simple language has its own codes,
// thrown in the same ParseErrorMsg).
enum ParseErrorType : UInt8 {
    kParseNoError = 0,
    kParseDivideByZero = 1,
    kParseSqrtOfNegative = 2,
    kParseLogOfNonPositive = 3,
    kParseLnOfNonPositive = 4,
    kParseUnknownError = 5,
    kParseArcSinRange = 6,
    kParseArcCosRange = 7,
    kParseNumericRequired = 8,
    kParseStringRequired = 9,
    kParseWrongArgumentCount = 10,
    kParseNotAVariable = 11,
    kParseEmptyExpression = 12,
    kParseMissingOperator = 13,
    kParseBadSyntax = 14,
    kParseUnbalancedParentheses = 15,
    kParseUnknownFunction = 16,
    kParseUnknownOperator = 17,
    kParseUnbalancedQuotes = 18,
    kParseExtraCharacters = 19
};

// Thrown by value, caught by reference. Positions are offsets of the
// offending text from the formula's first character; 0 and 0 for errors
// raised while evaluating.
struct ParseErrorMsg {
    UInt8 errorType = 0;
    SInt16 start = 0;
    SInt16 end = 0;

    ParseErrorMsg() = default;
    ParseErrorMsg(UInt8 type, SInt16 s, SInt16 e) : errorType(type), start(s), end(e) {}
};

// The role of an operator character in its context.
enum OperatorUsage : UInt8 {
    kOperatorBinary = 0,      // binary, or the prefix "!"
    kOperatorUnarySign = 1,
    kOperatorExponentSign = 2
};

// One segment of the formula text; copied for sub-segments. segmentEnd is
// inclusive; a segment with segmentStart after segmentEnd is empty. The
// formula's text must be followed by a zero byte (an SString's C view), as
// an operator at a segment's end is read with the byte after it.
struct ParseInfo {
    const char* formulaStart = nullptr;
    const char* segmentStart = nullptr;
    const char* segmentEnd = nullptr;
    FunctionInterpreter* interpreter = nullptr;
    // The root of a simple-language tree (the simple language's interpreter
    // is not a Parser, so it has a slot of its own).
    SimpleFunctionInterpreter* simpleInterpreter = nullptr;

    bool IsEmpty() const { return segmentStart > segmentEnd; }
    // 16-bit offset of p from the formula's start, clamped to the short range.
    SInt16 Offset(const char* p) const
    {
        long d = static_cast<long>(p - formulaStart);
        if (d > 32767)
            d = 32767;
        if (d < -32768)
            d = -32768;
        return static_cast<SInt16>(d);
    }
};
