// HTML export of a batch: 200 page pictures of 600 x 800 (white ground,
// framed panels, lines and text like a layout page) written as PNG files
// into a new output folder with "index.html" beside them.
//
// Reported: pages/s (aim: at least 10).
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/Strings/SStringAVTable.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/Documents/LayoutEditor/HTMLGeneration/SHtml.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int kHtmlBenchPages = 200;
constexpr SInt16 kHtmlBenchWidth = 600, kHtmlBenchHeight = 800;

// Draws the pages once for all iterations. Rect takes top, left, bottom, right, so the height
// comes before the width.
std::unique_ptr<PicList> HtmlBenchPages()
{
    auto list = std::make_unique<PicList>(Rect{0, 0, kHtmlBenchHeight, kHtmlBenchWidth}, "pages", 'PLst');
    const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF}, black = {0, 0, 0}, fill = {0x2000, 0x6000, 0xD000};
    for (int page = 0; page < kHtmlBenchPages; ++page) {
        Rect r{0, 0, kHtmlBenchHeight, kHtmlBenchWidth};
        // Names repeat every 12 pages: pages 0, 12 and 24 are all "Tube 0".
        auto pic = std::make_unique<Pic>(("Tube " + std::to_string(page % 12)).c_str());
        {
            // The inner block ends this object's life, and with it the drawing, before the picture
            // is handed to the list.
            StPicOpen open(pic.get(), r);
            sPicGraph.RGBForeColor(&white);
            sPicGraph.PaintRect(&r);
            // Two columns by three rows. Panel 5 starts at left 310, top 530 and its frame ends at
            // 570 and 750, inside the 600 x 800 page.
            for (int panel = 0; panel < 6; ++panel) {
                const SInt16 left = SInt16(30 + (panel % 2) * 280), top = SInt16(30 + (panel / 2) * 250);
                Rect frame{top, left, SInt16(top + 220), SInt16(left + 260)};
                sPicGraph.RGBForeColor(&black);
                sPicGraph.FrameRect(&frame);
                // The block moves down with page % 50, so pictures with the same name still differ
                // in content.
                Rect block{SInt16(top + 40 + page % 50), SInt16(left + 30), SInt16(top + 120 + page % 50),
                           SInt16(left + 150)};
                sPicGraph.RGBForeColor(&fill);
                sPicGraph.PaintRect(&block);
                sPicGraph.RGBForeColor(&black);
                // Twenty upright strokes 12 apart. The remainder sets the height: for k = 5 on
                // page 0, 185 % 150 = 35, so the stroke ends at top + 165.
                for (int k = 0; k < 20; ++k) {
                    sPicGraph.MoveTo(SInt16(left + 10 + k * 12), SInt16(top + 210));
                    sPicGraph.LineTo(SInt16(left + 10 + k * 12), SInt16(top + 200 - (k * 37 + page) % 150));
                }
                sPicGraph.MoveTo(SInt16(left + 10), SInt16(top + 18));
                static constexpr char kLabel[] = "CD4 vs CD8";
                // The length leaves out the terminating zero: 10 characters.
                sPicGraph.DrawText(kLabel, 0, short(sizeof kLabel - 1));
            }
        }
        // release() gives up this function's ownership, so the list has the picture from here on.
        list->AddPic(pic.release(), r, 0x7FFFFFFF);
    }
    return list;
}

void BM_HtmlExport(benchmark::State& state)
{
    auto pages = HtmlBenchPages();
    // The process id keeps two runs at the same time out of each other's folder.
    const std::filesystem::path parent =
        std::filesystem::path(QyPrivateTempFolder()) / ("bench-html-" + std::to_string(::getpid()));
    std::filesystem::create_directories(parent);
    FSSpec parentSpec{};
    FSPathMakeFSSpec(parent.string(), &parentSpec);
    long bytes = 0;
    for (auto _ : state) {
        SHtml html;
        html.SetOutputFormat('PNGf');
        SString name("Batch");
        // The page is started only if the folder was made. A failure leaves the loop by break, so
        // the parent folder is still removed below.
        if (html.MakeTargetDirectory(parentSpec, &name) != noErr || html.StartPage("Batch", "Batch", "Work") != noErr) {
            state.SkipWithError("no output folder");
            break;
        }
        if (html.FormatPicList(*pages) != noErr) {
            state.SkipWithError("a page was not written");
            break;
        }
        SAttribValueSet foot;
        foot.AddAttribute("version", "1");
        html.EndPage(&foot);
        // Measuring and deleting the output are not timed. Resetting bytes makes "MB" the size of
        // the last export, not the sum of all.
        state.PauseTiming();
        bytes = 0;
        for (const auto& e : std::filesystem::directory_iterator(html.GetTargetPath()))
            bytes += long(std::filesystem::file_size(e.path()));
        // Removing the folder lets the next iteration make "Batch" anew.
        std::filesystem::remove_all(html.GetTargetPath());
        state.ResumeTiming();
    }
    std::filesystem::remove_all(parent);
    // Three iterations give 600 pages, divided by wall-clock time because of UseRealTime.
    state.counters["pages/s"] =
        benchmark::Counter(double(kHtmlBenchPages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_HtmlExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // Both installs come before the benchmarks run, because the pages are drawn inside the
    // benchmark function itself.
    InstallClassLibraryServices();
    InstallQtEventPump();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
