// The simple formula language: parsing, folding, the nodes' own evaluation,
// and the compiled register code that evaluates a formula per event.
#include "Source/Data/Parser/SimpleParser.h"

#include "Source/Data/Parser/NormRand.h"
#include "Source/Data/Parser/ParseCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Operation codes of the compiled form.
enum : UInt8 {
    // Each node returns its code from OpCode(), and Run and RunBlock switch on it. The codes are
    // matched by name and not by range, so their order carries no meaning.
    kOpAdd, kOpSub, kOpMul, kOpDiv, kOpMod, kOpPow,
    kOpLT, kOpGT, kOpLE, kOpGE, kOpEQ, kOpNE, kOpAND, kOpOR, kOpNOT,
    kOpSin, kOpCos, kOpTan, kOpAsin, kOpAcos, kOpAtan, kOpSinh, kOpCosh, kOpTanh,
    kOpExp, kOpLn, kOpLog, kOpAbs, kOpSqrt, kOpNeg,
    kOpRand, kOpIf, kOpMax, kOpMin, kOpAvg, kOpSD, kOpCV, kOpNorm,
    kOpNone = 255
};

// Multiplying a draw by this maps 2147483647 to about 1; the second factor maps it to about 2, so
// that subtracting 1 centres the result on 0.
constexpr double kRandFactor = 4.656612875245797e-10;      // 1 / 2147483647
constexpr double kRandFactor2 = 9.313225750491594e-10;     // 2 / 2147483647
// While code is being emitted the number of constants is still growing, so an instruction's final
// register is unknown. It is recorded as flag plus instruction index, and Compile rewrites it:
// with 2 variables and 3 constants, 0x80000002 becomes register 2 + 3 + 2 = 7.
constexpr UInt32 kInstructionFlag = 0x80000000u;            // register of an instruction, before layout
// Events handled per pass of RunBlock. Each register owns this many consecutive doubles in fBlock,
// so register r starts at r * 256.
constexpr SInt32 kBlockSize = 256;

[[noreturn]] void EvaluationError(UInt8 code)
{
    // The offsets are 0 because the arithmetic knows nothing of the formula text. RunBlock relies
    // on this exception type to notice a failing row.
    throw ParseErrorMsg(code, 0, 0);
}

using ParseCommon::IsWhite;
using ParseCommon::IsDigitChar;

// A value that is not a number counts as 0.
inline bool IsTrue(double x)
{
    // NaN != 0 is true in C++, so the second test is what makes NaN count as false. Infinities are
    // true.
    return x != 0 && !std::isnan(x);
}

// --- the arithmetic, shared by the nodes and the compiled code -------------------

inline double Divide(double l, double r)
{
    // A divisor of -0 also compares equal to 0 and fails. A NaN in the dividend is let through and
    // gives NaN.
    if (r == 0 || std::isnan(r))
        EvaluationError(kSimpleDivideByZero);
    return l / r;
}

// Both truncated to 32-bit integers; a zero divisor or an operand outside
// that range fails like a division by zero instead of faulting.
inline bool FitsInt32(double x)
{
    // The limits lie one beyond the integer range because the fraction is cut off afterwards:
    // -2147483648.9 truncates to -2147483648 and fits. NaN fails both comparisons, so it counts as
    // out of range.
    return x > -2147483649.0 && x < 2147483648.0;
}

// The remainder takes the sign of the dividend: -7.9 and 3 become -7 and 3, which gives -1.
inline double Modulus(double l, double r)
{
    if (!FitsInt32(l) || !FitsInt32(r))
        EvaluationError(kSimpleDivideByZero);
    // 64-bit integers keep -2147483648 % -1 from overflowing, which would be undefined in 32 bits.
    int64_t li = static_cast<int64_t>(l);
    int64_t ri = static_cast<int64_t>(r);
    // Tested after truncation, so a divisor such as 0.5 also counts as zero.
    if (ri == 0)
        EvaluationError(kSimpleDivideByZero);
    return static_cast<double>(li % ri);
}

// A negative base uses only the whole part of the exponent, as a fractional one would give NaN: -2
// to the power 3.7 is computed as -2 cubed, or -8. A base of zero or NaN gives 0 whatever the
// exponent is.
inline double Power(double l, double r)
{
    if (l > 0)
        return std::pow(l, r);
    if (l < 0)
        return std::pow(l, std::trunc(r));
    return 0;
}

// Run and the node classes both come here, while RunBlock repeats most of these formulas inline. A
// change to one case has to be made in both places, or a single evaluation and a batch will
// disagree.
inline double Binary(UInt8 op, double l, double r)
{
    switch (op) {
    case kOpAdd: return l + r;
    case kOpSub: return l - r;
    case kOpMul: return l * r;
    case kOpDiv: return Divide(l, r);
    case kOpMod: return Modulus(l, r);
    case kOpPow: return Power(l, r);
    case kOpLT: return l < r ? 1 : 0;
    case kOpGT: return l > r ? 1 : 0;
    case kOpLE: return l <= r ? 1 : 0;
    case kOpGE: return l >= r ? 1 : 0;
    // Equality means neither less nor greater, so NaN is equal to everything, itself included, and
    // the not-equal case below gives 0 for it.
    case kOpEQ: return (l < r || l > r) ? 0 : 1;
    case kOpNE: return (l < r || l > r) ? 1 : 0;
    case kOpAND: return (IsTrue(l) && IsTrue(r)) ? 1 : 0;
    case kOpOR: return (IsTrue(l) || IsTrue(r)) ? 1 : 0;
    // NOT has a right operand only; l is ignored.
    case kOpNOT: return IsTrue(r) ? 0 : 1;
    }
    return 0;
}

// Shared by the function nodes, Run and the default branch of RunBlock. A code without a case
// returns x unchanged, so a forgotten case shows up as a silently wrong value and not as an error.
inline double Unary(UInt8 op, double x)
{
    switch (op) {
    case kOpSin: return std::sin(x);
    case kOpCos: return std::cos(x);
    case kOpTan: return std::tan(x);
    case kOpAsin:
        // The range is written as a negated test so that NaN fails it as well.
        if (!(x >= -1 && x <= 1))
            EvaluationError(kSimpleArcSinRange);
        return std::asin(x);
    case kOpAcos:
        if (!(x >= -1 && x <= 1))
            EvaluationError(kSimpleArcCosRange);
        return std::acos(x);
    case kOpAtan: return std::atan(x);
    case kOpSinh: return std::sinh(x);
    case kOpCosh: return std::cosh(x);
    case kOpTanh: return std::tanh(x);
    case kOpExp: return std::exp(x);
    case kOpLn:
        // NaN is not <= 0, so it passes this check and comes out as NaN; the LOG and SQRT checks
        // behave the same way.
        if (x <= 0)
            EvaluationError(kSimpleLnOfNonPositive);
        return std::log(x);
    case kOpLog:
        if (x <= 0)
            EvaluationError(kSimpleLogOfNonPositive);
        return std::log10(x);
    case kOpAbs: return std::fabs(x);
    case kOpSqrt:
        if (x < 0)
            EvaluationError(kSimpleSqrtOfNegative);
        return std::sqrt(x);
    case kOpNeg: return -x;
    }
    return x;
}

