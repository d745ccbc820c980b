/*
 * Smooths a curve of values in place with a box or Gaussian kernel, and draws it as a line about a
 * horizontal axis. Both work on fItems: smoothing replaces its contents, while plotting only reads
 * them, so a plot shows whatever smoothing came before it.
 */
#include "Source/Platforms/Kinetics/GVector.h"

#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/LayoutEditor/SLayout/SLayoutOptionRec.h"

#include <cmath>
#include <memory>

namespace {
constexpr UInt8 kGVectorGaussian = 1;
}

void GVector::Smooth(UInt8 algorithm, SInt16 width)
{
    const SInt32 n = GetNItems();
    if (n == 0 || width < 1) return;
    width = std::min<SInt16>(width, 100);
    // The kernel has 2 * half + 1 entries, so widths 4 and 5 both average five values, and width 1
    // leaves the curve as it is.
    const SInt32 half = width / 2;
    std::vector<double> kernel(static_cast<size_t>(2 * half + 1), 1.0);
    if (algorithm == kGVectorGaussian) {
        const double sigma = std::max(width / 4.0, 0.5);
        for (SInt32 k = -half; k <= half; ++k)
            kernel[static_cast<size_t>(k + half)] = std::exp(-0.5 * (k / sigma) * (k / sigma));
    }
    // Results go to a second buffer because each average must read unsmoothed neighbours.
    std::vector<float> out(fItems.size());
    for (SInt32 i = 0; i < n; ++i) {
        // Near the ends the kernel is cut and renormalised, so a flat curve stays flat.
        double sum = 0.0, weight = 0.0;
        for (SInt32 k = std::max(-half, -i); k <= std::min(half, n - 1 - i); ++k) {
            const double w = kernel[static_cast<size_t>(k + half)];
            sum += w * fItems[static_cast<size_t>(i + k)];
            weight += w;
        }
        out[static_cast<size_t>(i)] = static_cast<float>(sum / weight);
    }
    fItems.swap(out);
}

Pic* GVector::PlotDifference(Rect frame, SLayoutOptionRec* options) const
{
    auto pic = std::make_unique<Pic>("Difference");
    {
        // The inner block ends the StPicOpen scope before the picture is released to the caller.
        StPicOpen open(pic.get(), frame);
        const SInt32 n = GetNItems();
        float largest = 0.0f;
        for (float v : fItems) largest = std::max(largest, std::fabs(v));
        // An all-zero curve would divide by zero below; with 1 it is drawn along the middle line.
        if (largest == 0.0f) largest = 1.0f;
        const SInt32 w = frame.right - frame.left;
        const SInt32 h = frame.bottom - frame.top;
        const SInt32 middle = frame.top + h / 2;
        sPicGraph.RGBForeColor(&kGray7);
        sPicGraph.MoveTo(static_cast<SInt16>(frame.left), static_cast<SInt16>(middle));
        sPicGraph.LineTo(static_cast<SInt16>(frame.right), static_cast<SInt16>(middle));
        const RGBColor pen = options != nullptr ? options->lineColor : kBlack;
        sPicGraph.RGBForeColor(&pen);
        for (SInt32 i = 0; i < n; ++i) {
            const auto x = static_cast<SInt16>(frame.left + static_cast<SInt64>(i) * w / std::max<SInt32>(n - 1, 1));
            // Positive values rise above the middle. With h = 100, middle = 50 and largest = 8, a
            // value of -4 gives 50 + 25 = 75.
            const auto y = static_cast<SInt16>(middle - std::lround(fItems[static_cast<size_t>(i)] / largest * (h / 2)));
            if (i == 0)
                sPicGraph.MoveTo(x, y);
            else
                sPicGraph.LineTo(x, y);
        }
    }
    return pic.release();
}
