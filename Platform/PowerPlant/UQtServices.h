#pragma once
// The Qt implementations of the services that model code calls (the event
// pump, clipboard, file dialogs, opening addresses, cursors, drags, pop-up
// menus, print dialogs, the cursor display). The application installs them at
// start-up; tests keep the headless defaults and doubles, or install single
// ones. Notices and questions are the class library's message dialogs, and
// the progress service is the task manager's (both installed by the shell).
#include "Platform/Toolbox/MacTypes.h"

#include <string>

void InstallQtServices();

// Each one alone (tests).
void InstallQtClipboard();
void InstallQtDragTracker();

// Data this process puts on the clipboard or into a drag carries the origin
// mark "<pid>:<random token of this run>"; flavours of ours that arrive
// without our mark are refused, except 'TEXT' (and 'PICT', whose player is
// bounds-checked).
const std::string& QyProcessOriginMark();
// The MIME type of a flavour: "application/x-qyntel-" and the four
// characters when they are letters and digits, else "x" and eight hex digits.
std::string MimeTypeForFlavor(OSType inType);
Boolean FlavorFromMimeType(const std::string& inMime, OSType& outType);
// Whether a flavour may be taken from data that another process made.
Boolean FlavorAcceptedFromOutside(OSType inType);

// Puts data on the system clipboard as another process would: the flavour
// under its MIME type with inOriginMark (empty: no mark at all). For tests.
void QtClipboardPutAsOtherProcess(OSType inType, const std::string& inData, const std::string& inOriginMark);
// What other programs see on the clipboard: the plain text and whether an
// image (the PNG of a PICT) is there. For tests.
std::string QtClipboardPlainTextUTF8();
Boolean QtClipboardHasImage(SInt32* outWidth = nullptr, SInt32* outHeight = nullptr);
