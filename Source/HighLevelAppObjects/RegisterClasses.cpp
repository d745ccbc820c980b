#include "Source/HighLevelAppObjects/RegisterClasses.h"

#include "Platform/PowerPlant/LBevelButton.h"
#include "Platform/PowerPlant/LDisclosureTriangle.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LGroupBox.h"
#include "Platform/PowerPlant/LListBox.h"
#include "Platform/PowerPlant/LPicture.h"
#include "Platform/PowerPlant/LScrollBar.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LStdRadioButton.h"
#include "Platform/PowerPlant/LTabGroup.h"
#include "Platform/PowerPlant/LTableView.h"
#include "Platform/PowerPlant/LTabsControl.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "SClass/SMovie/SMoovCommander.h"
#include "SClass/SMovie/SMovieWindow.h"
#include "SClass/PanesAndViews/SDropBox.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "SClass/PanesAndViews/SEditField.h"
#include "SClass/SRecListWindow/SEditListView.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "Source/Tasks/TaskProgressWindow.h"

void RegisterClasses()
{
    // The framework's own control classes first: the program's list below
    // wins where it names the same ID.
    URegistrar::RegisterFrameworkClasses();

    // The program's vocabulary, in its order. The classes of later parts of
    // the program register here as they come; the IDs without a class yet
    // are left out.
    TRegistrar<LDialogBox>::Register('dlog');
    TRegistrar<LEditField>::Register('edit');
    TRegistrar<LListBox>::Register('lbox');
    TRegistrar<LPane>::Register('pane');
    TRegistrar<LPicture>::Register('pict');
    TRegistrar<LScroller>::Register('scrl');
    TRegistrar<LStdButton>::Register('pbut');
    TRegistrar<LStdCheckBox>::Register('cbox');
    TRegistrar<LStdRadioButton>::Register('rbut');
    TRegistrar<LStdPopupMenu>::Register('popm');
    TRegistrar<LTextEditView>::Register('txtv');
    TRegistrar<LTableView>::Register('tabv');
    TRegistrar<LTextGroupBox>::Register('tgbx');
    TRegistrar<LView>::Register('view');
    TRegistrar<LWindow>::Register('wind');
    TRegistrar<LRadioGroup>::Register('radg');
    TRegistrar<LTabGroup>::Register('tabg');
    TRegistrar<LActiveScroller>::Register('ascr');
    TRegistrar<LGroupBox>::Register('gbox');
    TRegistrar<LTextEditView>::Register('text');
    TRegistrar<TaskProgressWindow>::Register('TskP');
    TRegistrar<LMultiPanelView>::Register('mpvw');
    TRegistrar<LPageController>::Register('pctl');
    TRegistrar<LRadioGroupView>::Register('rgpv');
    TRegistrar<LDisclosureTriangle>::Register('dtri');
    TRegistrar<LBroadcasterEditField>::Register('bref');
    // Movies.
    TRegistrar<SMovieWindow>::Register('MvWn');
    TRegistrar<SMoovCommander>::Register('SMvC');
    // The toolkit's lists and drop boxes.
    TRegistrar<SListBox>::Register('LIST');
    TRegistrar<SColumnListBox>::Register('PJLB');
    TRegistrar<SDropBox>::Register('Drop');
    // Record-list windows, their record list and name fields.
    TRegistrar<SRecListWindow>::Register('TRcW');
    TRegistrar<SEditListView>::Register('ELst');
    TRegistrar<SEditField>::Register('Edit');
}
