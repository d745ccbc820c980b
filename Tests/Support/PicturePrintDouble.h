#pragma once
// Picture panes' printing without a print job: the pictures asked for, in
// order, and a prepared answer.
#include "SClass/PanesAndViews/SPicturePrintService.h"
#include "Tests/Support/ScopedService.h"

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
struct StPicturePrintDouble {
    PicturePrintDouble double_;

private:
    ScopedService<PicturePrintService> fInstalled{&double_};
};
