/*
 * Copies compensation matrices between open workspaces and asks for matrix names, behind the
 * ICompMatrixDialogs interface. The import dialog lists the other workspaces and their matrices,
 * turns the chosen menu item into matrix IDs and passes these to CopyMatrices, which can also be
 * called without the dialog. A matrix travels as text whose first line is its name, so a copy is
 * renamed by replacing that line. InstallCompMatrixDialogs has to run before CompMatrixDialogs can
 * reach these dialogs.
 */
#include "Source/UI/Platforms/Compensation/UCompMatrixImport.h"

#include "Source/Data/Platforms/Compensation/UCompMatrixDialogs.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <algorithm>

namespace {

constexpr const char* kCompMatrixImportSource = "Source/UI/Platforms/Compensation/UCompMatrixImport";
// Fixed items of the matrix menu: "Choose matrix...", "Import all", a
// separator; matrix ID k is item k + 3.
constexpr SInt32 kImportAllItem = 2;
constexpr SInt32 kFirstMatrixItem = 4;

// The name is everything before the first return; text without a return is taken as a name as a
// whole.
SString ImportedMatrixName(const SString& text)
{
    SString name(text);
    const SInt32 cr = text.Find('\r');
    if (cr >= 0) name.Truncate(cr);
    return name;
}

}  // namespace

// Copies in the order of ids and skips an ID whose text the source cannot give. The result may
// thus be shorter than ids, and it is empty if either workspace or its matrix manager is absent.
std::vector<SInt32> CompMatrixImport::CopyMatrices(FWorkspace* source, const std::vector<SInt32>& ids, FWorkspace* target)
{
    std::vector<SInt32> added;
    FCalcDimMgr* from = source != nullptr ? source->GetCalcDimMgr() : nullptr;
    FCalcDimMgr* to = target != nullptr ? target->GetCalcDimMgr() : nullptr;
    if (from == nullptr || to == nullptr) return added;
    bool notified = false;
    for (const SInt32 id : ids) {
        SString text;
        if (!from->GetText(id, text)) continue;
        const SString oldName = ImportedMatrixName(text);
        SString name(oldName);
        // Done for each copy after the previous one was added, so names are also checked against
        // the copies made just before.
        to->EnsureUniqueMatrixName(name);
        // Only the name is exchanged; the return after it and the matrix text stay as they are.
        text.Delete(0, oldName.Length());
        text.Insert(0, static_cast<const char*>(name));
        if (const SInt32 newID = to->Add(text, notified); newID > 0) added.push_back(newID);
    }
    return added;
}

