#pragma once
// Operator nodes of the formula language.
#include "Source/Data/Parser/Parser.h"

class OperationParser : public Parser {
public:
    // Parses the operands: the left from the segment's start to the character
    // before op (none for a prefix operator), the right from rightStart to the
    // segment's end.
    OperationParser(ParseInfo* info, const char* op, const char* rightStart, bool hasLeft);
    ~OperationParser() override;

    double Evaluate(SString& text, bool& isString) override;
    bool IsConstant() override;
    bool IsString() override;
    bool IsNotNumeric() override;
    virtual bool ElementsAreString();
    virtual bool ElementsAreNotNumeric();

protected:
    // Clears the output and evaluates the operand sub-nodes into the fields.
    void EvaluateOperands(SString& text, bool& isString);

    double leftValue = kUnsetOperandValue;
    double rightValue = kUnsetOperandValue;
    SString leftText;
    SString rightText;
    Parser* left = nullptr;
    Parser* right = nullptr;
    bool leftIsString = false;
    bool rightIsString = false;
    ConstantKind leftKind;     // static kinds of constant operands
    ConstantKind rightKind;
    bool fHasLeft = true;      // false for the prefix "!"
    bool fNotNumeric = false;  // ElementsAreNotNumeric(), fixed once built
};

// "+" concatenates when an operand is a text that is not a number, so its
// static kind is that of its operands.
class PlusOperator : public OperationParser {
public:
    using OperationParser::OperationParser;
    double Evaluate(SString& text, bool& isString) override;
};

// The other operators always give numbers.
#define QY_DECLARE_OPERATOR(Name)                                                          \
    class Name : public OperationParser {                                                  \
    public:                                                                                \
        using OperationParser::OperationParser;                                            \
        double Evaluate(SString& text, bool& isString) override;                           \
        bool IsString() override { return false; }                                         \
        bool IsNotNumeric() override { return false; }                                     \
    };

QY_DECLARE_OPERATOR(MinusOperator)
QY_DECLARE_OPERATOR(MultiplyOperator)
QY_DECLARE_OPERATOR(DivideOperator)
QY_DECLARE_OPERATOR(ModulusOperator)
QY_DECLARE_OPERATOR(PowerOperator)
QY_DECLARE_OPERATOR(GTOperator)
QY_DECLARE_OPERATOR(LTOperator)
QY_DECLARE_OPERATOR(GTEOperator)
QY_DECLARE_OPERATOR(LTEOperator)
QY_DECLARE_OPERATOR(EQOperator)
QY_DECLARE_OPERATOR(NEOperator)
QY_DECLARE_OPERATOR(ANDOperator)
QY_DECLARE_OPERATOR(OROperator)
QY_DECLARE_OPERATOR(NOTOperator)

#undef QY_DECLARE_OPERATOR

// ";" and ":" give their right operand's value and kind.
class GlueOperator : public OperationParser {
public:
    using OperationParser::OperationParser;
    double Evaluate(SString& text, bool& isString) override;
    bool IsString() override;
    bool IsNotNumeric() override;
};

class AssignOperator : public OperationParser {
public:
    AssignOperator(ParseInfo* info, const char* op, const char* rightStart);
    double Evaluate(SString& text, bool& isString) override;
    bool IsString() override;
    bool IsNotNumeric() override;

private:
    // The variable named by the left operand, or -1.
    SInt32 fVariableIndex = -1;
    FunctionInterpreter* fInterpreter = nullptr;
};
