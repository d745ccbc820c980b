// The two application menus the workspace keeps in step with its data: one
// item per compensation matrix and one per calibration standard.
#include "Source/Documents/Workspace/FWorkspace.h"

#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Source/Data/Parameters/CalibrationStandard.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Documents/Workspace/WorkspaceCommandTable.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// Rebuilds each menu from the workspace's data in three steps: take out the items in its command
// range, gather fresh rows, and append them. The gathering methods only fill a vector and leave
// the menu alone. An item's command number carries the position of its matrix or standard in its
// manager, so it still finds the right one after entries are skipped or sorted. Without a menu bar
// or the menu, a rebuild does nothing.
constexpr ResIDT kCompensationMenuID = 160;
constexpr ResIDT kDerivedMenuID = 167;
// Matrix i has command 16000 + i, which leaves room for 999 matrices.
constexpr CommandT kFirstMatrixCommand = 16001;
constexpr CommandT kLastMatrixCommand = 16999;
// Standard i has command 17000 + i, up to 100 standards. The two ranges must not overlap, since
// removal goes by number alone.
constexpr CommandT kFirstStandardCommand = 17001;
constexpr CommandT kLastStandardCommand = 17100;
// The wizard's working matrices are never offered.
const char kWizardLUMatrixName[] = "Wizard LU Matrix";
const char kWizardQRMatrixName[] = "Wizard QR Matrix";

// Characters the menu would read as markup.
void MenuSafeText(SString& text)
{
    // In menu text a slash introduces a command key and an opening parenthesis disables the item.
    // The closing one is changed to keep the pair matched: "A (1/2)" becomes "A [1-2]".
    text.Replace('/', '-');
    text.Replace('(', '[');
    text.Replace(')', ']');
}

// Text order with runs of digits compared by their value ("M9" before "M10").
bool MenuNameLess(const std::string& a, const std::string& b)
{
    // Each string needs its own index, since runs of digits with equal value can differ in length.
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ie = i;
            size_t je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
            std::string da = a.substr(i, ie - i);
            std::string db = b.substr(j, je - j);
            // Leading zeros go, so "007" is compared as "7". A run of zeros only has no other
            // digit to find, and the minimum then erases all of it, leaving an empty string that
            // sorts below every other number.
            da.erase(0, std::min(da.find_first_not_of('0'), da.size()));
            db.erase(0, std::min(db.find_first_not_of('0'), db.size()));
            // Without leading zeros the longer run is the larger number: "9" comes before "10". At
            // equal length, text order is numeric order. Nothing is converted to an integer, so
            // long runs cannot overflow.
            if (da.size() != db.size()) return da.size() < db.size();
            if (da != db) return da < db;
            // Equal values, such as "07" and "7", are skipped whole and the comparison goes on
            // behind them.
            i = ie;
            j = je;
            continue;
        }
        // Letter case is ignored. The cast is needed because tolower is undefined for negative
        // char values.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[j]));
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    // At least one string is used up here, and the one with nothing left comes first: "M1" before
    // "M1b". If both are used up the result is false, as sorting requires for equal names.
    return a.size() - i < b.size() - j;
}

void RemoveCommandRange(LMenu* menu, CommandT first, CommandT last)
{
    // The index moves on only past an item that stays, because a removal brings the next item to
    // the same index. The count is read again each time for the same reason.
    for (SInt16 i = 1; i <= menu->CountItems();) {
        const CommandT command = menu->CommandFromIndex(i);
        if (command >= first && command <= last)
            menu->RemoveItem(i);
        else
            ++i;
    }
}

void AppendMenuItems(LMenu* menu, const std::vector<FWorkspace::MenuItemRow>& rows)
{
    for (const FWorkspace::MenuItemRow& row : rows) {
        SString text(row.text.data(), static_cast<SInt32>(row.text.size()));
        // Inserting after the current last item keeps the rows in their given order.
        menu->InsertCommand(text.PStr(), row.command, menu->CountItems());
    }
}

