// Text boxes laid out and drawn into one recorded picture: 10,000 boxes of
// 200 characters, wrapped to 160 pixels (the batch text of a large layout).
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Times text layout and recording together: each iteration opens a new Pic, draws the same text
// into a grid of 100 by 100 boxes and reads the length of the finished record. The offscreen world
// is made current before the loop and disposed of after it.
SString TextBoxDrawingText()
{
    const std::string words = "Lymphocytes CD4+ median FL1-H 1,234.5 events gated of parent ";
    std::string text;
    while (text.size() < 200) text += words;
    text.resize(200);
    return SString(text.c_str());
}

void BM_DrawTextBoxWrappedIntoOnePicture(benchmark::State& state)
{
    const Rect worldBounds{0, 0, 16, 16};
    GWorldPtr world = nullptr;
    NewGWorld(&world, 32, &worldBounds, nullptr, nullptr, 0);
    SetGWorld(world, nullptr);
    const SString text = TextBoxDrawingText();
    TextTraitsRecord traits{};
    traits.size = 10;
    traits.mode = srcOr;
    const int boxes = 10000;
    SInt32 recorded = 0;
    for (auto _ : state) {
        Pic picture("boxes");
        Rect frame{0, 0, 16000, 16000};
        {
            // The inner block ends the recording: the destructor of open runs before the record
            // length is read below.
            StPicOpen open(&picture, frame);
            for (int i = 0; i < boxes; ++i) {
                // Box 1234 is in row 12, column 34, at top 1800 and left 5440. The last box ends
                // at 14990 down and 16000 across, inside the frame and the SInt16 range.
                const SInt16 top = SInt16((i / 100) * 150), left = SInt16((i % 100) * 160);
                const Rect box{top, left, SInt16(top + 140), SInt16(left + 160)};
                Rect used{};
                DrawTextBox(text, box, traits, true, used, true, true, false, kRotationNone);
            }
        }
        recorded = picture.GetRecord().Length();
        benchmark::DoNotOptimize(recorded);
    }
    state.counters["boxes/s"] = benchmark::Counter(double(boxes) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    state.counters["record bytes"] = double(recorded);
    DisposeGWorld(world);
}
BENCHMARK(BM_DrawTextBoxWrappedIntoOnePicture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
