#pragma once
// Function nodes of the formula language: the one-argument base, the
// argument-list base, RAND, and the numeric and statistical functions.
#include "Source/Data/Parser/Parser.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SStringArray.h"

// A one-argument node; also the node of a unary "+", which returns its
// argument unchanged.
class FunctionParser : public Parser {
public:
    // info's segment is the argument, with or without the call's parentheses.
    explicit FunctionParser(ParseInfo* info);
    ~FunctionParser() override;

    double Evaluate(SString& text, bool& isString) override;
    bool IsConstant() override;
    bool IsString() override { return ElementIsString(); }
    bool IsNotNumeric() override { return ElementIsNotNumeric(); }
    bool ElementIsString();
    bool ElementIsNotNumeric();

protected:
    // Evaluates the sub-node (if any) into the fields; clears the output.
    void EvaluateArgument(SString& text, bool& isString);
    // The argument as a number: a text argument is read with SString::CopyTo.
    double ArgumentNumber();

    double fValue = 0.0;
    SString fText;
    bool fIsString = false;
    Parser* fArgument = nullptr;
    // Static kind of a constant argument (see ComplexFunctionParser).
    bool fConstantIsString = false;
    bool fConstantNotNumeric = false;
};

// A node with a comma-separated argument list.
class ComplexFunctionParser : public Parser {
public:
    explicit ComplexFunctionParser(ParseInfo* info);
    ~ComplexFunctionParser() override;

    double Evaluate(SString& text, bool& isString) override;
    bool IsConstant() override;
    bool IsString() override;
    bool IsNotNumeric() override;
    virtual bool ElementIsString(SInt32 i);
    virtual bool ElementIsNotNumeric(SInt32 i);
    virtual ParseErrorType CheckParametersSelf();
    ParseErrorType CheckParameters(bool raise);

    SInt32 GetArgumentCount() const { return fArguments.GetCount(); }

protected:
    // Evaluates argument i (when it has a sub-node) into its fields.
    void EvaluateArgument(SInt32 i);
    // i must be below the argument count (all arrays have one item each).
    double ArgumentValue(SInt32 i) { return fValues.GetData()[i]; }
    const SString& ArgumentText(SInt32 i) { return *fTexts[i]; }
    // MAX and MIN: the largest or smallest argument, compared as text when
    // the arguments are text.
    double EvaluateExtreme(SString& text, bool& isString, bool wantMax);
    bool ArgumentIsString(SInt32 i) { return fIsString.GetData()[i]; }
    Parser* ArgumentNode(SInt32 i) { return fArguments.GetData()[i]; }

    TSArray<double> fValues;
    SStringArray fTexts;
    TSArray<bool> fIsString;
    TSArray<Parser*> fArguments;
    // Static kinds of constant arguments (as their nodes answered before
    // folding), so that folding never changes how a formula reads.
    TSArray<bool> fConstantIsString;
    TSArray<bool> fConstantNotNumeric;
    // IsString() of the finished node (static), asked once: -1 not yet.
    SInt8 fStaticIsString = -1;

private:
    void AddArgument(ParseInfo* info, const char* first, const char* last);
};

// RAND(m): uniform from 0 to m (1 when the argument is empty); never constant.
class RandomFunction : public Parser {
public:
    explicit RandomFunction(ParseInfo* info);
    ~RandomFunction() override;
    double Evaluate(SString& text, bool& isString) override;
    bool IsConstant() override { return false; }

private:
    Parser* fArgument = nullptr;
    double fBound = 1.0;
};

#define QY_DECLARE_FUNCTION(Name)                                                          \
    class Name : public FunctionParser {                                                   \
    public:                                                                                \
        using FunctionParser::FunctionParser;                                              \
        double Evaluate(SString& text, bool& isString) override;                           \
        bool IsString() override { return false; }                                         \
        bool IsNotNumeric() override { return false; }                                     \
    };

QY_DECLARE_FUNCTION(SinFunction)
QY_DECLARE_FUNCTION(CosFunction)
QY_DECLARE_FUNCTION(TanFunction)
QY_DECLARE_FUNCTION(ArcSinFunction)
QY_DECLARE_FUNCTION(ArcCosFunction)
QY_DECLARE_FUNCTION(ArcTanFunction)
QY_DECLARE_FUNCTION(HSinFunction)
QY_DECLARE_FUNCTION(HCosFunction)
QY_DECLARE_FUNCTION(HTanFunction)
QY_DECLARE_FUNCTION(ExpFunction)
QY_DECLARE_FUNCTION(LnFunction)
QY_DECLARE_FUNCTION(LogFunction)
QY_DECLARE_FUNCTION(AbsFunction)
QY_DECLARE_FUNCTION(SqrtFunction)
QY_DECLARE_FUNCTION(NegFunction)

#undef QY_DECLARE_FUNCTION

class MaxFunction : public ComplexFunctionParser {
public:
    using ComplexFunctionParser::ComplexFunctionParser;
    double Evaluate(SString& text, bool& isString) override;
};

class MinFunction : public ComplexFunctionParser {
public:
    using ComplexFunctionParser::ComplexFunctionParser;
    double Evaluate(SString& text, bool& isString) override;
};

#define QY_DECLARE_LIST_FUNCTION(Name)                                                     \
    class Name : public ComplexFunctionParser {                                            \
    public:                                                                                \
        explicit Name(ParseInfo* info);                                                    \
        double Evaluate(SString& text, bool& isString) override;                           \
        bool IsString() override { return false; }                                         \
        bool IsNotNumeric() override { return false; }                                     \
        ParseErrorType CheckParametersSelf() override;                                     \
    };

QY_DECLARE_LIST_FUNCTION(AvgFunction)
QY_DECLARE_LIST_FUNCTION(SDFunction)
QY_DECLARE_LIST_FUNCTION(CVFunction)

#undef QY_DECLARE_LIST_FUNCTION

// NORM(mean, sd): a normal deviate; never constant.
class NormRandFunction : public ComplexFunctionParser {
public:
    explicit NormRandFunction(ParseInfo* info);
    double Evaluate(SString& text, bool& isString) override;
    bool IsConstant() override { return false; }
    bool IsString() override { return false; }
    bool IsNotNumeric() override { return false; }
    ParseErrorType CheckParametersSelf() override;
};
