#pragma once
// An application of documents: File > New makes one, File > Open chooses
// files, and files handed over at launch (or by a later launch) arrive as one
// open or print request.
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/Toolbox/Files.h"

#include <string>
#include <vector>

class LDocApplication : public LApplication {
public:
    LDocApplication() = default;

    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                           UInt16& outMark, Str255 outName) override;

    // One request for several files (UTF-8 paths): each becomes a file
    // specification and is opened or printed in turn; a path that names no
    // file is passed on as a cleared specification with the path kept.
    virtual void OpenOrPrintDocList(const std::vector<std::string>& inPaths, Boolean inPrint);
    virtual void OpenDocument(FSSpec* /*inFileSpec*/) {}
    virtual void PrintDocument(FSSpec* /*inFileSpec*/) {}
    // A new empty document (the commander it made), or null.
    virtual LCommander* MakeNewDocument() { return nullptr; }
    // Asks for files to open and opens them.
    virtual void ChooseDocument() {}
    virtual void SetupPage() {}
};
