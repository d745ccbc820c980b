/*
 * Evaluates the formula functions that choose, repeat and assign. Each constructor lets the base
 * split the argument list and then checks the count, so a wrong count throws while the formula is
 * being parsed. IF and VAR run all their arguments through the base Evaluate, while FOR drives its
 * argument nodes itself. VAR writes into the interpreter's variable table, which is how a loop's
 * body and step can influence its condition.
 */
#include "Source/Data/Parser/ControlFunctions.h"

#include "Source/Data/Parser/FunctionInterpreter.h"

#include <cmath>

// ---- IF ------------------------------------------------------------------------------------------

IfFunction::IfFunction(ParseInfo* info) : ComplexFunctionParser(info) { CheckParameters(true); }

ParseErrorType IfFunction::CheckParametersSelf()
{
    return GetArgumentCount() != 3 ? kParseWrongArgumentCount : kParseNoError;
}

bool IfFunction::IsString() { return ElementIsString(2); }

double IfFunction::Evaluate(SString& text, bool& isString)
{
    ComplexFunctionParser::Evaluate(text, isString);
    if (GetArgumentCount() != 3) {
        isString = false;
        return 0.0;
    }
    const double condition = ArgumentValue(0);
    // A condition that is not a number picks the else slot, as 0 does: IF(0,5,7) chooses slot 2
    // and gives 7.
    const SInt32 chosen = (condition != 0.0 && !std::isnan(condition)) ? 1 : 2;
    text.Assign(ArgumentText(chosen));
    isString = ArgumentIsString(chosen);
    return ArgumentValue(chosen);
}

// ---- FOR -----------------------------------------------------------------------------------------

ForFunction::ForFunction(ParseInfo* info)
    : ComplexFunctionParser(info), fInterpreter(info->interpreter)
{
    CheckParameters(true);
}

ParseErrorType ForFunction::CheckParametersSelf()
{
    return GetArgumentCount() != 5 ? kParseWrongArgumentCount : kParseNoError;
}

bool ForFunction::IsString() { return ElementIsString(4); }

double ForFunction::ArgumentResult(SInt32 i, SString& text, bool& isString)
{
    // A slot without a node keeps the number, text and kind it got when parsed.
    if (Parser* node = ArgumentNode(i))
        return node->Evaluate(text, isString);
    text.Assign(ArgumentText(i));
    isString = ArgumentIsString(i);
    return ArgumentValue(i);
}

double ForFunction::Evaluate(SString& text, bool& isString)
{
    CheckParameters(true);
    ClearText(text);
    isString = false;
    SString scratch;
    bool flag = false;
    if (Parser* init = ArgumentNode(0))
        init->Evaluate(scratch, flag);

    static const SString kMaxLoops("MaxLoops");
    SInt32 limit = fInterpreter ? TruncateToLong(fInterpreter->GetVariableValue(kMaxLoops)) : 0;
    // A negative limit is not replaced, so the loop then makes no pass.
    if (limit == 0)
        limit = 1000;
    Parser* condition = ArgumentNode(1);
    Parser* step = ArgumentNode(2);
    Parser* body = ArgumentNode(3);
    for (SInt32 pass = 0; pass < limit; ++pass) {
        const double c = condition ? condition->Evaluate(scratch, flag) : ArgumentValue(1);
        // A value that is not a number differs from 0, so here it keeps the loop going up to the
        // limit.
        if (c == 0.0)
            break;
        if (body)
            body->Evaluate(scratch, flag);
        if (step)
            step->Evaluate(scratch, flag);
    }
    // Evaluated after the loop, so the result sees the variables as the last pass left them.
    return ArgumentResult(4, text, isString);
}

// ---- VAR -----------------------------------------------------------------------------------------

VariableFunction::VariableFunction(ParseInfo* info) : ComplexFunctionParser(info)
{
    CheckParameters(true);
    auto* variable = dynamic_cast<Variable*>(ArgumentNode(0));
    if (!variable)
        ThrowError(kParseNotAVariable, 0, 0);
    // Setting 0 also marks the variable as assigned at parse time, so the interpreter does not
    // list it as unassigned.
    variable->SetValue(0.0);
}

ParseErrorType VariableFunction::CheckParametersSelf()
{
    return GetArgumentCount() != 2 ? kParseWrongArgumentCount : kParseNoError;
}

double VariableFunction::Evaluate(SString& text, bool& isString)
{
    // The value is evaluated before the assignment: with x at 4, VAR(x,x+1) reads 4 and stores 5.
    ComplexFunctionParser::Evaluate(text, isString);
    if (auto* variable = dynamic_cast<Variable*>(ArgumentNode(0))) {
        if (ElementIsString(1)) {
            SString value(ArgumentText(1));
            variable->SetValue(value);
        } else
            variable->SetValue(ArgumentValue(1));
    }
    ClearText(text);
    isString = false;
    return 0.0;
}
