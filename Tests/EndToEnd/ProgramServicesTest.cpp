// The model reaches windows, dialogs and the analysis tree through service
// slots whose defaults do nothing. The program must fill every one of them,
// or the window or command behind it can never be reached by a person.
#include "Source/Data/FTP/UTransferDialogs.h"
#include "Source/Data/Gates/FGateOwner.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/GatePopulationAccess.h"
#include "Source/Data/Gates/UGateNameService.h"
#include "Source/Data/Gates/UReferentialQYML.h"
#include "Source/Data/Gates/UTimeSliceOutline.h"
#include "Source/Documents/LayoutEditor/LayoutHosts.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"
#include "Source/Data/Platforms/Compensation/UCompensationWindows.h"
#include "Source/Data/Platforms/UPlatformWorkspace.h"
#include "Source/Data/Sample/FSampleValidityCheck.h"
#include "Source/Data/Utilities/PrintWorkspaceName.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"
#include "Source/Analysis/Workspace/Nodes/UFitNodeWindows.h"

#include <gtest/gtest.h>

// Asks each listed service whether something has been installed in its slot and reports those
// still empty. The test installs nothing itself and uses no fixture, so the slots must be filled
// before its body starts. It looks only at whether a slot is filled, not at how the installed
// service behaves.
TEST(ProgramServicesTest, EveryServiceWithAHeadlessDefaultIsFilled)
{
    // The list is kept by hand: a new service is checked only once it has a row here, with its
    // header included above. Each IsInstalled() runs while the array is being built, so the flags
    // are a snapshot taken before the loop.
    const struct {
        const char* name;
        bool installed;
    } slots[] = {
        {"transfer dialogs", TransferDialogs::IsInstalled()},
        {"clone tree access", CloneTreeAccess::IsInstalled()},
        {"polygon gate tree access", PolygonGateTreeAccess::IsInstalled()},
        {"gate population access", GatePopulationAccess::IsInstalled()},
        {"gate names", GateNameService::IsInstalled()},
        {"keyword formulas", ReferentialQYML::IsInstalled()},
        {"time slices", TimeSliceOutline::IsInstalled()},
        {"layout item dialogs", LayoutItemDialogs::IsInstalled()},
        {"statistic table window", StatTableDialogService::IsInstalled()},
        {"compensation windows", CompensationWindows::IsInstalled()},
        {"matrix commands", CompMatrixCommand::IsInstalled()},
        {"platform workspace", PlatformWorkspace::IsInstalled()},
        {"printouts' workspace name", PrintWorkspaceName::IsInstalled()},
        {"sample validity reports", SampleValidityReports::IsInstalled()},
        {"workspace views", WorkspaceViewsService::IsInstalled()},
        {"fit node windows", FitNodeWindows::IsInstalled()},
    };
    // EXPECT rather than ASSERT lets the loop go on after an empty slot: with two unfilled, one
    // run reports both, each by its name.
    for (const auto& slot : slots)
        EXPECT_TRUE(slot.installed) << slot.name;
}
