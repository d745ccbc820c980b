/*
 * Spreads each count over its neighbours with a normalised Gaussian whose radius shrinks with the
 * fourth root of the count. Both smoothers add into a zeroed scratch that has a margin on each
 * side, fold the margins back inside and copy the interior out. KernelSource supplies the weights,
 * either from tables shared by all callers and built on first use under a mutex, or computed on
 * the spot. The tables must not be deleted while a smoother runs, since its kernels point straight
 * into them.
 */
#include "Source/Data/GraphingAlgsAndObjs/Smoothing.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// Number of standard deviations at which the kernel is cut off: before rounding up, the outermost
// weight is exp(-0.5 x 2.4 x 2.4), about 0.056 of the centre, whatever the count.
constexpr float kWidthConstant = 2.4f;
constexpr SInt32 kTableCounts = 256;
// Index r x 256 + c for table r (64, 128, 256) and count c in 1 .. 256.
constexpr size_t kTableSlots = 3 * kTableCounts + 1;

std::mutex gTableMutex;
// Set only after the tables are complete; the release store and acquire load make their contents
// visible to a thread that sees true.
std::atomic<bool> gSmoothingInitialized{false};
std::array<std::vector<float>, kTableSlots> gSmoothingMatrices;
std::array<SInt16, kTableSlots> gSmoothingMatrixSize{};

constexpr SInt16 kTableResolutions[3] = {resolution64, resolution128, resolution256};

void EnsureTables()
{
    if (!gSmoothingInitialized.load(std::memory_order_acquire))
        BuildAllSmoothingMatrices();
}

// Callers have no error path for a scratch that cannot be had: memory full.
std::vector<float> ZeroedScratch(size_t n)
{
    try {
        return std::vector<float>(n, 0.0f);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    Throw_(memFullErr);
}

// One side of a symmetric kernel: size + 1 weights, offset 0 first. The pointer is borrowed, and a
// later For call may overwrite computed weights.
struct Kernel {
    const float* weights;
    SInt32 size;
};

// Hands out the kernel of a value: from a shared table when one applies and
// the value is a count of 1 .. 256, else computed for it (cached for runs of
// equal values). A kernel never reaches past the scratch margin.
class KernelSource {
public:
    // table: 0, 1 or 2, or -1 to compute every kernel at resolution.
    KernelSource(SInt16 resolution, int table, SInt32 margin)
        : fResolution(resolution), fTable(table), fMargin(margin),
          fComputed(static_cast<size_t>(margin) + 1, 0.0f)
    {
        if (table >= 0)
            EnsureTables();
    }

    Kernel For(float value)
    {
        // A negative value gets the kernel of its magnitude; its sign returns when the caller
        // multiplies by the value.
        const float count = std::fabs(value);
        if (fTable >= 0 && count >= 1.0f && count <= static_cast<float>(kTableCounts)) {
            // Fractions are cut off: 7.9 in table 1 gives slot 256 + 7 = 263, the kernel for 7.
            const size_t index = static_cast<size_t>(fTable * kTableCounts + static_cast<SInt32>(count));
            return {gSmoothingMatrices[index].data(),
                    std::min<SInt32>(gSmoothingMatrixSize[index], fMargin)};
        }
        // Zero would match the initial fLastCount and get an empty kernel, so both smoothers skip
        // zeros before asking.
        if (count != fLastCount) {
            // Below one the kernel would be wider than the margin: cap it there.
            fSize = count < 1.0f ? fMargin
                                 : std::min<SInt32>(SmoothingMatrixSize(count, fResolution), fMargin);
            // Weights are normalised over the capped size, so a kernel cut at the margin still
            // sums to 1.
            SmoothingMatrix(fResolution, count, kWidthConstant, fComputed.data(), static_cast<SInt16>(fSize));
            fLastCount = count;
        }
        return {fComputed.data(), fSize};
    }

private:
    SInt16 fResolution;
    int fTable;
    SInt32 fMargin;
    std::vector<float> fComputed;
    float fLastCount = 0.0f;
    SInt32 fSize = 0;
};

// Where a scratch position p (interior 0 .. n - 1) lands once folded at the
// edges; repeats for axes shorter than the margin so nothing is lost.
SInt32 Mirror(SInt32 p, SInt32 n)
{
    // The edge cell itself is repeated: with n = 4, -1 lands on 0 and 4 on 3. With n = 2, -4 goes
    // to 3 and then to 0. n must be at least 1, or the loop never ends.
    while (p < 0 || p >= n)
        p = p < 0 ? -1 - p : 2 * n - 1 - p;
    return p;
}

// False for NaN as well as zero, so such a cell spreads nothing.
bool Occupied(float v) { return v > 0.0f || v < 0.0f; }

}  // namespace

