#pragma once
// Installs the samples' concatenation through their workspace
// (SampleConcatenation, Source/Sample/USampleConcatenation.h).
void InstallSampleConcatenation();
