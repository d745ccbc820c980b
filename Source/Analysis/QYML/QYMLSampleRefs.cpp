// The sample identities that the commands of a broken text name: gathering
// them, and rewriting the text so that its commands name other samples.
// Every rewritten command is rebuilt in normal form and always carries an
// identity; plain text is copied unchanged.
#include "Source/Analysis/QYML/QYML.h"

#include "Platform/Framework/LArray.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/SampleIDT.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"

#include <cstring>

namespace {

// A command split into what the rebuilders need.
struct SplitCommand {
    // The target up to its first "/" for statistics and properties; for keywords, whatever
    // GetKeyCommandPieces delivers.
    SString samplePart;
    SString path;   // with its "/" in front; empty when the target has none
    SString name;   // keyword, statistic or property
    SString parameter;
    // Handed back to the Construct functions, so a batch command stays one when rebuilt.
    bool batch = false;
    SampleIDT identity;
};

// One decimal number of an identity; anything but plain digits reads as 0.
UInt32 IdentityNumber(const char* text, SInt32 length)
{
    // Ten digits are enough for any 32-bit number and cannot overflow the 64-bit sum. Longer text
    // reads as 0 even if it only has leading zeros.
    if (length <= 0 || length > 10) return 0;
    UInt64 value = 0;
    for (SInt32 i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + UInt64(text[i] - '0');
    }
    // Ten digits can still exceed 32 bits: 4294967295 is kept, 4294967296 reads as 0.
    return value > 0xFFFFFFFFull ? 0 : UInt32(value);
}

// From the sample part's second character (its first is the "*" of a batch
// command, the reserved digit 0 or the "/" put in front) to the next "/",
// three "."-separated numbers: reserved, batch, sample.
SampleIDT ReadIdentity(const SString& samplePart)
{
    SampleIDT id;
    UInt32* fields[3] = {&id.reservedID, &id.batchID, &id.sampleID};
    // The search starts at 1 because a "/" in first place is the prefix and not the end of the
    // identity.
    SInt32 end = samplePart.Find('/', 1);
    if (end < 0) end = samplePart.Length();
    SInt32 start = 1;
    // For "*0.3.27" the end is 7: the dots at 2 and 4 give reserved 0 and batch 3, and the rest
    // gives sample 27. With fewer numbers start passes end, and the remaining fields keep their
    // defaults.
    for (UInt32* field : fields) {
        if (start > end) break;
        SInt32 dot = samplePart.Find('.', start);
        // A dot behind the "/" belongs to the path, so the number stops at the end of the identity
        // instead.
        if (dot < 0 || dot > end) dot = end;
        *field = IdentityNumber(samplePart.Data() + start, dot - start);
        start = dot + 1;
    }
    return id;
}

void SplitSamplePart(const SString& target, SplitCommand& split)
{
    // "*0.3.27/A/B" becomes the sample part "*0.3.27" and the path "/A/B"; the "/" stays with the
    // path, as the Construct calls receive it.
    const SInt32 slash = target.Find('/');
    if (slash < 0) {
        split.samplePart.Assign(target);
        split.path.Clear();
    } else {
        split.samplePart.Assign(target.Data(), slash);
        split.path.Assign(target.Data() + slash, target.Length() - slash);
    }
}

// Needs samplePart to be filled already, so the Split functions call it last.
void NoteIdentity(SplitCommand& split)
{
    split.batch = split.samplePart.StartsWith('*');
    split.identity = ReadIdentity(split.samplePart);
}

// A keyword has no node path, so split.path stays empty; ReadIdentity itself stops at a "/" in the
// sample part.
SplitCommand SplitKeyword(const SString& command)
{
    SplitCommand split;
    QYML::GetKeyCommandPieces(command, split.samplePart, split.name);
    NoteIdentity(split);
    return split;
}

// Takes the same universal path settings as the evaluation of a statistic, so that a command is
// split here just as it is when its value is looked up.
SplitCommand SplitStatistic(const SString& command, bool useUniversal, const SString& universal)
{
    SplitCommand split;
    SString target;
    QYML::GetStatCommandPieces(command, target, split.name, split.parameter, useUniversal, universal);
    SplitSamplePart(target, split);
    NoteIdentity(split);
    return split;
}

SplitCommand SplitProperty(const SString& command, bool useUniversal, const SString& universal)
{
    SplitCommand split;
    SString target;
    QYML::GetPropCommandPieces(command, target, split.name, useUniversal, universal);
    SplitSamplePart(target, split);
    NoteIdentity(split);
    return split;
}

// The command is built in a string of its own and then appended, so the text gathered in out so
// far is kept whatever ConstructKeyCommand does with its target.
void AppendKeyword(SString& out, SplitCommand& split)
{
    SString command;
    QYML::ConstructKeyCommand(command, split.name, &split.identity, split.batch);
    out.Append(command);
}

void AppendStatistic(SString& out, SplitCommand& split)
{
    SString command;
    QYML::ConstructStatCommand(command, split.path, split.name, split.parameter, &split.identity,
                               split.batch);
    out.Append(command);
}

void AppendProperty(SString& out, SplitCommand& split)
{
    SString command;
    QYML::ConstructPropCommand(command, split.path, split.name, &split.identity, split.batch);
    out.Append(command);
}

void AddIdentity(SampleIDTArray& ids, const SampleIDT& id)
{
    // Sample number 0 stands for no sample. Unreadable numbers also read as 0, so such commands
    // add nothing.
    if (id.sampleID == 0) return;
    // Only the sample number decides what is a duplicate: after 0.3.27, an identity 0.5.27 is not
    // added, and the entry keeps batch 3.
    for (SInt32 i = 0; i < ids.GetCount(); ++i)
        if (ids[i].sampleID == id.sampleID) return;
    ids.InsertItem(ids.GetCount(), id);
}

void RemapIdentity(SampleIDTArray& oldIDs, SampleIDTArray& newIDs, SampleIDT& id)
{
    // The two lists run in parallel, and the match is by sample number alone, while the whole
    // identity is replaced, batch number included. An old entry without a counterpart in newIDs
    // leaves the identity as it is.
    for (SInt32 i = 0; i < oldIDs.GetCount(); ++i) {
        if (oldIDs[i].sampleID != id.sampleID) continue;
        if (i < newIDs.GetCount()) id = newIDs[i];
        // Stopping at the first match keeps an identity from being mapped twice: with old 5, 12
        // and new 12, 30, sample 5 becomes 12 and does not go on to 30.
        return;
    }
}

// The batch number becomes the sample's position in the group; false when
// it is not a member. A sample that was deleted keeps its identity.
bool PlaceInGroup(FGroup* group, SampleIDT& id)
{
    if (group == nullptr) {
        id.batchID = 0;
        return false;
    }
    IAnalysisHost* host = group->GetHost();
    FSample* sample = host != nullptr ? host->SampleByID(id) : nullptr;
    // Answered before the group is asked, so a deleted sample neither loses its batch number nor
    // makes the whole text count as incomplete. Without a host or a known sample the group alone
    // decides.
    if (sample != nullptr && sample->WasDeleted()) return true;
    const SInt32 index = group->GetIndexOf(id);
    // Only a positive index is a position, so batch number 0 is left to mean that the sample has
    // none in this group.
    if (index > 0) {
        id.batchID = UInt32(index);
        return true;
    }
    id.batchID = 0;
    return false;
}

void ReplaceIdentity(SplitCommand& split, FSample* sample)
{
    // A batch command keeps the identity it was written with. Any other takes that of the given
    // sample, or a default one when there is no sample.
    if (split.batch) return;
    split.identity = sample != nullptr ? sample->GetSampleID() : SampleIDT();
}

}  // namespace

