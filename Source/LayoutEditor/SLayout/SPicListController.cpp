/*
 * Keeps finished batches alive in a list of open controllers. New adds a controller to the list
 * and its destructor takes it out, so the list holds no deleted ones.
 */
#include "Source/LayoutEditor/SLayout/SPicListController.h"

#include "SClass/Utilities/Pic.h"

#include <algorithm>

namespace {

std::vector<SPicListController*>& OpenPicListControllers()
{
    // Never freed, so a controller destroyed during program exit still finds the list.
    static auto* open = new std::vector<SPicListController*>;
    return *open;
}

}  // namespace

SPicListController* SPicListController::New(GenericPreferences* preferences)
{
    auto* controller = new SPicListController(preferences);
    OpenPicListControllers().push_back(controller);
    return controller;
}

SPicListController::SPicListController(GenericPreferences* preferences) : fPreferences(preferences) {}

SPicListController::~SPicListController()
{
    auto& open = OpenPicListControllers();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

void SPicListController::MakeWindow(PicList* list, FLayoutEditor*, const SString& name, const LayoutInfoRec* info,
                                    FWorkspace* workspace, const SString& group)
{
    if (list == nullptr) return;
    // Takes ownership and deletes a list held before. A null list returns above with everything
    // unchanged.
    fList.reset(list);
    fName = name;
    fGroup = group;
    if (info != nullptr) fInfo = *info;
    fWorkspace = workspace;
}

// The controller must not be used after this call.
void SPicListController::Close() { delete this; }

const std::vector<SPicListController*>& SPicListController::OpenControllers() { return OpenPicListControllers(); }

void SPicListController::CloseAll()
{
    // Works on a copy, because each delete erases an entry from the real list and would upset the
    // loop.
    std::vector<SPicListController*> open = OpenPicListControllers();
    for (SPicListController* c : open) delete c;
}
