#pragma once
// What the layout page tells its editor for each item dropped on it, and the
// trailer that marks a copy of page items with the workspace it came from.
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "Platform/Toolbox/MacTypes.h"

#include <string>

class FLayoutEditor;
class FWorkspace;

// Message 235: one dropped item. Points are global.
struct DropMessageRec {
    DragRef drag;
    UInt32 item;
    SInt32 v;
    SInt32 h;
    SInt16 option;  // 1 when the Option key was down
};

// The last 16 bytes of a copy of page items, big-endian: the source
// workspace's identity token and creation time, then the copied selection's
// bounds (top, left, bottom, right).
struct LayoutCopyTrailer {
    UInt32 workspace = 0;
    UInt32 creationTime = 0;
    Rect bounds{};
};
constexpr SInt32 kLayoutCopyTrailerSize = 16;

// The trailer of a copy of length bytes; false when the copy is too short
// to have one.
bool ReadLayoutCopyTrailer(const char* data, SInt32 length, LayoutCopyTrailer& trailer);
void AppendLayoutCopyTrailer(std::string& bytes, const LayoutCopyTrailer& trailer);
// The trailer a copy from this workspace carries (zeros for none).
LayoutCopyTrailer LayoutCopyTrailerOf(FWorkspace* workspace, const Rect& bounds);

// 32-bit drop points of the queued records and QuickDraw points.
Point LayoutPoint16(SInt32 h, SInt32 v);

// Horizontal distance between the drop points of the items of one drag.
constexpr SInt32 kLayoutDropSpacing = 312;
