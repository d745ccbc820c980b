/*
 * Parses and evaluates the arguments of formula functions, from one-argument math to MAX, SD and
 * random numbers. FunctionParser holds a single argument, while ComplexFunctionParser splits a
 * comma list into numbered slots kept in parallel arrays. In both, an argument with a node is
 * evaluated again on each Evaluate, and one without a node keeps the value, text and kind flags it
 * got from parsing. The list functions run the base Evaluate before they read the slots, which
 * would otherwise hold older results. Wrong argument counts throw during parsing, and arguments
 * outside a function's domain throw during evaluation.
 */
#include "Source/Data/Parser/FunctionParser.h"

#include "Source/Data/Parser/NormRand.h"

#include <cmath>
#include <memory>

// ---- FunctionParser ------------------------------------------------------------------------

FunctionParser::FunctionParser(ParseInfo* info)
{
    short s = info->Offset(info->segmentStart);
    short e = info->Offset(info->segmentEnd);
    // An empty segment ends before it starts. With start 4 and end 3 both offsets become 3, so the
    // range given for an error never runs backwards.
    if (e < s)
        s = e;
    ConstantKind kind;
    ParseRequired(info, &fArgument, &fValue, fText, fIsString, s, e, &kind);
    // Kept apart from fIsString, which evaluation overwrites; these two answer the type questions
    // when there is no node.
    fConstantIsString = kind.isString;
    fConstantNotNumeric = kind.notNumeric;
}

FunctionParser::~FunctionParser() { delete fArgument; }

bool FunctionParser::IsConstant() { return !fArgument || fArgument->IsConstant(); }

bool FunctionParser::ElementIsString()
{
    return fArgument ? fArgument->IsString() : fConstantIsString;
}

bool FunctionParser::ElementIsNotNumeric()
{
    return fArgument ? fArgument->IsNotNumeric() : fConstantNotNumeric;
}

// Leaves the result in the members and hands the caller an empty text and a number kind, which is
// what a numeric function returns even when its argument is text.
void FunctionParser::EvaluateArgument(SString& text, bool& isString)
{
    ClearText(text);
    isString = false;
    if (fArgument)
        fValue = fArgument->Evaluate(fText, fIsString);
}

double FunctionParser::ArgumentNumber()
{
    if (!fIsString)
        return fValue;
    // Text is read as a number; the 0 gives x a defined value whatever CopyTo finds.
    double x = 0.0;
    fText.CopyTo(x);
    return x;
}

double FunctionParser::Evaluate(SString& text, bool& isString)
{
    if (fArgument)
        fValue = fArgument->Evaluate(fText, fIsString);
    text.Assign(fText);
    isString = fIsString;
    return fValue;
}

// Writes one Evaluate per function. The expression is pasted in as the tail of the body, so it may
// hold a range test followed by the return, but a comma outside parentheses would split the macro
// argument.
#define QY_NUMERIC_FUNCTION(Name, expression)                                              \
    double Name::Evaluate(SString& text, bool& isString)                                   \
    {                                                                                      \
        EvaluateArgument(text, isString);                                                  \
        const double x = ArgumentNumber();                                                 \
        expression;                                                                        \
    }

// The arcsine and arccosine tests are negated ranges, so a value that is not a number fails them
// and throws. The logarithm and square root tests are false for such a value, which therefore
// passes through to the result. Square root accepts 0, the logarithms do not.
QY_NUMERIC_FUNCTION(SinFunction, return std::sin(x))
QY_NUMERIC_FUNCTION(CosFunction, return std::cos(x))
QY_NUMERIC_FUNCTION(TanFunction, return std::tan(x))
QY_NUMERIC_FUNCTION(ArcSinFunction, if (!(x >= -1.0 && x <= 1.0)) ThrowError(kParseArcSinRange, 0, 0);
                    return std::asin(x))
QY_NUMERIC_FUNCTION(ArcCosFunction, if (!(x >= -1.0 && x <= 1.0)) ThrowError(kParseArcCosRange, 0, 0);
                    return std::acos(x))
QY_NUMERIC_FUNCTION(ArcTanFunction, return std::atan(x))
QY_NUMERIC_FUNCTION(HSinFunction, return std::sinh(x))
QY_NUMERIC_FUNCTION(HCosFunction, return std::cosh(x))
QY_NUMERIC_FUNCTION(HTanFunction, return std::tanh(x))
QY_NUMERIC_FUNCTION(ExpFunction, return std::exp(x))
QY_NUMERIC_FUNCTION(LnFunction, if (x <= 0.0) ThrowError(kParseLnOfNonPositive, 0, 0);
                    return std::log(x))
