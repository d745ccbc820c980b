#include "SClass/FunctionLibraries/SStdLib.h"

#include "Platform/Framework/UNotificationService.h"

void TBDAlert()
{
    NotificationService::Get().ShowAlert(kTBDAlertID);
}
