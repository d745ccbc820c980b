/*
 * Turns parsed layout text into a tree of live panes. A layout is found among the embedded
 * resources or handed in as text, parsed, and built depth first: each object is made by the class
 * registry from a stream over its layout entry, then its children are built inside it. The view
 * and commander being filled travel as process-wide defaults rather than arguments, so every level
 * saves them and puts them back. FinishCreate is called on the top pane only after the whole tree
 * stands.
 */
#include "Platform/PowerPlant/UReanimator.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/Toolbox/EmbeddedResources.h"
#include "Platform/Toolbox/MacErrors.h"

#include <string>

namespace {
// Restores the default view and commander when a build ends, thrown or not.
class StBuildDefaults {
public:
    StBuildDefaults() : mView(LPane::GetDefaultView()), mCommander(LCommander::GetDefaultCommander()) {}
    ~StBuildDefaults()
    {
        LPane::SetDefaultView(mView);
        LCommander::SetDefaultCommander(mCommander);
    }

private:
    LView* mView;
    LCommander* mCommander;
};

std::string CodeText(UInt32 inCode)
{
    std::string s;
    // Takes the highest byte first, so 0x50506F62 reads "PPob".
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((inCode >> shift) & 0xFF);
    return s;
}

LPane* BuildTree(const LLayoutFile& inFile)
{
    StBuildDefaults restore;
    LPane* top = UReanimator::BuildObject(inFile.root, LPane::GetDefaultView());
    if (top == nullptr) Throw_(paramErr);  // a layout that is only an attachment
    try {
        // A throw here deletes the top pane, as the caller has no pointer to it yet.
        top->FinishCreate();
    } catch (...) {
        delete top;
        throw;
    }
    return top;
}
}  // namespace

LPane* UReanimator::BuildObject(const LLayoutObject& inObject, LView* inSuper)
{
    StBuildDefaults restore;
    // Must precede CreateObject: an attachment's creator finds its host through this default, not
    // through an argument.
    LPane::SetDefaultView(inSuper);
    LLayoutStream stream(inObject);
    LPane* pane = URegistrar::CreateObject(inObject.classID, &stream);
    // An attachment went to inSuper and is no pane of the tree.
    if (pane == nullptr && inSuper != nullptr && inObject.children.empty()) return nullptr;
    ThrowIfNil_(pane);
    if (inObject.children.empty()) return pane;
    try {
        auto* view = dynamic_cast<LView*>(pane);
        if (view == nullptr) {
            std::string text = "layout line " + std::to_string(inObject.line) + ": '" +
                               CodeText(static_cast<UInt32>(inObject.classID)) + "' holds no panes";
            throw LException(paramErr, text.c_str());
        }
        // Commanders inside (edit fields...) hang under the nearest one.
        if (auto* commander = dynamic_cast<LCommander*>(pane)) LCommander::SetDefaultCommander(commander);
        // The result is ignored because null is a normal answer for an attachment; failures arrive
        // as exceptions.
        for (const LLayoutObject& child : inObject.children) BuildObject(child, view);
    } catch (...) {
        delete pane;
        throw;
    }
    return pane;
}

LPane* UReanimator::ReadObjects(ResType inResType, ResIDT inResID)
{
    if (inResType != 'PPob') Throw_(resNotFound);
    std::string name = "PPob/" + std::to_string(inResID) + ".txt";
    const EmbeddedResource* res = FindEmbeddedResource(name.c_str());
    if (res == nullptr) Throw_(resNotFound);
    LLayoutFile file = ParseLayoutText(
        std::string_view(reinterpret_cast<const char*>(res->data), res->size));
    // The number inside the text must agree with the one in the name, so a layout copied under a
    // new number is refused until both match.
    if (file.resID != inResID) {
        std::string text = name + " says PPob " + std::to_string(file.resID);
        throw LException(paramErr, text.c_str());
    }
    return BuildTree(file);
}

LPane* UReanimator::ReadObjectsFromText(std::string_view inText) { return BuildTree(ParseLayoutText(inText)); }
