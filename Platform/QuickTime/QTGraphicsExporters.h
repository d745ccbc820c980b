#pragma once
// Graphics exporters: a picture is drawn into a 32-bit offscreen world of its
// frame, over white, and encoded by the toolkit's image writers ('JPEG',
// 'PNGf', 'TIFF', 'BMPf') or here: '8BPS' (Photoshop, uncompressed RGB),
// '.SGI' (SGI image, verbatim RGB) and 'qtif' (QuickTime image holding a
// JPEG). Any other subtype answers invalidComponentID and gives nothing.
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/Toolbox/MacTypes.h"

#include <string>
#include <vector>

enum : OSErr {
    invalidComponentID = -3000,   // no component of that type and subtype
};

constexpr OSType kGraphicsExporterComponentType = 'grex';

// The exporter's quality value for a compression index: 0, 256, 512, 768,
// 1023, 1024 for 0-5; indexes outside are clamped to 0-5.
SInt32 QTGraphicsExportQuality(SInt16 qualityIndex);
// The image writer's quality (0-100) for an exporter quality value.
int QTWriterQuality(SInt32 exporterQuality);
// Whether a writer exists for the subtype on this system.
bool QTHasGraphicsExporter(OSType subtype);
// Encodes the picture, drawn at its own frame, in the subtype's format and
// replaces out with the file's bytes. noErr; invalidComponentID for a
// subtype without a writer; paramErr for a null picture or an empty frame;
// memFullErr when the world cannot be made; ioErr when the writer fails.
// out is left empty on every error.
OSErr QTExportPicture(PicHandle picture, OSType subtype, SInt16 qualityIndex, std::string& out);

// Test and debugging aid: an image file as the toolkit's image reader sees
// it: its format ("png", "jpeg", "tiff", "bmp" ...), size and pixels, row by
// row as 0xRRGGBB. False when it cannot be read.
struct QTReadBackImage {
    std::string format;
    SInt32 width = 0;
    SInt32 height = 0;
    std::vector<UInt32> pixels;
};
bool QTReadImageFile(const char* utf8Path, QTReadBackImage& out);
