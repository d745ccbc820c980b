/*
 * Turns one matrix text into an FCalcDimMgrMatrixParts and tells whether a piece of text can be
 * put into a matrix text. ParseCalcDimMgrMatrix leaves names, values, weights and origin to
 * Compensation::ParseSpecification, copies the results into strings and vectors, then searches the
 * same text itself for the background section. CalcDimBlock takes over the number blocks on the
 * way, so the parts hold their own copies.
 */
#include "Source/Data/Sample/FCalcDimMgrText.h"

#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/Data/Sample/FCalcDimMgr.h"

namespace {

std::string CalcDimText(const SString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); }

// Copies count doubles, disposes of the block and clears the caller's pointer. A null block gives
// an empty vector whatever the count, which is how absent weights or origin show in the parts.
std::vector<double> CalcDimBlock(double*& block, size_t count)
{
    std::vector<double> out;
    if (block != nullptr) {
        out.assign(block, block + count);
        SMemoryManager::MyDisposePtr(block);
        block = nullptr;
    }
    return out;
}

}  // namespace

bool CalcDimMgrTextIsClean(const std::string& text)
{
    return text.find_first_of("\t\r\n") == std::string::npos;
}

bool ParseCalcDimMgrMatrix(const SString& text, FCalcDimMgrMatrixParts& out)
{
    // Cleared first, so a failed parse leaves empty names and zero counts instead of an earlier
    // matrix.
    out = FCalcDimMgrMatrixParts();
    // The one reader of matrix texts; the manager adds the background section.
    SString copy(text);
    SStringArray rowNames, colNames;
    double* values = Compensation::Wanted();
    double* weights = Compensation::Wanted();
    double* origin = Compensation::Wanted();
    double* original = nullptr;
    double* factors = nullptr;
    SInt32 rows = 0, cols = 0;
    SString prefix, suffix, name;
    if (Compensation::ParseSpecification(copy, rowNames, colNames, values, rows, cols, prefix, suffix, name, original,
                                         weights, origin, factors) != noErr)
        return false;
    out.name = CalcDimText(name);
    out.prefix = CalcDimText(prefix);
    out.suffix = CalcDimText(suffix);
    out.rows = rows;
    out.cols = cols;
    for (SInt32 i = 0; i < rows; ++i) out.rowNames.push_back(CalcDimText(*rowNames[i]));
    for (SInt32 i = 0; i < cols; ++i) out.colNames.push_back(CalcDimText(*colNames[i]));
    out.values = CalcDimBlock(values, static_cast<size_t>(rows) * static_cast<size_t>(cols));
    out.weights = CalcDimBlock(weights, static_cast<size_t>(cols));
    out.origin = CalcDimBlock(origin, static_cast<size_t>(cols));
    const size_t r = static_cast<size_t>(rows);
    const std::string whole = CalcDimText(text);

    // Break points of background gates: the lines after the one holding the
    // tag, found anywhere after the first character.
    const size_t tag = whole.find(kBackgroundInfoTag, 1);
    if (tag != std::string::npos) {
        out.hasBackground = true;
        size_t pos = whole.find('\r', tag);
        pos = pos == std::string::npos ? whole.size() : pos + 1;
        // One entry is added per row even when the text ends early, so background[j] exists for
        // every row j; a row past the end gets no tokens.
        for (size_t j = 0; j < r; ++j) {
            std::vector<std::string> tokens;
            if (pos < whole.size()) {
                const size_t cr = whole.find('\r', pos);
                const size_t end = cr == std::string::npos ? whole.size() : cr;
                const std::string line = whole.substr(pos, end - pos);
                size_t start = 0;
                // Splits at tabs and keeps empty fields: 1, tab, tab, 3 gives three tokens with
                // the middle one empty, and an empty line gives one empty token.
                for (;;) {
                    const size_t tab = line.find('\t', start);
                    tokens.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
                    if (tab == std::string::npos) break;
                    start = tab + 1;
                }
                pos = cr == std::string::npos ? whole.size() : cr + 1;
            }
            out.background.push_back(std::move(tokens));
        }
    }
    return true;
}
