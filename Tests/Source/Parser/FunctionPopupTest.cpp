/*
 * Checks the menu of formula functions and how a chosen item turns into formula text with a caret
 * position. The items are read back from an SPopupMenu that Parser fills, passed through
 * Parser::ConvertFunctionPopup, and the result is built with BuildFormula, so an entry that the
 * formula language can't parse fails here. Converted calls have empty argument places, which are
 * filled with sample arguments before building. Fixed tables pin the item counts, the converted
 * texts and the carets.
 */
#include "SClass/MenuRelated/SPopupMenu.h"
#include "Source/Data/Parser/Parser.h"
#include "Tests/Source/Parser/FormulaTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::string FunctionPopupText(const SString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); }

// Menu items are numbered from 1, so the loop includes GetCount() itself.
std::vector<std::string> FunctionPopupItems(bool arithmetic, bool text, bool numeric)
{
    SPopupMenu menu(SPaneInfo{}, 0, 0, 0, 0, 1);
    Parser::FillMenuWithFunctions(&menu, arithmetic, text, numeric);
    std::vector<std::string> items;
    SString item;
    for (long i = 1; i <= menu.GetCount(); ++i) {
        menu.GetStringValue(i, item);
        items.push_back(FunctionPopupText(item));
    }
    return items;
}

// Each empty argument place gets first, then rest, so that the call can be
// parsed.
std::string FillArgumentPlaces(const std::string& call, const std::string& first, const std::string& rest)
{
    // With first "a" in quotes and rest 1, the call sub(, , ) becomes sub("a", 1, 1).
    std::string out;
    bool firstPlace = true;
    for (char c : call) {
        if (c == ',' || c == ')') {
            // A place is empty when the last non-blank character before the comma or closing
            // parenthesis is an opening parenthesis or a comma. Blanks must be skipped because
            // converted calls have a space after each comma.
            size_t last = out.find_last_not_of(' ');
            if (last != std::string::npos && (out[last] == '(' || out[last] == ',')) {
                out += firstPlace ? first : rest;
                firstPlace = false;
            }
        }
        out += c;
    }
    return out;
}

// Whether the call builds with some choice of argument kinds (the text
// functions check statically that their text arguments are texts); a wrong
// number of places fails with every choice.
bool CallBuilds(const std::string& call, std::string& tried)
{
    // VAR needs a variable in its first place, SUB a text and then numbers, and REPL texts
    // throughout. After a failure, tried keeps the last attempt for the caller's message.
    const std::pair<const char*, const char*> kinds[] = {{"v", "v"}, {"\"a\"", "1"}, {"\"a\"", "\"a\""}};
    for (const auto& [first, rest] : kinds) {
        tried = FillArgumentPlaces(call, first, rest);
        if (!BuildFormula(tried)->failed) return true;
    }
    return false;
}

}  // namespace

TEST(FunctionPopupTest, GroupsFollowTheFlags)
{
    // The groups add up without overlap: 18 items are always there, arithmetic adds 4, numeric 19
    // and text 21, which makes 62 with all flags set.
    struct Case {
        bool arithmetic, text, numeric;
        size_t count;
    } cases[] = {
        {false, false, false, 18}, {true, false, false, 22}, {false, false, true, 37},
        {false, true, false, 39},  {true, true, true, 62},
    };
    for (const Case& c : cases) {
        std::vector<std::string> items = FunctionPopupItems(c.arithmetic, c.text, c.numeric);
        EXPECT_EQ(items.size(), c.count);
        EXPECT_EQ(items.front(), "Choose...");
        EXPECT_EQ(items.back(), "; (Statement separator)");
    }
    std::vector<std::string> all = FunctionPopupItems(true, true, true);
    EXPECT_EQ(all[2], "\xD0 (Subtraction)");  // an en dash, not a separator
    EXPECT_EQ(all[5], "-");
}

TEST(FunctionPopupTest, EveryItemBecomesWhatTheFormulaLanguageParses)
{
    for (const std::string& item : FunctionPopupItems(true, true, true)) {
        SString text(item.c_str());
        long caret = -1;
        Parser::ConvertFunctionPopup(text, caret);
        const std::string out = FunctionPopupText(text);
        // The separator, the prompt and bracketed headings are not formula text: they stay as they
        // are and the caret goes to their end.
        if (item == "-" || item == "Choose..." || item.front() == '[') {
            EXPECT_EQ(out, item);
            EXPECT_EQ(caret, static_cast<long>(item.size())) << item;
            continue;
        }
        std::string formula;
        if (out.size() == 3) {  // an operator between spaces
            EXPECT_EQ(caret, 2) << item;
            const char op = out[1];
            // The operator needs operands to build: "!" takes none on its left, ":" needs a
            // variable name there, and the others get 1.
            formula = (op == '!' ? "" : (op == ':' ? "x" : "1")) + out + "1";
        } else {
            ASSERT_EQ(out.front(), ' ') << item;
            EXPECT_EQ(out.substr(out.size() - 2), ") ") << item;
            EXPECT_EQ(out[static_cast<size_t>(caret) - 1], '(') << item;
            EXPECT_TRUE(CallBuilds(out, formula)) << item << " -> [" << formula << "]";
            continue;
        }
        auto built = BuildFormula(formula);
        EXPECT_FALSE(built->failed) << item << " -> [" << formula << "] error " << built->error.errorType;
    }
}

TEST(FunctionPopupTest, ConvertedTextsAndCarets)
{
    // The caret of a call lies just after its opening parenthesis: 5 for " sub(" and 6 for "
    // sqrt(". Items that aren't recognised keep their text, with the caret at its end.
    struct Case {
        const char* item;
        const char* text;
        long caret;
    } cases[] = {
        {"sub (Substring)", " sub(, , ) ", 5},
        {"for (Create loop)", " for(, , , , ) ", 5},
        {"neg (Negate)", " neg() ", 5},
        {"sqrt (Square root)", " sqrt() ", 6},
        {"max (alphabetically last value)", " max(, ) ", 5},
        {"max (Maximum value)", " max(, ) ", 5},
        {"% (Modulus)", " % ", 2},
        {"\xD0 (Subtraction)", " - ", 2},
        {"\xB2 (Is Less or equal?)", " \xB2 ", 2},
        {"\xB3 (Is Greater or equal?)", " \xB3 ", 2},
        {"\xAD (Doesn't equal?)", " \xAD ", 2},
        {"[Statistics]", "[Statistics]", 12},
        {"x (Unknown)", "x (Unknown)", 11},
        {"sin", "sin", 3},  // no space: the last character is cut, nothing matches
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SString text(c.item);
        long caret = -1;
        Parser::ConvertFunctionPopup(text, caret);
        EXPECT_EQ(FunctionPopupText(text), c.text) << c.item;
        EXPECT_EQ(caret, c.caret) << c.item;
    }
}
