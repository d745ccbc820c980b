#pragma once
// The cutoff dialog (651): the ranked bins of a tree comparison as a
// cumulative chi-squared curve, the cutoffs typed or dragged across it, the
// share of the sample's events they select and the name of the gate to make.
#include "Platform/Toolbox/MacTypes.h"

struct CutoffQuestion;

constexpr ResIDT kCutoffDialogID = 651;

// Runs the dialog: kCutoffMakeAnother ('More'), kCutoffMakeGate ('Next',
// 'UChT', or 'Okay' on a run's last sample or in a single comparison) or
// kCutoffCancel. On a gate answer the cutoffs and the dialog's place are
// stored on question.compare and the name in *question.name.
SInt16 SelectCutoff(CutoffQuestion& question);

// The starting low cutoff: the chi-squared at which T(X) is 2 for nBins bins
// and the smaller of the two event counts.
float DefaultLowCutoff(SInt32 nBins, SInt32 sampleTotal, SInt32 controlTotal);

// Installs the dialog as the answer to CutoffDialogService.
void InstallCutoffDialog();
