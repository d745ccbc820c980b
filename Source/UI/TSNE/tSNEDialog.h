#pragma once
// The t-SNE tool: a modal window that embeds the events of one population in
// two new parameters of its sample ("tSNE " + base + " 1/2" and " 2/2"),
// watched as the embedding grows.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/TSNE/tSNERun.h"

#include <vector>

class FAnalysisNode;
class FPopulationNode;
class FSample;
class GParameter;
class SPopupMenu;

constexpr ResIDT ktSNEWindow = 440;
constexpr SInt16 ktSNEManyEventsMessage = 75;
constexpr SInt32 ktSNEManyEvents = 100000;
constexpr SInt16 ktSNEUsageCounter = 54;
constexpr SInt16 ktSNEHelpLink = 14;

// Settings remembered from one window to the next while the program runs.
extern SString tSNE_Save_parmBase;
extern long tSNE_Save_maxIter;
extern double tSNE_Save_theta;
extern double tSNE_Save_perplexity;
extern long tSNE_Save_randseed;
extern float tSNE_Save_LieIter;
extern float tSNE_Save_LieFactor;
extern float tSNE_Save_momIter;
extern float tSNE_Save_momStart;
extern float tSNE_Save_momFinal;
extern float tSNE_Save_eta;
extern long tSNE_Save_iterUpdate;
extern UInt8 tSNE_Save_RandUnstained;
extern float tSNE_Save_RandThreshold;
extern long tSNE_Save_initMenu;
extern SString tSNE_Save_initMenu_PCAParm;
extern long tSNE_Save_graphType;
extern UInt8 tSNE_Save_makeMovie;
extern UInt8 tSNE_Save_annoMovie;
extern UInt8 tSNE_Save_fullLegend;
extern SStringArray tSNE_Save_parms;
extern SStringArray tSNE_Save_paths;

// Runs the tool on a population; returns when its window closes. Returns at
// once, showing nothing, for anything but a population with events, or when
// the person declines to embed more than ktSNEManyEvents events.
void tSNEDialog(FAnalysisNode* node);

// Deletes the sample's t-SNE parameters of base, their items of parmMenu and
// their names in selected; empties outParms; exists tells whether parmMenu
// still lists a t-SNE parameter of base.
void DeletetSNEParameters(SString& base, FSample* sample, SPopupMenu* parmMenu, SStringArray& selected,
                          bool& exists, TSArray<GParameter*>& outParms);

// The first problem of the settings for a run over selectedCount parameters
// and populationCount events, or an empty message when they may start.
bool tSNEValidateSettings(const tSNESettings& settings, SInt32 selectedCount, SInt32 populationCount,
                          SString& message);

// The input of a run: the 8-bit channels of parms for the first N events of
// the population (mask), N rows of parms.size() floats. With randUnstained,
// a value whose scale value lies below threshold becomes the event index
// modulo the threshold's channel, unless that channel is 0.
void tSNEGatherInput(FSample* sample, SInt32 mask, SInt32 N, const std::vector<GParameter*>& parms,
                     bool randUnstained, float threshold, TSArray<float>& X);

// Writes a layout (N points of 2 floats, in event order) into the two output
// channels of the sample: each dimension spread over 1..255 inside the
// population (mask), 0 outside; stops after N population events.
void tSNELayoutToChannels(const float* Y, SInt32 N, FSample* sample, SInt32 mask, GParameter* const outParms[2]);

// Makes population the run's population: computes its gates, moves the mask
// to it, takes its count and renames it in the overlay paths.
void tSNESwitchPopulation(tSNERun& run, FPopulationNode* population);
