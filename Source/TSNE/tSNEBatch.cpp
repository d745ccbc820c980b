/*
 * Reports every command as absent with an emptied value, and marks a run's batch inactive when it
 * is discarded.
 */
#include "Source/TSNE/tSNEBatch.h"

bool Has_tSNE_Command(const SString&, SString, SString& value)
{
    value.Assign("");
    return false;
}
void tSNEStartBatch(tSNERun&) {}
void tSNEApplyBatchRow(tSNERun&) {}
void tSNEEndBatchRun(tSNERun&) {}
void tSNEBatchCounterText(const tSNERun&, SString&) {}
void tSNEDiscardBatch(tSNERun& run) { run.batch.active = false; }
