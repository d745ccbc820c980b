#pragma once
// Moving a text style between a text-traits record and a dialog's group of
// five panes with consecutive IDs from inBaseID: font name, size and
// justification pop-ups, a colour pop-up and a style pop-up. Panes that are
// missing or of another class are skipped.
#include "Platform/Toolbox/MacTypes.h"

class LWindow;

void InstallFontSpecs(LWindow* inWindow, TextTraitsRecord inTraits, unsigned long inBaseID);
// Any failure inside is dropped: the fields set before it stay set.
void ExtractFontSpecs(LWindow* inWindow, TextTraitsRecord& outTraits, unsigned long inBaseID);
