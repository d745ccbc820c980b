#pragma once
// Flags of the running build, set by main from the version string.
#include <string>

// A test build: "a", "d" or "b" occurs after the version's first character.
extern bool betaTestVersion;
// An alpha build: "a" occurs after the version's first character.
extern bool alphaTestVersion;

// Sets both flags from the version string.
void SetTestVersionFlags(const std::string& versionString);