// ---- walking the pieces -------------------------------------------------------------------

namespace {

// Calls the step of each command piece's type; copies plain text to out.
template <class Keyword, class Statistic, class Property>
void WalkPieces(QYML& translator, LArray* pieces, SString& out, const char* text, Keyword keyword,
                Statistic statistic, Property property)
{
    // out is emptied before text is measured, so text must not point into out. text only serves to
    // estimate the size, with 200 characters to spare for commands that grow; the content comes
    // from the pieces.
    out.Clear();
    out.ReserveExtra((text != nullptr ? SInt32(std::strlen(text)) : 0) + 200);
    if (pieces == nullptr) return;
    const SInt32 n = SInt32(pieces->GetCount());
    // LArray counts from 1. The order of the pieces is the order of the output, since plain text
    // and rebuilt commands are both appended to the same out.
    for (SInt32 i = 1; i <= n; ++i) {
        QYMLPieceInfo piece;
        if (!pieces->FetchItemAt(i, &piece)) continue;
        SString command = translator.GetTextPiece(piece);
        switch (piece.type) {
            case kQYMLTextPiece: out.Append(command); break;
            case kQYMLKeywordPiece: keyword(command, piece); break;
            case kQYMLStatisticPiece: statistic(command, piece); break;
            // Whatever is not text, keyword or statistic is handled as a property, so a new piece
            // type needs a case of its own here.
            default: property(command, piece); break;
        }
    }
}

}  // namespace

