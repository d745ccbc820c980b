// The drawing view's own preferences: the application's preferences dialog
// on the settings a layout may define for itself.
#include "SClass/ObjectDrawing/ObDrawView.h"

#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/UPreferencesService.h"

namespace {

// "*This will define custom preferences for this Layout only. ..."
constexpr SInt16 kObViewPreferencesNotice = 185;
constexpr const char* kObViewPreferencesTitle = "These settings will only apply to the current Layout.";

}  // namespace

void ObDrawView::DrawViewPrefs()
{
    Notify(kObViewPreferencesNotice, "");
    if (fPreferences != nullptr)
        PreferencesService::Get().EditViewPreferences(*fPreferences, kObViewPreferencesTitle);
}
