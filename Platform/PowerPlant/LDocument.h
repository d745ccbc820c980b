#pragma once
// The framework's document: a commander that owns windows and answers
// whether the program may quit while it is open.
#include "Platform/PowerPlant/LCommander.h"

class LDocument : public LCommander {
public:
    explicit LDocument(LCommander* inSuper) : LCommander(inSuper) {}
    ~LDocument() override = default;

    // Asked when the program quits; false keeps it running.
    virtual Boolean AttemptQuitSelf(SInt32 /*inSaveOption*/) { return true; }
    Boolean AttemptQuit(SInt32 inSaveOption) override
    {
        return LCommander::AttemptQuit(inSaveOption) && AttemptQuitSelf(inSaveOption);
    }
};
