#pragma once
// Opening a document in another program, found by a four-character creator
// code. The codes the person has tied to a program (an executable or a
// desktop entry) are kept in a per-user table in the preferences folder;
// any other code opens the document in the desktop's default program.
// Programs are started directly, never through a shell.
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

#include <string>
#include <vector>

struct ProcessSerialNumber {
    UInt32 highLongOfPSN;
    UInt32 lowLongOfPSN;
};

// The table's file in the preferences folder.
constexpr const char* kCreatorTableName = "Creator Applications.txt";

// Asks the person for an executable or a .desktop entry and records it for
// the code. True when one was chosen.
bool AskForApp(OSType creator);
// Asks the person for a program and answers the code it is kept under:
// the code already tied to that program, else a new one made from its name
// and recorded. 0 when the person cancelled or the file is no program.
OSType AskForAppCreator();
// Records (or, with a clear spec, forgets) the program for the code.
OSErr RecordAppForSig(OSType creator, const FSSpec& app);
// The program recorded for the code: 0 and app filled, or fnfErr (a clear
// FSSpec then means "the desktop's default"). running is always false: no
// program is looked for among the running ones.
OSErr FindAppFromSig(OSType creator, FSSpec* app, unsigned char* running, ProcessSerialNumber* process);
// The recorded program's file name; the text is untouched on error.
OSErr FindAppNameFromSig(OSType creator, SString& outName);
// Opens the document: with a clear application FSSpec in the desktop's default
// program (as a file URL); otherwise the program (an executable, or a
// desktop entry's Exec line) is started with the document's path as one
// argument. The flags are accepted and ignored. 0 once started.
OSErr LaunchAppWithDoc(unsigned char running, FSSpec* app, ProcessSerialNumber* process,
                       FSSpec* document, unsigned short fileFlags, unsigned short controlFlags);

// The arguments of a desktop entry's Exec value for one document (the
// desktop-entry rules: quoting with "...", the escapes \" \` \$ \\ inside
// quotes, %f %F %u %U the document (path or file URL), %% a percent, other
// field codes dropped; without a field code the path is added at the end).
// Empty when the line is malformed.
std::vector<std::string> SplitDesktopExec(const std::string& exec, const std::string& documentPath);
// The Exec value of a desktop entry file's [Desktop Entry] group; empty
// when none.
std::string DesktopEntryExec(const std::string& entryPath);
