#pragma once
// The keyword table of a sample, or of every sample of the current group
// side by side: one row per keyword, one column per sample. The person
// chooses which keywords appear, switches samples, toggles the column
// widths, copies the table or saves it as a text file. One such window at a
// time.
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/Strings/SString.h"

class FAnalysisNode;
class FKeywordList;
class FSample;
class FWorkspace;
class SPopupMenu;
class SStringTableByRow;
struct FSSpec;

constexpr ResIDT kSampleInfoDialogLayout = 5002;

class FSampleInfoDialog : public StDialogHandler, public RTVDrawer {
public:
    // Which keywords appear.
    enum KeyMode : long { kKeysInteresting = 1, kKeysVarying = 2, kKeysAll = 3 };
    static constexpr SInt32 kMaxShownValue = 64;       // longer values are cut and end in an ellipsis
    static constexpr SInt32 kFullColumnWidth = 100;

    FSampleInfoDialog();
    ~FSampleInfoDialog() override;

    // Nothing for a null node; else shows the node's sample and runs the
    // dialog until OK.
    static void InfoDialog(FAnalysisNode* node);
    static FSampleInfoDialog* Current() { return sInfoDialog; }

    // The node's sample among the samples of its workspace's current group
    // (all samples when that group holds only one); null: all of them.
    void SetNode(FAnalysisNode* node);
    void SwitchSample();
    void DlogLoop();
    void DrawRTVTable(RowTableView* inView, Rect& inFrame) override;

    RowTableView* GetTable() const { return fMatrix; }
    long GetKeyMode() const { return fKeyMode; }
    bool GetFullWidth() const { return fFullWidth != 0; }
    // The table as text: tabs between columns, carriage returns between rows.
    void GetTableText(SString& outText) const;
    // Writes the table into the file through a temporary file beside it;
    // notice 35 and false when that fails (the old file stays as it was).
    bool SaveTable(FSSpec& file);

    // The table of the keyword list's keywords (row 0: "Keyword" and the
    // samples' descriptors) for the shown samples. oneSample: only the
    // interesting filter applies. Varying keeps a keyword whose values are
    // not all equal.
    static void BuildKeywordTable(FKeywordList& keywords, TSArray<FSample*>& shown, long mode, bool oneSample,
                                  SStringTableByRow& outTable);
    static void TableAsText(const SStringTableByRow& table, SString& outText);

private:
    void FormatTable();
    void KeyInfoChosen();
    void CopyTable();
    void AskSaveTable();

    static FSampleInfoDialog* sInfoDialog;

    FWorkspace* fWorkspace = nullptr;
    TSArray<FSample*> fSamples;
    RowTableView* fMatrix = nullptr;
    SPopupMenu* fSampleMenu = nullptr;
    SPopupMenu* fKeyInfo = nullptr;
    long fKeyMode = kKeysInteresting;
    UInt8 fFullWidth = 1;
};

// Installs the dialog as the program's sample-information service.
void InstallSampleInfoDialog();
