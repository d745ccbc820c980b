/*
 * Keeps the t-SNE settings in plain globals, so a value changed by one run of the program's code
 * stays in force until it is changed again or the program ends.
 */
#include "Source/TSNE/tSNEDialog.h"

SString tSNE_Save_parmBase("P");
long tSNE_Save_maxIter = 1000;
double tSNE_Save_theta = 0.5;
double tSNE_Save_perplexity = 40.0;
long tSNE_Save_randseed = 0;
float tSNE_Save_LieIter = 200.0f;
float tSNE_Save_LieFactor = 12.0f;
float tSNE_Save_momIter = 200.0f;
float tSNE_Save_momStart = 0.5f;
float tSNE_Save_momFinal = 0.8f;
float tSNE_Save_eta = 200.0f;
long tSNE_Save_iterUpdate = 5;
UInt8 tSNE_Save_RandUnstained = 0;
float tSNE_Save_RandThreshold = 100.0f;
long tSNE_Save_initMenu = 2;
SString tSNE_Save_initMenu_PCAParm;
long tSNE_Save_graphType = 2;
UInt8 tSNE_Save_makeMovie = 1;
UInt8 tSNE_Save_annoMovie = 1;
UInt8 tSNE_Save_fullLegend = 0;
SStringArray tSNE_Save_parms;
SStringArray tSNE_Save_paths;

void tSNEDialog(FAnalysisNode*) {}

// Reports through exists that nothing was found and empties outParms, so entries from an earlier
// call cannot be taken for results.
void DeletetSNEParameters(SString&, FSample*, SPopupMenu*, SStringArray&, bool& exists,
                          TSArray<GParameter*>& outParms)
{
    exists = false;
    outParms.Clear();
}

void tSNESwitchPopulation(tSNERun&, FPopulationNode*) {}
