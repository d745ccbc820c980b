// A layout page of 100 graph items, each with its annotation object, written and
// parsed again: as a layout stream (binary round trip: save, then parse into
// items) and as its "Layout" element (write the element as a document text,
// read the document, rebuild the stream from it). Reported: layouts/s.
#include "Bench/AppBenchMain.h"
#include "Bench/GraphBenchSupport.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Two benchmarks time how a page of drawing objects survives being saved and read back. Each
// builds its own page, whose constructor fills a view, copies the view's object pointers into a
// list and records their stream IDs, so that Save can then write the objects one after another.
// The binary benchmark times Save and the parse together, while the XML one saves once beforehand
// and times only the conversions. Both compare the number of objects read back with the number in
// the page.
constexpr int kStreamBenchItems = 100;

// Items are made by the drawing-object factory, as the page does.
struct StreamBenchView : FLayoutView {
    // The view deletes its objects here, so the pointers in StreamBenchPage::items are borrowed
    // and must not be deleted a second time.
    ~StreamBenchView() override { DeleteAllDrawObjects(); }
    FWorkspace* GetWorkspace() override { return workspace; }
    FWorkspace* workspace = nullptr;
    ObDraw* InstantiateFromStream(FLayoutStream& stream, bool) override
    {
        return ObDrawFoundry::InstantiateFromStream(stream, this);
    }
};

// Graph items of the graph benchmarks' population (bound to it, so each
// carries its layer and node path), each with its annotation object.
struct StreamBenchPage {
    // Members are initialised in declaration order, so graphs must stay above workspace, which is
    // bound through it.
    graphbench::GraphBenchSetup& graphs = graphbench::TheGraphBenchSetup();
    FWorkspace& workspace = graphs.workspace;
    StreamBenchView view;
    GenericPreferences prefs;
    LayoutInfoRec info{};
    std::vector<ObDraw*> items;

    StreamBenchPage()
    {
        // Until this is set GetWorkspace returns null, so it comes before the view is handed to
        // the editor and to the items.
        view.workspace = &workspace;
        FLayoutEditor* editor = workspace.GetLayoutEditor();
        editor->SetLayoutView(&view);
        view.SetLayoutEditor(editor);
        QyntelPrefsObject::DefaultLayoutInfo(info);
        info.SetLayoutName(SString("Bench page"));
        for (int i = 0; i < kStreamBenchItems; ++i) {
            // Ten items go in a row, 130 apart and 120 wide, leaving gaps of 10. Item 37 gets top
            // 20 + 130 * 3 = 410 and left 20 + 130 * 7 = 930.
            const SInt16 top = static_cast<SInt16>(20 + 130 * (i / 10)), left = static_cast<SInt16>(20 + 130 * (i % 10));
            Rect bounds{top, left, static_cast<SInt16>(top + 120), static_cast<SInt16>(left + 120)};
            SString name("graph");
            auto* item = new FLayoutItem(&view, name, bounds, graphs.population, false);
            // The ampersand and angle brackets are markup characters in XML, so each note makes
            // the XML round trip escape and restore them.
            SString note(("Tube " + std::to_string(i) + ": CD3 & CD4 <gated>").c_str());
            item->SetAnnotation(note);
            if (item->GetAnnotationItem() == nullptr) item->CreateAnnotation();
            view.AddDrawObject(item);
        }
        LArray list(sizeof(ObDraw*));
        // The view's list counts from 1, hence the inclusive bound. Collecting from the view
        // rather than in the loop above takes in whatever objects it holds, and items.size()
        // becomes the count that both benchmarks expect back.
        for (ArrayIndexT i = 1; i <= view.Objects().Count(); ++i) {
            ObDraw* p = view.Objects().At(i);
            items.push_back(p);
            list.AddItem(&p, sizeof p);
        }
        ObDrawView::RecordStreamIDs(&list);
    }

    Handle Save()
    {
        FLayoutStream out(prefs, info, &workspace);
        for (ObDraw* item : items) item->PutSelf(&out, nullptr);
        // The data is detached because out is destroyed on return, while the caller goes on using
        // the handle.
        return out.DetachDataHandle();
    }
};

void BM_LayoutStreamBinaryRoundTrip(benchmark::State& state)
{
    StreamBenchPage page;
    for (auto _ : state) {
        Handle h = page.Save();
        FLayoutStream parsed(h, &page.view, &page.workspace, 0, 0);
        if (parsed.GetCount() != static_cast<UInt32>(page.items.size())) state.SkipWithError("items lost");
        benchmark::DoNotOptimize(parsed.GetLength());
    }
    // One iteration counts as one item, a whole layout, whatever number of objects it holds.
    state.SetItemsProcessed(state.iterations());
    state.counters["objects"] = double(page.items.size());
    state.counters["layouts/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LayoutStreamBinaryRoundTrip)->Unit(benchmark::kMillisecond);

void BM_LayoutStreamXMLRoundTrip(benchmark::State& state)
{
    StreamBenchPage page;
    Handle h = page.Save();
    FLayoutStream source(h, &page.view, &page.workspace, 0, 0);
    for (auto _ : state) {
        SXMLElement element(SString("Layout"), 0);
        source.StreamToXML(&element);
        LHandleStream text;
        element.CreateDocumentFromXMLTree(text, XMLKey_Prologue, "Qyntel_Layout");
        // Writing leaves the marker at the end of the text, so it is moved back to the start for
        // the reader below.
        text.SetMarker(0, streamFrom_Start);
        SStringTable errors;
        SXMLElement read(text, errors, "Qyntel_Layout", "not a layout");
        FLayoutStream rebuilt(page.prefs, &page.workspace);
        rebuilt.StreamFromXML(&read, &page.view, SXMLReadContext{});
        if (rebuilt.GetCount() != static_cast<UInt32>(page.items.size())) state.SkipWithError("items lost");
        benchmark::DoNotOptimize(rebuilt.GetLength());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["objects"] = double(page.items.size());
    state.counters["layouts/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LayoutStreamXMLRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