QY_NUMERIC_FUNCTION(LogFunction, if (x <= 0.0) ThrowError(kParseLogOfNonPositive, 0, 0);
                    return std::log10(x))
QY_NUMERIC_FUNCTION(AbsFunction, return std::fabs(x))
QY_NUMERIC_FUNCTION(SqrtFunction, if (x < 0.0) ThrowError(kParseSqrtOfNegative, 0, 0);
                    return std::sqrt(x))
QY_NUMERIC_FUNCTION(NegFunction, return -x)

#undef QY_NUMERIC_FUNCTION

// ---- ComplexFunctionParser -------------------------------------------------------------------

ComplexFunctionParser::ComplexFunctionParser(ParseInfo* info)
{
    try {
        ParseInfo list = *info;
        TrimString(&list);
        // Empty parentheses give a count of 0, not one empty slot.
        if (list.IsEmpty())
            return;
        const char* end = list.segmentEnd;
        const char* argStart = list.segmentStart;
        // Commas split only at depth 0 and outside quotes: f(a,g(b,c),"x,y") has three slots.
        SInt32 depth = 0;
        bool inQuotes = false;
        for (const char* p = list.segmentStart;; ++p) {
            const char c = *p;
            bool separator = false;
            // Within quotes parentheses and commas are plain text. A backslash before a quote or
            // another backslash skips that character, so an escaped quote does not close the text;
            // the test against end keeps the look-ahead inside the list.
            if (inQuotes) {
                if (c == '"')
                    inQuotes = false;
                else if (c == '\\' && p < end && (p[1] == '"' || p[1] == '\\'))
                    ++p;
            } else if (c == '"') {
                inQuotes = true;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                // Checked at once rather than at the end, so that a closing parenthesis before its
                // opening one is refused although the two would balance.
                if (--depth < 0)
                    ThrowError(kParseUnbalancedParentheses, info->Offset(p), info->Offset(p));
            } else if (c == ',' && depth == 0) {
                separator = true;
            }
            if (separator) {
                // For an empty slot p - 1 lies just before argStart, which makes a segment of no
                // characters.
                AddArgument(info, argStart, p - 1);
                argStart = p + 1;
                if (p >= end)
                    break;   // f(a,) has one argument
            } else if (p >= end) {
                if (depth > 0)
                    ThrowError(kParseUnbalancedParentheses, info->Offset(end), info->Offset(end));
                // Text whose last quote is escaped ends here too: the skip has moved p onto end
                // with inQuotes still set.
                if (inQuotes)
                    ThrowError(kParseUnbalancedQuotes, info->Offset(end), info->Offset(end));
                AddArgument(info, argStart, end);
                break;
            }
        }
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the nodes of the finished
        // slots are freed here.
        for (SInt32 i = 0; i < fArguments.GetCount(); ++i)
            delete fArguments[i];
        throw;
    }
}

ComplexFunctionParser::~ComplexFunctionParser()
{
    for (SInt32 i = 0; i < fArguments.GetCount(); ++i)
        delete fArguments[i];
}

void ComplexFunctionParser::AddArgument(ParseInfo* info, const char* first, const char* last)
{
    // Appends a slot by writing one past the last index. Each array gets its default before
    // anything is parsed, so they stay equally long when the slot is empty or the parse throws.
    const SInt32 i = fArguments.GetCount();
    fArguments[i] = nullptr;
    fValues[i] = 0.0;
    fIsString[i] = false;
    fConstantIsString[i] = false;
    fConstantNotNumeric[i] = false;
    fTexts[i]->Clear();

    ParseInfo arg = *info;
    arg.segmentStart = first;
    arg.segmentEnd = last;
    // The stripped copy serves the empty test and the error offsets; the parse itself gets the
    // unstripped segment.
    ParseInfo bare = arg;
    StripWhiteSpaceFromEnds(&bare);
    if (bare.IsEmpty())
        return;   // a deliberate empty slot, as in f(a,,b)
    Parser* node = nullptr;
    double value = 0.0;
    bool isString = false;
    SString text;
    ConstantKind kind;
    ParseRequired(&arg, &node, &value, text, isString, info->Offset(bare.segmentStart),
                  info->Offset(bare.segmentEnd), &kind);
    // Copied only after a successful parse. If it throws, the slot still holds null, which the
    // constructor's cleanup can delete without effect.
    fArguments[i] = node;
    fValues[i] = value;
    fIsString[i] = isString;
    fConstantIsString[i] = kind.isString;
    fConstantNotNumeric[i] = kind.notNumeric;
    fTexts[i]->Assign(text);
}

bool ComplexFunctionParser::ElementIsString(SInt32 i)
{
    if (i < 0 || i >= fArguments.GetCount())
        return false;
    Parser* node = fArguments[i];
    return node ? node->IsString() : fConstantIsString[i];
}

