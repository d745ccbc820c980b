#include "Platform/Framework/UProgressService.h"

namespace {

// No window: titles are kept so that reporters can restore them, and nobody
// can press Stop.
class HeadlessProgress : public IProgressService {
public:
    void ShowProgressWindow() override {}
    void HideProgressWindow() override {}
    void AdjustRunningTaskCount(int32_t) override {}
    std::string GetTitle() override { return mTitle; }
    void SetTitle(const std::string& title) override { mTitle = title; }
    bool DoTick(float, bool, bool) override { return false; }

private:
    std::string mTitle;
};

}  // namespace

template <>
IProgressService& ServiceSlot<IProgressService>::Default()
{
    static HeadlessProgress sDefault;
    return sDefault;
}
