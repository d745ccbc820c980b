// Printing a picture pane: through the application's print job.
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/PanesAndViews/SPicturePrintService.h"

namespace {

// Routes SPicture::Print to the installed print service, with a default that prints nothing and
// answers false, so Print needs no check for a service.
class SPictureNoPrinting : public IPicturePrintService {
public:
    bool PrintOnOnePage(PicItem&) override { return false; }
};

}  // namespace

template <>
IPicturePrintService& ServiceSlot<IPicturePrintService>::Default()
{
    static SPictureNoPrinting sDefault;
    return sDefault;
}

void SPicture::Print()
{
    if (fPicture != nullptr) PicturePrintService::Get().PrintOnOnePage(*fPicture);
}