LMenu* WorkspaceMenu(ResIDT id)
{
    LMenuBar* bar = LMenuBar::GetCurrentMenuBar();
    return bar != nullptr ? bar->FetchMenu(id) : nullptr;
}

}  // namespace

void FWorkspace::GetCompMenuItems(std::vector<MenuItemRow>& out) const
{
    out.clear();
    if (fCalcDimMgr == nullptr) return;
    // At most one item per command number of the range.
    const SInt32 n = std::min<SInt32>(fCalcDimMgr->GetCount(), kLastMatrixCommand - kFirstMatrixCommand + 1);
    const bool hideUnused = fCalcDimMgr->GetHideUnused();
    for (SInt32 i = 1; i <= n; ++i) {
        // A skipped matrix leaves a gap in the command numbers: with the second one hidden, the
        // third still gets 16003.
        if (hideUnused && !fCalcDimMgr->GetUsageFlag(i)) continue;
        SString name;
        fCalcDimMgr->GetName(i, name);
        if (name.IsEqual(SString(kWizardLUMatrixName)) || name.IsEqual(SString(kWizardQRMatrixName))) continue;
        MenuSafeText(name);
        out.push_back({std::string(name.Data(), static_cast<size_t>(name.Length())), kFirstMatrixCommand - 1 + i});
    }
    // A stable sort keeps names that compare equal, such as "M7" and "m07", in the manager's
    // order.
    std::stable_sort(out.begin(), out.end(),
                     [](const MenuItemRow& a, const MenuItemRow& b) { return MenuNameLess(a.text, b.text); });
}

void FWorkspace::GetDerivedMenuItems(std::vector<MenuItemRow>& out) const
{
    out.clear();
    if (fCalibrationMgr == nullptr) return;
    const SInt32 n = std::min<SInt32>(static_cast<SInt32>(fCalibrationMgr->GetCount()),
                                      kLastStandardCommand - kFirstStandardCommand + 1);
    for (SInt32 i = 1; i <= n; ++i) {
        CalibrationStandard* standard = nullptr;
        if (!fCalibrationMgr->GetStandard(static_cast<SInt16>(i), standard) || standard == nullptr) continue;
        SString name(standard->name);
        MenuSafeText(name);
        // Standards are not sorted; they stay in the manager's order, the second one as 17002.
        out.push_back({std::string(name.Data(), static_cast<size_t>(name.Length())), kFirstStandardCommand - 1 + i});
    }
}

void FWorkspace::BuildCompMenu()
{
    LMenu* menu = WorkspaceMenu(kCompensationMenuID);
    if (menu == nullptr) return;
    // Takes out 16001 to 17000, which still ends below the first standard's command.
    RemoveCommandRange(menu, kFirstMatrixCommand, kLastMatrixCommand + 1);
    std::vector<MenuItemRow> rows;
    GetCompMenuItems(rows);
    AppendMenuItems(menu, rows);
}

void FWorkspace::BuildDerivedMenu()
{
    LMenu* menu = WorkspaceMenu(kDerivedMenuID);
    if (menu == nullptr) return;
    RemoveCommandRange(menu, kFirstStandardCommand, kLastStandardCommand);
    std::vector<MenuItemRow> rows;
    GetDerivedMenuItems(rows);
    AppendMenuItems(menu, rows);
}

void RegisterWorkspaceMenuCommands(WorkspaceCommandTable& table)
{
    constexpr CommandT kBuildCompMenu = 2021;
    constexpr CommandT kBuildDerivedMenu = 2046;
    table.Add(kBuildCompMenu, nullptr, [](WorkspaceCommandCall& c) {
        c.workspace.BuildCompMenu();
        return true;
    });
    table.Add(kBuildDerivedMenu, nullptr, [](WorkspaceCommandCall& c) {
        c.workspace.BuildDerivedMenu();
        return true;
    });
}
