#pragma once
// The simple formula language: the numbers-only twin of the formula language
// that Boolean gates evaluate once per event on worker threads. A formula is
// split recursively into a tree of SimpleParser nodes (constant parts folded
// while it is built); the interpreter then compiles the tree into flat
// register code, so an evaluation performs no allocation and no virtual call.
#include "Source/Data/Parser/ParseInfo.h"

#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

#include <memory>
#include <vector>

class SimpleFunctionInterpreter;
class SimpleCode;

// Error codes of the simple language, thrown in a ParseErrorMsg.
enum SimpleParseErrorType : UInt8 {
    kSimpleDivideByZero = 0,
    kSimpleSqrtOfNegative = 1,
    kSimpleLogOfNonPositive = 2,
    kSimpleLnOfNonPositive = 3,
    kSimpleArcSinRange = 5,
    kSimpleArcCosRange = 6,
    kSimpleEmptySegment = 7,
    kSimpleMissingOperator = 8,
    kSimpleBadSyntax = 9,
    kSimpleUnbalancedParentheses = 10,
    kSimpleUnknownFunction = 11,
    kSimpleUnknownOperator = 12
};

// Role of an operator character: 0 binary or the prefix "!", 1 unary sign,
// 2 sign of an exponent inside a number.
enum SimpleOperatorUsage : UInt8 {
    kSimpleOperatorBinary = 0,
    kSimpleOperatorUnarySign = 1,
    kSimpleOperatorExponentSign = 2
};

constexpr SInt32 kSimplePriorityCount = 18;
extern const SInt16 kSimplePriorityArray[kSimplePriorityCount];
// Entries 0 to 24: entry 0 empty, entry 1 the byte 0x01, then the names.
constexpr SInt32 kSimpleFunctionCount = 25;
extern const char* const kSimpleFunctions[kSimpleFunctionCount];

// Drops the calling thread's spare deviate of NORM.
void ClearSimpleNormSpare();

// Register of a value in the compiled code.
typedef UInt32 SimpleRegister;

// The abstract node.
class SimpleParser {
public:
    SimpleParser() = default;
    SimpleParser(const SimpleParser&) = delete;
    SimpleParser& operator=(const SimpleParser&) = delete;
    virtual ~SimpleParser();

    virtual double Evaluate() = 0;
    virtual bool IsConstant() { return true; }
    virtual bool ConvertStringToValue(ParseInfo* info, double* value);
    virtual void CreateNewFunction(ParseInfo* info, unsigned long kind, SimpleParser** node);
    virtual void CreateNewOperator(ParseInfo* info, const char* op, SimpleOperatorUsage usage,
                                   SimpleParser** node);
    virtual void EvaluateConstant(ParseInfo* info, double* value, SimpleParser** node);
    virtual unsigned long FindFunction(ParseInfo* info);
    virtual const char* FindOperator(ParseInfo* info, SimpleOperatorUsage* usage);
    virtual SimpleOperatorUsage OperatorUsageByContext(ParseInfo* info, const char* op);
    virtual void Parse(ParseInfo* info, SimpleParser** node, double* value);
    virtual SInt16 Priority(const char* op, SimpleOperatorUsage usage);
    [[noreturn]] virtual void ThrowError(SimpleParseErrorType type, SInt16 start, SInt16 end);
    virtual void StripWhiteSpaceFromEnds(ParseInfo* info);
    void TrimString(ParseInfo* info);

    // Appends this node's code (its operands first, in evaluation order) and
    // returns the register that receives its value.
    virtual SimpleRegister EmitCode(SimpleCode& code) = 0;

protected:
    // Parses a segment into an operand: a sub-node, or its folded number.
    void ParseOperand(ParseInfo* info, std::unique_ptr<SimpleParser>& node, double* value);
};

// --- operators ------------------------------------------------------------------

class SimpleOperationParser : public SimpleParser {
public:
    // Builds from the text before and after the operator; hasLeft is false
    // for the prefix "!".
    SimpleOperationParser(ParseInfo* info, const char* op, SInt32 opLength, bool hasLeft);

    double Evaluate() override;
    bool IsConstant() override;
    SimpleRegister EmitCode(SimpleCode& code) override;

protected:
    void EvaluateOperands();
    virtual double Compute(double left, double right);
    virtual UInt8 OpCode() const = 0;

    double fLeftValue = 0;
    double fRightValue = 0;
    std::unique_ptr<SimpleParser> fLeft;   // null when constant, absent or folded
    std::unique_ptr<SimpleParser> fRight;
    bool fHasLeft = true;
};

#define QY_SIMPLE_OPERATOR(Name)                                                  \
    class Name : public SimpleOperationParser {                                   \
    public:                                                                       \
        using SimpleOperationParser::SimpleOperationParser;                      \
        double Evaluate() override;                                               \
                                                                                  \
    protected:                                                                    \
        double Compute(double left, double right) override;                       \
        UInt8 OpCode() const override;                                            \
    };
