#pragma once
// The batch output's keeper: it takes a finished batch (a list of pictures
// with its layout record, names and workspace) and holds it until it is
// closed. The window that browses, saves and prints the batch builds on it;
// until then the open controllers are listed here so that nothing of a
// finished batch is lost or leaked.
#include "SClass/Strings/SString.h"
#include "Source/CoreFoundationInterface/LayoutInfoRec.h"

#include <memory>
#include <vector>

class FLayoutEditor;
class FWorkspace;
class GenericPreferences;
class PicList;

class SPicListController {
public:
    // A controller on the heap, listed as open until Close.
    static SPicListController* New(GenericPreferences* preferences);
    ~SPicListController();
    SPicListController(const SPicListController&) = delete;
    SPicListController& operator=(const SPicListController&) = delete;

    // Takes the list (nothing for a null list) and a copy of the rest.
    void MakeWindow(PicList* list, FLayoutEditor* editor, const SString& name, const LayoutInfoRec* info,
                    FWorkspace* workspace, const SString& group);
    // Lets go of the batch and deletes the controller.
    void Close();

    PicList* GetPicList() const { return fList.get(); }
    const SString& GetName() const { return fName; }
    const SString& GetGroup() const { return fGroup; }
    const LayoutInfoRec& GetLayoutInfo() const { return fInfo; }
    FWorkspace* GetWorkspace() const { return fWorkspace; }
    GenericPreferences* GetPreferences() const { return fPreferences; }

    static const std::vector<SPicListController*>& OpenControllers();
    static void CloseAll();

private:
    explicit SPicListController(GenericPreferences* preferences);

    GenericPreferences* fPreferences;
    std::unique_ptr<PicList> fList;
    SString fName;
    SString fGroup;
    LayoutInfoRec fInfo{};
    FWorkspace* fWorkspace = nullptr;
};
