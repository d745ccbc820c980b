/*
 * Hands its four arguments unchanged to GeneratePolychromaticColorMaps, so no colour rule is added
 * here.
 */
#include "Source/UI/GraphWindow/PCController.h"

#include "Source/GraphingAlgsAndObjs/PolychromaticColorMaps.h"

void PCController::GenerateColorMaps(GraphSpec* spec, FSample* sample, SMatrix<unsigned short>& maps,
                                     GParameter** parms)
{
    GeneratePolychromaticColorMaps(spec, sample, maps, parms);
}
