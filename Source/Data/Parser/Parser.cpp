/*
 * Turns formula text into a tree of nodes and folds constant parts into plain values while the
 * tree is built. Parse trims a segment and asks FindOperator for the operator that should be the
 * root; failing that, FindFunction tells a function call from a constant or variable. The Create
 * methods and EvaluateConstant then hand back either a heap node through the node pointer or a
 * literal through value, text and isString. ParseRequired adds an emptiness check and passes the
 * outcome to FoldIfConstant, which evaluates and deletes constant nodes. Failures travel as thrown
 * ParseErrorMsg values until EvaluateFormula turns them into result texts, and CompositeEvaluate
 * applies that to formulas embedded in longer text.
 */
#include "Source/Data/Parser/Parser.h"

#include "Source/Data/Parser/ControlFunctions.h"
#include "Source/Data/Parser/FunctionInterpreter.h"
#include "Source/Data/Parser/FunctionParser.h"
#include "Source/Data/Parser/OperationParser.h"
#include "Source/Data/Parser/ParseCommon.h"
#include "Source/Data/Parser/TextFunctions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// A name's index is the kind FindFunction returns and CreateNewFunction switches on, so the order
// here and the case numbers there must change together. Names are in capitals because the typed
// name is upper-cased before it is compared.
const char* const kFunctions[kNumberOfFunctions] = {
    "",     "\x01", "SIN",  "COS",  "TAN",  "ASIN", "ACOS", "ATAN", "SINH", "COSH", "TANH",
    "EXP",  "LN",   "LOG",  "ABS",  "SQRT", "NEG",  "RAND", "IF",   "MAX",  "MIN",  "AVG",
    "SD",   "CV",   "NORM", "SUB",  "FIND", "CHAR", "NUM",  "WORD", "REPL", "REP1", "LEN",
    "DEL",  "INS",  "FOR",  "VAR",  "STRT", "END",  "CONT", "UPPR", "LOWR", "TRUN"};

// A lower number binds more loosely and is split first. In 2+3*4 the plus has 4 and the multiply
// 5, so the plus becomes the root and 3*4 its right operand. Glue at -1 is the loosest of all.
const SInt16 kPriorityArray[18] = {7, 4, 4, 5, 5, 5, 6, 3, 3, 3, 3, 2, 2, 1, 1, 8, -1, 0};

namespace {

// The values are cast straight from ParseCommon::OperatorCode and follow the index order of
// kPriorityArray, so this order cannot change on its own.
enum OperatorCode {
    kOpNone = 0, kOpPlus, kOpMinus, kOpMultiply, kOpDivide, kOpModulus, kOpPower, kOpGT, kOpLT,
    kOpGTE, kOpLTE, kOpEQ, kOpNE, kOpAND, kOpOR, kOpNOT, kOpGlue, kOpAssign
};

// Higher than every table entry, so a binary operator in the same segment wins over a sign. It is
// also the starting value of the search in FindOperator.
constexpr SInt16 kUnaryPriority = 999;
// Marks a sign inside a number such as 1e-5; FindOperator drops such a candidate, so the number
// stays whole.
constexpr SInt16 kExponentPriority = -999;

using ParseCommon::IsDigitChar;
using ParseCommon::IsWhite;

inline bool IsOperatorChar(char c)
{
    switch (c) {
    case '!': case '%': case '&': case '*': case '+': case '-': case '/': case ':': case ';':
    case '<': case '=': case '>': case '^': case '|':
        return true;
    default:
        // These constants are plain char, so c must be one too. Where char is signed, 0xAD is -83,
        // and an unsigned 173 would not match it.
        return c == kNotEqualChar || c == kLessOrEqualChar || c == kGreaterOrEqualChar;
    }
}

// The operator code at op; two-character forms read the byte after op.
OperatorCode CodeOf(const char* op)
{
    return static_cast<OperatorCode>(ParseCommon::OperatorCode(op));
}

bool IsPrefix(const char* op, OperatorUsage usage)
{
    return *op == '!' || usage == kOperatorUnarySign;
}

}   // namespace

