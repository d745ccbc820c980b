// The layout items' own dialogs (Source/LayoutEditor/LayoutHosts.h).
#include "Source/UI/LayoutEditor/FLayout/FLayoutHosts.h"

#include "Source/LayoutEditor/LayoutHosts.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutItemInfo.h"
#include "Source/UI/LayoutEditor/FLayout/FLegendOptionsDlog.h"

namespace {

class LayoutItemDialogWindows : public ILayoutItemDialogs {
public:
    SInt32 RunGraphItemInfo(FLayoutItem& item) override
    {
        FLayoutItemInfo dialog(item);
        dialog.HandleDialog();
        return 1;
    }

    SInt32 RunLegendOptions(FLegendItem& legend) override
    {
        FLegendOptionsDlog dialog(legend);
        return dialog.Run() ? 1 : 0;
    }
};

}  // namespace

void InstallLayoutItemDialogs()
{
    static LayoutItemDialogWindows dialogs;
    LayoutItemDialogs::Install(&dialogs);
}