namespace {

void RunCompMatrixImportDialog(FWorkspace* workspace)
{
    if (workspace == nullptr) return;
    StDialogHandler handler(kCompMatrixImportDialogLayout, workspace);
    LWindow* dialog = handler.GetDialog();
    auto* workList = dynamic_cast<SPopupMenu*>(dialog->FindPaneByID('Work'));
    auto* matrixList = dynamic_cast<SPopupMenu*>(dialog->FindPaneByID('Matr'));
    LPane* import = dialog->FindPaneByID('Impo');
    if (workList == nullptr) AssertionFailed("wsList", kCompMatrixImportSource, __LINE__);
    if (matrixList == nullptr) AssertionFailed("matList", kCompMatrixImportSource, __LINE__);
    if (import == nullptr) AssertionFailed("import", kCompMatrixImportSource, __LINE__);

    // The other open workspaces, in the application's order.
    std::vector<FWorkspace*> others;
    for (FWorkspace* open : FWorkspace::OpenWorkspaces())
        if (open != workspace) others.push_back(open);
    workList->RemoveAll();
    for (FWorkspace* other : others) workList->AppendMenu(other->GetDescriptor(), true);
    if (!others.empty()) workList->SetValue(1);

    // The workspace whose matrices the menu holds now. Every message from the dialog leads round
    // the loop again, which brings the menu and the Import button up to date.
    FWorkspace* shown = nullptr;
    for (;;) {
        const SInt32 workItem = static_cast<SInt32>(workList->GetValue());
        FWorkspace* chosen =
            workItem >= 1 && static_cast<size_t>(workItem) <= others.size() ? others[static_cast<size_t>(workItem - 1)] : nullptr;
        // A workspace closed while the dialog is up offers nothing.
        if (chosen != nullptr &&
            std::find(FWorkspace::OpenWorkspaces().begin(), FWorkspace::OpenWorkspaces().end(), chosen) ==
                FWorkspace::OpenWorkspaces().end())
            chosen = nullptr;
        // Refilled only when the workspace changes; doing it on every turn would reset the user's
        // choice of matrix to item 1. If the chosen workspace has been closed, the menu is left
        // with its fixed items.
        if (chosen != shown) {
            matrixList->RemoveAll();
            matrixList->AppendMenu(SString("Choose matrix..."), true);
            matrixList->AppendMenu(SString("Import all"), true);
            matrixList->AppendMenu(SString("-"), false);
            if (FCalcDimMgr* matrices = chosen != nullptr ? chosen->GetCalcDimMgr() : nullptr)
                for (SInt32 id = 1; id <= matrices->GetCount(); ++id) {
                    SString name;
                    matrices->GetName(id, name);
                    matrixList->AppendMenu(name, true);
                }
            matrixList->SetValue(1);
            shown = chosen;
        }
        const SInt32 matrixItem = static_cast<SInt32>(matrixList->GetValue());
        // Item 1 is only a prompt and item 3 the separator, so neither enables the import.
        const bool canImport = shown != nullptr && (matrixItem == kImportAllItem || matrixItem >= kFirstMatrixItem);
        if (canImport) import->Enable(); else import->Disable();

        const MessageT message = handler.DoDialog();
        if (message == 'Canc') return;
        if (message != 'Impo' || !canImport) continue;
        FCalcDimMgr* source = shown->GetCalcDimMgr();
        if (source == nullptr) return;
        std::vector<SInt32> ids;
        if (static_cast<SInt32>(matrixList->GetValue()) == kImportAllItem) {
            for (SInt32 id = 1; id <= source->GetCount(); ++id) ids.push_back(id);
        } else {
            // The menu is read again after the dialog returns, so the ID is checked against the
            // current count: item 5 gives ID 2, while item 1 would give -2 and copy nothing.
            const SInt32 id = static_cast<SInt32>(matrixList->GetValue()) - (kFirstMatrixItem - 1);
            if (id >= 1 && id <= source->GetCount()) ids.push_back(id);
        }
        CompMatrixImport::CopyMatrices(shown, ids, workspace);
        return;
    }
}

// The existing names are handed to the prompt as the ones not to be used again, compared without
// regard to case. Without a workspace the list is empty.
bool AskUniqueMatrixName(FWorkspace* workspace, SString& name)
{
    SStringArray names;
    names.SetCaseSensitive(false);
    if (FCalcDimMgr* matrices = workspace != nullptr ? workspace->GetCalcDimMgr() : nullptr) {
        SString unused;
        matrices->CreatePromptInfo(unused, names);
    }
    return AskLimited(SString("Enter Matrix Name:"), name, names,
                      "Compensation matrix names must be unique within each workspace.", false);
}

// Carries no state; it only passes the interface's calls on to the functions above.
class WindowCompMatrixDialogs final : public ICompMatrixDialogs {
public:
    void ImportFromOtherWorkspace(FWorkspace* workspace) override { RunCompMatrixImportDialog(workspace); }
    bool AskForUniqueMatrixName(FWorkspace* workspace, SString& name) override
    {
        return AskUniqueMatrixName(workspace, name);
    }
};

}  // namespace

void InstallCompMatrixDialogs()
{
    // Static because only its address is handed over, and the object must outlive this call.
    static WindowCompMatrixDialogs sDialogs;
    CompMatrixDialogs::Install(&sDialogs);
}
