/*
 * Turns the text of a compensation matrix into an editable square grid of percentages and back
 * into text. LoadMatrixText fills the cells and keeps the unedited values; CompareMatrices finds
 * and colors the edited cells; ConstructSpecification runs that comparison again and then writes
 * the result. A matrix whose name starts with an asterisk is spectral: its cells hold edit factors
 * applied to the unedited rows, while in other matrices they hold the matrix values. Cells keep
 * names in row 0 and column 0, so matrix entry (r, c), counted from 0, is cell (r + 1, c + 1). The
 * numeric blocks are stored column by column.
 */
#include "Source/UI/Platforms/Compensation/DeCompensator.h"

#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"

#include <charconv>
#include <cmath>
#include <string>
#include <cstring>
#include <utility>
#include <vector>

// A cell counts as edited only if it passes both limits: more than 0.2 percent off its original,
// and more than 0.05 percentage points. For an original of 10, typing 10.04 passes the first
// (0.004) but not the second, so it is unchanged; 10.1 passes both.
const float DeCompensator::minSignificantDifference = 0.002f;
const float DeCompensator::minSignificantAbsDifference = 0.0005f;

namespace {

constexpr SInt32 kCompEditorFigures = 4;     // percentages the person typed
constexpr SInt32 kCompExactFigures = 16;     // measured and computed values

// A measured or computed value with 16 significant figures. The fixed-point
// range is written as everywhere else; beyond it the value is written in
// exponent notation from the double itself, not rounded to single precision
// first, so that nothing is lost when the text is read again.
void AppendExactCompValue(SString& text, double v)
{
    const double a = std::fabs(v);
    // Zero and non-finite values go this way too, so the code below can count on a finite number
    // with an exponent.
    if (v == 0 || !std::isfinite(v) || (a >= 0.009999 && float(a) <= 99999.0f)) {
        SString number;
        number.Assign(v, kCompExactFigures);
        text.Append(number);
        return;
    }
    char buffer[40];
    // The precision counts digits after the point, so 15 of them and the one before it make 16
    // figures.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific,
                                      kCompExactFigures - 1);
    std::string mantissa(buffer, result.ptr);
    const size_t e = mantissa.find('e');
    std::string exponent = mantissa.substr(e + 1);
    mantissa.resize(e);
    // Only zeros are removed, not the point: 0.00125 ends as 1.25e-3 and 0.001 as 1.e-3.
    while (!mantissa.empty() && mantissa.back() == '0')
        mantissa.pop_back();
    // "e-03" is written "e-3" and "e+05" "e5", as the library writes exponents.
    const bool negative = exponent[0] == '-';
    // Skips the sign and leading zeros: in "-03" the first other character is the 3, and the minus
    // is put back from the flag.
    size_t digits = exponent.find_first_not_of("+-0");
    exponent = (negative ? "-" : "") + (digits == std::string::npos ? std::string("0") : exponent.substr(digits));
    text.Append(mantissa.c_str());
    text.Append('e');
    text.Append(exponent.c_str());
}

// A name from outside text must not end a field or a line of the matrix text.
void AppendCompTextName(SString& text, const SString& name)
{
    SString clean(name);
    clean.Replace('\t', ' ');
    clean.Replace('\r', ' ');
    clean.Replace('\n', ' ');
    text.Append(clean);
}

// Writes one line of n names, with tabs between them and a return after the last; with n of 0
// nothing is written, not even the return.
void AppendCompTextNames(SString& text, SStringArray& names, SInt32 n)
{
    for (SInt32 i = 0; i < n; ++i) {
        AppendCompTextName(text, *names[i]);
        text.Append(i + 1 < n ? '\t' : '\r');
    }
}

