#pragma once
// A group's keyword criteria written as one criteria formula: the
// create-group dialog's conversion, kept apart so that what it writes can be
// checked against how the criteria themselves decide.
#include "Source/Analysis/Groups/GroupCriteria.h"

#include <functional>

class FKeywordList;

// The keyword term of the formula language for a keyword: "<Keyword name>",
// every ">" of the name doubled.
void AppendFormulaKeywordTerm(SString& formula, const SString& keyword);

// Appends the formula of the criteria to out. A criterion on the
// any-keyword name has no formula term: agreeToDrop is asked (once per
// conversion) whether to leave it out; its refusal abandons the conversion
// (false, out untouched). A dropped criterion takes its connector with it,
// and the first criterion written takes none.
bool ConvertCriteriaToFormula(const GroupAttributes& rules, FKeywordList& keywords, SString& out,
                              const std::function<bool()>& agreeToDrop);