void QYML::AddReferencedSamples(SampleIDTArray& ids)
{
    // Receives the plain text that WalkPieces copies and is thrown away. ids is not cleared, so
    // the samples of several texts can be gathered in one list.
    SString unused;
    WalkPieces(
        *this, fPieces, unused, nullptr,
        [&](SString& command, QYMLPieceInfo&) { AddReferencedSamplesInKeyword(ids, command); },
        [&](SString& command, QYMLPieceInfo&) { AddReferencedSamplesInStat(ids, command); },
        [&](SString& command, QYMLPieceInfo&) { AddReferencedSamplesInProp(ids, command); });
}

// Writes the text to out with batch numbers set to positions in the group. The result is true only
// if PlaceInGroup accepted the sample of each command; a text without commands gives true.
bool QYML::RecordBatchSampleID(FGroup* group, SString& out, const char* text)
{
    bool all = true;
    // The call stands before "&& all" on purpose: the other way round, the first failure would
    // skip the later calls, and their commands would be missing from out.
    WalkPieces(
        *this, fPieces, out, text,
        [&](SString& command, QYMLPieceInfo&) { all = RecordBatchSampleIDInKeyword(group, out, command) && all; },
        [&](SString& command, QYMLPieceInfo&) { all = RecordBatchSampleIDInStat(group, out, command) && all; },
        [&](SString& command, QYMLPieceInfo&) { all = RecordBatchSampleIDInProp(group, out, command) && all; });
    return all;
}

// Uses the sample stored in each piece, so the samples must be set in the pieces beforehand; the
// other walks go by the identities written in the text.
void QYML::ReplaceSample(SString& out, const char* text)
{
    WalkPieces(
        *this, fPieces, out, text,
        [&](SString& command, QYMLPieceInfo& piece) { ReplaceSampleInKeywordPiece(out, command, piece.sample); },
        [&](SString& command, QYMLPieceInfo& piece) { ReplaceSampleInStatPiece(out, command, piece.sample); },
        [&](SString& command, QYMLPieceInfo& piece) { ReplaceSampleInPropPiece(out, command, piece.sample); });
}

// Sample numbers that do not occur in oldIDs pass through unchanged, though their commands are
// still rebuilt.
void QYML::RemapSampleIDs(SampleIDTArray& oldIDs, SampleIDTArray& newIDs, SString& out, const char* text)
{
    WalkPieces(
        *this, fPieces, out, text,
        [&](SString& command, QYMLPieceInfo&) { RemapSampleIDsInKeyword(oldIDs, newIDs, out, command); },
        [&](SString& command, QYMLPieceInfo&) { RemapSampleIDsInStat(oldIDs, newIDs, out, command); },
        [&](SString& command, QYMLPieceInfo&) { RemapSampleIDsInProp(oldIDs, newIDs, out, command); });
}

