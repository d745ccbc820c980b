#pragma once
// Files the open documents hold: a workspace's own file, the data files its
// samples read their events from. A file the person chooses to write must be
// none of them: written over, another window would look saved while its file
// held something else, and a sample would read another file's events at its
// next read, its own raw data gone. Every writer of a chosen file asks
// RefuseFileInUse before it writes anything. The documents layer installs
// the answer; the headless default knows no document and refuses nothing.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/Files.h"

class LDocument;

class IFilesInUse {
public:
    virtual ~IFilesInUse() = default;
    // True, after telling the person (the save-failed notice naming the
    // file), when file is held by an open document: writer's own file is
    // not counted (its Save As replaces it).
    virtual bool RefuseWriting(const FSSpec& file, const LDocument* writer) = 0;
};
using FilesInUseService = ServiceSlot<IFilesInUse>;

// True when the writer must write nothing to file: it is in use, and the
// person has been told.
bool RefuseFileInUse(const FSSpec& file, const LDocument* writer = nullptr);
