/*
 * Builds and evaluates the operator nodes of a formula tree. The constructor parses each operand
 * into a sub-node or, for a constant, into the value, text and kind fields. Evaluation refreshes
 * the fields of those operands that have a sub-node, then combines them. Whether an operator works
 * on texts or on numbers is settled once, at construction, from the static kinds of its operands.
 * The fields of a constant operand must therefore stay untouched, as nothing would restore them.
 */
#include "Source/Data/Parser/OperationParser.h"

#include "Source/Data/Parser/FunctionInterpreter.h"

#include <cmath>

namespace {

// NaN needs its own test: it differs from 0.0 and would otherwise count as true.
inline bool IsTrue(double x) { return x != 0.0 && !std::isnan(x); }

}   // namespace

OperationParser::OperationParser(ParseInfo* info, const char* op, const char* rightStart,
                                 bool hasLeft)
    : fHasLeft(hasLeft)
{
    const short at = info->Offset(op);
    // A destructor does not run for an object whose constructor throws, so a left operand already
    // built would leak if the right one failed to parse.
    try {
        if (hasLeft) {
            ParseInfo l = *info;
            // Segment ends are inclusive, hence op - 1. The right side has its own start pointer
            // because an operator can be one or two characters wide.
            l.segmentEnd = op - 1;
            ParseRequired(&l, &left, &leftValue, leftText, leftIsString, at, at, &leftKind);
        }
        ParseInfo r = *info;
        r.segmentStart = rightStart;
        ParseRequired(&r, &right, &rightValue, rightText, rightIsString, at,
                      info->Offset(rightStart - 1), &rightKind);
    } catch (...) {
        delete left;
        delete right;
        throw;
    }
    // A virtual call from a base constructor runs this class's version, so an override in a
    // derived operator would have no effect on fNotNumeric.
    fNotNumeric = ElementsAreNotNumeric();
}

OperationParser::~OperationParser()
{
    delete left;
    delete right;
}

// A constant operand answers as its node did before it was folded.
bool OperationParser::ElementsAreString()
{
    if (fHasLeft && (left ? left->IsString() : leftKind.isString))
        return true;
    return right ? right->IsString() : rightKind.isString;
}

bool OperationParser::ElementsAreNotNumeric()
{
    // One operand that is not numeric is enough to switch the whole operator to texts; the other
    // operand then takes part with its text field.
    if (fHasLeft && (left ? left->IsNotNumeric() : leftKind.notNumeric))
        return true;
    return right ? right->IsNotNumeric() : rightKind.notNumeric;
}

bool OperationParser::IsConstant()
{
    // An operand without a node is either folded or absent, and neither can change.
    return (!left || left->IsConstant()) && (!right || right->IsConstant());
}

bool OperationParser::IsString() { return ElementsAreString(); }
bool OperationParser::IsNotNumeric() { return ElementsAreNotNumeric(); }

// Both operands are evaluated every time, left before right. "&" and "|" therefore do not stop
// early, and an assignment in their right operand runs whatever the left one gives.
void OperationParser::EvaluateOperands(SString& text, bool& isString)
{
    ClearText(text);
    isString = false;
    if (left)
        leftValue = left->Evaluate(leftText, leftIsString);
    if (right)
        rightValue = right->Evaluate(rightText, rightIsString);
}

double OperationParser::Evaluate(SString& text, bool& isString)
{
    EvaluateOperands(text, isString);
    return 0.0;
}

double PlusOperator::Evaluate(SString& text, bool& isString)
{
    EvaluateOperands(text, isString);
    if (fNotNumeric) {
        text.Assign(leftText);
        text.Append(rightText);
        isString = true;
        return kUnsetOperandValue;
    }
    // Reached also by text operands whose static kind is numeric: their value fields are added.
    return leftValue + rightValue;
}

double MinusOperator::Evaluate(SString& text, bool& isString)
{
    EvaluateOperands(text, isString);
    return leftValue - rightValue;
}

