#pragma once
// IF, FOR and VAR.
#include "Source/Data/Parser/FunctionParser.h"

// IF(condition, then, else): all three are evaluated every time.
class IfFunction : public ComplexFunctionParser {
public:
    explicit IfFunction(ParseInfo* info);
    double Evaluate(SString& text, bool& isString) override;
    bool IsString() override;
    ParseErrorType CheckParametersSelf() override;
};

// FOR(init, condition, step, body, result), at most "MaxLoops" passes
// (1000 when that variable is 0 or absent).
class ForFunction : public ComplexFunctionParser {
public:
    explicit ForFunction(ParseInfo* info);
    double Evaluate(SString& text, bool& isString) override;
    bool IsString() override;
    ParseErrorType CheckParametersSelf() override;

private:
    // Evaluates argument i, or gives its constant number.
    double ArgumentResult(SInt32 i, SString& text, bool& isString);

    FunctionInterpreter* fInterpreter = nullptr;
};

// VAR(name, value): assigns; gives 0.
class VariableFunction : public ComplexFunctionParser {
public:
    explicit VariableFunction(ParseInfo* info);
    double Evaluate(SString& text, bool& isString) override;
    bool IsString() override { return false; }
    bool IsNotNumeric() override { return false; }
    ParseErrorType CheckParametersSelf() override;
};
