/*
 * Moves a graph's type and contour levels between a specification and a window's controls. The
 * constructor remembers the values and fills the controls, AdjustControls opens or closes the
 * levels field to suit the type, and GetCurrentFields writes the result to a specification. A
 * missing window or control is tolerated, and the remembered value is then used.
 */
#include "Source/GraphWindow/GraphSpecEditor.h"

#include "Platform/PowerPlant/LPane.h"
#include "Platform/PowerPlant/LView.h"
#include "Source/GraphWindow/GraphSpec.h"

#include <algorithm>

namespace {

// The order is that of the menu items, which count from 1: contour is item 3.
const UInt32 kGraphSpecEditorTypes[] = {kGraphTypeDotPlot,     kGraphTypeDensity, kGraphTypeContour,
                                        kGraphTypePseudocolor, kGraphTypeZebra,   kGraphTypeHistogram};

LPane* GraphSpecEditorPane(LView* inWindow, PaneIDT inID)
{
    return inWindow != nullptr ? inWindow->FindPaneByID(inID) : nullptr;
}

}  // namespace

SInt32 GraphSpecEditor::TypeToMenuItem(UInt32 inType)
{
    const auto* end = std::end(kGraphSpecEditorTypes);
    const auto* found = std::find(std::begin(kGraphSpecEditorTypes), end, inType);
    return found == end ? 0 : static_cast<SInt32>(found - std::begin(kGraphSpecEditorTypes)) + 1;
}

UInt32 GraphSpecEditor::MenuItemToType(SInt32 inItem)
{
    if (inItem < 1 || inItem > static_cast<SInt32>(std::size(kGraphSpecEditorTypes))) return 0;
    return kGraphSpecEditorTypes[inItem - 1];
}

GraphSpecEditor::GraphSpecEditor(const GraphSpec& inSpec, LView* inWindow)
    : mWindow(inWindow), mShownType(inSpec.GetType()), mShownItem(TypeToMenuItem(inSpec.GetType())),
      mFlags(inSpec.GetFlags()), mLevels(inSpec.GetLevels())
{
    // A type the menu lacks shows the first item but is kept unless another is chosen.
    if (LPane* type = GraphSpecEditorPane(mWindow, 'GTyp')) type->SetValue(mShownItem > 0 ? mShownItem : 1);
    if (LPane* levels = GraphSpecEditorPane(mWindow, 'GLev')) levels->SetValue(mLevels);
    AdjustControls(false);
}

void GraphSpecEditor::AdjustControls(bool)
{
    LPane* type = GraphSpecEditorPane(mWindow, 'GTyp');
    LPane* levels = GraphSpecEditorPane(mWindow, 'GLev');
    // While the type menu is disabled, the levels field keeps its state.
    if (type == nullptr || levels == nullptr || !type->IsEnabled()) return;
    const UInt32 t = MenuItemToType(type->GetValue());
    if (t == kGraphTypeContour || t == kGraphTypeZebra) levels->Enable(); else levels->Disable();
}

// Only a changed item replaces the type. The error type is not in the menu and shows as item 1;
// left there it stays the error type, while item 3 makes it contour. Levels are held to 1 through
// 999.
void GraphSpecEditor::GetCurrentFields(GraphSpec& ioSpec) const
{
    UInt32 type = mShownType;
    SInt32 levels = mLevels;
    if (LPane* pane = GraphSpecEditorPane(mWindow, 'GTyp')) {
        const SInt32 item = pane->GetValue();
        if (item != (mShownItem > 0 ? mShownItem : 1) && MenuItemToType(item) != 0) type = MenuItemToType(item);
    }
    if (LPane* pane = GraphSpecEditorPane(mWindow, 'GLev')) levels = std::clamp<SInt32>(pane->GetValue(), 1, 999);
    ioSpec.SetType(type);
    ioSpec.SetFlags(mFlags);
    ioSpec.SetLevels(levels);
}