double MultiplyOperator::Evaluate(SString& text, bool& isString)
{
    EvaluateOperands(text, isString);
    return leftValue * rightValue;
}

double DivideOperator::Evaluate(SString& text, bool& isString)
{
    EvaluateOperands(text, isString);
    // NaN is refused along with zero, so that it does not pass silently into the result.
    if (rightValue == 0.0 || std::isnan(rightValue))
        ThrowError(kParseDivideByZero, 0, 0);
    return leftValue / rightValue;
}

double ModulusOperator::Evaluate(SString& text, bool& isString)
{
    EvaluateOperands(text, isString);
    // Integer remainder; a zero divisor or an operand outside the 32-bit
    // range (or not a number) has no remainder.
    const double l = std::trunc(leftValue);
    const double r = std::trunc(rightValue);
    // The ranges are tested in negated form because NaN fails every comparison and so is caught
    // here as well.
    if (!(l >= -2147483648.0 && l <= 2147483647.0) || !(r >= -2147483648.0 && r <= 2147483647.0) ||
        r == 0.0)
        ThrowError(kParseDivideByZero, 0, 0);
    // In 64 bits -2147483648 % -1 is simply 0, where 32-bit division would overflow. The sign
    // follows the left operand: -7.9 % 3 truncates to -7 % 3 and gives -1.
    const int64_t a = static_cast<int64_t>(l);
    const int64_t b = static_cast<int64_t>(r);
    return static_cast<double>(static_cast<SInt32>(a % b));
}

double PowerOperator::Evaluate(SString& text, bool& isString)
{
    EvaluateOperands(text, isString);
    if (leftValue > 0.0)
        return std::pow(leftValue, rightValue);
    // pow() gives NaN for a negative base with a fractional exponent, so the fraction is dropped:
    // -8 ^ 2.5 is computed as -8 ^ 2 = 64.
    if (leftValue < 0.0)
        return std::pow(leftValue, std::trunc(rightValue));
    // A base of zero or NaN gives 0 whatever the exponent, so 0 ^ 0 is 0 here, not the 1 of pow().
    return 0.0;
}

namespace {

inline SInt32 CompareTexts(const SString& a, const SString& b)
{
    return SString::Compare(a.Data(), b.Data(), a.Length(), b.Length());
}

}   // namespace

double LTOperator::Evaluate(SString& text, bool& isString)
{
    EvaluateOperands(text, isString);
    if (fNotNumeric)
        return CompareTexts(leftText, rightText) < 0 ? 1.0 : 0.0;
    return leftValue < rightValue ? 1.0 : 0.0;
}

double GTOperator::Evaluate(SString& text, bool& isString)
{
    EvaluateOperands(text, isString);
    if (fNotNumeric)
        return CompareTexts(leftText, rightText) > 0 ? 1.0 : 0.0;
    return leftValue > rightValue ? 1.0 : 0.0;
}

// The text branch asks for "not greater", so equal texts give 1. In the number branch a NaN gives
// 0, although EQOperator calls the same pair equal.
double LTEOperator::Evaluate(SString& text, bool& isString)
{
    EvaluateOperands(text, isString);
    if (fNotNumeric)
        return CompareTexts(leftText, rightText) > 0 ? 0.0 : 1.0;
    return leftValue <= rightValue ? 1.0 : 0.0;
}

double GTEOperator::Evaluate(SString& text, bool& isString)
{
    EvaluateOperands(text, isString);
    if (fNotNumeric)
        return CompareTexts(leftText, rightText) < 0 ? 0.0 : 1.0;
    return leftValue >= rightValue ? 1.0 : 0.0;
}

double EQOperator::Evaluate(SString& text, bool& isString)
{
    EvaluateOperands(text, isString);
    if (fNotNumeric)
        return leftText.IsEqual(rightText) ? 1.0 : 0.0;
    // Neither less nor greater: a value that is not a number equals anything.
    return (leftValue < rightValue || leftValue > rightValue) ? 0.0 : 1.0;
}

