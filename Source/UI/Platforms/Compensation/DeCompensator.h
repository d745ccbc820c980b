#pragma once
// The compensation matrix editor: one of the workspace's matrices as a
// table of percentages (row 0 and column 0 the names, cell (r, c) for
// r, c >= 1 a percentage), and its writer of matrix texts. Made without a
// workspace it is the table's model alone (cells kept here); made for a
// workspace, DoDialog runs window 173 modally and every changed value is
// applied to the workspace at once (DeCompensatorWindow.cpp).
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/Framework/LListener.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

#include <memory>
#include <vector>

class EditRowTableView;
class FCalcDimMgr;
class FSample;
class FWorkspace;
class LStdCheckBox;
class LView;
class LWindow;
class SPopupMenu;
class StDialogHandler;

constexpr ResIDT kDeCompensatorWindow = 173;
constexpr ResIDT kDeCompensatorCreateDialog = 174;

class DeCompensator : public LCommander, public LListener {
public:
    DeCompensator();
    DeCompensator(FWorkspace* workspace, FSample* sample);
    ~DeCompensator() override;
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
    // The state of the immediate-recalculation box, kept for the next editor.
    static bool pImmediateRecalc;

    // ---- the window ----
    // Runs the window until Done or Cancel (or its close box).
    void DoDialog();
    void Activate();
    void DisplayWindow();
    void FillMatrixMenu();
    // The matrix the menu names into the table ("Create New Matrix..."
    // runs the creation instead).
    void FillTable();
    // One queued task, then one event.
    void DoEvents();
    // The table's matrix text into the workspace, and its samples
    // compensated again.
    void ImplementChangedTable();
    void ChangeCurrentValue(double step);
    void RestoreValue();
    void RestoreMatrix();
    void CreateNewMatrix(bool fromKeywords);
    // Asks for a file and writes the matrix there; false when nothing was
    // written (cancelled or failed, the failure reported).
    bool Save();
    // Writes the matrix under the file's name into file: a temporary file
    // beside it renamed over it. 0 or the error.
    OSErr SaveTo(const FSSpec& file);
    void Print();
    void CopyTable();

    void ListenToMessage(MessageT message, void* param) override;
    Boolean ObeyCommand(CommandT command, void* param) override;
    void FindCommandStatus(CommandT command, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override;
    Boolean HandleKeyPress(const EventRecord& keyEvent) override;
    Boolean AllowSubRemoval(LCommander* sub) override;

    LWindow* GetWindow() const { return fWindow; }
    EditRowTableView* GetTable() const { return fTable; }
    SPopupMenu* GetMatrixMenu() const { return fMatrixMenu; }
    bool IsDone() const { return fDone; }
    // The step the arrow keys take with these modifier keys.
    static double ArrowStep(UInt16 modifiers);
    // The value a step moves v to.
    static double SteppedValue(double v, double step);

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
    // (fNRows + 1) x (fNRows + 1) cells, row by row; the table's cells
    // once the window shows them.
    std::vector<SString> fCells;

    // The window's part.
    LWindow* fWindow = nullptr;
    EditRowTableView* fTable = nullptr;
    FCalcDimMgr* fCalcDimMgr = nullptr;
    SPopupMenu* fMatrixMenu = nullptr;
    FWorkspace* fWorkspace = nullptr;
    LView* fQuadControl = nullptr;
    LStdCheckBox* fImmediateRecalc = nullptr;
    bool fDone = false;
    FSample* fSample = nullptr;

private:
    // The matrix text into the table's cells (and the model's).
    void ShowCells();
    // Restore Matrix enabled exactly when some cell differs; the table redrawn.
    void ShowDifferences(bool differs);
    void SetMatrixMenuTo(const SString& name);
    SString MenuText() const;
    // Every matrix name, "Acquisition-defined" for a keyword matrix.
    void AllMatrixNames(SStringArray& names) const;
    SInt32 AddMatrixText(SString& text);

    std::unique_ptr<StDialogHandler> fHandler;
    SInt32 fShownMenuValue = -1;
    // Messages heard during the current pass of the window's handler.
    std::vector<MessageT> fHeard;
};
