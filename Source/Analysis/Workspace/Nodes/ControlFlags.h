#pragma once
// The control-flag words of drops and deletions: one 32-bit word passed by
// reference through every step of a drop, paste, group application or
// sample deletion, so that each question is asked and each notice shown at
// most once per operation.
#include "Platform/Toolbox/MacTypes.h"

class FWorkspace;

// Drop control flags (copy, drop, paste, group application).
enum : UInt32 {
    kDropMissingParmNoticeShown = 1,   // notice 19 shown
    kDropApplyStainGates = 2,          // "Apply" to confirmation 7
    kDropSameNameRename = 4,           // same-name answer Rename ('Rena')
    kDropSameNameRetain = 8,           // same-name answer Retain ('Reta'); neither: Replace
    kDropSameNameAsked = 16,           // the same-name question was asked
    kDropCancelled = 32,               // cancelled at the same-name question
    kDropRecalcWhenLoaded = 64,        // receiver schedules 'RClc' once data are loaded
    kDropStainQuestionAsked = 128,     // confirmation 7 asked or counts as asked
    kDropGroupApplication = 256,       // self-drop checks skipped; replace only own group's
    kDropWithoutChildren = 512,        // children of the dropped nodes are not copied
    kDropUncompensatedNoticeShown = 1024,  // notice 18 shown
    kDropFromClipboard = 2048,         // paste: self-drop checks skipped
    kDropKineticsNoticeShown = 4096,   // notice 157 shown
};

// Delete control flags (removing samples from the workspace and groups).
enum : UInt32 {
    kDeleteQuestionAsked = 1,      // confirmation 1 asked
    kDeleteCancelled = 2,          // no further samples are deleted
    kDeleteGroupNoticeShown = 4,   // notice 20 or 21 shown
    kDeleteKeepGroupHidden = 8,    // the active group is not shown again
};

// The default drop word: the stain question counts as asked and answered
// "Apply".
constexpr UInt32 kDefaultDropControlFlags = kDropApplyStainGates | kDropStainQuestionAsked;

// Every bit of bits is set (bits 0 answers true).
inline bool TestBits(const UInt32& flags, UInt32 bits) { return (flags & bits) == bits; }
inline void SetBits(UInt32& flags, UInt32 bits) { flags |= bits; }
inline void ClearBits(UInt32& flags, UInt32 bits) { flags &= ~bits; }
// 130, whatever the workspace.
inline void SetDefaultDropControlFlags(UInt32& flags, FWorkspace* = nullptr)
{
    flags = kDefaultDropControlFlags;
}
inline void SetDefaultDeleteControlFlags(UInt32& flags) { flags = 0; }
// A node applied to a group and through it to every member (a statistic
// added in a group, a member's change carried to its group): namesakes that
// are the group's are replaced without asking.
inline UInt32 GroupApplicationDropFlags()
{
    UInt32 flags = 0;
    SetDefaultDropControlFlags(flags);
    SetBits(flags, kDropSameNameAsked | kDropStainQuestionAsked | kDropApplyStainGates |
                       kDropUncompensatedNoticeShown | kDropGroupApplication);
    ClearBits(flags, kDropSameNameRename | kDropSameNameRetain);
    return flags;
}
