// A list box of 50,000 named rows: measuring every row (RecomputeSizes) and
// one type-ahead key that has to search far down the list.
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "SClass/PanesAndViews/SListBox.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr SInt32 kRows = 50000;

struct FilledListBox {
    SListData data;
    SListBox list{SPaneInfo{'List', 200, 340, true, true, {false, false, false, false}, 0, 0, 0, nullptr},
                  SViewInfo{}};
    FilledListBox()
    {
        for (SInt32 i = 0; i < kRows; ++i) {
            std::string name = "Sample " + std::to_string(100000 + i) + " CD" + std::to_string(i % 97);
            data.Append(SString(name.c_str()));
        }
        list.InitListBox(nullptr);
        list.SetDataList(&data);
    }
};

void BM_ListRecomputeSizes(benchmark::State& state)
{
    EnsureQtApplication();
    FilledListBox box;
    for (auto _ : state) box.list.RecomputeSizes();
    state.counters["rows"] = kRows;
    state.counters["widest"] = box.list.GetWidestText();
}
BENCHMARK(BM_ListRecomputeSizes)->Unit(benchmark::kMillisecond);

// Each iteration types one key after a pause (so the typed text starts
// afresh): "Z" starts no name, so both searches walk every row to the end.
void BM_ListTypeAhead(benchmark::State& state)
{
    EnsureQtApplication();
    FilledListBox box;
    box.list.SetFirstNavigatableRow(0);
    HeadlessEventPump pump;
    pump.FixTicks(1000);
    IEventPump* saved = EventPumpService::Install(&pump);
    EventRecord key{};
    key.what = keyDown;
    key.message = 'Z';
    for (auto _ : state) {
        pump.AdvanceTicks(SListBox::kTypeAheadTicks + 1);
        box.list.DoTypeSelection(key);
        benchmark::DoNotOptimize(box.data.FirstSelectedRow());
    }
    EventPumpService::Install(saved);
}
BENCHMARK(BM_ListTypeAhead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
