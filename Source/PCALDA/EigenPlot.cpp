/*
 * Sets the caller's picture pointer to null before testing the arguments, so it is defined on
 * every return. Nothing is disposed here, so an owner of an earlier picture must hold another
 * pointer to it.
 */
#include "Source/PCALDA/EigenPlot.h"

#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/Pic.h"

void DisplayEigenPlot(long side, T2DSArray<double>& vectors, T2DSArray<double>& data, SStringArray& titles,
                      SStringArray& labels, long nEvents, long nVars, bool byClass, long m, bool showVectors,
                      bool showPoints, bool showNames, Pic*& picture)
{
    (void)side; (void)vectors; (void)data; (void)titles; (void)labels; (void)nVars; (void)byClass;
    (void)showVectors; (void)showPoints; (void)showNames;
    picture = nullptr;
    if (m < 2 || nEvents < 1)
        return;
}
