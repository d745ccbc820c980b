#pragma once
// Picture files: PICT files written and read, the graphics exporters, SVG
// and PDF files, the save dialog with its suffix, opening a saved file in
// the preferred program, and the picture clipboard flavour.
//
// PICT file: 508 zero bytes, the big-endian byte count of the picture data,
// then the data (nothing after the count for a picture without data). On
// reading, the count is ignored: the data runs from byte 512 to the end, as
// in files other programs write with an arbitrary 512-byte header.
//
// Every file goes through the safe save: a temporary file beside the target
// is written, flushed and renamed over it, so a failed save leaves the old
// file as it was. Creator and type codes mean nothing to the file system.
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/Strings/SString.h"

#include <string>

class Pic;
class SStringTable;

constexpr SInt32 kPictFileHeaderSize = 512;
// Launch flags passed when opening a saved file (continue, no file flags,
// minimum memory).
constexpr UInt16 kPicFileLaunchFlags = 0x4C00;
// Notifications: a file that could not be replaced; a program that could not
// be started.
constexpr SInt16 kPicFileReplaceFailedNotice = 35;
constexpr SInt16 kPicFileLaunchFailedNotice = 128;

// Writes pic to spec in format (0: the preferred format); false when the
// picture, render, write or export failed (the error is shown and the old
// file survives). pic stays the caller's.
bool SavePictToFile(FSSpec& spec, Pic* pic, OSType creator, OSType format);
// Asks for the file (suggesting name), saves, and with open shows the saved
// file in the preferred program; true when a file was written.
bool SavePictToFile(Pic* pic, SString& name, OSType creator, bool open, OSType format);
// The save dialog: name gets the format's suffix when it has no "."; true
// when a file was chosen. A file being replaced stays until the save's
// final rename.
bool AskForFileSpec(SString& name, FSSpec& spec, OSType format);
// The save dialog offering every picture format (format, 0 for the
// preferred one, shown first); format becomes the one to write: a picture
// suffix the person typed chooses it, else the format of the filter left
// chosen, whose suffix the name then gets. False when cancelled, or when
// the file chosen is one an open document holds (told, RefuseFileInUse).
bool AskForPictureFile(SString& name, FSSpec& spec, OSType& format);
// The picture format a file name's suffix stands for (any case), or 0.
OSType PicFileFormatOfName(const std::string& leaf);
// leaf with format's suffix added unless it ends in a picture suffix.
std::string PicFileFinishName(const std::string& leaf, OSType format);
// What a file named leaf is written as when format was chosen: the name's
// own format when it has a picture suffix of another kind, else format.
OSType PicFileFormatToSave(const std::string& leaf, OSType format);
// Writes the PICT file (safely); raises the error of a failing step.
bool ConvertPictToPictFile(PicHandle h, FSSpec* spec, OSType creator);
// Exports through the graphics exporter of the subtype; the platform error
// (invalidComponentID when there is none: nothing is written). The fourth
// argument is not used.
OSErr DoQTExport(PicHandle h, OSType format, FSSpec& spec, short, short qualityIndex);
// Creator codes mean nothing here: noErr.
OSErr ChangeFileCreator(FSSpec& spec, OSType creator);
// A new handle with the picture data of a PICT file; null for a file shorter
// than the header or any error.
PicHandle ReadPictFromFile(FSSpec* spec);
// (The interactive reader, ReadPictFromFile(PicHandle&), is the
// application's: Source/Data/Utilities/FPrinting.h.)
// Adds h's data to the clipboard as 'PICT' without clearing it; 0.
OSErr SavePictToClipboard(PicHandle h);

// The file-name suffix of a graphics format (".pic" for PICT and unknown).
SString PicFileSuffix(OSType format);
// The preferred graphics format and compression index, and the program
// saved files open in (0: the desktop's default).
OSType PicFilePreferredFormat();
SInt16 PicFilePreferredCompression();
OSType PicFilePreferredApplication();

// The bytes as the whole named file, through the safe save. A failing step
// tells the person (notification 35 for the final rename, else 24, with the
// file and the reason) and raises its error as told.
void PicFileWriteSafely(const FSSpec& spec, const std::string& bytes, OSType creator, OSType type);
// The 'svgi' form of an SVG document with images: a folder named after spec
// (less ".svg") beside it, holding the images (rows of name and PNG bytes)
// and the document under spec's name; spec then names that document. False
// when the folder cannot be made (a file or folder of that name exists):
// nothing is written. Write errors are raised, the folder made goes first.
bool PicFileWriteSVGFolder(FSSpec& spec, const std::string& document, const SStringTable& images);
