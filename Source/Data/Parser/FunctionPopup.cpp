// The operators and functions pop-up of the formula fields.
#include "SClass/MenuRelated/SPopupMenu.h"
#include "Source/Data/Parser/Parser.h"

#include <cstring>
#include <string>

namespace {

// The menu's subtraction item starts with this byte instead of "-"; ConvertFunctionPopup swaps it
// for a plain "-" before the operator test, which does not accept it.
constexpr char kEnDashChar = static_cast<char>(0xD0);

const char* const kFunctionPopupArithmetic[] = {"+ (Addition)", "\xD0 (Subtraction)", "* (Multiplication)",
                                                "/ (Division)"};

// ConvertFunctionPopup reads an item only up to its first space, so a new item needs a
// one-character operator or a name from kFunctions there; the rest is free text for the reader.
const char* const kFunctionPopupNumeric[] = {
    "-", "[Statistics]", "avg (Average value)", "sd (Standard deviation)", "cv (Coefficient of variation)", "-",
    "[Numeric Functions]", "max (Maximum value)", "min (Minimum value)", "abs (Absolute value)", "% (Modulus)",
    "neg (Negate)", "-", "[Transcendental Functions]", "sqrt (Square root)", "^ (Exponentiation)",
    "exp (e^ exponentiation)", "ln (Natural logarithm)", "log (Base 10 logarithm)"};

const char* const kFunctionPopupText[] = {
    "-", "[Text Functions]", "+ (Concatenate)", "sub (Substring)", "find (Find substring)",
    "char (Convert from number)", "num (Convert to number)", "word (Select word)", "repl (Replace all within)",
    "rep1 (Replace first)", "len (Length)", "del (Delete portion)", "ins (Insert into)", "strt (Starts with?)",
    "end (Ends with?)", "cont (Contains?)", "uppr (Uppercase)", "lowr (Lowercase)", "trun (Truncate)",
    "max (alphabetically last value)", "min (alphabetically first value)"};

// The three high bytes are the ones ParseCommon::OperatorCode takes for "<=", ">=" and "<>", so
// they go into a formula unchanged.
const char* const kFunctionPopupAlways[] = {
    "-", "[Comparator Functions]", "< (Is Less?)", "> (Is Greater?)", "\xB2 (Is Less or equal?)",
    "\xB3 (Is Greater or equal?)", "= (Equals?)", "\xAD (Doesn't equal?)", "& (And)", "| (Or)", "! (Not)", "-",
    "[Programmatic Functions]", "if (If statement)", "for (Create loop)", ": (Assign to variable)",
    "; (Statement separator)"};

template <size_t N>
void AppendFunctionItems(SPopupMenu* menu, const char* const (&items)[N])
{
    for (const char* item : items) menu->Append(SString(item));
}

bool IsFunctionPopupOperator(char c)
{
    return std::strchr("!%&*+-/:;<=>^|", c) != nullptr || c == kNotEqualChar || c == kLessOrEqualChar ||
           c == kGreaterOrEqualChar;
}

// Sets how many commas the inserted call gets, one fewer than the count: 3 gives "(, , )". The
// comparison is case-sensitive, so name must be spelled as in these lists; a name found nowhere
// here counts as 1.
int FunctionPopupArguments(const char* name)
{
    for (const char* three : {"IF", "SUB", "WORD", "REPL", "REP1", "DEL", "INS"})
        if (std::strcmp(name, three) == 0) return 3;
    for (const char* two : {"MAX", "MIN", "AVG", "SD", "CV", "FIND", "VAR", "STRT", "END", "CONT", "TRUN"})
        if (std::strcmp(name, two) == 0) return 2;
    return std::strcmp(name, "FOR") == 0 ? 5 : 1;
}

}  // namespace

void Parser::FillMenuWithFunctions(SPopupMenu* menu, bool arithmetic, bool text, bool numeric)
{
    if (menu == nullptr) return;
    menu->RemoveAllItemsAfter(0);
    menu->Append(SString("Choose..."));
    if (arithmetic) AppendFunctionItems(menu, kFunctionPopupArithmetic);
    if (numeric) AppendFunctionItems(menu, kFunctionPopupNumeric);
    if (text) AppendFunctionItems(menu, kFunctionPopupText);
    AppendFunctionItems(menu, kFunctionPopupAlways);
}

// Replaces the chosen item by the text to insert and sets caret to an offset within it. "*
// (Multiplication)" becomes " * " with the caret at 2, after the operator; "sub (Substring)"
// becomes " sub(, , ) " with the caret at 5, after the parenthesis.
void Parser::ConvertFunctionPopup(SString& item, long& caret)
{
    // The head: up to the first space; an item without one loses its last
    // character (it is then recognised by nothing).
    const SInt32 space = item.Find(' ');
    SString head;
    item.Substring(head, 0, space >= 0 ? space : (item.Length() > 0 ? item.Length() - 1 : 0));

    if (head.Length() == 1) {
        char op = head.Data()[0];
        if (op == kEnDashChar) op = '-';
        if (IsFunctionPopupOperator(op)) {
            const char text[] = {' ', op, ' '};
            item.Assign(text, 3);
            caret = 2;
        } else {
            // A single character that is no operator leaves the item as it is, with the caret at
            // its end.
            caret = item.Length();
        }
        return;
    }
    SString upper(head);
    upper.ToUpper();
    for (int i = 2; i < kNumberOfFunctions; ++i) {
        const SInt32 n = static_cast<SInt32>(std::strlen(kFunctions[i]));
        // Lengths are compared first, so memcmp stays within both names and a name that merely
        // begins another does not match.
        if (n != upper.Length() || std::memcmp(upper.Data(), kFunctions[i], static_cast<size_t>(n)) != 0) continue;
        // The name as the menu shows it: lower case.
        std::string out = " ";
        for (const char* c = kFunctions[i]; *c != 0; ++c) out += (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c - 'A' + 'a') : *c;
        out += '(';
        // Taken before the commas and the closing parenthesis are added, so the caret lands where
        // the first argument is typed.
        caret = static_cast<long>(out.size());
        for (int k = 1; k < FunctionPopupArguments(kFunctions[i]); ++k) out += ", ";
        out += ") ";
        item.Assign(out.data(), static_cast<SInt32>(out.size()));
        return;
    }
    // Headings such as "[Statistics]" end up here: the text stays unchanged.
    caret = item.Length();
}