// The unedited columns from R on of a spectral text with an "Original"
// section, which holds only its first R columns: the values are (I + F) U,
// so each such column of U solves (I + F) u = v. A singular I + F leaves the
// values as they are.
void RecoverSpectralColumns(double* unedited, const double* values, const double* factors, SInt32 rows,
                            SInt32 cols)
{
    const size_t n = size_t(rows);
    std::vector<double> a(n * n), b(n);
    // Columns below R are already in the text and stay untouched; a matrix with as many columns as
    // rows has nothing to recover.
    for (SInt32 j = rows; j < cols; ++j) {
        // The matrix is built anew for each column because the elimination below overwrites it.
        // With one row, a factor of 0.25 and a value of 2.5, it solves 1.25 u = 2.5 and gives 2.
        for (size_t r = 0; r < n; ++r) {
            for (size_t c = 0; c < n; ++c)
                a[r + c * n] = (r == c ? 1.0 : 0.0) + factors[r + c * n];
            b[r] = values[r + size_t(j) * n];
        }
        bool singular = false;
        for (size_t k = 0; k < n && !singular; ++k) {
            // The largest entry in the column becomes the pivot, which limits rounding errors and
            // avoids dividing by a zero that a row swap can remove.
            size_t pivot = k;
            for (size_t r = k + 1; r < n; ++r)
                if (std::fabs(a[r + k * n]) > std::fabs(a[pivot + k * n])) pivot = r;
            // The comparison is written in the negative so that a NaN pivot also counts as
            // singular.
            if (!(std::fabs(a[pivot + k * n]) > 0) || !std::isfinite(a[pivot + k * n])) {
                singular = true;
                break;
            }
            if (pivot != k) {
                for (size_t c = 0; c < n; ++c)
                    std::swap(a[k + c * n], a[pivot + c * n]);
                std::swap(b[k], b[pivot]);
            }
            for (size_t r = k + 1; r < n; ++r) {
                const double m = a[r + k * n] / a[k + k * n];
                if (m == 0) continue;
                for (size_t c = k; c < n; ++c)
                    a[r + c * n] -= m * a[k + c * n];
                b[r] -= m * b[k];
            }
        }
        // Back substitution from the last row up. The decrement sits in the test, so an unsigned k
        // runs from n - 1 to 0 without wrapping; after a singular matrix the loop does no work.
        for (size_t k = n; k-- > 0 && !singular;) {
            double sum = b[k];
            for (size_t c = k + 1; c < n; ++c)
                sum -= a[k + c * n] * b[c];
            b[k] = sum / a[k + k * n];
        }
        for (size_t r = 0; r < n; ++r)
            unedited[r + size_t(j) * n] = singular || !std::isfinite(b[r]) ? values[r + size_t(j) * n] : b[r];
    }
}

double CompCellNumber(const SString& cell)
{
    double v = 0;
    cell.CopyTo(v);
    return v;
}

}  // namespace

DeCompensator::DeCompensator() : LCommander(static_cast<LCommander*>(nullptr)) {}

// Releases the four blocks that last from one load to the next. The list holds the addresses of
// the members, so MyDisposePtr is given the member itself and not a copy of the pointer.
void DeCompensator::FreeBlocks()
{
    for (double** block : {&fUneditedMatrix, &fSpecEditFactors, &fWeights, &fOrigin})
        if (*block != nullptr) SMemoryManager::MyDisposePtr(*block);
}

void DeCompensator::GetCell(SInt32 row, SInt32 col, SString& out) const
{
    const SInt32 side = fNRows + 1;
    // The visible table takes precedence, so what the person typed there is what gets compared and
    // saved; fCells serves when there is no table.
    if (fTable != nullptr) {
        const SString* cell = row < side && col < side ? fTable->GetCell(row, col) : nullptr;
        if (cell != nullptr)
            out.Assign(*cell);
        else
            out.Clear();
        return;
    }
    if (row < 0 || col < 0 || row >= side || col >= side) {
        out.Clear();
        return;
    }
    // Cells are stored row by row, unlike the numeric blocks: with 3 matrix rows the side is 4 and
    // cell (2, 1) is at index 9.
    out.Assign(fCells[size_t(row * side + col)]);
}

// Writes to fCells and, if there is one, to the table as well, growing it first when it is too
// small. A position outside the grid is ignored.
void DeCompensator::SetCell(SInt32 row, SInt32 col, const SString& text)
{
    const SInt32 side = fNRows + 1;
    if (row < 0 || col < 0 || row >= side || col >= side) return;
    fCells[size_t(row * side + col)].Assign(text);
    if (fTable != nullptr) {
        if (fTable->GetNRows() < side || fTable->GetNCols() < side) fTable->ExpandTo(side, side);
        (*fTable)[row]->operator[](col)->Assign(text);
    }
}

