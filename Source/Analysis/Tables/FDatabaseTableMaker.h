#pragma once
// The confirmation before a pane writes its database tables (layout 1020):
// it explains the export and offers help; Do It lets the pane write them.
// The object runs the whole dialog in its constructor and keeps nothing.
#include "Platform/Toolbox/MacTypes.h"

// What writes the database tables once the person confirms: the outline
// pane on duty.
class IDBTableWriter {
public:
    virtual ~IDBTableWriter() = default;
    virtual void BuildDBTables() = 0;
};

constexpr ResIDT kDatabaseTableDialogLayout = 1020;
constexpr SInt16 kDatabaseTableHelpPage = 42;

class FDatabaseTableMaker {
public:
    // The two flags are the pane's selection state; the dialog asks nothing
    // of them.
    FDatabaseTableMaker(IDBTableWriter* pane, unsigned char several, unsigned char severalSamples);
    ~FDatabaseTableMaker() = default;
    FDatabaseTableMaker(const FDatabaseTableMaker&) = delete;
    FDatabaseTableMaker& operator=(const FDatabaseTableMaker&) = delete;

private:
    void HandleDialog(IDBTableWriter* pane, unsigned char several, unsigned char severalSamples);
};
