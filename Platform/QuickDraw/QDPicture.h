#pragma once
// Pictures: a port's drawing recorded as PICT version 2 bytes, and PICT
// versions 1 and 2 played into any port, scaled to a rectangle.
//
// A picture handle holds exactly the bytes other programs read as PICT
// (without the 512-byte header of a file): the low 16 bits of its size,
// its frame, then big-endian opcodes. The fields of Picture are those
// big-endian bytes, not host values: read the frame with QDGetPictureBounds.
// Qt-free.
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacTypes.h"

struct GrafPort;

struct Picture {
    SInt16 picSize;      // big-endian bytes in the handle
    Rect picFrame;       // big-endian bytes in the handle
};
typedef Picture* PicPtr;
typedef PicPtr* PicHandle;
static_assert(sizeof(Picture) == 10, "the PICT head is 10 bytes");

struct OpenCPicParams {
    Rect srcRect;        // the frame
    Fixed hRes;          // 72 dpi is 0x00480000
    Fixed vRes;
    SInt16 version;      // -2: the extended version 2 header
    SInt16 reserved1;
    SInt32 reserved2;
};

// Starts recording the current port's drawing into a new picture with the
// frame srcRect: until ClosePicture every drawing call of that port appends
// its opcodes (the port still draws as usual). Nil when the port already
// records a picture, the frame is empty, or memory runs out.
PicHandle OpenCPicture(const OpenCPicParams* newHeader);
// Ends the current port's recording and completes its handle. Nothing when
// the port records nothing.
void ClosePicture();
// Disposes of a picture handle (nil is allowed). A picture still recording
// stops receiving opcodes.
void KillPicture(PicHandle myPicture);
// Plays the picture into the current port so that its frame fills dstRect.
// The port's pen, text, colours, clip and pen position are kept. Pictures
// come from files, documents and the clipboard: the player checks every
// length against the handle, knows a fixed set of opcodes, skips the
// reserved ones by their length rules, caps pixel maps, regions and
// polygons, and stops at the first fault, keeping what was drawn before.
// QDError tells how the last play ended.
void DrawPicture(PicHandle myPicture, const Rect* dstRect);
// The picture's frame, read from its head; (0, 0, 0, 0) for nil or a
// handle shorter than the head.
Rect* QDGetPictureBounds(PicHandle picH, Rect* outRect);
// True while the port records a picture.
Boolean IsPortPictureBeingDefined(GrafPort* port);
// noErr after a complete play; pictureDataErr when the last DrawPicture met
// malformed, unknown or oversized data and stopped there.
OSErr QDError();