// Standard deviation with the n - 1 divisor (n >= 2 is checked when built).
inline double StandardDeviation(const double* a, SInt32 n, double* mean)
{
    // Two passes: the mean first, then the squared distances from it. For 2, 4, 6 the mean is 4,
    // the squares add up to 8, and the result is sqrt(8 / 2) = 2.
    double sum = 0;
    for (SInt32 i = 0; i < n; ++i)
        sum += a[i];
    double m = sum / n;
    double q = 0;
    for (SInt32 i = 0; i < n; ++i)
        q += (a[i] - m) * (a[i] - m);
    *mean = m;
    return std::sqrt(q / (n - 1));
}

// Works on values that are already computed, so it never decides whether an argument is evaluated.
// For IF this means that both branches have run: IF(x=0,0,1/x) still fails with a division by zero
// when x is 0.
double ListFunction(UInt8 op, const double* a, SInt32 n)
{
    switch (op) {
    case kOpIf:
        return IsTrue(a[0]) ? a[1] : a[2];
    case kOpMax: {
        if (n == 0)
            return 0;
        double v = a[0];
        // The negated comparison also replaces v when either side is NaN. MAX(1,NaN,2) goes 1,
        // NaN, 2 and gives 2, while a NaN in last place is the result.
        for (SInt32 i = 1; i < n; ++i)
            if (!(v >= a[i]))
                v = a[i];
        return v;
    }
    case kOpMin: {
        if (n == 0)
            return 0;
        double v = a[0];
        // Here a comparison with NaN leaves v alone: a NaN after the first argument is skipped,
        // but a NaN in first place stays.
        for (SInt32 i = 1; i < n; ++i)
            if (v > a[i])
                v = a[i];
        return v;
    }
    case kOpAvg: {
        double sum = 0;
        for (SInt32 i = 0; i < n; ++i)
            sum += a[i];
        // With n = 0 this is 0 / 0 and gives NaN, unlike MAX and MIN, which return 0 for an empty
        // list.
        return sum / n;
    }
    case kOpSD: {
        double m;
        return StandardDeviation(a, n, &m);
    }
    case kOpCV: {
        double m;
        double sd = StandardDeviation(a, n, &m);
        // A plain ratio, not a percentage. The division bypasses Divide, so a mean of 0 gives an
        // infinity or NaN and no error.
        return sd / m;
    }
    }
    return 0;
}

double UniformDraw(double bound)
{
    // Takes exactly one number from FormulaRandom per call. A negative bound simply yields results
    // at or below zero when the draw is not negative.
    return bound * FormulaRandom() * kRandFactor;
}

// NORM's spare deviate: separate from the other normal deviates, and per
// thread so that worker threads never share it.
thread_local bool tSpareReady = false;
// Meaningful only while tSpareReady is set.
thread_local double tSpare = 0;

// The polar method: one accepted point (u, v) gives two independent normal deviates, so every
// second call returns the stored one without drawing. For u = v = 0.5, s is 0.5 and f about 1.665;
// with mean 10 and sd 2 the result is about 11.67, and 0.83 is kept as the spare.
double NormalDraw(double mean, double sd)
{
    if (tSpareReady) {
        tSpareReady = false;
        return mean + sd * tSpare;
    }
    double u, v, s;
    // Points outside the unit circle are drawn again, so the count of random numbers used by one
    // call varies.
    do {
        u = FormulaRandom() * kRandFactor2 - 1;
        v = FormulaRandom() * kRandFactor2 - 1;
        s = u * u + v * v;
    } while (s > 1);
    double f = std::sqrt(-2 * std::log(s) / s);
    // Stored without mean and sd, because the next call may come with different ones and applies
    // its own.
    tSpare = v * f;
    tSpareReady = true;
    return mean + sd * u * f;
}

// The three bytes above 0x7F are single-byte spellings of not-equal, less-or-equal and
// greater-or-equal, as CreateNewOperator maps them.
bool IsSimpleOperatorCandidate(unsigned char c)
{
    switch (c) {
    case '!': case '%': case '&': case '*': case '+': case '-': case '/':
    case '<': case '=': case '>': case '^': case '|': case 0xAD: case 0xB2: case 0xB3:
        return true;
    }
    return false;
}

// A character of a name: digits and points after one continue the name (as
// in x1e-5, where the sign is a minus) rather than start a number.
bool IsNameChar(unsigned char c)
{
    // The three operator bytes are left out here and must match the list above; a byte in both
    // would be an operator and part of a name at once. All other bytes from 0x80 up belong to
    // names.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$' || c == '"' || c == '#' ||
           (c >= 0x80 && c != 0xAD && c != 0xB2 && c != 0xB3);
}

} // namespace

// Drops the spare of the calling thread only, so that its next NORM starts with a new pair.
// Without this, a sequence restarted from the same random state could begin with a leftover
// deviate.
void ClearSimpleNormSpare()
{
    tSpareReady = false;
}

// A lower number binds more loosely: FindOperator splits the text at the lowest priority it finds,
// which makes that operator the root of the subtree and the last to be computed.
const SInt16 kSimplePriorityArray[kSimplePriorityCount] = {7, 4, 4, 5, 5, 5, 6, 2, 2, 2,
                                                           2, 1, 1, 3, 3, 8, -1, -1};

// The index of a name is the kind that FindFunction returns and CreateNewFunction switches on, so
// the order must match its cases 2 to 24. Entries 0 and 1 are not names: the search starts at 2,
// and 1 stands for text that is not a call. Names must be upper case and at most 7 characters to
// be found.
const char* const kSimpleFunctions[kSimpleFunctionCount] = {
    "", "\x01", "SIN", "COS", "TAN", "ASIN", "ACOS", "ATAN", "SINH", "COSH", "TANH", "EXP", "LN",
    "LOG", "ABS", "SQRT", "NEG", "RAND", "IF", "MAX", "MIN", "AVG", "SD", "CV", "NORM"};

// --- SimpleParser -------------------------------------------------------------------

SimpleParser::~SimpleParser() = default;

// The offsets count from the start of the whole formula, so an error inside a nested segment still
// points at the right characters.
void SimpleParser::ThrowError(SimpleParseErrorType type, SInt16 start, SInt16 end)
{
    throw ParseErrorMsg(type, start, end);
}

void SimpleParser::StripWhiteSpaceFromEnds(ParseInfo* info)
{
    ParseCommon::StripWhiteSpace(info);
}

void SimpleParser::TrimString(ParseInfo* info)
{
    // The callback lets the shared routine strip white space through this class's own method.
    ParseCommon::TrimParentheses(info, [this](ParseInfo* i) { StripWhiteSpaceFromEnds(i); });
}

// Leaves its result in one of two places: a number goes to *value with *node null, and anything
// else becomes a new node that the caller owns. The node constructors call back here for their
// operands, so one call builds the whole subtree.
void SimpleParser::Parse(ParseInfo* info, SimpleParser** node, double* value)
{
    *node = nullptr;
    ParseInfo segment = *info;
    // Taken before trimming, so that the error for an empty segment such as "( )" covers the text
    // the user wrote.
    SInt16 start = info->Offset(info->segmentStart);
    SInt16 end = info->Offset(info->segmentEnd);
    TrimString(&segment);
    if (segment.IsEmpty())
        ThrowError(kSimpleEmptySegment, start, end);
    SimpleOperatorUsage usage = kSimpleOperatorBinary;
    // Operators are looked for before calls because SIN(x)+1 starts like a call but is a sum.
    if (const char* op = FindOperator(&segment, &usage)) {
        CreateNewOperator(&segment, op, usage, node);
        return;
    }
    unsigned long kind = FindFunction(&segment);
    if (kind == 1)
        EvaluateConstant(&segment, value, node);
    else if (kind >= 2 && kind < static_cast<unsigned long>(kSimpleFunctionCount))
        CreateNewFunction(&segment, kind, node);
    else
        ThrowError(kSimpleBadSyntax, segment.Offset(segment.segmentStart),
                   segment.Offset(segment.segmentEnd));
}

