// Stand-ins until the clipboard, picture files and printing of pictures are
// linked in: weak, so that their real definitions replace these.
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/Utilities/Pic.h"

__attribute__((weak)) void PicItem::PutScrap(bool) {}

__attribute__((weak)) bool PicItem::SaveToFile(SString&, OSType, bool, OSType) { return false; }

__attribute__((weak)) void SPicture::Print() {}