bool DeCompensator::LoadMatrixText(SString& text)
{
    // A load starts from nothing, so that no block, name or cell of the previous matrix is left if
    // this text can't be read.
    FreeBlocks();
    fHasWeights = fHasOrigin = false;
    fCells.clear();
    fRowNames.Initialize(0);
    fColNames.Initialize(0);
    double* values = nullptr;
    Compensation::GetCompensationItems(text, fRowNames, fColNames, values, fNRows, fNCols, fMatrixName,
                                       fUneditedMatrix, fWeights, fOrigin, fSpecEditFactors);
    fSpectral = fMatrixName.StartsWith('*');
    if (values == nullptr) {
        FreeBlocks();
        fNRows = fNCols = 0;
        return false;
    }
    fHasWeights = fWeights != nullptr;
    fHasOrigin = fOrigin != nullptr;
    const SInt32 rows = fNRows, cols = fNCols;
    // Has to be noted before the copy below fills the block, after which the two cases look alike.
    const bool hadOriginal = fUneditedMatrix != nullptr;
    // Without an "Original" section the matrix is its own unedited form.
    if (fUneditedMatrix == nullptr) {
        fUneditedMatrix = reinterpret_cast<double*>(
            SMemoryManager::MyNewPtrClear(SInt32(SInt64(rows) * cols * SInt64(sizeof(double)))));
        if (fUneditedMatrix != nullptr)
            std::memcpy(fUneditedMatrix, values, size_t(rows) * size_t(cols) * sizeof(double));
    }
    // Without stored factors all are zero, which means no edits: the written matrix equals the
    // unedited one.
    if (fSpecEditFactors == nullptr)
        fSpecEditFactors = reinterpret_cast<double*>(
            SMemoryManager::MyNewPtrClear(SInt32(SInt64(rows) * rows * SInt64(sizeof(double)))));
    if (fUneditedMatrix == nullptr || fSpecEditFactors == nullptr) {
        SMemoryManager::MyDisposePtr(values);
        FreeBlocks();
        fNRows = fNCols = 0;
        return false;
    }

    // Needs the factors as they were read, so it must come before CompareMatrices, which replaces
    // them with the numbers from the cells.
    if (fSpectral && hadOriginal) RecoverSpectralColumns(fUneditedMatrix, values, fSpecEditFactors, rows, cols);

    const SInt32 side = rows + 1;
    fCells.assign(size_t(side) * size_t(side), SString());
    if (fTable != nullptr) {
        fTable->Clear();
        fTable->ExpandTo(side, side);
    }
    for (SInt32 i = 1; i <= rows; ++i) {
        // The row names label both sides of the grid, which is square even when a spectral matrix
        // has more columns than rows.
        SetCell(i, 0, *fRowNames[i - 1]);
        SetCell(0, i, *fRowNames[i - 1]);
    }
    for (SInt32 r = 1; r <= rows; ++r)
        for (SInt32 c = 1; c <= rows; ++c) {
            // Diagonal cells stay empty and are never compared.
            if (r == c) continue;
            double v;
            if (fSpectral) {
                v = fSpecEditFactors[(r - 1) + (c - 1) * rows] * 100;
            } else {
                v = values[(r - 1) + (c - 1) * rows];
                // Values below the absolute limit are shown as 0: 0.0004 appears as 0, not 0.04.
                // The unedited block keeps the real value, and it is this one that is written if
                // the cell is left alone.
                if (std::fabs(v) < minSignificantAbsDifference) v = 0;
                v *= 100;
            }
            SString cell;
            cell.Assign(v, kCompEditorFigures);
            SetCell(r, c, cell);
        }
    SMemoryManager::MyDisposePtr(values);
    // Colors the cells that already differ, such as those of a matrix saved with edits.
    CompareMatrices();
    return true;
}

bool DeCompensator::SquareCellDiffers(SInt32 row, SInt32 col, double& v) const
{
    SString cell;
    GetCell(row, col, cell);
    v = CompCellNumber(cell);
    const float o = float(fUneditedMatrix[(row - 1) + (col - 1) * fNRows] * 100);
    const float d = std::fabs(float(v) - o);
    // An original of 0 needs no special case: a nonzero cell gives infinity, so the absolute limit
    // alone decides, and 0 against 0 gives NaN, which compares as not different.
    return d / std::fabs(o) > minSignificantDifference && d > 100 * minSignificantAbsDifference;
}

// More than a comparison: for a spectral matrix it also stores the cell percentages as edit
// factors, so it must run before the factors are used. It returns whether a cell differs and
// passes the same answer to ShowDifferences.
bool DeCompensator::CompareMatrices()
{
    bool differs = false;
    for (SInt32 r = 1; r <= fNRows; ++r)
        for (SInt32 c = 1; c <= fNRows; ++c) {
            if (r == c) continue;
            double v = 0;
            bool cellDiffers = false;
            if (fSpectral) {
                SString cell;
                GetCell(r, c, cell);
                v = CompCellNumber(cell);
                fSpecEditFactors[(r - 1) + (c - 1) * fNRows] = v * 0.01;
                // The cells of a spectral matrix are the edits themselves, so anything but 0 is
                // one.
                cellDiffers = v != 0;
            } else {
                cellDiffers = SquareCellDiffers(r, c, v);
            }
            differs = differs || cellDiffers;
            if (fTable != nullptr) fTable->SetOverrideColor(r, c, cellDiffers ? &kRed : nullptr);
        }
    ShowDifferences(differs);
    return differs;
}

