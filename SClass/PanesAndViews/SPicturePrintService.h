#pragma once
// How a picture pane reaches the application's print job: the application
// installs the service at start-up; headless nothing is printed.
#include "Platform/Framework/UServices.h"

class PicItem;

class IPicturePrintService {
public:
    virtual ~IPicturePrintService() = default;
    // Prints inPicture alone on one page, centred and enlarged to fit, with
    // the print dialog; false when nothing was printed.
    virtual bool PrintOnOnePage(PicItem& inPicture) = 0;
};
using PicturePrintService = ServiceSlot<IPicturePrintService>;