float MaxRadius(SInt16 resolution)
{
    if (resolution < 64)
        return 4.0f;
    if (resolution < 128)
        return 6.0f;
    if (resolution < 256)
        return 9.0f;
    return 13.0f;
}

SInt16 SmoothingMatrixSize(float count, SInt16 resolution)
{
    // Count must be above zero. At resolution 256, a count of 16 gives 13 / 2 = 6.5, so size 7; a
    // count of 256 gives 3.25, so 4.
    const double root = std::sqrt(std::sqrt(static_cast<double>(count)));
    const float q = MaxRadius(resolution) / static_cast<float>(root);
    return static_cast<SInt16>(std::ceil(q));
}

void SmoothingMatrix(SInt16 resolution, float count, float widthConstant, float* weights, SInt16 size)
{
    const double d = static_cast<double>(widthConstant) / MaxRadius(resolution);
    // This is -1 / (2 sigma squared) with sigma = MaxRadius / (widthConstant x count^(1/4)); for
    // count 1 at resolution 256 sigma is 13 / 2.4, about 5.4 cells.
    const double a = -0.5 * d * d * std::sqrt(static_cast<double>(count));
    double sum = 0.0;
    for (SInt16 i = 0; i <= size; ++i) {
        weights[i] = static_cast<float>(std::exp(a * i * i));
        // Each weight but the centre stands for two offsets, +i and -i, and so counts twice in the
        // sum.
        sum += (i == 0 ? 1.0 : 2.0) * weights[i];
    }
    for (SInt16 i = 0; i <= size; ++i)
        weights[i] = static_cast<float>(weights[i] / sum);
}

void BuildAllSmoothingMatrices()
{
    std::lock_guard<std::mutex> lock(gTableMutex);
    // Checked again under the lock, because another thread may have finished the build while this
    // one waited.
    if (gSmoothingInitialized.load(std::memory_order_relaxed))
        return;
    try {
        for (int r = 0; r < 3; ++r) {
            for (SInt32 c = 1; c <= kTableCounts; ++c) {
                const size_t index = static_cast<size_t>(r * kTableCounts + c);
                const SInt16 size = SmoothingMatrixSize(static_cast<float>(c), kTableResolutions[r]);
                gSmoothingMatrices[index].assign(static_cast<size_t>(size) + 1, 0.0f);
                SmoothingMatrix(kTableResolutions[r], static_cast<float>(c), kWidthConstant,
                                gSmoothingMatrices[index].data(), size);
                gSmoothingMatrixSize[index] = size;
            }
        }
    } catch (const std::bad_alloc&) {
        // A partial build is dropped and the flag stays false, so a later call starts over.
        for (auto& kernel : gSmoothingMatrices)
            std::vector<float>().swap(kernel);
        Throw_(memFullErr);
    }
    gSmoothingInitialized.store(true, std::memory_order_release);
}

void DeleteAllSmoothingMatrices()
{
    std::lock_guard<std::mutex> lock(gTableMutex);
    if (!gSmoothingInitialized.load(std::memory_order_relaxed))
        return;
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    for (auto& kernel : gSmoothingMatrices)
        std::vector<float>().swap(kernel);
    gSmoothingMatrixSize.fill(0);
    gSmoothingInitialized.store(false, std::memory_order_release);
}

bool SmoothingMatricesBuilt() { return gSmoothingInitialized.load(std::memory_order_acquire); }

float SmoothValue1(SInt16 resolution)
{
    int table = -1;
    if (resolution == resolution64)
        table = 0;
    else if (resolution == resolution128)
        table = 1;
    else if (resolution >= resolution256)
        table = 2;
    KernelSource source(resolution, table, static_cast<SInt32>(MaxRadius(resolution)));
    const float centre = source.For(1.0f).weights[0];
    // The two-parameter kernel is the product of a row and a column kernel, so the centre weight
    // applies twice. The table is chosen as in Smooth, so the result matches an isolated 1 there,
    // away from the edges.
    return centre * centre;
}

