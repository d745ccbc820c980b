#pragma once
// Translates QYML text for one sample. Until the QYML engine exists no text
// is evaluated: Evaluate reports an incomplete translation and callers keep
// the text itself. Whatever the engine becomes, QYML found in keyword values
// (outside input) must never reach files, commands or the network.
#include "SClass/Strings/SString.h"

class FSample;

class QYMLSingleSample {
public:
    explicit QYMLSingleSample(FSample* sample) : fSample(sample) {}
    QYMLSingleSample(const QYMLSingleSample&) = delete;
    QYMLSingleSample& operator=(const QYMLSingleSample&) = delete;

    // True when the translation completed; result then holds it.
    bool Evaluate(SString& text, SString& result, bool computeNow);
    FSample* GetSample() const { return fSample; }

private:
    FSample* fSample;
};
