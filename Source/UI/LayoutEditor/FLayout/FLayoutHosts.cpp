// The layout items' own dialogs and menus (Source/Documents/LayoutEditor/LayoutHosts.h).
#include "Source/UI/LayoutEditor/FLayout/FLayoutHosts.h"

#include "Source/Documents/LayoutEditor/LayoutHosts.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutItemInfo.h"
#include "Source/UI/LayoutEditor/FLayout/FLegendOptionsDlog.h"

namespace {

// Has no state of its own; each call builds its dialog on the stack for the one item passed in.
class LayoutItemDialogWindows : public ILayoutItemDialogs {
public:
    SInt32 RunGraphItemInfo(FLayoutItem& item) override
    {
        FLayoutItemInfo dialog(item);
        // The result is dropped and 1 is returned even after Cancel, unlike the legend dialog
        // below. Changes reach the item from inside the dialog.
        dialog.HandleDialog();
        return 1;
    }

    SInt32 RunLegendOptions(FLegendItem& legend) override
    {
        FLegendOptionsDlog dialog(legend);
        return dialog.Run() ? 1 : 0;
    }

    void RunGraphMenu(FLayoutItem& item, const SMouseDownEvent& event) override { LayoutItemGraphMenu(item, event); }

    void RunAxisMenu(FLayoutItem& item, const SMouseDownEvent& event, bool yAxis) override
    {
        LayoutItemAxisMenu(item, event, yAxis);
    }
};

}  // namespace

void InstallLayoutItemDialogs()
{
    // Static because Install receives its address, which must stay valid after this function
    // returns.
    static LayoutItemDialogWindows dialogs;
    LayoutItemDialogs::Install(&dialogs);
}