void ReflectMargins(float* scratch, SInt32 rows, SInt32 columns, SInt32 margin)
{
    if (rows <= 0 || columns <= 0 || margin <= 0)
        return;
    const SInt32 width = columns + 2 * margin;
    const SInt32 height = rows + 2 * margin;
    auto at = [&](SInt32 r, SInt32 c) -> float& {
        return scratch[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)];
    };
    for (SInt32 r = 0; r < height; ++r) {
        const SInt32 inRow = Mirror(r - margin, rows) + margin;
        const bool rowInside = r >= margin && r < rows + margin;
        for (SInt32 c = 0; c < width; ++c) {
            const bool columnInside = c >= margin && c < columns + margin;
            if (rowInside && columnInside)
                continue;
            float& cell = at(r, c);
            if (cell == 0.0f)
                continue;
            // The target is always an interior cell, so the visiting order does not matter, and
            // corners fold along both axes at once. Moving the value rather than copying it keeps
            // the total.
            at(inRow, Mirror(c - margin, columns) + margin) += cell;
            cell = 0.0f;
        }
    }
}

void Smooth(SInt16 resolution, float* grid, SInt32 rows, SInt32 columns)
{
    if (grid == nullptr || rows <= 0 || columns <= 0)
        return;
    int table = 2;
    if (resolution == resolution64)
        table = 0;
    else if (resolution == resolution128)
        table = 1;
    else if (resolution < resolution256)
        table = -1;
    // The margin equals the largest kernel size that For hands out, so the spreading loops need no
    // bounds checks.
    const SInt32 R = static_cast<SInt32>(MaxRadius(resolution));
    const size_t width = static_cast<size_t>(columns) + 2 * static_cast<size_t>(R);
    std::vector<float> scratch = ZeroedScratch(width * (static_cast<size_t>(rows) + 2 * static_cast<size_t>(R)));
    KernelSource source(resolution, table, R);
    for (SInt32 i = 0; i < rows; ++i) {
        for (SInt32 j = 0; j < columns; ++j) {
            // Reads come from the grid and writes go to the scratch, so cells already spread do
            // not influence later ones.
            const float m = grid[static_cast<size_t>(i) * static_cast<size_t>(columns) + static_cast<size_t>(j)];
            if (!Occupied(m))
                continue;
            const Kernel k = source.For(m);
            for (SInt32 di = -k.size; di <= k.size; ++di) {
                // The row weight already includes the count, so the inner loop applies only the
                // column weight and the contributions add up to m.
                const float rowWeight = m * k.weights[std::abs(di)];
                float* row = scratch.data() + static_cast<size_t>(R + i + di) * width + static_cast<size_t>(R + j);
                for (SInt32 dj = -k.size; dj <= k.size; ++dj)
                    row[dj] += rowWeight * k.weights[std::abs(dj)];
            }
        }
    }
    ReflectMargins(scratch.data(), rows, columns, R);
    for (SInt32 i = 0; i < rows; ++i) {
        const float* row = scratch.data() + static_cast<size_t>(R + i) * width + static_cast<size_t>(R);
        std::copy(row, row + columns, grid + static_cast<size_t>(i) * static_cast<size_t>(columns));
    }
}

void SmoothHistogram(SInt16 resolution, const SInt32* counts, float* smoothed, SInt32 n)
{
    if (counts == nullptr || smoothed == nullptr || n <= 0)
        return;
    // Resolutions from 128 up all read the 128 table, whose largest radius of 9 also fits the
    // margin of 13 used at 256.
    int table = 1;
    if (resolution == resolution64)
        table = 0;
    else if (resolution < resolution128)
        table = -1;
    const SInt32 R = static_cast<SInt32>(MaxRadius(resolution));
    std::vector<float> scratch = ZeroedScratch(static_cast<size_t>(n) + 2 * static_cast<size_t>(R));
    KernelSource source(resolution, table, R);
    for (SInt32 i = 0; i < n; ++i) {
        const SInt32 v = counts[i];
        if (v == 0)
            continue;
        const float fv = static_cast<float>(v);
        const Kernel k = source.For(fv);
        float* centre = scratch.data() + R + i;
        centre[0] += fv * k.weights[0];
        for (SInt32 d = 1; d <= k.size; ++d) {
            centre[-d] += fv * k.weights[d];
            centre[d] += fv * k.weights[d];
        }
    }
    // Margins fold back as mirror images (one-row form of ReflectMargins).
    for (SInt32 p = -R; p < n + R; ++p) {
        if (p >= 0 && p < n)
            continue;
        // The margin cells are not cleared here, as only the interior is copied out.
        scratch[static_cast<size_t>(R + Mirror(p, n))] += scratch[static_cast<size_t>(R + p)];
    }
    std::copy(scratch.begin() + R, scratch.begin() + R + n, smoothed);
}
