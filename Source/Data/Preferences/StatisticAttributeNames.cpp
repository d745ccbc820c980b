#include "Source/Data/Preferences/StatisticAttributeNames.h"

// Mac Roman: 0xB5 is the micro sign.
const char* const sAttributeNames[kStatisticAttributeNameCount] = {
    "Model", "RMSD", "RMSV", "%G1", "%S", "%S1", "%S2", "%S3", "%S4", "%G2",
    "G1 \xB5", "G2 \xB5", "G1 cv", "G2 cv", "%<G1", "%>G2", "Sync \xB5", "%Sync", "%p2nd G1", "%p2nd S",
    "stat <G1", "stat G1", "stat S1", "stat S2", "stat S3", "stat S4", "stat G2", "stat >G2", "%p2nd S1", "%p2nd S2",
    "%p2nd S3", "%p2nd S4", "%2nd G2", "2-G1 \xB5", "2-G2 \xB5", "2-G1 cv", "2-G2 cv",
    "Undiv. \xB5", "#Peaks", "Peak ratio", "Peak cv", "Div. Index", "Prol. Index", "%Divided", "Cell Counts",
    "Fluor. Bckgrd", "mRMS", "mRMSV", "Exp. Index", "SD(Div)", "Rep. Index"};
