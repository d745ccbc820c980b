#pragma once
// Helpers of the formula tests: build a formula's interpreter and evaluate.
#include "Source/Data/Parser/FunctionInterpreter.h"

#include <memory>
#include <optional>
#include <string>

// The formula's result: a number, a text, or the error code raised while
// building or evaluating.
struct FormulaOutcome {
    bool built = false;
    int error = 0;          // 0: no error
    bool isString = false;
    double value = 0.0;
    std::string text;
};

// Owns the formula text for the interpreter's lifetime.
struct BuiltFormula {
    SString text;
    std::unique_ptr<FunctionInterpreter> interpreter;
    ParseErrorMsg error;
    bool failed = false;
};

inline std::unique_ptr<BuiltFormula> BuildFormula(const std::string& formula)
{
    auto b = std::make_unique<BuiltFormula>();
    b->text.Assign(formula.data(), static_cast<SInt32>(formula.size()));
    const char* p = static_cast<const char*>(b->text);
    ParseInfo info;
    info.formulaStart = p;
    info.segmentStart = p;
    info.segmentEnd = p + b->text.Length() - 1;
    try {
        b->interpreter = std::make_unique<FunctionInterpreter>(&info);
    } catch (const ParseErrorMsg& e) {
        b->error = e;
        b->failed = true;
    }
    return b;
}

inline FormulaOutcome RunFormula(const std::string& formula)
{
    FormulaOutcome out;
    auto b = BuildFormula(formula);
    if (b->failed) {
        out.error = b->error.errorType;
        return out;
    }
    out.built = true;
    SString text;
    bool isString = false;
    try {
        out.value = b->interpreter->Evaluate(text, isString);
    } catch (const ParseErrorMsg& e) {
        out.error = e.errorType;
        return out;
    }
    out.isString = isString;
    out.text.assign(text.Data(), static_cast<size_t>(text.Length()));
    return out;
}