// The exact opposite of EQOperator, also for NaN: NaN <> 5 gives 0, where a plain != would give 1.
double NEOperator::Evaluate(SString& text, bool& isString)
{
    EvaluateOperands(text, isString);
    if (fNotNumeric)
        return leftText.IsEqual(rightText) ? 0.0 : 1.0;
    return (leftValue < rightValue || leftValue > rightValue) ? 1.0 : 0.0;
}

// In the text branch an operand is true when it is not empty, so even the text "0" counts as true
// there.
double ANDOperator::Evaluate(SString& text, bool& isString)
{
    EvaluateOperands(text, isString);
    if (fNotNumeric)
        return (!leftText.IsEmpty() && !rightText.IsEmpty()) ? 1.0 : 0.0;
    return (IsTrue(leftValue) && IsTrue(rightValue)) ? 1.0 : 0.0;
}

double OROperator::Evaluate(SString& text, bool& isString)
{
    EvaluateOperands(text, isString);
    if (fNotNumeric)
        return (!leftText.IsEmpty() || !rightText.IsEmpty()) ? 1.0 : 0.0;
    return (IsTrue(leftValue) || IsTrue(rightValue)) ? 1.0 : 0.0;
}

// Reads the right operand only; the left fields play no part.
double NOTOperator::Evaluate(SString& text, bool& isString)
{
    EvaluateOperands(text, isString);
    if (fNotNumeric)
        return rightText.IsEmpty() ? 1.0 : 0.0;
    return IsTrue(rightValue) ? 0.0 : 1.0;
}

// The left operand is evaluated first for its effects, such as an assignment, and its result is
// dropped.
double GlueOperator::Evaluate(SString& text, bool& isString)
{
    EvaluateOperands(text, isString);
    text.Assign(rightText);
    isString = right ? right->IsString() : rightKind.isString;
    return rightValue;
}

bool GlueOperator::IsString() { return right ? right->IsString() : rightKind.isString; }
bool GlueOperator::IsNotNumeric() { return right ? right->IsNotNumeric() : rightKind.notNumeric; }

// The base constructor has parsed both operands by now. If the left one is not a Variable,
// fInterpreter stays null and Evaluate just passes the right operand through.
AssignOperator::AssignOperator(ParseInfo* info, const char* op, const char* rightStart)
    : OperationParser(info, op, rightStart, true)
{
    if (auto* v = dynamic_cast<Variable*>(left)) {
        fInterpreter = v->GetInterpreter();
        fVariableIndex = v->GetIndex();
        // Marks the variable assigned even where it is read first.
        fInterpreter->SetVariableValue(0.0, fVariableIndex);
    }
}

bool AssignOperator::IsString() { return right ? right->IsString() : rightKind.isString; }
bool AssignOperator::IsNotNumeric() { return right ? right->IsNotNumeric() : rightKind.notNumeric; }

// Does not use EvaluateOperands: the left node is only the target, so its old value is not read.
double AssignOperator::Evaluate(SString& text, bool& isString)
{
    ClearText(text);
    isString = false;
    if (right)
        rightValue = right->Evaluate(rightText, rightIsString);
    if (fInterpreter) {
        // A text that is not a number is stored as text only, a text that reads as a number as
        // both text and number, and a plain number as number only. The not-numeric test comes
        // first because such an operand can also answer true to IsString().
        if (IsNotNumeric())
            fInterpreter->SetVariableStringValue(rightText, fVariableIndex);
        else if (IsString()) {
            fInterpreter->SetVariableStringValue(rightText, fVariableIndex);
            fInterpreter->SetVariableValue(rightValue, fVariableIndex);
        } else
            fInterpreter->SetVariableValue(rightValue, fVariableIndex);
    }
    text.Assign(rightText);
    isString = rightIsString;
    return rightValue;
}
