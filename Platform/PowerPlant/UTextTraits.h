#pragma once
// Text traits by ID: font, size, style, justification, mode and colour that
// panes draw their text with. The program's traits are built in: 0 (and an
// ID without traits of its own) is the system font at 12, 128 the
// application's small font (Geneva 10), 130 the system font at 12 in bold.
#include "Platform/PowerPlant/PP_Types.h"

class UTextTraits {
public:
    static void LoadTextTraits(ResIDT inTraitsID, TextTraitsRecord& outTraits);
    // Sets the current port's font, size, style, mode and fore colour;
    // answers the justification.
    static SInt16 SetPortTextTraits(ResIDT inTraitsID);
    static SInt16 SetPortTextTraits(const TextTraitsRecord& inTraits);
};
