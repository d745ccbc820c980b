/*
 * Answers a failed check when no other reporter is installed: it writes the expression and place
 * to stderr and returns kContinue at once, so a run without a screen never waits.
 */
#include "Platform/Framework/UServices.h"

#include <cstdio>

namespace {

class HeadlessFailedCheck : public IFailedCheckService {
public:
    Choice ReportFailedCheck(const std::string& expression, const std::string& file,
                             int32_t line) override
    {
        std::fprintf(stderr, "Failed check: %s (%s, line %d)\n", expression.c_str(), file.c_str(),
                     static_cast<int>(line));
        return kContinue;
    }
};

}  // namespace

template <>
IFailedCheckService& ServiceSlot<IFailedCheckService>::Default()
{
    static HeadlessFailedCheck sDefault;
    return sDefault;
}