// Folds constants as the tree is built. In 2*3+x the left side comes back as a node without
// variables, is evaluated to 6 and dropped, so afterwards a null node means that the number in
// *value is the operand. Folding does the real arithmetic, so 1/0 already throws while the formula
// is being parsed.
void SimpleParser::ParseOperand(ParseInfo* info, std::unique_ptr<SimpleParser>& node,
                                double* value)
{
    SimpleParser* raw = nullptr;
    Parse(info, &raw, value);
    // Ownership is taken before Evaluate is called, so the node is released if folding throws.
    node.reset(raw);
    if (node && node->IsConstant()) {
        *value = node->Evaluate();
        node.reset();
    }
}

SInt16 SimpleParser::Priority(const char* op, SimpleOperatorUsage usage)
{
    // The cast needs both usage enumerations to keep the same numeric values.
    return ParseCommon::OperatorPriority(op, static_cast<OperatorUsage>(usage), {kSimplePriorityArray, 9, 0});
}

SimpleOperatorUsage SimpleParser::OperatorUsageByContext(ParseInfo* info, const char* op)
{
    // After ";" (a name's character here) an operator is binary.
    return static_cast<SimpleOperatorUsage>(ParseCommon::OperatorUsageAt(
        *info, op, ParseCommon::EndsOperand,
        [this](SInt16 s, SInt16 e) { ThrowError(kSimpleBadSyntax, s, e); }));
}

// Returns the operator at which to split the segment, or null if there is none. Taking the loosest
// one first gives a+b*c the root "+" with b*c on its right.
const char* SimpleParser::FindOperator(ParseInfo* info, SimpleOperatorUsage* usage)
{
    const char* s = info->segmentStart;
    const char* best = nullptr;
    // Starts at 9 so that the first real operator is accepted.
    SInt16 bestPriority = 9;
    SimpleOperatorUsage bestUsage = kSimpleOperatorBinary;
    ParseCommon::ScanOperators(
        *info, false, IsSimpleOperatorCandidate, [](unsigned char c) { return !IsNameChar(c); },
        [&](const char* p) {
            SimpleOperatorUsage u = OperatorUsageByContext(info, p);
            SInt16 priority = Priority(p, u);
            // Priority 0 means no operator. On equal priority the one visited last wins, and that
            // choice decides how a chain such as 8-3-2 is grouped.
            if (priority != 0 && priority <= bestPriority) {
                best = p;
                bestPriority = priority;
                bestUsage = u;
            }
        },
        [this](SInt16 start, SInt16 end) { ThrowError(kSimpleUnbalancedParentheses, start, end); });
    // A prefix operator takes only the text to its right. Of several in a row
    // the first is taken (each applies to the rest); other text before one
    // would be dropped, so it is a missing operator.
    if (best && best != s && (bestUsage == kSimpleOperatorUnarySign || *best == '!')) {
        // For "--x" the scan may settle on the second sign, but the node must start at the first:
        // it negates "-x", which is parsed in turn. For "!" the usage is set to binary since
        // CreateNewOperator does not look at it there.
        if (*s == '!' || *s == '+' || *s == '-') {
            best = s;
            bestUsage = *s == '!' ? kSimpleOperatorBinary : kSimpleOperatorUnarySign;
        } else {
            // The error covers the text that stands in front of the prefix operator, as the "x" in
            // "x!y".
            ThrowError(kSimpleMissingOperator, info->Offset(s), info->Offset(best - 1));
        }
    }
    *usage = bestUsage;
    return best;
}

