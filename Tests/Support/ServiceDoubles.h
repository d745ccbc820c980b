#pragma once
// Doubles of the platform services for tests: they record what model code
// asked and answer from prepared replies. A question with no prepared reply
// fails the running test at once.
#include "Platform/Framework/UServices.h"

#include <string>
#include <vector>

struct RecordedFailedCheck {
    std::string expression;
    std::string file;
    int32_t line;
};

class FailedCheckDouble : public IFailedCheckService {
public:
    Choice ReportFailedCheck(const std::string& expression, const std::string& file,
                             int32_t line) override;
    std::vector<RecordedFailedCheck> reports;
    Choice answer = kContinue;
};

FailedCheckDouble& TheFailedCheckDouble();

void InstallServiceDoubles();

// Directory of the repository, for fixtures: Tests/Fixtures/... and ../shared/data.
std::string SourceDir();
// ../shared/data beside the repository, or "" when it is absent.
std::string SharedDataDir();
