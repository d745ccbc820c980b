#pragma once
// Drawing of a t-SNE run: graph type and overlay menus, the legend, the graph
// of the two output parameters and the movie of its redraws. These are the
// pieces; the window's loop puts them together (Source/UI/TSNE/tSNEDisplayHooks.h).
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/TSNE/tSNERun.h"

class Pic;
class PicList;

// The colours of the populations drawn, by population index modulo 7: the
// run's population black, then the overlays.
constexpr SInt32 ktSNEColorCount = 7;
extern const RGBColor overColors[ktSNEColorCount];

// Legend labels grow by path components, depth by depth, until all differ.
constexpr SInt32 ktSNEMaxLegendDepth = 9;
// The side of the picture each population is rendered at.
constexpr SInt16 ktSNERenderSide = 256;
// The mark of a chosen overlay path (a bullet in Mac Roman).
constexpr SInt16 ktSNEOverlayMark = 0xA5;

// ---- the pieces

// One label per path (the run's population first): the last d components of
// each, for the least depth d (1 to 9) at which all labels differ; a
// down-sampled run population shows two components from depth 1 on.
void tSNELegendLabels(const SStringArray& paths, bool runIsDownSampled, SStringArray& labels);

enum class tSNEOverlayChange { kRemoved, kAdded, kRefused };
// A path chosen in 'Over': removed when listed, else appended while fewer
// than ktSNEMaxOverlays are listed, a pseudo-colour graph type then turning
// into the dot type of its size.
tSNEOverlayChange tSNEToggleOverlay(SStringArray& paths, const SString& path, SInt32& graphType);

// The graph type and flags a 'GTyp' item draws with; flags come in as the
// graph specification carries them from the preferences.
void tSNEGraphTypeFlags(SInt32 item, UInt32& type, UInt32& flags);

// The legend picture "sneLegend" of a width x height pane: labels
// right-aligned at width - 2, one line (text size + 4) apart.
Pic* tSNERecordLegend(const SStringArray& labels, SInt16 width, SInt16 height, const TextTraitsRecord& traits);

// What a movie frame carries beside the graph.
struct tSNEFrameText {
    bool annotate = false;   // 'Anno': legend and iteration
    bool settings = false;   // 'WSet': the run's settings
    SInt32 counter = 0;
    SStringArray labels;
    SString cells[4][3];     // rows of settings: left, centre, right
    TextTraitsRecord traits{};
};
// The settings rows of a frame for the run as it stands.
void tSNEFrameSettingsCells(const tSNERun& run, SString cells[4][3]);
// Appends a "sneFrame" of graph (drawn into content) to movie, making the
// list and fixing frameRect on the first frame.
void tSNEAppendMovieFrame(PicList*& movie, Rect& frameRect, Pic& graph, const Rect& content,
                          const tSNEFrameText& text);
