#include "Source/Platforms/Compensation/UScriptEditorWindows.h"

#include "Source/Platforms/Compensation/FAutoCompensation.h"

void ScriptEditorCompensationWindows::EditScripts(FAutoCompensation* scripts)
{
    if (scripts != nullptr) scripts->EditScript();
}

SInt32 ScriptEditorCompensationWindows::RunAllScripts(FAutoCompensation* scripts)
{
    return scripts != nullptr ? scripts->RunAllScripts() : 0;
}

void InstallScriptEditorWindows()
{
    static ScriptEditorCompensationWindows sWindows;
    CompensationWindows::Install(&sWindows);
}