QY_SIMPLE_OPERATOR(SimplePlusOperator)
QY_SIMPLE_OPERATOR(SimpleMinusOperator)
QY_SIMPLE_OPERATOR(SimpleMultiplyOperator)
QY_SIMPLE_OPERATOR(SimpleDivideOperator)
QY_SIMPLE_OPERATOR(SimpleModulusOperator)
QY_SIMPLE_OPERATOR(SimplePowerOperator)
QY_SIMPLE_OPERATOR(SimpleLTOperator)
QY_SIMPLE_OPERATOR(SimpleGTOperator)
QY_SIMPLE_OPERATOR(SimpleLTEOperator)
QY_SIMPLE_OPERATOR(SimpleGTEOperator)
QY_SIMPLE_OPERATOR(SimpleEQOperator)
QY_SIMPLE_OPERATOR(SimpleNEOperator)
QY_SIMPLE_OPERATOR(SimpleANDOperator)
QY_SIMPLE_OPERATOR(SimpleOROperator)
QY_SIMPLE_OPERATOR(SimpleNOTOperator)
#undef QY_SIMPLE_OPERATOR

// --- one-argument functions -----------------------------------------------------

// The node of a unary "+" (returns its argument) and the base of the
// one-argument functions. The segment runs from the call's "(" to its last
// ")" (or is the operand of a unary sign).
class SimpleFunctionParser : public SimpleParser {
public:
    explicit SimpleFunctionParser(ParseInfo* info);

    double Evaluate() override;
    bool IsConstant() override;
    SimpleRegister EmitCode(SimpleCode& code) override;

protected:
    virtual double Compute(double argument);
    virtual UInt8 OpCode() const;

    double fValue = 0;
    std::unique_ptr<SimpleParser> fElement;
};

#define QY_SIMPLE_FUNCTION(Name)                                                  \
    class Name : public SimpleFunctionParser {                                    \
    public:                                                                       \
        using SimpleFunctionParser::SimpleFunctionParser;                        \
                                                                                  \
    protected:                                                                    \
        double Compute(double argument) override;                                 \
        UInt8 OpCode() const override;                                            \
    };
QY_SIMPLE_FUNCTION(SimpleSinFunction)
QY_SIMPLE_FUNCTION(SimpleCosFunction)
QY_SIMPLE_FUNCTION(SimpleTanFunction)
QY_SIMPLE_FUNCTION(SimpleArcSinFunction)
QY_SIMPLE_FUNCTION(SimpleArcCosFunction)
QY_SIMPLE_FUNCTION(SimpleArcTanFunction)
QY_SIMPLE_FUNCTION(SimpleHSinFunction)
QY_SIMPLE_FUNCTION(SimpleHCosFunction)
QY_SIMPLE_FUNCTION(SimpleHTanFunction)
QY_SIMPLE_FUNCTION(SimpleExpFunction)
QY_SIMPLE_FUNCTION(SimpleLnFunction)
QY_SIMPLE_FUNCTION(SimpleLogFunction)
QY_SIMPLE_FUNCTION(SimpleAbsFunction)
QY_SIMPLE_FUNCTION(SimpleSqrtFunction)
QY_SIMPLE_FUNCTION(SimpleNegFunction)
#undef QY_SIMPLE_FUNCTION

// --- argument-list functions ----------------------------------------------------

class SimpleComplexFunctionParser : public SimpleParser {
public:
    // info is the argument segment (from the "(" to the last ")");
    // callStart and callEnd are the positions of the whole call.
    SimpleComplexFunctionParser(ParseInfo* info, SInt16 callStart, SInt16 callEnd);

    double Evaluate() override;  // evaluates the arguments, returns 0
    bool IsConstant() override;
    SimpleRegister EmitCode(SimpleCode& code) override;
    SInt32 GetArgumentCount() const { return static_cast<SInt32>(fElements.size()); }

protected:
    // Called by the subclasses' constructors: error 9 unless the count fits.
    void CheckArgumentCount(SInt32 minimum, SInt32 maximum);
    virtual double Compute(const double* arguments, SInt32 count);
    virtual UInt8 OpCode() const;

    std::vector<double> fValues;
    std::vector<std::unique_ptr<SimpleParser>> fElements;  // null for folded arguments
    SInt16 fCallStart = 0;
    SInt16 fCallEnd = 0;
};

#define QY_SIMPLE_COMPLEX_FUNCTION(Name)                                          \
    class Name : public SimpleComplexFunctionParser {                             \
    public:                                                                       \
        Name(ParseInfo* info, SInt16 callStart, SInt16 callEnd);                  \
                                                                                  \
    protected:                                                                    \
        double Compute(const double* arguments, SInt32 count) override;          \
        UInt8 OpCode() const override;                                            \
    };
QY_SIMPLE_COMPLEX_FUNCTION(SimpleIfFunction)
QY_SIMPLE_COMPLEX_FUNCTION(SimpleMaxFunction)
QY_SIMPLE_COMPLEX_FUNCTION(SimpleMinFunction)
QY_SIMPLE_COMPLEX_FUNCTION(SimpleAvgFunction)
QY_SIMPLE_COMPLEX_FUNCTION(SimpleSDFunction)
QY_SIMPLE_COMPLEX_FUNCTION(SimpleCVFunction)
#undef QY_SIMPLE_COMPLEX_FUNCTION

