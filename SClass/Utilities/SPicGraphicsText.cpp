// Placeholder until the renderer is written.
#include "SClass/Utilities/SPicGraphics.h"

void SPicGraphObject::RenderAsText(Rect&, SString& out) { (void)out; }
