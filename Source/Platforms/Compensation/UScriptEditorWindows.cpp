#include "Source/Platforms/Compensation/UScriptEditorWindows.h"

#include "Source/Platforms/Compensation/FAutoCompensation.h"

void ScriptEditorCompensationWindows::EditScripts(FAutoCompensation* scripts)
{
    if (scripts != nullptr) scripts->EditScript();
}

void InstallScriptEditorWindows()
{
    static ScriptEditorCompensationWindows sWindows;
    CompensationWindows::Install(&sWindows);
}
