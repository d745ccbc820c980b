/*
 * Derives both test-build flags from the version string: "a" sets both, "d" or "b" alone only
 * betaTestVersion.
 */
#include "SClass/Utilities/AppGlobals.h"

bool betaTestVersion = false;
bool alphaTestVersion = false;

void SetTestVersionFlags(const std::string& versionString)
{
    std::string afterFirst = versionString.size() > 1 ? versionString.substr(1) : std::string();
    betaTestVersion = afterFirst.find_first_of("adb") != std::string::npos;
    alphaTestVersion = afterFirst.find('a') != std::string::npos;
}