void DeCompensator::ConstructSpecification(SString& name, SString& text)
{
    const SInt32 rows = fNRows, cols = fNCols;
    // Called for its effect on the factors as well as its answer; the values written below depend
    // on it.
    const bool changed = rows > 0 && CompareMatrices();
    text.Clear();
    // The first character of the name says how the text is read, whatever
    // name the matrix is saved under.
    SString matrixName(name);
    for (char c : {'\t', '\r', '\n'})
        matrixName.Replace(c, ' ');
    matrixName.Trim(3, nullptr);   // the reader trims the name before it looks at its first character
    if (fSpectral && !matrixName.StartsWith('*')) matrixName.Insert(0, "*");
    // An ordinary matrix must not be read back as spectral, so a name such as *Mix is written as
    // #Mix.
    if (!fSpectral && matrixName.StartsWith('*')) *matrixName[0] = '#';
    AppendCompTextName(text, matrixName);
    text.Append("\r<\t>\r");
    SString number;
    // Writes one value and the separator after it: a tab, or a return at the end of a row.
    auto appendValue = [&](double v, SInt32 figures, bool last) {
        if (figures == kCompExactFigures) {
            AppendExactCompValue(text, v);
        } else {
            number.Assign(v, figures);
            text.Append(number);
        }
        text.Append(last ? '\r' : '\t');
    };

    if (!fSpectral) {
        SStringArray names;
        // The names are taken from column 0 of the grid, while the spectral branch writes the
        // names it was loaded with.
        for (SInt32 j = 1; j <= rows; ++j)
            GetCell(j, 0, *names[j - 1]);
        AppendCompTextNames(text, names, rows);
        for (SInt32 j = 1; j <= rows; ++j)
            for (SInt32 k = 1; k <= rows; ++k) {
                double v = 0;
                if (j == k)
                    appendValue(1, kCompEditorFigures, k == rows);
                else if (SquareCellDiffers(j, k, v))
                    appendValue(v * 0.01, kCompEditorFigures, k == rows);
                else   // an unchanged cell keeps the value it was loaded with
                    appendValue(fUneditedMatrix[(j - 1) + (k - 1) * rows], kCompExactFigures, k == rows);
            }
        // The unedited values are added only when something was edited; otherwise the matrix
        // itself serves as its original on the next load.
        if (changed) {
            text.Append("Original\r");
            for (SInt32 j = 0; j < rows; ++j)
                for (SInt32 k = 0; k < rows; ++k)
                    appendValue(fUneditedMatrix[j + k * rows], kCompExactFigures, k + 1 == rows);
        }
        return;
    }

    AppendCompTextNames(text, fRowNames, rows);
    AppendCompTextNames(text, fColNames, cols);
    const double* u = fUneditedMatrix;
    const double* f = fSpecEditFactors;
    for (SInt32 a = 0; a < rows; ++a)
        for (SInt32 j = 0; j < cols; ++j) {
            // Each row is the unedited row plus its factors times the other rows. With values of
            // 1.0 and 0.5 in a column and a factor of 0.1 from the second row to the first, the
            // first becomes 1.05.
            double v = u[a + j * rows];
            for (SInt32 s = 0; s < rows; ++s) {
                const double factor = f[a + s * rows];
                if (factor != 0) v += factor * u[s + j * rows];
            }
            appendValue(v, kCompExactFigures, j + 1 == cols);
        }
    // The flag and the block are both tested, so the section is left out unless there are values
    // to write.
    if (fHasWeights && fWeights != nullptr) {
        text.Append("Weights\r");
        for (SInt32 j = 0; j < cols; ++j)
            appendValue(fWeights[j], kCompExactFigures, j + 1 == cols);
    }
    if (fHasOrigin && fOrigin != nullptr) {
        text.Append("Origin\r");
        for (SInt32 j = 0; j < cols; ++j)
            appendValue(fOrigin[j], kCompExactFigures, j + 1 == cols);
    }
    if (changed) {
        text.Append("Original\r");
        // Only the first R columns are written, so the matrix needs at least as many columns as
        // rows. The others are worked out again on loading by RecoverSpectralColumns.
        for (SInt32 a = 0; a < rows; ++a)
            for (SInt32 s = 0; s < rows; ++s)
                appendValue(u[a + s * rows], kCompExactFigures, s + 1 == rows);
        // The factors come from cells with four figures, so four are enough here.
        text.Append("SpecEditFactors\r");
        for (SInt32 a = 0; a < rows; ++a)
            for (SInt32 s = 0; s < rows; ++s)
                appendValue(f[a + s * rows], kCompEditorFigures, s + 1 == rows);
    }
}
