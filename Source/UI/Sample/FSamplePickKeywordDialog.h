#pragma once
// The dialog in which the person picks keywords of a set of samples: the
// interesting keywords of one sample with their values, a menu to show
// another sample, and the names of the rows chosen as the answer.
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

class FSample;
class RowTableView;
class SPopupMenu;

constexpr ResIDT kPickKeywordDialogLayout = 5003;

class FSamplePickKeywordDialog : public StDialogHandler {
public:
    // samples must hold at least one sample; output is emptied now and
    // receives the chosen names. single: one row may be chosen.
    FSamplePickKeywordDialog(TSArray<FSample*>& samples, SStringArray& output, const SString& prompt, bool single);

    // Until OK (the names in output, the sample shown made element 0 of the
    // samples) or Cancel (output empty).
    void DlogLoop();
    void FillKeywordValues(FSample* sample);
    void RecordValues();

private:
    SStringArray* fOutput;
    TSArray<FSample*>* fSamples;
    RowTableView* fListBox = nullptr;
    SPopupMenu* fSampleMenu = nullptr;
};