// Returns 1 for text without call parentheses, a number or a variable, and otherwise the index in
// kSimpleFunctions. An unknown name throws, so the final return is not reached.
unsigned long SimpleParser::FindFunction(ParseInfo* info)
{
    const char* s = info->segmentStart;
    const char* e = info->segmentEnd;
    const char* firstOpen = ParseCommon::CallParentheses(
        *info, {kSimpleMissingOperator, kSimpleBadSyntax, kSimpleUnbalancedParentheses},
        [this](UInt8 code, SInt16 start, SInt16 end) {
            ThrowError(static_cast<SimpleParseErrorType>(code), start, end);
        });
    if (!firstOpen)
        return 1;
    // Room for 7 characters and the terminator. A longer name is flagged and rejected, so it can't
    // match a table entry by its first 7 characters.
    char name[8];
    SInt32 length = 0;
    bool tooLong = false;
    for (const char* p = s; p <= e && *p != '(' && !IsWhite(*p); ++p) {
        if (length < static_cast<SInt32>(sizeof(name)) - 1) {
            char c = *p;
            // Only ASCII letters are raised, independent of the locale, so sin( and Sin( both find
            // SIN.
            name[length++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        } else {
            tooLong = true;
        }
    }
    name[length] = 0;
    if (!tooLong) {
        // Skips the two entries that are not function names.
        for (SInt32 i = 2; i < kSimpleFunctionCount; ++i)
            if (std::strcmp(name, kSimpleFunctions[i]) == 0)
                return static_cast<unsigned long>(i);
    }
    ThrowError(kSimpleUnknownFunction, info->Offset(s), info->Offset(firstOpen - 1));
    return 0;
}

bool SimpleParser::ConvertStringToValue(ParseInfo* info, double* value)
{
    return ParseCommon::ReadNumber(*info, value);
}

// Handles what is neither an operation nor a call. A number fills *value and leaves *node null;
// any other text becomes a variable.
void SimpleParser::EvaluateConstant(ParseInfo* info, double* value, SimpleParser** node)
{
    const char* runStart = nullptr;
    const char* runEnd = nullptr;
    // Must come first: otherwise "a b" would quietly become one variable with a space in its name
    // instead of reporting a missing operator.
    if (ParseCommon::FindWhiteRun(*info, &runStart, &runEnd))
        ThrowError(kSimpleMissingOperator, info->Offset(runStart), info->Offset(runEnd));
    if (ConvertStringToValue(info, value))
        return;
    *node = new SimpleVariable(info);
}

// Here info still spans the whole expression; the node's constructor cuts it into the parts left
// and right of op.
void SimpleParser::CreateNewOperator(ParseInfo* info, const char* op, SimpleOperatorUsage usage,
                                     SimpleParser** node)
{
    SInt32 length = ParseCommon::IsTwoCharacterOperator(op, info->segmentEnd) ? 2 : 1;
    unsigned char c = static_cast<unsigned char>(*op);
    // Signs are dealt with before the switch, where the same characters mean addition and
    // subtraction. FindOperator has made sure that no text stands before a prefix sign, so nothing
    // is lost by starting after it.
    if ((c == '+' || c == '-') && usage == kSimpleOperatorUnarySign) {
        ParseInfo right = *info;
        right.segmentStart = op + 1;
        // The plain base class returns its argument unchanged, which is just what a unary plus
        // needs.
        if (c == '+')
            *node = new SimpleFunctionParser(&right);
        else
            *node = new SimpleNegFunction(&right);
        return;
    }
    switch (c) {
    // The false flag says that there is no left operand.
    case '!': *node = new SimpleNOTOperator(info, op, 1, false); return;
    case '+': *node = new SimplePlusOperator(info, op, length, true); return;
    case '-': *node = new SimpleMinusOperator(info, op, length, true); return;
    case '*': *node = new SimpleMultiplyOperator(info, op, length, true); return;
    case '/': *node = new SimpleDivideOperator(info, op, length, true); return;
    case '%': *node = new SimpleModulusOperator(info, op, length, true); return;
    case '^': *node = new SimplePowerOperator(info, op, length, true); return;
    case '=': *node = new SimpleEQOperator(info, op, length, true); return;
    case 0xAD: *node = new SimpleNEOperator(info, op, length, true); return;
    case 0xB2: *node = new SimpleLTEOperator(info, op, length, true); return;
    case 0xB3: *node = new SimpleGTEOperator(info, op, length, true); return;
    case '&': *node = new SimpleANDOperator(info, op, length, true); return;
    case '|': *node = new SimpleOROperator(info, op, length, true); return;
    case '<':
        // A two-character operator that starts with "<" is less-or-equal if "=" follows and
        // not-equal otherwise.
        if (length == 2 && op[1] == '=')
            *node = new SimpleLTEOperator(info, op, length, true);
        else if (length == 2)
            *node = new SimpleNEOperator(info, op, length, true);
        else
            *node = new SimpleLTOperator(info, op, length, true);
        return;
    case '>':
        if (length == 2)
            *node = new SimpleGTEOperator(info, op, length, true);
        else
            *node = new SimpleGTOperator(info, op, length, true);
        return;
    }
    // Reached when op has no case above. A new operator character needs an entry in
    // IsSimpleOperatorCandidate as well as a case here.
    ThrowError(kSimpleUnknownOperator, info->Offset(op), info->Offset(op));
}

void SimpleParser::CreateNewFunction(ParseInfo* info, unsigned long kind, SimpleParser** node)
{
    ParseInfo arguments = *info;
    // The search is bounded by the segment, which is a slice of the formula without a terminator
    // of its own.
    const char* open = static_cast<const char*>(
        std::memchr(info->segmentStart, '(', static_cast<size_t>(info->segmentEnd - info->segmentStart + 1)));
    if (!open)
        return;
    // The constructors receive the text from the opening parenthesis on, so they have to trim the
    // outer pair themselves.
    arguments.segmentStart = open;
    // The extent of the whole call, name included, is passed on so that a wrong number of
    // arguments marks all of it.
    SInt16 callStart = info->Offset(info->segmentStart);
    SInt16 callEnd = info->Offset(info->segmentEnd);
    switch (kind) {
    case 2: *node = new SimpleSinFunction(&arguments); return;
    case 3: *node = new SimpleCosFunction(&arguments); return;
    case 4: *node = new SimpleTanFunction(&arguments); return;
    case 5: *node = new SimpleArcSinFunction(&arguments); return;
    case 6: *node = new SimpleArcCosFunction(&arguments); return;
    case 7: *node = new SimpleArcTanFunction(&arguments); return;
    case 8: *node = new SimpleHSinFunction(&arguments); return;
    case 9: *node = new SimpleHCosFunction(&arguments); return;
    case 10: *node = new SimpleHTanFunction(&arguments); return;
    case 11: *node = new SimpleExpFunction(&arguments); return;
    case 12: *node = new SimpleLnFunction(&arguments); return;
    case 13: *node = new SimpleLogFunction(&arguments); return;
    case 14: *node = new SimpleAbsFunction(&arguments); return;
    case 15: *node = new SimpleSqrtFunction(&arguments); return;
    case 16: *node = new SimpleNegFunction(&arguments); return;
    case 17: *node = new SimpleRandomFunction(&arguments); return;
    case 18: *node = new SimpleIfFunction(&arguments, callStart, callEnd); return;
    case 19: *node = new SimpleMaxFunction(&arguments, callStart, callEnd); return;
    case 20: *node = new SimpleMinFunction(&arguments, callStart, callEnd); return;
    case 21: *node = new SimpleAvgFunction(&arguments, callStart, callEnd); return;
    case 22: *node = new SimpleSDFunction(&arguments, callStart, callEnd); return;
    case 23: *node = new SimpleCVFunction(&arguments, callStart, callEnd); return;
    case 24: *node = new SimpleNormRandFunction(&arguments, callStart, callEnd); return;
    }
}

// --- operators ----------------------------------------------------------------------

SimpleOperationParser::SimpleOperationParser(ParseInfo* info, const char* op, SInt32 opLength,
                                             bool hasLeft)
    : fHasLeft(hasLeft)
{
    // For a prefix operator fLeft stays null just as for a folded operand; fHasLeft is what lets
    // EmitCode tell the two apart.
    if (hasLeft) {
        ParseInfo left = *info;
        // segmentEnd is inclusive. With nothing before op the segment is empty and Parse throws.
        left.segmentEnd = op - 1;
        ParseOperand(&left, fLeft, &fLeftValue);
    }
    ParseInfo right = *info;
    right.segmentStart = op + opLength;
    ParseOperand(&right, fRight, &fRightValue);
}

// A null operand was folded to a number or is absent, and both count as constant.
bool SimpleOperationParser::IsConstant()
{
    return (!fLeft || fLeft->IsConstant()) && (!fRight || fRight->IsConstant());
}

// Folded operands keep the value stored at parse time. The left side runs before the right, the
// same order in which EmitCode emits them, so formulas with random draws use them up in the same
// order either way.
void SimpleOperationParser::EvaluateOperands()
{
    if (fLeft)
        fLeftValue = fLeft->Evaluate();
    if (fRight)
        fRightValue = fRight->Evaluate();
}

double SimpleOperationParser::Evaluate()
{
    EvaluateOperands();
    return Compute(fLeftValue, fRightValue);
}

double SimpleOperationParser::Compute(double, double)
{
    return 0;
}

// Operands are emitted before the operation itself, so an instruction reads only variables,
// constants and results of earlier instructions. One forward pass over the code is therefore
// enough.
SimpleRegister SimpleOperationParser::EmitCode(SimpleCode& code)
{
    SimpleInstruction in;
    in.op = OpCode();
    if (fHasLeft)
        in.a = fLeft ? fLeft->EmitCode(code) : code.AddConstant(fLeftValue);
    in.b = fRight ? fRight->EmitCode(code) : code.AddConstant(fRightValue);
    return code.AddInstruction(in);
}

// A class built by this macro supplies only its code; the arithmetic is in Binary, which the
// compiled form also uses. A new code needs cases in Binary, Run and RunBlock, since in the latter
// two an unlisted code falls through to Unary, which would return the left operand.
#define QY_DEFINE_SIMPLE_OPERATOR(Name, Op)                                       \
    double Name::Evaluate() { return SimpleOperationParser::Evaluate(); }        \
    double Name::Compute(double left, double right) { return Binary(Op, left, right); } \
    UInt8 Name::OpCode() const { return Op; }
QY_DEFINE_SIMPLE_OPERATOR(SimplePlusOperator, kOpAdd)
QY_DEFINE_SIMPLE_OPERATOR(SimpleMinusOperator, kOpSub)
QY_DEFINE_SIMPLE_OPERATOR(SimpleMultiplyOperator, kOpMul)
QY_DEFINE_SIMPLE_OPERATOR(SimpleDivideOperator, kOpDiv)
QY_DEFINE_SIMPLE_OPERATOR(SimpleModulusOperator, kOpMod)
QY_DEFINE_SIMPLE_OPERATOR(SimplePowerOperator, kOpPow)
QY_DEFINE_SIMPLE_OPERATOR(SimpleLTOperator, kOpLT)
QY_DEFINE_SIMPLE_OPERATOR(SimpleGTOperator, kOpGT)
QY_DEFINE_SIMPLE_OPERATOR(SimpleLTEOperator, kOpLE)
QY_DEFINE_SIMPLE_OPERATOR(SimpleGTEOperator, kOpGE)
QY_DEFINE_SIMPLE_OPERATOR(SimpleEQOperator, kOpEQ)
QY_DEFINE_SIMPLE_OPERATOR(SimpleNEOperator, kOpNE)
QY_DEFINE_SIMPLE_OPERATOR(SimpleANDOperator, kOpAND)
QY_DEFINE_SIMPLE_OPERATOR(SimpleOROperator, kOpOR)
QY_DEFINE_SIMPLE_OPERATOR(SimpleNOTOperator, kOpNOT)
#undef QY_DEFINE_SIMPLE_OPERATOR

// --- one-argument functions ---------------------------------------------------------

SimpleFunctionParser::SimpleFunctionParser(ParseInfo* info)
{
    // The argument may still carry its parentheses; Parse trims them.
    ParseOperand(info, fElement, &fValue);
}

bool SimpleFunctionParser::IsConstant()
{
    return !fElement || fElement->IsConstant();
}

// The base Compute hands the argument back, and the derived classes replace it with their
// function.
double SimpleFunctionParser::Evaluate()
{
    if (fElement)
        fValue = fElement->Evaluate();
    return Compute(fValue);
}

double SimpleFunctionParser::Compute(double argument)
{
    return argument;
}

UInt8 SimpleFunctionParser::OpCode() const
{
    // Tells EmitCode that no instruction is needed.
    return kOpNone;
}

SimpleRegister SimpleFunctionParser::EmitCode(SimpleCode& code)
{
    SimpleRegister a = fElement ? fElement->EmitCode(code) : code.AddConstant(fValue);
    UInt8 op = OpCode();
    if (op == kOpNone)  // the unary "+": its argument unchanged
        return a;
    SimpleInstruction in;
    in.op = op;
    in.a = a;
    return code.AddInstruction(in);
}

// The one-argument counterpart of the operator macro: Unary does the work for the nodes and the
// compiled code alike.
#define QY_DEFINE_SIMPLE_FUNCTION(Name, Op)                                       \
    double Name::Compute(double argument) { return Unary(Op, argument); }        \
    UInt8 Name::OpCode() const { return Op; }
QY_DEFINE_SIMPLE_FUNCTION(SimpleSinFunction, kOpSin)
QY_DEFINE_SIMPLE_FUNCTION(SimpleCosFunction, kOpCos)
QY_DEFINE_SIMPLE_FUNCTION(SimpleTanFunction, kOpTan)
QY_DEFINE_SIMPLE_FUNCTION(SimpleArcSinFunction, kOpAsin)
QY_DEFINE_SIMPLE_FUNCTION(SimpleArcCosFunction, kOpAcos)
QY_DEFINE_SIMPLE_FUNCTION(SimpleArcTanFunction, kOpAtan)
QY_DEFINE_SIMPLE_FUNCTION(SimpleHSinFunction, kOpSinh)
QY_DEFINE_SIMPLE_FUNCTION(SimpleHCosFunction, kOpCosh)
QY_DEFINE_SIMPLE_FUNCTION(SimpleHTanFunction, kOpTanh)
QY_DEFINE_SIMPLE_FUNCTION(SimpleExpFunction, kOpExp)
QY_DEFINE_SIMPLE_FUNCTION(SimpleLnFunction, kOpLn)
QY_DEFINE_SIMPLE_FUNCTION(SimpleLogFunction, kOpLog)
QY_DEFINE_SIMPLE_FUNCTION(SimpleAbsFunction, kOpAbs)
QY_DEFINE_SIMPLE_FUNCTION(SimpleSqrtFunction, kOpSqrt)
QY_DEFINE_SIMPLE_FUNCTION(SimpleNegFunction, kOpNeg)
#undef QY_DEFINE_SIMPLE_FUNCTION

// --- argument-list functions --------------------------------------------------------

SimpleComplexFunctionParser::SimpleComplexFunctionParser(ParseInfo* info, SInt16 callStart,
                                                         SInt16 callEnd)
    : fCallStart(callStart), fCallEnd(callEnd)
{
    ParseInfo list = *info;
    TrimString(&list);
    // An empty list is not an error here; each function's CheckArgumentCount decides whether zero
    // arguments are allowed.
    if (list.IsEmpty())
        return;
    // Only commas at depth 0 separate arguments. In "a,MAX(b,c)" the first comma ends "a", the
    // second is at depth 1 and is passed over, and the last character closes the second argument.
    SInt32 depth = 0;
    const char* argumentStart = list.segmentStart;
    for (const char* p = list.segmentStart; p <= list.segmentEnd; ++p) {
        if (*p == '(')
            ++depth;
        else if (*p == ')' && --depth < 0)
            ThrowError(kSimpleUnbalancedParentheses, info->Offset(p), info->Offset(p));
        bool separator = *p == ',' && depth == 0;
        // An argument ends at a separator or at the end of the list; any other character is just
        // stepped over.
        if (!separator && p != list.segmentEnd)
            continue;
        // The text ended inside an open parenthesis.
        if (!separator && depth > 0)
            ThrowError(kSimpleUnbalancedParentheses, info->Offset(p), info->Offset(p));
        ParseInfo argument = list;
        argument.segmentStart = argumentStart;
        argument.segmentEnd = separator ? p - 1 : p;
        // Value and node are added as a pair before parsing so that both vectors share one index:
        // entry i is either a node or, if that is null, the number in fValues[i].
        fValues.push_back(0);
        fElements.emplace_back();
        ParseOperand(&argument, fElements.back(), &fValues.back());
        argumentStart = p + 1;
    }
}

// Called by the derived constructors, after the list has been split. Both limits are inclusive.
void SimpleComplexFunctionParser::CheckArgumentCount(SInt32 minimum, SInt32 maximum)
{
    SInt32 n = GetArgumentCount();
    if (n < minimum || n > maximum)
        ThrowError(kSimpleBadSyntax, fCallStart, fCallEnd);
}

// A call without arguments is constant too, so MAX() folds to 0.
bool SimpleComplexFunctionParser::IsConstant()
{
    for (auto& element : fElements)
        if (element && !element->IsConstant())
            return false;
    return true;
}

// Evaluates every argument from left to right before Compute sees them.
double SimpleComplexFunctionParser::Evaluate()
{
    for (size_t i = 0; i < fElements.size(); ++i)
        if (fElements[i])
            fValues[i] = fElements[i]->Evaluate();
    return Compute(fValues.data(), GetArgumentCount());
}

double SimpleComplexFunctionParser::Compute(const double*, SInt32)
{
    return 0;
}

UInt8 SimpleComplexFunctionParser::OpCode() const
{
    return kOpNone;
}

SimpleRegister SimpleComplexFunctionParser::EmitCode(SimpleCode& code)
{
    // The registers are gathered locally first because nested calls append to the shared argument
    // list while they are emitted. In MAX(a,MIN(b,c)) the inner call stores b and c at 0 and 1,
    // and only then does the outer one store its own two, starting at 2, so each call's arguments
    // stay together.
    std::vector<SimpleRegister> registers;
    for (size_t i = 0; i < fElements.size(); ++i)
        registers.push_back(fElements[i] ? fElements[i]->EmitCode(code)
                                         : code.AddConstant(fValues[i]));
    SimpleInstruction in;
    in.op = OpCode();
    in.argStart = code.AddArguments(registers);
    in.argCount = static_cast<UInt32>(registers.size());
    // The flag keeps the formula out of block evaluation, which would change the order of the
    // draws.
    if (in.op == kOpNorm)
        code.fDrawsRandom = true;
    return code.AddInstruction(in);
}

// The argument count is checked once, at construction, so ListFunction can index its array without
// checks.
#define QY_DEFINE_SIMPLE_COMPLEX_FUNCTION(Name, Op, Minimum, Maximum)             \
    Name::Name(ParseInfo* info, SInt16 callStart, SInt16 callEnd)                 \
        : SimpleComplexFunctionParser(info, callStart, callEnd)                   \
    {                                                                             \
        CheckArgumentCount(Minimum, Maximum);                                     \
    }                                                                             \
    double Name::Compute(const double* arguments, SInt32 count)                   \
    {                                                                             \
        return ListFunction(Op, arguments, count);                                \
    }                                                                             \
    UInt8 Name::OpCode() const { return Op; }
// IF takes exactly three arguments. 0x7FFFFFFF amounts to no upper limit, and SD and CV need two
// values because they divide by n - 1.
QY_DEFINE_SIMPLE_COMPLEX_FUNCTION(SimpleIfFunction, kOpIf, 3, 3)
QY_DEFINE_SIMPLE_COMPLEX_FUNCTION(SimpleMaxFunction, kOpMax, 0, 0x7FFFFFFF)
QY_DEFINE_SIMPLE_COMPLEX_FUNCTION(SimpleMinFunction, kOpMin, 0, 0x7FFFFFFF)
QY_DEFINE_SIMPLE_COMPLEX_FUNCTION(SimpleAvgFunction, kOpAvg, 0, 0x7FFFFFFF)
QY_DEFINE_SIMPLE_COMPLEX_FUNCTION(SimpleSDFunction, kOpSD, 2, 0x7FFFFFFF)
QY_DEFINE_SIMPLE_COMPLEX_FUNCTION(SimpleCVFunction, kOpCV, 2, 0x7FFFFFFF)
#undef QY_DEFINE_SIMPLE_COMPLEX_FUNCTION

SimpleNormRandFunction::SimpleNormRandFunction(ParseInfo* info, SInt16 callStart, SInt16 callEnd)
    : SimpleComplexFunctionParser(info, callStart, callEnd)
{
    CheckArgumentCount(2, 2);
}

double SimpleNormRandFunction::Evaluate()
{
    return SimpleComplexFunctionParser::Evaluate();
}

double SimpleNormRandFunction::Compute(const double* arguments, SInt32)
{
    // The arguments are the mean and the standard deviation. NORM does not go through
    // ListFunction, so Run calls NormalDraw for it directly as well.
    return NormalDraw(arguments[0], arguments[1]);
}

UInt8 SimpleNormRandFunction::OpCode() const
{
    return kOpNorm;
}

SimpleRandomFunction::SimpleRandomFunction(ParseInfo* info)
{
    ParseInfo argument = *info;
    TrimString(&argument);
    // Parse rejects an empty segment, so RAND() has to be recognised here; the bound then keeps
    // its initial value.
    if (!argument.IsEmpty())
        ParseOperand(&argument, fElement, &fUpperBound);
}

// The bound may have been folded to a number, but each call makes a new draw.
double SimpleRandomFunction::Evaluate()
{
    if (fElement)
        fUpperBound = fElement->Evaluate();
    return UniformDraw(fUpperBound);
}

SimpleRegister SimpleRandomFunction::EmitCode(SimpleCode& code)
{
    SimpleInstruction in;
    in.op = kOpRand;
    in.a = fElement ? fElement->EmitCode(code) : code.AddConstant(fUpperBound);
    // Like NORM, RAND forces event-by-event evaluation.
    code.fDrawsRandom = true;
    return code.AddInstruction(in);
}

SimpleVariable::SimpleVariable(ParseInfo* info)
    : fInterpreter(info->simpleInterpreter)
{
    // The interpreter must already be in info, which Build takes care of before parsing. The node
    // keeps only the index, and the value lives in the interpreter's registers.
    fIndex = fInterpreter->AddVariable(info);
}

double SimpleVariable::Evaluate()
{
    return fInterpreter->GetVariableValue(fIndex);
}

SimpleRegister SimpleVariable::EmitCode(SimpleCode&)
{
    // Variables occupy the first registers in index order, so no instruction is needed to load
    // one.
    return static_cast<SimpleRegister>(fIndex);
}

// --- compiled code ------------------------------------------------------------------

SimpleRegister SimpleCode::AddConstant(double value)
{
    fConstants.push_back(value);
    return static_cast<SimpleRegister>(fVariableCount) +
           static_cast<SimpleRegister>(fConstants.size() - 1);
}

SimpleRegister SimpleCode::AddInstruction(SimpleInstruction instruction)
{
    fCode.push_back(instruction);
    // The result is a provisional number that Compile resolves.
    return kInstructionFlag | static_cast<SimpleRegister>(fCode.size() - 1);
}

UInt32 SimpleCode::AddArguments(const std::vector<SimpleRegister>& registers)
{
    UInt32 start = static_cast<UInt32>(fArguments.size());
    fArguments.insert(fArguments.end(), registers.begin(), registers.end());
    return start;
}

// --- the interpreter ----------------------------------------------------------------

SimpleFunctionInterpreter::SimpleFunctionInterpreter(ParseInfo* info)
{
    Build(info);
}

SimpleFunctionInterpreter::SimpleFunctionInterpreter(const SString& formula)
{
    ParseInfo info;
    info.formulaStart = formula.Data();
    info.segmentStart = formula.Data();
    // The end is inclusive, so an empty formula ends one character before its start.
    info.segmentEnd = formula.Data() + formula.Length() - 1;
    Build(&info);
}

SimpleFunctionInterpreter::~SimpleFunctionInterpreter() = default;

void SimpleFunctionInterpreter::Build(ParseInfo* info)
{
    // Must be set before Parse, because variables register themselves through this pointer, which
    // is carried along in each copy of the parse info.
    info->simpleInterpreter = this;
    ParseInfo segment = *info;
    // A leading "=" is optional and is not part of the expression.
    if (!segment.IsEmpty() && *segment.segmentStart == '=')
        ++segment.segmentStart;
    SimpleParser* root = nullptr;
    Parse(&segment, &root, &fResult);
    fRoot.reset(root);
    // From here on a null fRoot means that the formula is constant and fResult is its value.
    if (fRoot && fRoot->IsConstant()) {
        fResult = fRoot->Evaluate();
        fRoot.reset();
    }
    Compile();
}

// Lays out the registers as variables, then constants, then one result per instruction. For x+2*y,
// x and y are 0 and 1, the constant 2 is in 2, the product goes to 3 and the sum to 4. All
// variables are known by now, since parsing has finished.
void SimpleFunctionInterpreter::Compile()
{
    fCode = SimpleCode();
    SInt32 variables = GetNumberOfVariables();
    fCode.fVariableCount = variables;
    if (fRoot)
        fResultRegister = fRoot->EmitCode(fCode);
    const SimpleRegister constantsEnd =
        static_cast<SimpleRegister>(variables) + static_cast<SimpleRegister>(fCode.fConstants.size());
    // Variables and constants carry no flag and already have their final numbers, so they stay as
    // they are.
    auto place = [constantsEnd](SimpleRegister& r) {
        if (r & kInstructionFlag)
            r = constantsEnd + (r & ~kInstructionFlag);
    };
    for (size_t i = 0; i < fCode.fCode.size(); ++i) {
        SimpleInstruction& in = fCode.fCode[i];
        // Each instruction gets a register of its own and none is reused, so an operand is never
        // overwritten before it is read.
        in.dst = constantsEnd + static_cast<SimpleRegister>(i);
        place(in.a);
        place(in.b);
        place(in.c);
    }
    for (SimpleRegister& r : fCode.fArguments)
        place(r);
    // If the formula is a single variable there are no instructions and this is simply the
    // variable's register.
    place(fResultRegister);

    // One buffer wide enough for the longest argument list, so evaluation allocates nothing per
    // event.
    UInt32 widest = 2;
    for (const SimpleInstruction& in : fCode.fCode)
        widest = std::max(widest, in.argCount);
    fScratch.assign(widest, 0);

    size_t total = constantsEnd + fCode.fCode.size();
    // AddVariable has already put the variables at the front; resizing keeps their values and
    // appends room for the rest.
    fRegisters.resize(total, 0);
    std::copy(fCode.fConstants.begin(), fCode.fConstants.end(), fRegisters.begin() + variables);

    // Constants of a block are filled once; variables and results per block.
    if (fRoot && !fCode.fDrawsRandom) {
        // Every register becomes a row of 256 values: the five registers of x+2*y take 1280
        // doubles. Constant and random formulas don't use blocks and skip this memory.
        fBlock.assign(total * kBlockSize, 0);
        for (size_t i = 0; i < fCode.fConstants.size(); ++i)
            std::fill_n(fBlock.begin() + static_cast<std::ptrdiff_t>((variables + i) * kBlockSize),
                        kBlockSize, fCode.fConstants[i]);
    }
}

// Executes the instructions once for the current variable values. Emission order guarantees that
// operands are ready. An error leaves by exception.
double SimpleFunctionInterpreter::Run()
{
    double* r = fRegisters.data();
    const SimpleRegister* arguments = fCode.fArguments.data();
    for (const SimpleInstruction& in : fCode.fCode) {
        double v;
        switch (in.op) {
        case kOpAdd: v = r[in.a] + r[in.b]; break;
        case kOpSub: v = r[in.a] - r[in.b]; break;
        case kOpMul: v = r[in.a] * r[in.b]; break;
        case kOpDiv: v = Divide(r[in.a], r[in.b]); break;
        case kOpMod: case kOpPow: case kOpLT: case kOpGT: case kOpLE: case kOpGE: case kOpEQ:
        case kOpNE: case kOpAND: case kOpOR: case kOpNOT:
            v = Binary(in.op, r[in.a], r[in.b]);
            break;
        case kOpRand: v = UniformDraw(r[in.a]); break;
        case kOpIf: case kOpMax: case kOpMin: case kOpAvg: case kOpSD: case kOpCV: case kOpNorm: {
            // The arguments are scattered over the registers, and ListFunction needs them side by
            // side.
            double* values = fScratch.data();
            for (UInt32 i = 0; i < in.argCount; ++i)
                values[i] = r[arguments[in.argStart + i]];
            v = in.op == kOpNorm ? NormalDraw(values[0], values[1])
                                 : ListFunction(in.op, values, static_cast<SInt32>(in.argCount));
            break;
        }
        // The remaining codes are the one-argument functions.
        default: v = Unary(in.op, r[in.a]); break;
        }
        r[in.dst] = v;
    }
    return r[fResultRegister];
}

double SimpleFunctionInterpreter::Evaluate()
{
    // fResult is assigned only after Run returns, so it keeps its previous value if the evaluation
    // throws.
    if (fRoot)
        fResult = Run();
    return fResult;
}

// Walks the nodes instead of the compiled code. Both read the same variable registers, so the two
// can be compared, but a random formula makes new draws on each call.
double SimpleFunctionInterpreter::EvaluateTree()
{
    if (fRoot)
        fResult = fRoot->Evaluate();
    return fResult;
}

bool SimpleFunctionInterpreter::IsConstant()
{
    return !fRoot;
}

SimpleRegister SimpleFunctionInterpreter::EmitCode(SimpleCode&)
{
    return fResultRegister;
}

// Returns the existing index for a repeated name, so x*x needs a single variable. Names are
// compared byte by byte and are case-sensitive, unlike function names. It must not run after
// Compile: a new index would then fall on a constant or result register.
SInt32 SimpleFunctionInterpreter::AddVariable(ParseInfo* info)
{
    SString name(info->segmentStart,
                 static_cast<SInt32>(info->segmentEnd - info->segmentStart + 1));
    SInt32 count = fNames.GetCount();
    for (SInt32 i = 0; i < count; ++i) {
        const SString* existing = static_cast<const SStringArray&>(fNames)[i];
        if (existing->Length() == name.Length() &&
            std::memcmp(existing->Data(), name.Data(), static_cast<size_t>(name.Length())) == 0)
            return i;
    }
    fNames.InsertItemAt(count, name);
    // Keeps one register per name while parsing goes on.
    fRegisters.push_back(0);
    return count;
}

double SimpleFunctionInterpreter::GetVariableValue(SInt32 index)
{
    // The limit is the number of names and not the size of fRegisters, which also holds constants
    // and results. An unknown index reads as 0.
    if (index < 0 || index >= fNames.GetCount())
        return 0;
    return fRegisters[static_cast<size_t>(index)];
}

SInt32 SimpleFunctionInterpreter::GetNumberOfVariables()
{
    return fNames.GetCount();
}

bool SimpleFunctionInterpreter::GetVariableName(SInt32 index, SString& name)
{
    // On a bad index the caller's string is left untouched.
    if (index < 0 || index >= fNames.GetCount())
        return false;
    name = *static_cast<const SStringArray&>(fNames)[index];
    return true;
}

bool SimpleFunctionInterpreter::SetVariableValue(double value, SInt32 index)
{
    // Without this check an index past the variables would overwrite a constant of the compiled
    // formula. A value that is set stays in force for later evaluations until it is replaced.
    if (index < 0 || index >= fNames.GetCount())
        return false;
    fRegisters[static_cast<size_t>(index)] = value;
    return true;
}

// Column i feeds variable i. The float and double versions share one template.
void SimpleFunctionInterpreter::EvaluateEvents(const float* const* columns, SInt32 columnCount,
                                               SInt32 count, double* results)
{
    RunEvents(columns, columnCount, count, results);
}

void SimpleFunctionInterpreter::EvaluateEvents(const double* const* columns, SInt32 columnCount,
                                               SInt32 count, double* results)
{
    RunEvents(columns, columnCount, count, results);
}

template <class T>
void SimpleFunctionInterpreter::RunEvents(const T* const* columns, SInt32 columnCount,
                                          SInt32 count, double* results)
{
    // Nothing is changed for an empty batch; the lines at the end read row count - 1 and need at
    // least one event.
    if (count <= 0)
        return;
    // Surplus columns are ignored, and variables without a column keep the value they were last
    // given.
    const SInt32 variables = std::min(GetNumberOfVariables(), columnCount);
    if (!fRoot) {
        std::fill_n(results, count, fResult);
    } else if (fCode.fDrawsRandom) {
        // Random draws keep the order of a per-event evaluation.
        for (SInt32 k = 0; k < count; ++k) {
            for (SInt32 i = 0; i < variables; ++i)
                if (columns[i])
                    fRegisters[static_cast<size_t>(i)] = columns[i][k];
            results[k] = Run();
        }
    } else {
        // Variables without a column are the same for all events, so their rows are filled once
        // per call. This can't be done in Compile because their values may be set between calls.
        for (SInt32 i = 0; i < GetNumberOfVariables(); ++i)
            if (i >= variables || !columns[i])
                std::fill_n(fBlock.begin() + static_cast<std::ptrdiff_t>(i) * kBlockSize, kBlockSize,
                            fRegisters[static_cast<size_t>(i)]);
        // 600 events run as blocks of 256, 256 and 88.
        for (SInt32 first = 0; first < count; first += kBlockSize)
            RunBlock(columns, variables, first, std::min(kBlockSize, count - first), results);
    }
    // Leaves the variables and fResult as if the events had been evaluated one at a time, ending
    // with the last. The block path does not touch fRegisters by itself.
    for (SInt32 i = 0; i < variables; ++i)
        if (columns[i])
            fRegisters[static_cast<size_t>(i)] = columns[i][count - 1];
    fResult = results[count - 1];
}

// One block of events, instruction by instruction over the block's rows.
// A check that fails anywhere in the block sends the block through the
// per-event code, which throws the error of the first failing event.
template <class T>
void SimpleFunctionInterpreter::RunBlock(const T* const* columns, SInt32 columnCount, SInt32 first,
                                         SInt32 n, double* results)
{
    double* block = fBlock.data();
    // Copies the events into the variables' rows, widening floats to double so that all arithmetic
    // is done in one type.
    for (SInt32 i = 0; i < columnCount; ++i) {
        if (!columns[i])
            continue;
        double* __restrict row = block + static_cast<size_t>(i) * kBlockSize;
        const T* __restrict source = columns[i] + first;
        for (SInt32 k = 0; k < n; ++k)
            row[k] = static_cast<double>(source[k]);
    }
    bool failed = false;
    const SimpleRegister* arguments = fCode.fArguments.data();
    for (const SimpleInstruction& in : fCode.fCode) {
        // The destination row belongs to this instruction alone, which is what makes __restrict
        // valid. The two operand rows may be the same, as in x*x, but they are only read.
        double* __restrict d = block + static_cast<size_t>(in.dst) * kBlockSize;
        const double* __restrict a = block + static_cast<size_t>(in.a) * kBlockSize;
        const double* __restrict b = block + static_cast<size_t>(in.b) * kBlockSize;
        switch (in.op) {
        case kOpAdd:
            for (SInt32 k = 0; k < n; ++k)
                d[k] = a[k] + b[k];
            break;
        case kOpSub:
            for (SInt32 k = 0; k < n; ++k)
                d[k] = a[k] - b[k];
            break;
        case kOpMul:
            for (SInt32 k = 0; k < n; ++k)
                d[k] = a[k] * b[k];
            break;
        case kOpDiv: {
            int bad = 0;
            for (SInt32 k = 0; k < n; ++k) {
                // Bad divisors are collected without leaving the loop, and b != b is the test for
                // NaN. The quotients written for them don't matter, as a failed block is computed
                // again.
                bad |= (b[k] == 0) | (b[k] != b[k]);
                d[k] = a[k] / b[k];
            }
            failed |= bad != 0;
            break;
        }
        case kOpLT:
            for (SInt32 k = 0; k < n; ++k)
                d[k] = a[k] < b[k] ? 1.0 : 0.0;
            break;
        case kOpGT:
            for (SInt32 k = 0; k < n; ++k)
                d[k] = a[k] > b[k] ? 1.0 : 0.0;
            break;
        case kOpLE:
            for (SInt32 k = 0; k < n; ++k)
                d[k] = a[k] <= b[k] ? 1.0 : 0.0;
            break;
        case kOpGE:
            for (SInt32 k = 0; k < n; ++k)
                d[k] = a[k] >= b[k] ? 1.0 : 0.0;
            break;
        case kOpEQ:
            // Must give the same answer for NaN as Binary: neither less nor greater counts as
            // equal.
            for (SInt32 k = 0; k < n; ++k)
                d[k] = (a[k] < b[k] || a[k] > b[k]) ? 0.0 : 1.0;
            break;
        case kOpNE:
            for (SInt32 k = 0; k < n; ++k)
                d[k] = (a[k] < b[k] || a[k] > b[k]) ? 1.0 : 0.0;
            break;
        case kOpAND:
            // IsTrue written out for each side, with a == a being false for NaN.
            for (SInt32 k = 0; k < n; ++k)
                d[k] = (a[k] != 0 && a[k] == a[k] && b[k] != 0 && b[k] == b[k]) ? 1.0 : 0.0;
            break;
        case kOpOR:
            for (SInt32 k = 0; k < n; ++k)
                d[k] = ((a[k] != 0 && a[k] == a[k]) || (b[k] != 0 && b[k] == b[k])) ? 1.0 : 0.0;
            break;
        case kOpNOT:
            // As in Binary, only the right operand counts.
            for (SInt32 k = 0; k < n; ++k)
                d[k] = (b[k] != 0 && b[k] == b[k]) ? 0.0 : 1.0;
            break;
        case kOpNeg:
            for (SInt32 k = 0; k < n; ++k)
                d[k] = -a[k];
            break;
        case kOpAbs:
            for (SInt32 k = 0; k < n; ++k)
                d[k] = std::fabs(a[k]);
            break;
        case kOpMod: case kOpPow:
            // The exception is held back because this row need not be the first failing event. If
            // event 5 fails in this instruction and event 2 in a later one, event 2 has to be
            // reported.
            try {
                for (SInt32 k = 0; k < n; ++k)
                    d[k] = Binary(in.op, a[k], b[k]);
            } catch (const ParseErrorMsg&) {
                failed = true;
            }
            break;
        // Collects one event's arguments across the rows: argument i is in row arguments[argStart
        // + i] at position k. NORM is absent because random formulas do not reach this function.
        case kOpIf: case kOpMax: case kOpMin: case kOpAvg: case kOpSD: case kOpCV: {
            double* values = fScratch.data();
            for (SInt32 k = 0; k < n; ++k) {
                for (UInt32 i = 0; i < in.argCount; ++i)
                    values[i] = block[static_cast<size_t>(arguments[in.argStart + i]) * kBlockSize + k];
                d[k] = ListFunction(in.op, values, static_cast<SInt32>(in.argCount));
            }
            break;
        }
        // One-argument functions without a loop of their own. Those with a range check report a
        // bad value by throwing.
        default:
            try {
                for (SInt32 k = 0; k < n; ++k)
                    d[k] = Unary(in.op, a[k]);
            } catch (const ParseErrorMsg&) {
                failed = true;
            }
            break;
        }
        // Later instructions would only work on values that are about to be discarded.
        if (failed)
            break;
    }
    if (failed) {
        // Events before the failing one get their results stored as usual; then Run throws, and
        // the registers are left holding the failing event's inputs.
        for (SInt32 k = 0; k < n; ++k) {
            for (SInt32 i = 0; i < columnCount; ++i)
                if (columns[i])
                    fRegisters[static_cast<size_t>(i)] = columns[i][first + k];
            results[first + k] = Run();
        }
        return;  // not reached when the block really fails
    }
    // For a formula that is just a variable this row is the input itself, so the events are copied
    // straight through.
    const double* result = block + static_cast<size_t>(fResultRegister) * kBlockSize;
    std::copy(result, result + n, results + first);
}
