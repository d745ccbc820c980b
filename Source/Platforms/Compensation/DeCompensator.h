#pragma once
// The compensation matrix editor's state and its writer of matrix texts.
// The editor's window (table, matrix menu, restore buttons) builds on this:
// the table's cells are kept here as texts, row 0 and column 0 holding the
// names and cell (r, c) for r, c >= 1 a percentage.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

#include <vector>

class DeCompensator {
public:
    DeCompensator();
    virtual ~DeCompensator();
    DeCompensator(const DeCompensator&) = delete;
    DeCompensator& operator=(const DeCompensator&) = delete;

    // Shows a matrix text: its blocks, names and the table's cells. False
    // (and nothing shown) when the text is not a matrix.
    bool LoadMatrixText(SString& text);
    // Writes the shown matrix, as edited, under name.
    void ConstructSpecification(SString& name, SString& text);
    // Reads the table: spectral cells become the edit factors; true when
    // some cell differs from the unedited matrix.
    virtual bool CompareMatrices();

    virtual void GetCell(SInt32 row, SInt32 col, SString& out) const;
    virtual void SetCell(SInt32 row, SInt32 col, const SString& text);

    bool IsSpectral() const { return fSpectral; }
    SInt32 GetRows() const { return fNRows; }
    SInt32 GetCols() const { return fNCols; }
    const SString& GetMatrixName() const { return fMatrixName; }

    static const float minSignificantDifference;      // 0.002
    static const float minSignificantAbsDifference;   // 0.0005

protected:
    void FreeBlocks();
    // Whether the square table's cell (row, col) differs from the unedited
    // value; v is the cell's number.
    bool SquareCellDiffers(SInt32 row, SInt32 col, double& v) const;

    SString fMatrixName;
    double* fUneditedMatrix = nullptr;
    double* fSpecEditFactors = nullptr;
    double* fWeights = nullptr;
    double* fOrigin = nullptr;
    bool fHasWeights = false;
    bool fHasOrigin = false;
    SInt32 fNRows = 0;
    SInt32 fNCols = 0;
    SStringArray fRowNames;
    SStringArray fColNames;
    bool fSpectral = false;
    // (fNRows + 1) x (fNRows + 1) cells, row by row.
    std::vector<SString> fCells;
};
