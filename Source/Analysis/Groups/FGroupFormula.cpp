/*
 * Turns a group's keyword criteria into the text of one formula, with a parenthesised test for
 * each criterion that is kept. A comparator with a sign of its own becomes an infix comparison,
 * and the rest become a test on the result of Find(). The text grows in a local string and reaches
 * the caller's string only after the last criterion.
 */
#include "Source/Analysis/Groups/FGroupFormula.h"

#include "Source/Data/FCSAndRelated/FKeywordList.h"
#include "Source/Data/Parser/Parser.h"

namespace {

// The first byte holds the length and the text follows it, so no terminator is needed.
SString GroupFormulaPString(const unsigned char* p) { return SString(reinterpret_cast<const char*>(p + 1), p[0]); }

// The formula language's comparison bytes: the UTF-8 signs would not parse
// as operators.
const char* GroupFormulaComparator(UInt8 comparator)
{
    // The high bytes are the Mac Roman signs for not equal, greater or equal and less or equal.
    // Null tells the caller to write a Find() test.
    switch (comparator) {
        case kCriterionEquals: return " = ";
        case kCriterionNotEquals: return " \xAD ";
        case kCriterionGreater: return " > ";
        case kCriterionGreaterOrEqual: return " \xB3 ";
        case kCriterionLess: return " < ";
        case kCriterionLessOrEqual: return " \xB2 ";
        default: return nullptr;
    }
}

const char* GroupFormulaConnector(UInt8 connector)
{
    switch (connector) {
        case kConnectorOr: return " | ";
        // The "!" negates the whole next criterion because that one is written in parentheses.
        case kConnectorAndNot: return " & !";
        default: return " & ";
    }
}

}  // namespace

void AppendFormulaKeywordTerm(SString& formula, const SString& keyword)
{
    formula.Append(kKeywordCommand);
    for (SInt32 i = 0; i < keyword.Length(); ++i) {
        const char c = keyword.Data()[i];
        // A keyword A>B ends up as A>>B before the closing sign, so a single ">" can only be the
        // end.
        if (c == '>') formula.Append('>');
        formula.Append(c);
    }
    formula.Append('>');
}

bool ConvertCriteriaToFormula(const GroupAttributes& rules, FKeywordList& keywords, SString& out,
                              const std::function<bool()>& agreeToDrop)
{
    SString formula;
    bool agreed = false;
    bool first = true;
    // The smaller count wins, so a stored count beyond the array cannot index past its end.
    const SInt32 n = std::min<SInt32>(rules.nCriteria, rules.criteria.GetCount());
    for (SInt32 i = 0; i < n; ++i) {
        const ValCriteria& c = rules.criteria[i];
        const SString keyword = GroupFormulaPString(c.keyword);
        const SString value = GroupFormulaPString(c.value);
        if (keyword.IsEqual(SString(kMatchAnyKeywordAttribute))) {
            // An empty agreeToDrop counts as a refusal.
            if (!agreed && !(agreeToDrop && agreeToDrop())) return false;
            agreed = true;
            continue;
        }
        if (!first) formula.Append(GroupFormulaConnector(c.connector));
        first = false;
        formula.Append('(');
        SString term;
        AppendFormulaKeywordTerm(term, keyword);
        SString shown;
        // The value stays a bare number only when keyword and value are both numeric; otherwise it
        // is quoted.
        if (keywords.IsNumeric(keyword) && value.IsNumericString()) shown = value;
        else Parser::AppendQuotedText(shown, value);
        if (const char* op = GroupFormulaComparator(c.comparator)) {
            formula.Append(term);
            formula.Append(op);
            formula.Append(shown);
        } else {
            formula.Append("Find(");
            formula.Append(term);
            formula.Append(',');
            formula.Append(shown);
            // The formula language compares with "=": "==" does not parse.
            formula.Append(c.comparator == kCriterionLacks ? ") = 0" : ") > 0");
        }
        formula.Append(')');
    }
    out.Append(formula);
    return true;
}
