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
void InstallQtFileDialogs();
void InstallQtMenuTracker();

// Data this process puts on the clipboard or into a drag carries the origin
// mark "<pid>:<random token of this run>"; flavours of ours that arrive
// without our mark are refused, except 'TEXT' (and 'PICT', whose player is
// bounds-checked).
const std::string& QyProcessOriginMark();
// The MIME type of a flavour: "video/quicktime" for 'MooV', "image/svg+xml"
// for 'svg ', "application/pdf" for 'PDF '; else "application/x-qyntel-" and
// the four characters when they are letters and digits, else "x" and eight
// hex digits.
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

// How the cursor display shows a cursor ID: the program's own 16 x 16 image
// (Resources/CURS/<id>.txt) with its hot spot and count of dark and light
// pixels, or, without one, a standard shape (shape: Qt's number). For tests.
struct QtCursorLook {
    Boolean ownImage = false;
    SInt16 width = 0, height = 0;
    SInt16 hotH = -1, hotV = -1;
    SInt32 darkPixels = 0, lightPixels = 0;
    SInt32 shape = -1;
};
QtCursorLook QtCursorLookFor(ResIDT inCursorID);
// Qt's number of a standard shape named "arrow", "cross", "splitH",
// "splitV" or "ibeam"; -1 for another name. For tests.
SInt32 QtCursorShapeNumber(const char* inName);
