#pragma once
// Installs the samples' concatenation through their workspace
// (SampleConcatenation, Source/Data/Sample/USampleConcatenation.h).
void InstallSampleConcatenation();
