#pragma once
// Translates a QYML text for one sample in a single call: the vertices of
// referential polygon gates, keyword values beginning "QYML=", annotation
// texts of populations. Each call works on a translator of its own: when
// statistics must first be computed by tasks, that translator lives on by
// itself and goes away after its last task (or when the sample goes), so
// this object may be destroyed or reused at any time.
#include "SClass/Strings/SString.h"

class FSample;

class QYMLSingleSample {
public:
    explicit QYMLSingleSample(FSample* sample) : fSample(sample) {}
    QYMLSingleSample(const QYMLSingleSample&) = delete;
    QYMLSingleSample& operator=(const QYMLSingleSample&) = delete;

    // True when the translation completed; result then holds it (formulas
    // between "{{" and "}}" evaluated), else result is empty. computeNow
    // computes missing statistics during the call; otherwise tasks compute
    // them and a later call finds them.
    bool Evaluate(SString& text, SString& result, bool computeNow);
    // The same, every statistic and property command using path as its target.
    bool Evaluate(SString& text, SString& path, SString& result, bool computeNow);
    FSample* GetSample() const { return fSample; }

private:
    bool Translate(SString& text, const SString* path, SString& result, bool computeNow);

    FSample* fSample;
};

class IReferentialQYML;

// Where samples and referential gates evaluate their QYML
// (InstallAnalysisServices installs it).
IReferentialQYML& SingleSampleQYML();
