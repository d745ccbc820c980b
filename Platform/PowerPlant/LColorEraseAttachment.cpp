/*
 * Fills the host's frame with the background colour through EraseRect.
 */
#include "Platform/PowerPlant/LColorEraseAttachment.h"

#include "Platform/QuickDraw/Quickdraw.h"

void LColorEraseAttachment::DrawFrame(const Rect& inFrame) { EraseRect(&inFrame); }
