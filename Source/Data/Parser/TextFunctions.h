/*
 * Declares the evaluators of the text functions as parser nodes, stamped out by two macros that
 * are undefined again after use. Both give a class an Evaluate that returns a double and can pass
 * a text back through its reference parameters, plus two type questions answered by one flag.
 * One-argument functions inherit their constructors and add no check of their own; list functions
 * have their own constructor and override CheckParametersSelf.
 */
#pragma once
// The text functions of the formula language. Positions count from 1.
#include "Source/Data/Parser/FunctionParser.h"

// One-argument text functions: the argument must be a text (error 9 when
// evaluated), except for CHAR.
#define QY_DECLARE_TEXT_FUNCTION(Name, textResult)                                         \
    class Name : public FunctionParser {                                                   \
    public:                                                                                \
        using FunctionParser::FunctionParser;                                              \
        double Evaluate(SString& text, bool& isString) override;                           \
        bool IsString() override { return textResult; }                                    \
        bool IsNotNumeric() override { return textResult; }                                \
    };

// The flag describes the result, not the argument: LengthFunction works on a text but passes
// false, so IsString and IsNotNumeric both answer false without evaluating anything. The flag has
// to agree with what the class's Evaluate delivers, since other code can ask for the type before
// there is a value.
QY_DECLARE_TEXT_FUNCTION(NumToCharFunction, true)
QY_DECLARE_TEXT_FUNCTION(CharToNumFunction, false)
QY_DECLARE_TEXT_FUNCTION(LengthFunction, false)
QY_DECLARE_TEXT_FUNCTION(UppercaseFunction, true)
QY_DECLARE_TEXT_FUNCTION(LowercaseFunction, true)

#undef QY_DECLARE_TEXT_FUNCTION

// List text functions; the argument check runs when built and on every
// evaluation.
#define QY_DECLARE_TEXT_LIST_FUNCTION(Name, textResult)                                    \
    class Name : public ComplexFunctionParser {                                            \
    public:                                                                                \
        explicit Name(ParseInfo* info);                                                    \
        double Evaluate(SString& text, bool& isString) override;                           \
        bool IsString() override { return textResult; }                                    \
        bool IsNotNumeric() override { return textResult; }                                \
        ParseErrorType CheckParametersSelf() override;                                     \
    };

QY_DECLARE_TEXT_LIST_FUNCTION(SubStringFunction, true)
QY_DECLARE_TEXT_LIST_FUNCTION(FindStringFunction, false)
QY_DECLARE_TEXT_LIST_FUNCTION(WordFunction, true)
QY_DECLARE_TEXT_LIST_FUNCTION(ReplaceStringFunction, true)
QY_DECLARE_TEXT_LIST_FUNCTION(Replace1StringFunction, true)
QY_DECLARE_TEXT_LIST_FUNCTION(DeleteFunction, true)
QY_DECLARE_TEXT_LIST_FUNCTION(InsertFunction, true)
QY_DECLARE_TEXT_LIST_FUNCTION(StartStringFunction, false)
QY_DECLARE_TEXT_LIST_FUNCTION(EndStringFunction, false)
QY_DECLARE_TEXT_LIST_FUNCTION(ContainsStringFunction, false)
QY_DECLARE_TEXT_LIST_FUNCTION(TruncateStringFunction, true)

#undef QY_DECLARE_TEXT_LIST_FUNCTION
