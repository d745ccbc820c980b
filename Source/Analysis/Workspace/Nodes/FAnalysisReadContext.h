#pragma once
// FAnalysisReadContext: what the readers of analysis trees share while one
// document is read, handed down from the reader of the document (or made by
// whoever reads a tree alone) to the node factories and node readers.
#include "SClass/Strings/SXMLElement.h"

class FGroup;
class FSample;

struct FAnalysisReadContext : SXMLReadContext {
    // The sample whose tree is being read: its populations' gates go to its
    // gate manager, and its fits find their parameters in it.
    FSample* sample = nullptr;
    // The group whose tree is being read: its populations are group
    // populations, and their gates go to the group's manager when no sample
    // takes them.
    FGroup* group = nullptr;
};