bool ComplexFunctionParser::ElementIsNotNumeric(SInt32 i)
{
    if (i < 0 || i >= fArguments.GetCount())
        return false;
    Parser* node = fArguments[i];
    return node ? node->IsNotNumeric() : fConstantNotNumeric[i];
}

ParseErrorType ComplexFunctionParser::CheckParametersSelf() { return kParseNoError; }

// Called by the derived constructors, not by the base one, because a virtual call made during base
// construction would not reach their CheckParametersSelf. With raise false the code is only
// returned.
ParseErrorType ComplexFunctionParser::CheckParameters(bool raise)
{
    ParseErrorType code = CheckParametersSelf();
    if (raise && code != kParseNoError)
        ThrowError(code, 0, 0);
    return code;
}

// Slots without a node count as constant, and so does a list with no arguments.
bool ComplexFunctionParser::IsConstant()
{
    for (SInt32 i = 0; i < fArguments.GetCount(); ++i)
        if (fArguments[i] && !fArguments[i]->IsConstant())
            return false;
    return true;
}

bool ComplexFunctionParser::IsString()
{
    for (SInt32 i = 0; i < fArguments.GetCount(); ++i)
        if (ElementIsString(i))
            return true;
    return false;
}

bool ComplexFunctionParser::IsNotNumeric()
{
    for (SInt32 i = 0; i < fArguments.GetCount(); ++i)
        if (ElementIsNotNumeric(i))
            return true;
    return false;
}

void ComplexFunctionParser::EvaluateArgument(SInt32 i)
{
    // A slot without a node is left alone, which keeps its parsed constant across evaluations.
    if (Parser* node = fArguments.GetData()[i]) {
        bool flag = false;
        fValues.GetData()[i] = node->Evaluate(*fTexts[i], flag);
        fIsString.GetData()[i] = flag;
    }
}

double ComplexFunctionParser::Evaluate(SString& text, bool& isString)
{
    ClearText(text);
    const SInt32 n = fArguments.GetCount();
    for (SInt32 i = 0; i < n; ++i)
        EvaluateArgument(i);
    // The kind is worked out at the first evaluation and then kept; a negative value means not yet
    // known. IsString is virtual, so a derived class can decide by its own rule, as IF does. The 0
    // returned below is no result, derived functions compute their own.
    if (fStaticIsString < 0)
        fStaticIsString = IsString() ? 1 : 0;
    isString = fStaticIsString != 0;
    return 0.0;
}

// ---- RAND --------------------------------------------------------------------------------------

RandomFunction::RandomFunction(ParseInfo* info)
{
    ParseInfo arg = *info;
    TrimString(&arg);
    if (arg.IsEmpty())
        return;
    SString text;
    bool isString = false;
    Parse(&arg, &fArgument, &fBound, text, isString);
    FoldIfConstant(&fArgument, &fBound, text, isString);
    // A constant text bound is turned into a number here, because Evaluate converts only what a
    // node gives it.
    if (!fArgument && isString) {
        fBound = 0.0;
        text.CopyTo(fBound);
    }
}

RandomFunction::~RandomFunction() { delete fArgument; }

double RandomFunction::Evaluate(SString& text, bool& isString)
{
    ClearText(text);
    isString = false;
    if (fArgument) {
        SString t;
        bool flag = false;
        // The bound is evaluated for each draw, so it can follow a variable that changes between
        // evaluations.
        fBound = fArgument->Evaluate(t, flag);
        if (flag) {
            fBound = 0.0;
            t.CopyTo(fBound);
        }
    }
    return fBound * FormulaRandom() * 4.656612875245797e-10;
}

// ---- MAX, MIN ----------------------------------------------------------------------------------

double ComplexFunctionParser::EvaluateExtreme(SString& text, bool& isString, bool wantMax)
{
    ComplexFunctionParser::Evaluate(text, isString);
    const SInt32 n = GetArgumentCount();
    if (n == 0) {
        isString = false;
        return 0.0;
    }
    // For text the winner goes out through text and the number returned is 0. Only a strict order
    // replaces best, so among equal texts the earliest slot wins.
    if (isString) {
        SInt32 best = 0;
        for (SInt32 i = 1; i < n; ++i) {
            const SString& a = ArgumentText(i);
            const SString& b = ArgumentText(best);
            const int order = SString::Compare(a.Data(), b.Data(), a.Length(), b.Length());
            if (wantMax ? order > 0 : order < 0)
                best = i;
        }
        text.Assign(ArgumentText(best));
        return 0.0;
    }
    double result = ArgumentValue(0);
    // For 3, 7, 5 the running result is 3, 7, 7 with wantMax and stays 3 without it.
    for (SInt32 i = 1; i < n; ++i) {
        const double x = ArgumentValue(i);
        // MAX takes x also when result is not a number; MIN keeps it.
        if (wantMax ? !(result >= x) : result > x)
            result = x;
    }
    return result;
}

