#pragma once
// What the t-SNE window's loop does for a batch of runs: starting it,
// applying each row, ending each run, saving each group's movie. The run
// table itself is read by Source/Data/TSNE/tSNEBatch.h.
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/TSNE/tSNERun.h"

class PicList;

// ---- the loop's hooks

// 'Star' with the Option key: asks for the run table and the folder of the
// movies, then starts the first row.
void tSNEStartBatch(tSNERun& run);
// At the start of a batch run, before the engine is set up: applies the
// current row to the population, selection, fields and run.settings. Each
// row is checked whole first; one the window would refuse shows its message
// and is skipped with nothing of it applied. False when no row is left to
// run (the batch has ended and the state is finished): the loop then sets
// nothing up.
bool tSNEApplyBatchRow(tSNERun& run);
// After the drawing of a pass whose batch run finished: the row's deletions,
// the movie group, the next row.
void tSNEEndBatchRun(tSNERun& run);
// The counter text while a batch runs: counter (row/rows).
void tSNEBatchCounterText(const tSNERun& run, SString& text);
// Reset and Close: ends the batch and deletes stored movie lists.
void tSNEDiscardBatch(tSNERun& run);

// Saves a batch group's movie (the list is deleted) as the safe file name of
// movieName in folder; an existing file is replaced only when the person
// agrees. Problems are shown; true when the file was written.
bool tSNESaveBatchMovie(PicList* frames, const SString& movieName, const FSSpec& folder);
