// One pass of the Boolean gate dialog: the typed text of six populations,
// read against the 1,000 population paths of a sample (full paths of one
// to four levels), as each keystroke does.
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Gates/FBooleanGate.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_BooleanDialogPass(benchmark::State& state)
{
    SStringArray all;
    for (int i = 0; i < 1000; ++i) {
        std::string path = "Lymphocytes";
        for (int level = 0; level < i % 4; ++level) path += "/Level" + std::to_string(level);
        path += "/Pop" + std::to_string(i);
        all.InsertItemAt(all.GetCount(), SString(path.c_str()));
    }
    // Six names: full paths and names below the parent.
    const SString text(
        "Lymphocytes/Pop100 and not Lymphocytes/Level0/Pop101 or (Lymphocytes/Level0/Level1/Pop102 "
        "AND Lymphocytes/Pop104) or NOT (Lymphocytes/Level0/Pop105 and Lymphocytes/Pop996)");
    const SString parent("Lymphocytes");
    SString spec;
    SStringArray paths;
    for (auto _ : state) {
        const bool ok = FBooleanGate::TryParsingForBooleanGate(parent, all, text, spec, paths);
        if (!ok) state.SkipWithError("the text did not read");
        benchmark::DoNotOptimize(ok);
    }
    state.counters["variables"] = double(paths.GetCount());
}
BENCHMARK(BM_BooleanDialogPass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
