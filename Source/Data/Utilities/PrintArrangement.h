#pragma once
// What the print arrangement (layout 4700) works out from a job: the page
// bodies, the best column count, the caption and the page in picture
// units. FPrint::GetArrangementSettings computes it alone when silent and
// otherwise lets the person choose through PrintArrangementDialog, which the
// windows install (Source/UI/Utilities/FPrintArrangementDialog.cpp); without
// it nothing is printed.
#include "Platform/Framework/UServices.h"
#include "Source/Data/Utilities/FPrinting.h"

#include <algorithm>
#include <string>

class PicList;

constexpr SInt32 kArrangementBand = 30;
constexpr SInt32 kArrangementMaxPanels = 100;
constexpr SInt32 kArrangementMaxColumns = 100;

// Sides of 0 or less would divide by zero: they count as 1.
inline SDimension32 ArrangementAtLeastOne(SDimension32 size)
{
    return SDimension32{std::max<SInt32>(size.width, 1), std::max<SInt32>(size.height, 1)};
}

struct PrintArrangementState {
    long count = 0;
    SDimension32 cell{1, 1};
    SDimension32 panel{1, 1};
    SDimension32 page{0, 0};   // the job's printable page
    float widthRatio = 1, heightRatio = 1;
    long header = kArrangementBand, footer = kArrangementBand;
    SDimension32 portraitBody{1, 1}, landscapeBody{1, 1};
    TileArrangement arrangement;
    SInt32 panels = 1;          // the field's count
    SInt32 scale = 100;
    PaneIDT orientation = 'Auto';
    bool portraitChosen = true; // the orientation the search chose
    bool columnsTyped = false;
    bool multi = false;
    SDimension32 pageSize{0, 0};

    long PagesPerPanel() const
    {
        return long((cell.width - 1) / panel.width + 1) * ((cell.height - 1) / panel.height + 1);
    }
    void Bodies()
    {
        const long bands = header + footer;
        portraitBody = ArrangementAtLeastOne(SDimension32{page.width, SInt32(page.height - bands)});
        landscapeBody = ArrangementAtLeastOne(SDimension32{page.height, SInt32(page.width - bands)});
    }
    // The search for the column (or row) count that needs the least
    // shrinking; portrait before landscape, earlier counts before later.
    void BestDimension()
    {
        float best = 10000.0f;
        SInt32 winner = std::max<SInt32>(arrangement.dimension, 1);
        bool winnerPortrait = orientation != 'Land';
        const SInt32 first = columnsTyped ? winner : 1;
        const SInt32 last = columnsTyped ? winner : panels;
        for (int side = 0; side < 2; ++side) {
            const bool portrait = side == 0;
            if (portrait && orientation == 'Land') continue;
            if (!portrait && orientation == 'Port') continue;
            const SDimension32 body = portrait ? portraitBody : landscapeBody;
            for (SInt32 d = first; d <= last; ++d) {
                TileArrangement trial = arrangement;
                trial.panels = panels;
                trial.dimension = d;
                const auto [columns, rows] = TileGrid(trial);
                const float need = std::max(float(columns) * cell.width / body.width,
                                            float(rows) * cell.height / body.height);
                if (need < best) {
                    best = need;
                    winner = d;
                    winnerPortrait = portrait;
                }
            }
        }
        arrangement.dimension = winner;
        portraitChosen = winnerPortrait;
    }
    std::string Caption(long& outPages) const
    {
        const std::string n = std::to_string(count);
        if (multi) {
            const long per = PagesPerPanel();
            outPages = count * per;
            std::string text = "Shown below: Panel 1 of " + n + ", ";
            if (per == 1) return text + "page 1 of " + n + ".";
            return text + "pages 1-" + std::to_string(per) + " of " + std::to_string(outPages) + ".";
        }
        outPages = (count - 1) / panels + 1;
        std::string text = "Shown below: ";
        text += panels == 1 ? std::string("Panel 1") : "Panels 1-" + std::to_string(std::min<long>(count, panels));
        return text + " of " + n + "; page 1 of " + std::to_string(outPages) + ".";
    }
    // The page in picture units: the chosen body divided by the factor
    // that fits the grid, times the scale.
    void ComputePageSize()
    {
        const bool portrait = multi ? FPrinting::IsPortrait(panel.width, panel.height) : portraitChosen;
        const SDimension32 body = portrait ? portraitBody : landscapeBody;
        if (multi) {
            pageSize = body;
            return;
        }
        TileArrangement grid = arrangement;
        grid.panels = panels;
        const auto [columns, rows] = TileGrid(grid);
        const double factor = std::min(double(body.width) / (double(columns) * cell.width + 1),
                                       double(body.height) / (double(rows) * cell.height + 1)) *
                              scale / 100.0;
        pageSize = factor > 0 ? SDimension32{SInt32(body.width / factor), SInt32(body.height / factor)} : body;
    }
};

class IPrintArrangementDialog {
public:
    virtual ~IPrintArrangementDialog() = default;
    // The dialog on state, which it changes as the person chooses; true on
    // Print, with the two check boxes' answers.
    virtual bool Run(FPrint& job, GenericPreferences* preferences, PrintArrangementState& state, PicList* list,
                     bool& save, bool& saveAsDefault) = 0;
};
using PrintArrangementDialog = ServiceSlot<IPrintArrangementDialog>;
