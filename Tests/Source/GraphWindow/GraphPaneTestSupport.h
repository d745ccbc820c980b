#pragma once
// Shared by the graph-pane tests: a concrete graph pane that runs its plot
// task as the gating panes do, a sample whose reloads can be made to fail,
// and a window's pixels.
#include "Source/GraphWindow/GraphingPanes/GGraphPane.h"

#include "Platform/PowerPlant/LWindow.h"
#include "SClass/Utilities/CMultiPlotBitMap.h"
#include "SClass/Utilities/Pic.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Gates/FEventNumberGate.h"
#include "Source/Gates/FGateMgr.h"
#include "Source/Sample/FSample.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace graphpanetest {

// Plots in its task over the population's full mask, as a concrete pane
// does (the plain pane leaves the task to its subclasses); failures leave
// by exception and the task manager reports them.
class PlotTestPane : public GGraphPane {
public:
    enum { class_ID = 'TGrf' };
    explicit PlotTestPane(LStream* stream) : GGraphPane(stream) {}
    PlotTestPane(const SPaneInfo& pane, const SViewInfo& view) : GGraphPane(pane, view) {}

    SInt32 GetMask() override { return fTestMask; }
    void ExecuteTask(TaskInput& input, TaskOutput&) override
    {
        if (input.code != kGraphPlotTask) return;
        ++plots;
        StGetFullMask mask(GetTwistNode());
        struct Reset {
            SInt32& mask;
            ~Reset() { mask = -1; }
        } reset{fTestMask};
        fTestMask = mask.Get();
        Plot();
    }
    // Gives up the chosen forms of the plot as the memory manager would.
    void DropForms(bool picture, bool bitmap)
    {
        if (picture) {
            delete fPlotPicture;
            fPlotPicture = nullptr;
        }
        if (bitmap) {
            delete fPlotBitmap;
            fPlotBitmap = nullptr;
        }
    }
    // Installs forms of the plot (the pane's afterwards).
    void SetForms(PicList* picture, CMultiPlotBitMap* bitmap)
    {
        DropForms(true, true);
        fPlotPicture = picture;
        fPlotBitmap = bitmap;
    }
    void SetPlotState(UInt8 state) { fPlotState = state; }
    // Called inside the plot, after the events were drawn.
    void AddOverlays() override
    {
        FSample* sample = GetSample();
        lockedWhilePlotting = sample != nullptr && static_cast<SPurgeableObject*>(sample)->IsLocked();
        if (onPlotting) onPlotting();
    }

    int plots = 0;
    bool lockedWhilePlotting = false;
    std::function<void()> onPlotting;   // run inside the plot

private:
    SInt32 fTestMask = -1;
};

// A sample of a real file whose reloads fail while asked to.
class SwitchableSample : public FSample {
public:
    using FSample::FSample;
    using FSample::Reload;
    SInt16 Reload(bool full) override { return failReload ? SInt16(fnfErr) : FSample::Reload(full); }
    bool failReload = false;
};

// A picture list of a given size.
class SizedPicList : public PicList {
public:
    SizedPicList(SInt32 size) : PicList(Rect{0, 0, 10, 10}, "sized", 'PLst'), fSize(size) {}
    SInt32 GetSize() override { return fSize; }

private:
    SInt32 fSize;
};

// A bitmap of a given size.
class SizedBitmap : public CMultiPlotBitMap {
public:
    SizedBitmap(SInt32 size) : CMultiPlotBitMap(32, 10, 10, RGBColor{0xFFFF, 0xFFFF, 0xFFFF}), fSize(size) {}
    SInt32 GetObjectSize() const override { return fSize; }

private:
    SInt32 fSize;
};

// The window's content pixels (0xAARRGGBB), row by row.
class WindowPixels {
public:
    explicit WindowPixels(LWindow& window) { window.GrabPixels(fPixels, fWidth, fHeight); }
    UInt32 At(SInt32 h, SInt32 v) const
    {
        if (h < 0 || v < 0 || h >= fWidth || v >= fHeight) return 0xFFFFFFFFu;
        return fPixels[size_t(v) * size_t(fWidth) + size_t(h)];
    }
    template <class Test>
    int CountIn(const Rect& r, Test test) const
    {
        int n = 0;
        for (SInt32 v = r.top; v < r.bottom; ++v)
            for (SInt32 h = r.left; h < r.right; ++h) n += test(At(h, v)) ? 1 : 0;
        return n;
    }
    SInt32 Width() const { return fWidth; }
    SInt32 Height() const { return fHeight; }

private:
    std::vector<UInt32> fPixels;
    SInt32 fWidth = 0;
    SInt32 fHeight = 0;
};

// Drawn: darker than the window's light grey, or of a colour.
inline bool IsMarked(UInt32 pixel)
{
    const int r = int((pixel >> 16) & 0xFF), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
    const int hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
    return hi < 0xD0 || hi - lo > 0x20;
}
// The colour of the waiting text.
inline bool IsPurple(UInt32 pixel) { return (pixel & 0xFFFFFFu) == 0x333399u; }

// A real file's events, loaded under a sample node of their own workspace;
// AddRows makes one population of the event rows first..last.
template <class SampleT = FSample>
class RealFilePopulation {
public:
    explicit RealFilePopulation(const char* file)
    {
        const std::string path = SharedDataDir() + "/fcs/" + file;
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        sample = new SampleT(spec, &workspace);
        root = new FSampleNode(sample, SString(file), &workspace);
        ok = sample->Reload(true) == 0 && sample->GetNParms() >= 2;
        if (!ok) return;
        sample->MakeGateMgr();
        ok = sample->GetGateMgr()->Load() == noErr;
    }
    ~RealFilePopulation() { root->Delete(); }
    RealFilePopulation(const RealFilePopulation&) = delete;
    RealFilePopulation& operator=(const RealFilePopulation&) = delete;

    void AddRows(const char* name, SInt32 first, SInt32 last)
    {
        FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
        gate->SetGateBounds(first, last);
        population = root->CreatePopulationNode(SString(name), root, gate->GetGateBit());
        root->AddPopulationNode(population, root);
        gate->SetPopulation(population);
    }

    FWorkspace workspace;
    SampleT* sample = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* population = nullptr;
    bool ok = false;
};

}  // namespace graphpanetest
