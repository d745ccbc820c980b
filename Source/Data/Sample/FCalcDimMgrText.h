#pragma once
// A matrix text as the manager's XML form and duplicate test need it: names,
// counts, values, the optional weight and origin sections (read by
// Compensation::ParseSpecification) and the background section.
#include "SClass/Strings/SString.h"

#include <string>
#include <vector>

struct FCalcDimMgrMatrixParts {
    std::string name;     // with its "*" when spectral
    std::string prefix;
    std::string suffix;
    std::vector<std::string> rowNames;
    std::vector<std::string> colNames;   // the row names for a square matrix
    long rows = 0;
    long cols = 0;
    std::vector<double> values;          // row r, column c at r + c * rows
    std::vector<double> weights;         // cols values, empty when absent
    std::vector<double> origin;          // cols values, empty when absent
    // Tokens of the rows lines after the line holding "BackgroundInfo";
    // empty when the text has none (a text starting with the word has none).
    std::vector<std::vector<std::string>> background;
    bool hasBackground = false;

    bool IsSpectral() const { return !name.empty() && name[0] == '*'; }
};

// Largest row or column count a matrix may have.
constexpr long kCalcDimMgrMaxMatrixSide = 256;

// False when the text is no readable matrix: no rows, more than 256 rows or
// columns, or a value line (or section line) without exactly its count of
// values (trailing empty fields allowed).
bool ParseCalcDimMgrMatrix(const SString& text, FCalcDimMgrMatrixParts& out);

// Whether a text taken from outside may go into a matrix text.
bool CalcDimMgrTextIsClean(const std::string& text);
