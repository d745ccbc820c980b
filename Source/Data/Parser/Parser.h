#pragma once
// The formula language: a formula is parsed once into a tree of Parser nodes
// (operators, functions, variables, constants folded while building) and then
// evaluated any number of times. Every node evaluates to a number, a text and
// an is-string flag. Formula text is Mac Roman; its operators include the
// bytes 0xAD (not equal), 0xB2 (less or equal) and 0xB3 (greater or equal).
#include "Source/Data/Parser/ParseInfo.h"
#include "SClass/Strings/SString.h"

class SPopupMenu;

// An operand that is unset, or a text that is not a number, keeps this number.
constexpr double kUnsetOperandValue = 4.312e-12;

// Function names; entries 0 and 1 are never matched (FindFunction's results
// for an error and for a constant).
constexpr int kNumberOfFunctions = 43;
extern const char* const kFunctions[kNumberOfFunctions];

// Operator priorities by operator code (1 "+" ... 17 ":"; 0 any other byte).
extern const SInt16 kPriorityArray[18];

// The Mac Roman bytes of the three one-character comparison operators.
constexpr char kNotEqualChar = static_cast<char>(0xAD);
constexpr char kLessOrEqualChar = static_cast<char>(0xB2);
constexpr char kGreaterOrEqualChar = static_cast<char>(0xB3);

// The static kind (IsString, IsNotNumeric) of an operand that was folded or
// written as a constant.
struct ConstantKind {
    bool isString = false;
    bool notNumeric = false;
};

class Parser {
public:
    Parser() = default;
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    virtual ~Parser();

    virtual double Evaluate(SString& text, bool& isString) = 0;
    virtual bool IsConstant();
    virtual bool IsString();
    virtual bool IsNotNumeric();
    virtual bool ConvertStringToValue(ParseInfo* info, double* value);
    virtual void CreateNewFunction(ParseInfo* info, UInt32 kind, Parser** node);
    virtual void CreateNewOperator(ParseInfo* info, const char* op, OperatorUsage usage,
                                   Parser** node);
    virtual void EvaluateConstant(ParseInfo* info, double* value, SString& text, Parser** node,
                                  bool& isString);
    virtual UInt32 FindFunction(ParseInfo* info);
    virtual const char* FindOperator(ParseInfo* info, OperatorUsage* usage);
    virtual OperatorUsage OperatorUsageByContext(ParseInfo* info, const char* op);
    virtual void Parse(ParseInfo* info, Parser** node, double* value, SString& text,
                       bool& isString);
    virtual SInt16 Priority(const char* op, OperatorUsage usage);
    [[noreturn]] virtual void ThrowError(ParseErrorType type, short start, short end);
    virtual void StripWhiteSpaceFromEnds(ParseInfo* info);
    void TrimString(ParseInfo* info);

    // Parses an operand or argument that must not be empty (error 12 at the
    // given positions otherwise); a constant sub-node is evaluated and dropped.
    void ParseRequired(ParseInfo* info, Parser** node, double* value, SString& text,
                       bool& isString, short errorStart, short errorEnd,
                       ConstantKind* kind = nullptr);
    // Evaluates a constant sub-node into the fields and destroys it; kind
    // receives the static kind the operand had (also for a literal constant).
    static void FoldIfConstant(Parser** node, double* value, SString& text, bool& isString,
                               ConstantKind* kind = nullptr);

    // The message of an error kind.
    static void ConvertErrorToString(const ParseErrorMsg& error, SString& message);

    // One formula to one result text; true on failure (result is the message).
    static bool EvaluateFormula(SString& formula, SString& result, SInt32 sigFigs);
    // Evaluates every formula between open and close in text; true when any
    // failed or a closing delimiter is missing.
    static bool CompositeEvaluate(SString& text, SString& open, SString& close, SInt32 sigFigs,
                                  SString& out);
    // Appends text to a formula as a quoted text whose backslashes and double
    // quotes are escaped, so that the formula reads it back unchanged.
    static void AppendQuotedText(SString& formula, const SString& text);

    // The pop-up of operators and functions beside a formula field: the
    // arithmetic, numeric and text groups only when asked for.
    static void FillMenuWithFunctions(SPopupMenu* menu, bool arithmetic, bool text, bool numeric);
    // A chosen item becomes the text to insert and the caret's place in it;
    // an item that is no operator or function stays as it is.
    static void ConvertFunctionPopup(SString& item, long& caret);
};

// Empties a result text without touching one that is already empty.
inline void ClearText(SString& text)
{
    if (!text.IsEmpty())
        text.Clear();
}

// Truncates toward zero to a 32-bit integer; NaN gives 0 and values outside
// the range are clamped.
SInt32 TruncateToLong(double x);