double MaxFunction::Evaluate(SString& text, bool& isString)
{
    return EvaluateExtreme(text, isString, true);
}

double MinFunction::Evaluate(SString& text, bool& isString)
{
    return EvaluateExtreme(text, isString, false);
}

// ---- AVG, SD, CV, NORM ---------------------------------------------------------------------------

AvgFunction::AvgFunction(ParseInfo* info) : ComplexFunctionParser(info) { CheckParameters(true); }
ParseErrorType AvgFunction::CheckParametersSelf() { return kParseNoError; }

double AvgFunction::Evaluate(SString& text, bool& isString)
{
    ComplexFunctionParser::Evaluate(text, isString);
    const SInt32 n = GetArgumentCount();
    double sum = 0.0;
    // Empty slots hold 0 and count in n: AVG(1,,5) is 6 / 3 = 2.
    for (SInt32 i = 0; i < n; ++i)
        sum += ArgumentValue(i);
    return sum / static_cast<double>(n);
}

SDFunction::SDFunction(ParseInfo* info) : ComplexFunctionParser(info) { CheckParameters(true); }

ParseErrorType SDFunction::CheckParametersSelf()
{
    return GetArgumentCount() < 2 ? kParseWrongArgumentCount : kParseNoError;
}

namespace {

// Sample standard deviation and mean of the arguments.
template <class F>
double SampleSD(SInt32 n, F value, double* mean)
{
    // Calls value twice per argument, first for the mean and then for the deviations, so value
    // should read stored results rather than evaluate again. For 2, 4, 6 the mean is 4, q is 8 and
    // the result is the root of 8 / 2, which is 2. The divisor n - 1 needs at least two arguments;
    // both callers check that first.
    double sum = 0.0;
    for (SInt32 i = 0; i < n; ++i)
        sum += value(i);
    const double m = sum / static_cast<double>(n);
    double q = 0.0;
    for (SInt32 i = 0; i < n; ++i) {
        const double d = value(i) - m;
        q += d * d;
    }
    *mean = m;
    return std::sqrt(q / static_cast<double>(n - 1));
}

}   // namespace

double SDFunction::Evaluate(SString& text, bool& isString)
{
    // The constructor throws on a wrong count; here the same check gives a plain 0 and evaluates
    // no argument.
    if (CheckParametersSelf() != kParseNoError) {
        ClearText(text);
        isString = false;
        return 0.0;
    }
    ComplexFunctionParser::Evaluate(text, isString);
    double mean = 0.0;
    return SampleSD(GetArgumentCount(), [this](SInt32 i) { return ArgumentValue(i); }, &mean);
}

CVFunction::CVFunction(ParseInfo* info) : ComplexFunctionParser(info) { CheckParameters(true); }

ParseErrorType CVFunction::CheckParametersSelf()
{
    return GetArgumentCount() < 2 ? kParseWrongArgumentCount : kParseNoError;
}

double CVFunction::Evaluate(SString& text, bool& isString)
{
    if (CheckParametersSelf() != kParseNoError) {
        ClearText(text);
        isString = false;
        return 0.0;
    }
    ComplexFunctionParser::Evaluate(text, isString);
    double mean = 0.0;
    const double sd =
        SampleSD(GetArgumentCount(), [this](SInt32 i) { return ArgumentValue(i); }, &mean);
    // A fraction, not a percentage: 2, 4, 6 gives 2 / 4 = 0.5.
    return sd / mean;
}

NormRandFunction::NormRandFunction(ParseInfo* info) : ComplexFunctionParser(info)
{
    CheckParameters(true);
}

ParseErrorType NormRandFunction::CheckParametersSelf()
{
    return GetArgumentCount() != 2 ? kParseWrongArgumentCount : kParseNoError;
}

double NormRandFunction::Evaluate(SString& text, bool& isString)
{
    if (CheckParametersSelf() != kParseNoError) {
        ClearText(text);
        isString = false;
        return 0.0;
    }
    // The arguments are evaluated every time, so the spare deviate is scaled
    // by this evaluation's mean and sd.
    ComplexFunctionParser::Evaluate(text, isString);
    // The base evaluation may have set this for a text argument, but the result is a number.
    isString = false;
    // With mean 10, sd 2 and a deviate of 1.5 the result is 13.
    return ArgumentValue(0) + ArgumentValue(1) * StandardNormRand();
}
