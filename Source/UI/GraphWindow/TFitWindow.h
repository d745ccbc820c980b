#pragma once
// TFitWindow: what the windows of the nodes that study one population
// (cell cycle, proliferation, kinetics, comparison) do alike. Each shows
// its node's graph in the pane 'Ctnt' of class Pane, leaves the list of
// windows when it goes, and closes the same way.
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/GraphWindow/GParentGraphWindow.h"

template <class Pane>
class TFitWindow : public GParentGraphWindow {
public:
    explicit TFitWindow(LStream* stream) : GParentGraphWindow(stream) {}
    ~TFitWindow() override { UWindowsUsher::RemoveWindow(this); }

    GGraphPane* GetGraphPane() override { return fObjPane; }
    FGraphNode* GetGraphNode() override { return fObjPane != nullptr ? fObjPane->GetTwistNode() : nullptr; }
    void UpdateDimensionMenu()
    {
        if (fObjPane != nullptr) fObjPane->UpdateDimensionMenu();
    }

protected:
    // Finds the graph pane again; a layout without it fails the check named
    // check (none when null).
    Pane* FindGraphPane(const char* check)
    {
        fObjPane = dynamic_cast<Pane*>(FindPaneByID('Ctnt'));
        if (fObjPane == nullptr && check != nullptr) AssertionFailed(check, __FILE__, __LINE__);
        return fObjPane;
    }
    // A step of every window's Init: the frame becomes the standard size
    // and the window takes its user constant.
    void PrepareFrame(SInt32 userConstant)
    {
        SDimension16 size;
        GetFrameSize(size);
        SetStandardSize(size);
        SetUserCon(userConstant);
    }
    // The close command: the pane lets go first, then the row's mark goes.
    void CloseFromCommand()
    {
        if (fObjPane != nullptr) fObjPane->AboutToClose();
        ClearRowAdornment();
        AttemptClose();
    }

    Pane* fObjPane = nullptr;
};
