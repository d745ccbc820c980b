// Printing a picture pane waits for the print job of the application.
#include "SClass/PanesAndViews/SPicture.h"

void SPicture::Print() {}