// NORM(mean, sd): a normal deviate. The spare deviate of each pair is kept
// standard, per thread, and scaled by the mean and sd of the call that
// takes it. Never constant.
class SimpleNormRandFunction : public SimpleComplexFunctionParser {
public:
    SimpleNormRandFunction(ParseInfo* info, SInt16 callStart, SInt16 callEnd);
    double Evaluate() override;
    bool IsConstant() override { return false; }

protected:
    double Compute(const double* arguments, SInt32 count) override;
    UInt8 OpCode() const override;
};

// RAND(m): uniform from 0 to m (1 when the parentheses are empty).
class SimpleRandomFunction : public SimpleParser {
public:
    explicit SimpleRandomFunction(ParseInfo* info);

    double Evaluate() override;
    bool IsConstant() override { return false; }
    SimpleRegister EmitCode(SimpleCode& code) override;

private:
    std::unique_ptr<SimpleParser> fElement;
    double fUpperBound = 1;
};

class SimpleVariable : public SimpleParser {
public:
    explicit SimpleVariable(ParseInfo* info);

    double Evaluate() override;
    bool IsConstant() override { return false; }
    SimpleRegister EmitCode(SimpleCode& code) override;
    SInt32 GetIndex() const { return fIndex; }

private:
    SimpleFunctionInterpreter* fInterpreter = nullptr;
    SInt32 fIndex = 0;
};

// --- the interpreter --------------------------------------------------------------

// One compiled instruction: dst = op(a, b, c), or op over argCount
// registers listed from argStart in the argument table.
struct SimpleInstruction {
    UInt8 op = 0;
    SimpleRegister dst = 0;
    SimpleRegister a = 0;
    SimpleRegister b = 0;
    SimpleRegister c = 0;
    UInt32 argStart = 0;
    UInt32 argCount = 0;
};

// The flat form of a tree. Registers: the variables first (their numbers
// live there), then constants, then one register per instruction.
class SimpleCode {
public:
    SimpleRegister AddConstant(double value);
    SimpleRegister AddInstruction(SimpleInstruction instruction);
    UInt32 AddArguments(const std::vector<SimpleRegister>& registers);

    std::vector<SimpleInstruction> fCode;
    std::vector<SimpleRegister> fArguments;
    std::vector<double> fConstants;      // numbered after the variables
    SInt32 fVariableCount = 0;
    bool fDrawsRandom = false;           // RAND or NORM present: events in order
};

// Final, so that the per-event calls through it are direct.
class SimpleFunctionInterpreter final : public SimpleParser {
public:
    // Parses the segment (a leading "=" skipped), folds a constant formula
    // and compiles the rest. Throws ParseErrorMsg.
    explicit SimpleFunctionInterpreter(ParseInfo* info);
    // Convenience: parses a whole formula text.
    explicit SimpleFunctionInterpreter(const SString& formula);
    ~SimpleFunctionInterpreter() override;

    // Evaluates the formula for the variables' current numbers. Throws
    // ParseErrorMsg (positions 0 and 0) on an evaluation error.
    double Evaluate() override;
    bool IsConstant() override;
    SimpleRegister EmitCode(SimpleCode& code) override;

    // Variables in the order first met; names are case-sensitive. Indices
    // out of range read 0 or false and change nothing.
    virtual SInt32 AddVariable(ParseInfo* info);
    virtual double GetVariableValue(SInt32 index);
    virtual SInt32 GetNumberOfVariables();
    virtual bool GetVariableName(SInt32 index, SString& name);
    virtual bool SetVariableValue(double value, SInt32 index);

    // Evaluates count events: variable i takes event k's number from
    // columns[i][k] (a null column, or i at or beyond columnCount, keeps the
    // variable's number); results[k] receives event k's result. Gives what
    // setting the variables and calling Evaluate() per event gives, the
    // error of the first failing event included; afterwards the variables
    // hold the last event's numbers.
    void EvaluateEvents(const float* const* columns, SInt32 columnCount, SInt32 count,
                        double* results);
    void EvaluateEvents(const double* const* columns, SInt32 columnCount, SInt32 count,
                        double* results);

    // The tree's own evaluation (node by node), without the compiled code.
    double EvaluateTree();

private:
    void Build(ParseInfo* info);
    void Compile();
    double Run();
    template <class T>
    void RunEvents(const T* const* columns, SInt32 columnCount, SInt32 count, double* results);
    template <class T>
    void RunBlock(const T* const* columns, SInt32 columnCount, SInt32 first, SInt32 n,
                  double* results);

    std::unique_ptr<SimpleParser> fRoot;
    double fResult = 0;
    SStringArray fNames;
    std::vector<double> fRegisters;  // variables, constants, instruction results
    SimpleCode fCode;
    SimpleRegister fResultRegister = 0;
    std::vector<double> fBlock;      // the registers of a block of events
    std::vector<double> fScratch;    // the arguments of a list function
};
