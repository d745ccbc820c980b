/*
 * Turns the New, Open and Page Setup commands into calls to overridable functions and leaves other
 * commands to LApplication. A list of paths is handed over one file specification at a time.
 */
#include "Platform/PowerPlant/LDocApplication.h"

#include <cstring>

Boolean LDocApplication::ObeyCommand(CommandT inCommand, void* ioParam)
{
    switch (inCommand) {
    case cmd_New:
        MakeNewDocument();
        return true;
    case cmd_Open:
        ChooseDocument();
        return true;
    case cmd_PageSetup:
        SetupPage();
        return true;
    default:
        return LApplication::ObeyCommand(inCommand, ioParam);
    }
}

void LDocApplication::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                        UInt16& outMark, Str255 outName)
{
    switch (inCommand) {
    case cmd_New:
    case cmd_Open:
    case cmd_PageSetup:
        outEnabled = true;
        return;
    default:
        LApplication::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
    }
}

void LDocApplication::OpenOrPrintDocList(const std::vector<std::string>& inPaths, Boolean inPrint)
{
    for (const std::string& path : inPaths) {
        FSSpec spec{};
        const OSErr err = FSPathMakeFSSpec(path, &spec);
        // A file not found still passes its specification on as filled in. Other errors clear it
        // and keep just the path, cut to one byte less than the buffer.
        if (err != noErr && err != fnfErr) {
            FSClearSpec(&spec);
            std::strncpy(spec.path, path.c_str(), sizeof spec.path - 1);
        }
        if (inPrint)
            PrintDocument(&spec);
        else
            OpenDocument(&spec);
    }
}
