#pragma once
// The export dialog (1000) and the folder choice of an export of several
// nodes. FExporter drives the dialog's logic through the panes' state below;
// the GUI layer installs the window, tests a double with prepared answers,
// and the headless default cancels.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

#include <vector>

// Messages of dialog 1000 besides the choose button 'Chuz' and 'Help'.
constexpr SInt32 kExportDialogOK = 1;
constexpr SInt32 kExportDialogCancel = 2;
constexpr SInt16 kExportDialogID = 1000;
constexpr SInt16 kExportHelpPage = 12;

// The panes of dialog 1000 by ID; the has* flags tell which the layout has.
struct ExportDialogPanes {
    bool hasWindow = true;
    // 'List': one column, one row per label.
    bool hasList = true;
    SStringArray labels;
    std::vector<bool> selected;
    // 'Chuz'
    bool hasChoose = true;
    SString chooseTitle;
    bool chooseVisible = true;
    bool chooseEnabled = true;
    // 'Rows': number of events.
    bool hasRows = true;
    SInt32 rows = 0;
    bool rowsEnabled = true;
    // 'Incl', 'IKey'
    bool hasHeaderRow = true;
    bool headerRow = false;
    bool hasKeywords = true;
    bool keywords = false;
    // 'rowD' (line end), 'colD' (delimiter), 'dttp' (format): items from 1.
    bool hasLineEnd = true;
    SInt16 lineEndItem = 1;
    bool hasDelimiter = true;
    SInt16 delimiterItem = 1;
    bool hasFormat = true;
    SInt16 formatItem = 1;
    bool formatItem4Enabled = true;
    // 'Form': the text settings.
    bool hasTextGroup = true;
    bool textGroupEnabled = true;
    // 'Comp' (optional): checked means the uncompensated fluorescence
    // parameters are dropped.
    bool hasComp = false;
    bool compChecked = false;
    bool windowVisible = true;
};

class IExportDialogService {
public:
    virtual ~IExportDialogService() = default;
    // Makes dialog 1000; the panes the layout lacks are cleared in panes.
    virtual void OpenExportDialog(ExportDialogPanes& panes) = 0;
    // Shows the panes as they are, waits for the next message (OK, Cancel,
    // 'Chuz', 'Help' or another pane's) and writes the person's changes back.
    virtual SInt32 NextExportMessage(ExportDialogPanes& panes) = 0;
    virtual void CloseExportDialog() = 0;
    virtual void ShowHelpPage(SInt16 page) = 0;
    // The folder in which a new folder of exported files is made; false when
    // the person cancelled.
    virtual bool ChooseParentFolder(FSSpec& folder) = 0;
};
using ExportDialogService = ServiceSlot<IExportDialogService>;
