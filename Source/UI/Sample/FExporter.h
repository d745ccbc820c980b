#pragma once
// The export dialog: which parameters, text or FCS, channel or scale values,
// delimiters, line ends, a header row, the keywords and how many events. It
// runs whole inside the constructor and hands the choices to the outline
// (TwistWidget::ExportData). The window is reached through
// IExportDialogService.
#include "Source/Data/Sample/UExportDialogService.h"

class FSample;
class TwistWidget;

class FExporter {
public:
    FExporter(TwistWidget* widget, bool multipleNodes, bool groupMode);
    ~FExporter() = default;
    FExporter(const FExporter&) = delete;
    FExporter& operator=(const FExporter&) = delete;

    void HandleDialog(TwistWidget* widget, bool multipleNodes, bool groupMode);
    // Inverts the preselection and retitles the choose button.
    void SwitchChooseButton();
    // Selects every row except the event-number parameter and, for a
    // compensated sample, the fluorescence parameters of the kind not chosen.
    void SetListSelections(SStringArray& names, std::vector<bool>& selected);

    // True: the compensated parameters are preselected. Kept from one
    // dialog to the next.
    static bool kChooseButtonUncomp;

    // The delimiter and line end texts of the menu items (1-3).
    static const char* DelimiterOfItem(SInt16 item);
    static const char* LineEndOfItem(SInt16 item);

private:
    ExportDialogPanes fPanes;   // stands for the choose button and the list
    FSample* fSample = nullptr;
};
