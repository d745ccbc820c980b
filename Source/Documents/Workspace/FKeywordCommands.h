#pragma once
// Keyword edits in bulk: rows of cells (a command word, then its operands)
// read from a tab-separated command file or built from the replace dialog,
// checked once and then carried out on each sample in turn.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

#include <string>
#include <string_view>
#include <vector>

class FSample;

class FKeywordCommands {
public:
    using Row = std::vector<std::string>;

    // The text of a command file: LF and CR end rows, tabs separate cells
    // (kept as they are, empty ones too); trailing blank cells are cut, and
    // empty rows and rows starting with "//" dropped.
    void ReadText(std::string_view text);
    // One Search row from the dialog's fields.
    void SetSearch(const std::string& keyword, const std::string& searchOperator, const std::string& searchText,
                   const std::string& replaceOperator, const std::string& replacement);
    const std::vector<Row>& Rows() const { return fRows; }

    // True when every row is sound. Otherwise failure is "<n>: <message>",
    // n the faulty command's number from 1 (a Join's for its block). A
    // Search without keyword is given "*AnyKeyword*" here.
    bool Check(std::string& failure);

    // Every row in order on one sample; interesting are the keywords a
    // Search on "*AnyKeyword*" goes through.
    void Execute(FSample* sample, const std::vector<SString>& interesting) const;

    // The search test; the operator is compared without regard to case.
    static bool MatchSearchOperator(const std::string& value, const std::string& searchOperator,
                                    const std::string& searchText);
    // One Search row on one keyword of the sample.
    static void DoKeywordReplace(FSample* sample, const SString& keyword, const Row& row);

    static bool IsBlank(std::string_view text);

private:
    std::vector<Row> fRows;
};
