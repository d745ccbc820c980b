#pragma once
// t-SNE runs read from a tab-separated text file, one row per run.
#include "Source/TSNE/tSNERun.h"

// Whether the ";"-separated items of text hold one beginning (ignoring case)
// with key; value takes that item's text after its first "=".
bool Has_tSNE_Command(const SString& text, SString key, SString& value);

// 'Star' with the Option key: asks for the file and the movies' place, then
// starts the first row.
void tSNEStartBatch(tSNERun& run);
// At the start of a batch run, before the engine is set up: applies the
// current row to the population, selection, fields and run.settings.
void tSNEApplyBatchRow(tSNERun& run);
// After the drawing of a pass whose batch run finished: the row's deletions,
// the movie group, the next row.
void tSNEEndBatchRun(tSNERun& run);
// The counter text while a batch runs.
void tSNEBatchCounterText(const tSNERun& run, SString& text);
// Reset and Close: ends the batch and deletes stored movie lists.
void tSNEDiscardBatch(tSNERun& run);
