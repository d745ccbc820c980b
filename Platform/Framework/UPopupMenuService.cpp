/*
 * Fills the pop-up menu slot's fallback with one static object whose calls discard their
 * arguments, so code that fills menus runs without a toolkit.
 */
#include "Platform/Framework/UPopupMenuService.h"

namespace {

class HeadlessPopupMenu : public IPopupMenuService {
public:
    void RemoveAllItems(SPopupMenu*) override {}
    void AppendItem(SPopupMenu*, const std::string&) override {}
    void SetMaxValue(SPopupMenu*, int32_t) override {}
};

}  // namespace

template <>
IPopupMenuService& ServiceSlot<IPopupMenuService>::Default()
{
    static HeadlessPopupMenu sDefault;
    return sDefault;
}
