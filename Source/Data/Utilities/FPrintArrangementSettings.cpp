// The print arrangement's own computations; the dialog is asked through
// PrintArrangementDialog.
#include "Source/Data/Utilities/PrintArrangement.h"

namespace {

// Nobody to ask: nothing is printed.
class NoPrintArrangementDialog final : public IPrintArrangementDialog {
public:
    // Leaves both save flags as the caller set them, which is false in GetArrangementSettings.
    bool Run(FPrint&, GenericPreferences*, PrintArrangementState&, PicList*, bool&, bool&) override { return false; }
};

}  // namespace

template <>
IPrintArrangementDialog& ServiceSlot<IPrintArrangementDialog>::Default()
{
    static NoPrintArrangementDialog sNone;
    return sNone;
}

// Gathers the arguments and the job's page format in one state, lets the silent pass or the dialog
// change it, and copies it back. The copying also happens when the answer is false, so callers
// must test the result before they use the outputs.
bool FPrint::GetArrangementSettings(SDimension32& ioPageSize, long& outFooterHeight, long& outHeaderHeight,
                                    long inPictureCount, SDimension32 inCell, TileArrangement& ioArrangement,
                                    bool& outSaveSettings, bool& outSaveAsDefault, long inPanelWidth,
                                    long inPanelHeight, bool inHideHeader, bool inHideFooter, PicList* inList,
                                    bool inSilent)
{
    PrintArrangementState s;
    s.count = std::max<long>(inPictureCount, 0);
    s.cell = ArrangementAtLeastOne(inCell);
    s.panel = ArrangementAtLeastOne(SDimension32{SInt32(inPanelWidth), SInt32(inPanelHeight)});
    s.page = GetCurrentPageSize();
    const SDimension32 paper = GetCurrentPaperSize();
    // A page 540 wide on paper 600 wide gives 0.9. Without a session both sizes are 0, and the
    // ratio falls back to 1 instead of dividing by zero.
    s.widthRatio = paper.width > 0 && s.page.width > 0 ? float(s.page.width) / paper.width : 1.0f;
    s.heightRatio = paper.height > 0 && s.page.height > 0 ? float(s.page.height) / paper.height : 1.0f;
    s.header = inHideHeader ? 0 : kArrangementBand;
    s.footer = inHideFooter ? 0 : kArrangementBand;
    s.Bodies();
    s.arrangement = ioArrangement;
    s.arrangement.fillAcrossShown = s.arrangement.fillAcross;
    s.arrangement.dimension = std::clamp<SInt32>(s.arrangement.dimension, 1, kArrangementMaxColumns);
    // A negative count is the mark of one picture over many pages. It is kept in multi, while
    // panels still holds a usable number: -1 becomes 1.
    s.panels = std::clamp<SInt32>(ioArrangement.panels, 1, kArrangementMaxPanels);
    s.multi = ioArrangement.panels < 0;
    // A page size with a zero side means that no orientation was chosen.
    s.orientation = ioPageSize.width == 0 || ioPageSize.height == 0 ? 'Auto'
                    : FPrinting::IsPortrait(ioPageSize.width, ioPageSize.height) ? 'Port'
                                                                                  : 'Land';

    bool result = true;
    bool save = false, saveDefault = false;
    if (inSilent) {
        // The first pass alone, without the window.
        if (!s.multi) {
            s.arrangement.panels = s.panels;
            s.BestDimension();
        } else
            s.arrangement.panels = -1;
        s.ComputePageSize();
    } else {
        result = PrintArrangementDialog::Get().Run(*this, preferences, s, inList, save, saveDefault);
    }

    ioPageSize = s.pageSize;
    outHeaderHeight = s.header;
    outFooterHeight = s.footer;
    // Made equal again because the dialog may have changed either field.
    s.arrangement.fillAcrossShown = s.arrangement.fillAcross;
    ioArrangement = s.arrangement;
    outSaveSettings = save;
    outSaveAsDefault = saveDefault;
    return result;
}
