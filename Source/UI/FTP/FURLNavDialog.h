#pragma once
// The remote file browser (layout 401): an FTP directory address typed or
// picked from the favourites, its listing as a table, moving up and down
// the directory tree, and the choice of files to open or add, or of a name
// to save under.
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"

#include <functional>

class LEditField;
class RowTableView;
class SSmartEditField;
class SSmartEditor;

constexpr ResIDT kURLNavDialogLayout = 401;

class FURLNavDialog : public StDialogHandler {
public:
    // Lists a directory address (ending in "/") into the table.
    using Lister = std::function<void(SString& inURL, SStringTable& outListing)>;

    // ioArray: element 0 the proposed save name (mode 1). favorites offers
    // the URL field's pop-up menu.
    FURLNavDialog(SStringArray& ioArray, SInt16 inMode, SSmartEditor* inFavorites, Lister inLister);

    // Until the person chooses (true: ioArray holds the directory address,
    // with the save name in mode 1, then a name and a size in bytes per
    // chosen file) or cancels (false).
    bool Run();

    void ListenToMessage(MessageT inMessage, void* ioParam) override;

    const SString& GetCurrentPath() const { return fCurrentPath; }
    const SStringTable& GetListing() const { return fListing; }

private:
    enum class Ending { None, Cancel, Selected, AllFiles, Save };

    void ListFieldAddress();
    void FillTable();
    void UpdateControls();
    Ending Respond(MessageT inMessage);
    void EnterDirectory(SInt32 inListingRow);
    void Finish(Ending inEnding);

    SString FieldText() const;
    SString SaveName() const;
    bool ListingIsCurrent() const;
    // Listing rows of the selected table rows (the header row left out).
    std::vector<SInt32> SelectedEntries() const;
    bool IsFavorite(const SString& inURL) const;

    SStringArray* fArray;
    SInt16 fMode;
    Lister fLister;
    SStringTable fListing;
    SString fCurrentPath;
    SStringArray fFavorites;
    RowTableView* fTable = nullptr;
    SSmartEditField* fURLField = nullptr;
    LEditField* fNameField = nullptr;
    SInt32 fDoubleClickedRow = -1;
};
