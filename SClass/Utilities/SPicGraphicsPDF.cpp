// Placeholder until the renderer is written.
#include "SClass/Utilities/SPicGraphics.h"

void SPicGraphObject::RenderAsPDF(Rect&, SString& out) { out = ""; }
