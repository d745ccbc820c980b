#pragma once
// The concatenation task's work: the populations a record names, found in
// the sample's workspace and its analysis tree, written into one new FCS
// file. The workspace installs it when the first workspace is made; the
// headless default (no workspace, no tree) only disposes of the record.
#include "Platform/Framework/UServices.h"

class FSample;

class ISampleConcatenation {
public:
    virtual ~ISampleConcatenation() = default;
    // Takes over the record (a handle written by BuildConcatenationRecord).
    virtual void Concatenate(FSample& receiver, char** record) = 0;
};
using SampleConcatenation = ServiceSlot<ISampleConcatenation>;
