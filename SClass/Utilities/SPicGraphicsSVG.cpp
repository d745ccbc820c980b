// Placeholder until the renderer is written.
#include "SClass/Utilities/SPicGraphics.h"

void SPicGraphObject::RenderAsSVG(Rect&, SString& out, bool, SStringTable&) { out = ""; }
