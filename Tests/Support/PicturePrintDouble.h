#pragma once
// Picture panes' printing without a print job: the pictures asked for, in
// order, and a prepared answer.
#include "SClass/PanesAndViews/SPicturePrintService.h"

#include <vector>

class PicturePrintDouble : public IPicturePrintService {
public:
    bool PrintOnOnePage(PicItem& inPicture) override
    {
        printed.push_back(&inPicture);
        return answer;
    }
    std::vector<PicItem*> printed;
    bool answer = true;
};

// Installs a double for a scope and puts the previous service back.
class StPicturePrintDouble {
public:
    StPicturePrintDouble() : fOld(PicturePrintService::Install(&double_)) {}
    ~StPicturePrintDouble() { PicturePrintService::Install(fOld); }
    StPicturePrintDouble(const StPicturePrintDouble&) = delete;
    StPicturePrintDouble& operator=(const StPicturePrintDouble&) = delete;
    PicturePrintDouble double_;

private:
    IPicturePrintService* fOld;
};