// ---- per command: each appends the rebuilt command to out ------------------------------------

void QYML::AddReferencedSamplesInKeyword(SampleIDTArray& ids, SString& command)
{
    AddIdentity(ids, SplitKeyword(command).identity);
}

void QYML::AddReferencedSamplesInStat(SampleIDTArray& ids, SString& command)
{
    AddIdentity(ids, SplitStatistic(command, fUseUniversalPath != 0, fUniversalPath).identity);
}

void QYML::AddReferencedSamplesInProp(SampleIDTArray& ids, SString& command)
{
    AddIdentity(ids, SplitProperty(command, fUseUniversalPath != 0, fUniversalPath).identity);
}

bool QYML::RecordBatchSampleIDInKeyword(FGroup* group, SString& out, SString& command)
{
    SplitCommand split = SplitKeyword(command);
    // Kept aside because the command is appended even when its sample has no place in the group;
    // the caller learns of it only through the result.
    const bool placed = PlaceInGroup(group, split.identity);
    AppendKeyword(out, split);
    return placed;
}

bool QYML::RecordBatchSampleIDInStat(FGroup* group, SString& out, SString& command)
{
    SplitCommand split = SplitStatistic(command, fUseUniversalPath != 0, fUniversalPath);
    const bool placed = PlaceInGroup(group, split.identity);
    AppendStatistic(out, split);
    return placed;
}

bool QYML::RecordBatchSampleIDInProp(FGroup* group, SString& out, SString& command)
{
    SplitCommand split = SplitProperty(command, fUseUniversalPath != 0, fUniversalPath);
    const bool placed = PlaceInGroup(group, split.identity);
    AppendProperty(out, split);
    return placed;
}

void QYML::ReplaceSampleInKeywordPiece(SString& out, SString& command, FSample* sample)
{
    SplitCommand split = SplitKeyword(command);
    // Must come between splitting and appending, since AppendKeyword writes the identity that
    // split holds at that moment.
    ReplaceIdentity(split, sample);
    AppendKeyword(out, split);
}

void QYML::ReplaceSampleInStatPiece(SString& out, SString& command, FSample* sample)
{
    SplitCommand split = SplitStatistic(command, fUseUniversalPath != 0, fUniversalPath);
    ReplaceIdentity(split, sample);
    AppendStatistic(out, split);
}

void QYML::ReplaceSampleInPropPiece(SString& out, SString& command, FSample* sample)
{
    SplitCommand split = SplitProperty(command, fUseUniversalPath != 0, fUniversalPath);
    ReplaceIdentity(split, sample);
    AppendProperty(out, split);
}

void QYML::RemapSampleIDsInKeyword(SampleIDTArray& oldIDs, SampleIDTArray& newIDs, SString& out,
                                   SString& command)
{
    SplitCommand split = SplitKeyword(command);
    RemapIdentity(oldIDs, newIDs, split.identity);
    AppendKeyword(out, split);
}

void QYML::RemapSampleIDsInStat(SampleIDTArray& oldIDs, SampleIDTArray& newIDs, SString& out,
                                SString& command)
{
    SplitCommand split = SplitStatistic(command, fUseUniversalPath != 0, fUniversalPath);
    RemapIdentity(oldIDs, newIDs, split.identity);
    AppendStatistic(out, split);
}

void QYML::RemapSampleIDsInProp(SampleIDTArray& oldIDs, SampleIDTArray& newIDs, SString& out,
                                SString& command)
{
    SplitCommand split = SplitProperty(command, fUseUniversalPath != 0, fUniversalPath);
    RemapIdentity(oldIDs, newIDs, split.identity);
    AppendProperty(out, split);
}