SInt32 TruncateToLong(double x)
{
    // NaN must be caught first: it fails both range tests below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(x))
        return 0;
    // The limits are tested before the cast because converting an out-of-range double to an
    // integer is undefined.
    if (x >= 2147483647.0)
        return 2147483647;
    // The minimum is written as a subtraction because 2147483648 does not fit a 32-bit int, so
    // negating that literal would not give an int constant.
    if (x <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<SInt32>(x);
}

// ---- Parser ------------------------------------------------------------------------------

Parser::~Parser() = default;

// A node counts as constant unless its class overrides this. A node whose result can change
// between evaluations has to return false, or FoldIfConstant evaluates it once and deletes it.
bool Parser::IsConstant() { return true; }
bool Parser::IsString() { return false; }
bool Parser::IsNotNumeric() { return false; }

// Callers carry on as if this never returns, so an override must throw as well.
void Parser::ThrowError(ParseErrorType type, short start, short end)
{
    throw ParseErrorMsg(type, start, end);
}

void Parser::StripWhiteSpaceFromEnds(ParseInfo* info)
{
    ParseCommon::StripWhiteSpace(info);
}

void Parser::TrimString(ParseInfo* info)
{
    // The stripping is passed as a callback, so a subclass that overrides StripWhiteSpaceFromEnds
    // also affects the trimming around parentheses.
    ParseCommon::TrimParentheses(info, [this](ParseInfo* i) { StripWhiteSpaceFromEnds(i); });
}

bool Parser::ConvertStringToValue(ParseInfo* info, double* value)
{
    return ParseCommon::ReadNumber(*info, value);
}

SInt16 Parser::Priority(const char* op, OperatorUsage usage)
{
    return ParseCommon::OperatorPriority(op, usage, {kPriorityArray, kUnaryPriority, kExponentPriority});
}

OperatorUsage Parser::OperatorUsageByContext(ParseInfo* info, const char* op)
{
    // "!" before a sign makes a stacked prefix (!-3), and ";" starts the
    // next formula: a sign after either is unary.
    return ParseCommon::OperatorUsageAt(
        *info, op, [](unsigned char c) { return c != '!' && c != ';' && ParseCommon::EndsOperand(c); },
        [this](short s, short e) { ThrowError(kParseBadSyntax, s, e); });
}

// Finds the operator that becomes the root of the segment, or returns null and leaves usage
// untouched when there is none. A sign binds tighter than a power: in -2^2 the power has 6 against
// 999 for the sign, so the split is at ^ and the left operand is -2.
const char* Parser::FindOperator(ParseInfo* info, OperatorUsage* usage)
{
    const char* best = nullptr;
    OperatorUsage bestUsage = kOperatorBinary;
    // Starting at the unary priority lets a sign win when nothing looser turns up, since the
    // comparison below accepts equality.
    SInt16 bestPriority = kUnaryPriority;
    const char* first = nullptr;   // first candidate, for stacked prefix operators
    OperatorUsage firstUsage = kOperatorBinary;
    ParseCommon::ScanOperators(
        *info, true, [](unsigned char c) { return IsOperatorChar(static_cast<char>(c)); },
        [](unsigned char c) {
            return IsWhite(static_cast<char>(c)) || IsOperatorChar(static_cast<char>(c)) || c == '(';
        },
        [&](const char* p) {
            OperatorUsage u = OperatorUsageByContext(info, p);
            SInt16 priority = Priority(p, u);
            if (priority == kExponentPriority)
                return;
            if (!first) {
                first = p;
                firstUsage = u;
            }
            // Accepting equality makes the later of two equal operators win, which gives left
            // association: 8-3-2 splits at the second minus and is read as (8-3)-2.
            if (priority <= bestPriority) {
                best = p;
                bestPriority = priority;
                bestUsage = u;
            }
        },
        [this](short s, short e) { ThrowError(kParseUnbalancedParentheses, s, e); });
    // When a prefix operator wins, every candidate is a prefix operator: the
    // leftmost applies to all that follows it (--3 is 3, !!1 is 1).
    if (best && IsPrefix(best, bestUsage)) {
        best = first;
        bestUsage = firstUsage;
    }
    if (best)
        *usage = bestUsage;
    return best;
}

// Returns the index in kFunctions of the function being called, or 1 when the segment is a
// constant or variable. The segment must not be empty, as its first character is read at once.
UInt32 Parser::FindFunction(ParseInfo* info)
{
    const char* start = info->segmentStart;
    // A quoted text is settled before parentheses are looked for, so one inside the quotes is not
    // taken for a call.
    if (*start == '"')
        return 1;
    const char* firstOpen = ParseCommon::CallParentheses(
        *info, {kParseMissingOperator, kParseBadSyntax, kParseUnbalancedParentheses},
        [this](UInt8 code, short s, short e) { ThrowError(static_cast<ParseErrorType>(code), s, e); });
    if (!firstOpen)
        return 1;

    // The name ends at the first white space or at the parenthesis, so both SIN(1) and SIN (1)
    // give SIN.
    const char* nameEnd = start;
    while (nameEnd < firstOpen && !IsWhite(*nameEnd))
        ++nameEnd;
    // Nothing but white space may stand between the name and its "(".
    for (const char* p = nameEnd; p < firstOpen; ++p)
        if (!IsWhite(*p))
            ThrowError(kParseMissingOperator, info->Offset(nameEnd), info->Offset(firstOpen - 1));
    SString name(start, static_cast<SInt32>(nameEnd - start));
    name.ToUpper();
    for (UInt32 i = 2; i < kNumberOfFunctions; ++i) {
        // Lengths are compared first, so SINH is not mistaken for SIN and memcmp stays within both
        // texts.
        SInt32 n = static_cast<SInt32>(std::strlen(kFunctions[i]));
        if (n == name.Length() && std::memcmp(name.Data(), kFunctions[i], n) == 0)
            return i;
    }
    ThrowError(kParseUnknownFunction, info->Offset(start), info->Offset(firstOpen - 1));
    return 0;
}

// Handles a segment without operator or call: a quoted text fills text, a number fills value, and
// anything else becomes a Variable node that the caller then owns. The segment must not be empty.
void Parser::EvaluateConstant(ParseInfo* info, double* value, SString& text, Parser** node,
                              bool& isString)
{
    const char* start = info->segmentStart;
    const char* end = info->segmentEnd;
    text.Clear();
    if (*start == '"') {
        isString = true;
        // A lone quote is both first and last character, so there is no text after it to scan.
        if (start == end)
            ThrowError(kParseUnbalancedQuotes, info->Offset(start), info->Offset(start + 1));
        const char* p = start + 1;
        bool closed = false;
        while (p <= end) {
            const char c = *p;
            // \" is a quote and \\ one backslash inside the text.
            if (c == '\\' && p < end && (p[1] == '"' || p[1] == '\\')) {
                // Only these two pairs are unescaped. A backslash before any other character is
                // kept as ordinary text, so \n stays two characters.
                text.Append(p[1]);
                p += 2;
                continue;
            }
            if (c == '"') {
                closed = true;
                break;
            }
            text.Append(c);
            ++p;
        }
        if (!closed)
            ThrowError(kParseUnbalancedQuotes, info->Offset(start), info->Offset(end));
        // The closing quote has to be the last character of the segment; in "ab"c the c is
        // reported.
        if (p < end)
            ThrowError(kParseExtraCharacters, info->Offset(p + 1), info->Offset(end));
        // A quoted number such as "12" also sets value to 12, while isString stays true. Any other
        // text leaves value as the caller set it.
        if (text.IsNumericString())
            text.CopyTo(*value);
        return;
    }
    isString = false;
    const char* runStart = nullptr;
    const char* runEnd = nullptr;
    // White space at the ends was trimmed earlier, so a run found here separates two items, as in
    // a b, where an operator is required.
    if (ParseCommon::FindWhiteRun(*info, &runStart, &runEnd))
        ThrowError(kParseMissingOperator, info->Offset(runStart), info->Offset(runEnd));
    // Numbers are tried first, so a name that reads as a number can never be a variable.
    if (ConvertStringToValue(info, value))
        return;
    *node = new Variable(info);
}

void Parser::CreateNewOperator(ParseInfo* info, const char* op, OperatorUsage usage, Parser** node)
{
    const char* rightStart = op + 1;
    // The segment end is passed so that a second character beyond the segment is not taken as part
    // of the operator.
    if (ParseCommon::IsTwoCharacterOperator(op, info->segmentEnd))
        rightStart = op + 2;

    if (IsPrefix(op, usage)) {
        // A prefix operator takes only what follows it; text before it would
        // be lost, so it is an error.
        ParseInfo before = *info;
        // With the operator at the very start this puts the end before the start, which is how
        // ParseInfo expresses an empty segment.
        before.segmentEnd = op - 1;
        StripWhiteSpaceFromEnds(&before);
        if (!before.IsEmpty())
            ThrowError(kParseMissingOperator, info->Offset(before.segmentStart),
                       info->Offset(op));
        ParseInfo right = *info;
        right.segmentStart = rightStart;
        if (*op == '!')
            *node = new NOTOperator(info, op, rightStart, false);
        else if (*op == '+')
            *node = new FunctionParser(&right);
        else
            *node = new NegFunction(&right);
        return;
    }
    switch (CodeOf(op)) {
    case kOpPlus: *node = new PlusOperator(info, op, rightStart, true); break;
    case kOpMinus: *node = new MinusOperator(info, op, rightStart, true); break;
    case kOpMultiply: *node = new MultiplyOperator(info, op, rightStart, true); break;
    case kOpDivide: *node = new DivideOperator(info, op, rightStart, true); break;
    case kOpModulus: *node = new ModulusOperator(info, op, rightStart, true); break;
    case kOpPower: *node = new PowerOperator(info, op, rightStart, true); break;
    case kOpGT: *node = new GTOperator(info, op, rightStart, true); break;
    case kOpLT: *node = new LTOperator(info, op, rightStart, true); break;
    case kOpGTE: *node = new GTEOperator(info, op, rightStart, true); break;
    case kOpLTE: *node = new LTEOperator(info, op, rightStart, true); break;
    case kOpEQ: *node = new EQOperator(info, op, rightStart, true); break;
    case kOpNE: *node = new NEOperator(info, op, rightStart, true); break;
    case kOpAND: *node = new ANDOperator(info, op, rightStart, true); break;
    case kOpOR: *node = new OROperator(info, op, rightStart, true); break;
    case kOpNOT: *node = new NOTOperator(info, op, rightStart, false); break;
    case kOpGlue: *node = new GlueOperator(info, op, rightStart, true); break;
    case kOpAssign: *node = new AssignOperator(info, op, rightStart); break;
    default:
        ThrowError(kParseUnknownOperator, info->Offset(op), info->Offset(op));
    }
}

void Parser::CreateNewFunction(ParseInfo* info, UInt32 kind, Parser** node)
{
    // Kinds 0 and 1 stand for no function, so node is left as it was.
    if (kind < 2 || kind >= kNumberOfFunctions)
        return;
    ParseInfo call = *info;
    // Skips the name so that the function's constructor receives a segment starting at its opening
    // parenthesis. The work is done on a copy, leaving the caller's segment whole.
    while (call.segmentStart <= call.segmentEnd && *call.segmentStart != '(')
        ++call.segmentStart;
    ParseInfo* a = &call;
    // The case numbers are indexes into kFunctions.
    switch (kind) {
    case 2: *node = new SinFunction(a); break;
    case 3: *node = new CosFunction(a); break;
    case 4: *node = new TanFunction(a); break;
    case 5: *node = new ArcSinFunction(a); break;
    case 6: *node = new ArcCosFunction(a); break;
    case 7: *node = new ArcTanFunction(a); break;
    case 8: *node = new HSinFunction(a); break;
    case 9: *node = new HCosFunction(a); break;
    case 10: *node = new HTanFunction(a); break;
    case 11: *node = new ExpFunction(a); break;
    case 12: *node = new LnFunction(a); break;
    case 13: *node = new LogFunction(a); break;
    case 14: *node = new AbsFunction(a); break;
    case 15: *node = new SqrtFunction(a); break;
    case 16: *node = new NegFunction(a); break;
    case 17: *node = new RandomFunction(a); break;
    case 18: *node = new IfFunction(a); break;
    case 19: *node = new MaxFunction(a); break;
    case 20: *node = new MinFunction(a); break;
    case 21: *node = new AvgFunction(a); break;
    case 22: *node = new SDFunction(a); break;
    case 23: *node = new CVFunction(a); break;
    case 24: *node = new NormRandFunction(a); break;
    case 25: *node = new SubStringFunction(a); break;
    case 26: *node = new FindStringFunction(a); break;
    // The class names state the direction of conversion and the formula names the result: CHAR
    // builds NumToCharFunction and NUM builds CharToNumFunction.
    case 27: *node = new NumToCharFunction(a); break;
    case 28: *node = new CharToNumFunction(a); break;
    case 29: *node = new WordFunction(a); break;
    case 30: *node = new ReplaceStringFunction(a); break;
    case 31: *node = new Replace1StringFunction(a); break;
    case 32: *node = new LengthFunction(a); break;
    case 33: *node = new DeleteFunction(a); break;
    case 34: *node = new InsertFunction(a); break;
    case 35: *node = new ForFunction(a); break;
    case 36: *node = new VariableFunction(a); break;
    case 37: *node = new StartStringFunction(a); break;
    case 38: *node = new EndStringFunction(a); break;
    case 39: *node = new ContainsStringFunction(a); break;
    case 40: *node = new UppercaseFunction(a); break;
    case 41: *node = new LowercaseFunction(a); break;
    case 42: *node = new TruncateStringFunction(a); break;
    default: break;
    }
}

// Leaves either a node in *node or a literal in value and text. It does not clear *node, so that
// must be null on entry for FoldIfConstant to tell the two apart.
void Parser::Parse(ParseInfo* info, Parser** node, double* value, SString& text, bool& isString)
{
    isString = false;
    ParseInfo segment = *info;
    TrimString(&segment);
    // An empty segment is no error here and leaves node, value and text untouched; ParseRequired
    // is the variant that rejects it.
    if (segment.IsEmpty())
        return;
    OperatorUsage usage = kOperatorBinary;
    // Operators are tried before functions, so SIN(1)+2 becomes a sum with the call as its left
    // operand.
    if (const char* op = FindOperator(&segment, &usage)) {
        CreateNewOperator(&segment, op, usage, node);
        return;
    }
    UInt32 kind = FindFunction(&segment);
    if (kind == 1)
        EvaluateConstant(&segment, value, text, node, isString);
    else
        CreateNewFunction(&segment, kind, node);
}

void Parser::FoldIfConstant(Parser** node, double* value, SString& text, bool& isString,
                            ConstantKind* kind)
{
    if (!*node) {
        // A literal: a quoted text is a text, not numeric unless it reads as a number.
        if (kind) {
            kind->isString = isString;
            kind->notNumeric = isString && !text.IsNumericString();
        }
        return;
    }
    // A node that is not constant stays with the caller, and kind is not filled in.
    if (!(*node)->IsConstant())
        return;
    // Ownership moves here and *node is cleared before Evaluate runs. If it throws, as a division
    // by zero may, the node is deleted once and the caller holds no dangling pointer. An operand
    // such as 2*3 ends up as the value 6 with a null node.
    std::unique_ptr<Parser> owned(*node);
    *node = nullptr;
    if (kind) {
        kind->isString = owned->IsString();
        kind->notNumeric = owned->IsNotNumeric();
    }
    *value = owned->Evaluate(text, isString);
}

void Parser::ParseRequired(ParseInfo* info, Parser** node, double* value, SString& text,
                           bool& isString, short errorStart, short errorEnd, ConstantKind* kind)
{
    // This trimmed copy serves only the emptiness test; Parse gets the original segment and trims
    // it again. The error uses the caller's positions because an empty segment has no text to
    // point at.
    ParseInfo segment = *info;
    TrimString(&segment);
    if (segment.IsEmpty())
        ThrowError(kParseEmptyExpression, errorStart, errorEnd);
    Parse(info, node, value, text, isString);
    FoldIfConstant(node, value, text, isString, kind);
}

// ---- messages and entry points -------------------------------------------------------------

void Parser::ConvertErrorToString(const ParseErrorMsg& error, SString& message)
{
    const char* text;
    switch (error.errorType) {
    case 1: case 2: case 3: case 4: case 6: case 7:
        text = "Illegal math parameter.";
        break;
    case 8: text = "Numeric value required for function."; break;
    case 9: text = "String value required for function."; break;
    case 10: text = "Wrong number of arguments for function."; break;
    case 12: text = "Empty expression."; break;
    case 13: text = "Missing operator in expression."; break;
    case 14: text = "Bad syntax in expression."; break;
    case 15: text = "Unbalanced open and close parentheses."; break;
    case 16: text = "Unknown function."; break;
    case 17: text = "Unknown operator."; break;
    case 18: text = "Unbalanced quotes for string value."; break;
    case 19: text = "Extra characters following string value."; break;
    // Codes 5 and 11 have no message of their own and end up here, as does any code outside the
    // list.
    default: text = "Unknown expression error."; break;
    }
    message.Assign(text);
}

bool Parser::EvaluateFormula(SString& formula, SString& result, SInt32 sigFigs)
{
    result.Clear();
    // The segment pointers refer to this copy's characters, so it must outlive the interpreter and
    // stay unmodified. It is declared first and therefore destroyed last.
    SString copy(formula);
    const char* p = static_cast<const char*>(copy);   // terminated
    ParseInfo info;
    info.formulaStart = p;
    info.segmentStart = p;
    // For an empty formula the inclusive end lies one before the start, which IsEmpty accepts.
    info.segmentEnd = p + copy.Length() - 1;
    std::unique_ptr<FunctionInterpreter> interpreter;
    try {
        interpreter = std::make_unique<FunctionInterpreter>(&info);
    } catch (...) {
        result.Assign("Interpreter Error.");
        return true;
    }
    // An empty formula counts as success with an empty result.
    if (interpreter->IsEmptyFormula())
        return false;
    if (interpreter->GetNumberOfUnassignedVariables() >= 1) {
        result.Assign("No unassigned variables allowed!");
        return true;
    }
    SString text;
    bool isString = false;
    double value = 0.0;
    try {
        value = interpreter->Evaluate(text, isString);
    } catch (...) {
        result.Assign("Evaluation error.");
        return true;
    }
    // A non-empty text takes precedence; otherwise the number is formatted with sigFigs.
    if (text.IsEmpty())
        result.Assign(value, sigFigs);
    else
        result.Assign(text);
    return false;
}

// Copies text to out with each delimited formula replaced by its result. With < and > as
// delimiters, a<2+3>b finds the opening at 1 and the closing at 5, evaluates the three characters
// from 2, and gives a5b.
bool Parser::CompositeEvaluate(SString& text, SString& open, SString& close, SInt32 sigFigs,
                               SString& out)
{
    out.Clear();
    bool failed = false;
    const SInt32 length = text.Length();
    const SInt32 openLength = open.Length();
    const SInt32 closeLength = close.Length();
    SString openText(open), closeText(close);
    const char* openC = static_cast<const char*>(openText);
    const char* closeC = static_cast<const char*>(closeText);
    SInt32 pos = 0;
    while (pos < length) {
        SInt32 o = text.Find(openC, pos, true);
        if (o < 0)
            break;
        out.Append(text.Data() + pos, o - pos);
        // The search starts behind the opening delimiter, so both delimiters may be the same text.
        SInt32 c = text.Find(closeC, o + openLength, true);
        if (c < 0) {
            // Going back to the opening delimiter makes the code after the loop copy the
            // unfinished formula unchanged, delimiter included.
            pos = o;
            failed = true;
            break;
        }
        SString formula(text.Data() + o + openLength, c - o - openLength);
        SString result;
        // A failure does not stop the loop: the message takes the formula's place in the output
        // and later formulas are still evaluated.
        if (EvaluateFormula(formula, result, sigFigs))
            failed = true;
        out.Append(result);
        pos = c + closeLength;
    }
    if (pos < length)
        out.Append(text.Data() + pos, length - pos);
    return failed;
}

void Parser::AppendQuotedText(SString& formula, const SString& text)
{
    formula.Append('"');
    for (SInt32 i = 0; i < text.Length(); ++i) {
        const char c = text.Data()[i];
        // These are the two characters EvaluateConstant unescapes, so the two methods must stay in
        // step. The text a"b is written as "a\"b".
        if (c == '"' || c == '\\')
            formula.Append('\\');
        formula.Append(c);
    }
    formula.Append('"');
}
