/*
 * Keeps a process-wide table from class IDs to creator functions and makes panes through it.
 * Layout building asks for an object by ID; the creator found there constructs it from the stream,
 * and a pane is then stamped with the ID it was asked for. Attachments take a side path: they are
 * handed to the default view and yield null instead of a pane. Classes must be registered before a
 * layout naming them is built.
 */
#include "Platform/PowerPlant/URegistrar.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LBevelButton.h"
#include "Platform/PowerPlant/LDisclosureTriangle.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LGroupBox.h"
#include "Platform/PowerPlant/LListBox.h"
#include "Platform/PowerPlant/LPicture.h"
#include "Platform/PowerPlant/LProgressBar.h"
#include "Platform/PowerPlant/LScrollBar.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LStdRadioButton.h"
#include "Platform/PowerPlant/LTabGroup.h"
#include "Platform/PowerPlant/LTextTableView.h"
#include "Platform/PowerPlant/LTabsControl.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/MacErrors.h"

#include <map>
#include <string>

namespace {
std::map<ClassIDT, ClassCreatorFunc>& ClassTable()
{
    // Built on first use, so a registration made during static initialisation elsewhere still
    // finds a constructed table.
    static std::map<ClassIDT, ClassCreatorFunc> table;
    return table;
}

std::string CodeText(ClassIDT inID)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((static_cast<UInt32>(inID) >> shift) & 0xFF);
    return s;
}
}  // namespace

void URegistrar::RegisterClass(ClassIDT inClassID, ClassCreatorFunc inCreatorFunc)
{
    // Assignment through the index replaces an existing creator, where insert would keep the old
    // one.
    ClassTable()[inClassID] = inCreatorFunc;
}

void URegistrar::UnregisterClass(ClassIDT inClassID) { ClassTable().erase(inClassID); }

ClassCreatorFunc URegistrar::FindCreator(ClassIDT inClassID)
{
    auto it = ClassTable().find(inClassID);
    return it == ClassTable().end() ? nullptr : it->second;
}

LPane* URegistrar::CreateObject(ClassIDT inClassID, LStream* inStream)
{
    ClassCreatorFunc creator = FindCreator(inClassID);
    if (creator == nullptr) {
        std::string text = "class ID '" + CodeText(inClassID) + "' is not registered";
        throw LException(paramErr, text.c_str());
    }
    LPane* pane = creator(inStream);
    // The ID requested is stored, not the class's own: a caption created through 'stxt' carries
    // 'stxt'. Null means the creator made an attachment, which has no class ID to set here.
    if (pane != nullptr) pane->SetClassID(inClassID);
    return pane;
}

void URegistrar::DisposeClassTable() { ClassTable().clear(); }

LPane* URegistrar::AttachToDefaultView(LAttachment* inAttachment)
{
    LView* host = LPane::GetDefaultView();
    if (host == nullptr) {
        // The attachment was already constructed by the creator and has no owner yet, so it is
        // deleted before the throw.
        delete inAttachment;
        throw LException(paramErr, "an attachment is written outside the pane it attaches to");
    }
    host->AddAttachment(inAttachment);
    return nullptr;
}

// Calling this after the application has registered its own class under one of these IDs would put
// the framework's creator back, so it belongs first.
void URegistrar::RegisterFrameworkClasses()
{
    RegisterClass_(LPane);
    RegisterClass_(LView);
    RegisterClass_(LWindow);
    RegisterClass_(LDialogBox);
    RegisterClass_(LStdButton);
    RegisterClass_(LPushButton);
    RegisterClass_(LStdCheckBox);
    RegisterClass_(LCaption);
    RegisterClass_(LProgressBar);
    // A second ID for the same creator; the caption's own class ID stays registered beside it.
    TRegistrar<LCaption>::Register('stxt');  // LStaticText
    RegisterClass_(LBevelButton);
    RegisterClass_(LStdRadioButton);
    RegisterClass_(LRadioGroup);
    RegisterClass_(LRadioGroupView);
    RegisterClass_(LEditField);
    RegisterClass_(LEditText);
    RegisterClass_(LBroadcasterEditField);
    RegisterClass_(LTextGroupBox);
    RegisterClass_(LGroupBox);
    RegisterClass_(LStdPopupMenu);
    RegisterClass_(LPopupButton);
    RegisterClass_(LDisclosureTriangle);
    RegisterClass_(LScrollBar);
    RegisterClass_(LScroller);
    RegisterClass_(LScrollerView);
    RegisterClass_(LActiveScroller);
    RegisterClass_(LTabsControl);
    RegisterClass_(LPageController);
    RegisterClass_(LMultiPanelView);
    RegisterClass_(LListBox);
    RegisterClass_(LTextEditView);
    RegisterClass_(LTextTableView);
    RegisterClass_(LPicture);
    RegisterClass_(LTabGroup);
}
