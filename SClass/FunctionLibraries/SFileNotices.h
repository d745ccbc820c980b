#pragma once
// Notices about a file the program could not write: which file and why, in
// words. Every save that fails tells the person through these, then throws
// (if it throws) an exception marked as told. Defined with the message
// dialogs (SDialogs.cpp).
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"

class SString;

// "Error during save.  Save was not executed."
constexpr SInt16 kSaveFailedNotice = 24;

// The file's name as the person sees it (Mac Roman), however long.
SString FileDisplayName(const FSSpec& inFile);
// Notification n with 'File "name": reason.' as its details.
UInt32 NotifyAboutFile(SInt16 n, const SString& inFileName, const SString& inReason);
// Notification n about a file that could not be written, with the reason in
// words from the error ("the disk is full").
UInt32 NotifyFileError(SInt16 n, const FSSpec& inFile, ExceptionCode inError);
// Only inside a catch block: notification n about the file with the reason
// of the exception being handled, which is then thrown on as told
// (LReportedException). One already told, or a cancel, is thrown on as it is.
[[noreturn]] void RethrowFileError(SInt16 n, const FSSpec& inFile);
