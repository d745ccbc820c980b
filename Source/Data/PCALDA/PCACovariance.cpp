// The centring and the sums of products of the principal-component
// analysis, several columns per SIMD vector. Compiled once per instruction
// set; the best one the processor has is chosen when first called.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "Source/Data/PCALDA/PCACovariance.cpp"
#include <hwy/foreach_target.h>   // re-includes this file per instruction set
#include <hwy/aligned_allocator.h>
#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include "Source/Data/PCALDA/PCACovariance.h"

#include <algorithm>

#ifndef QY_PCA_COVARIANCE_ONCE
#define QY_PCA_COVARIANCE_ONCE
namespace qy_pca_covariance {
// Rows centred and copied per pass: the block stays in the first-level
// cache while every tile of sums runs over it.
constexpr long kBlockRows = 64;
// Columns of the first value of a product per tile (the broadcast side).
constexpr long kTileColumns = 4;
}  // namespace qy_pca_covariance
#endif

HWY_BEFORE_NAMESPACE();
namespace qy_pca_covariance {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Adds, for the four columns from j1 and the vectors of columns from c
// (one or two of them), the products of every row of the block to the
// sums, rows in order. Each lane keeps one sum in a register over the
// whole block, multiplied and added separately (never fused), so every
// sum is the one a row-by-row scalar loop makes.
template <int kVectors>
void Tile(const double* block, long rows, long stride, long j1, long c, double* sums)
{
    const hn::CappedTag<double, 4> d;
    using V = hn::Vec<decltype(d)>;
    const long N = static_cast<long>(hn::Lanes(d));
    // Unrolled whole, so that the sums live in registers.
    V s[kTileColumns][kVectors];
#pragma GCC unroll 8
    for (long k = 0; k < kTileColumns; ++k)
#pragma GCC unroll 2
        for (int u = 0; u < kVectors; ++u)
            s[k][u] = hn::Load(d, sums + (j1 + k) * stride + c + u * N);
    for (long r = 0; r < rows; ++r) {
        const double* row = block + r * stride;
        V v[kVectors];
#pragma GCC unroll 2
        for (int u = 0; u < kVectors; ++u)
            v[u] = hn::Load(d, row + c + u * N);
#pragma GCC unroll 8
        for (long k = 0; k < kTileColumns; ++k) {
            const V a = hn::Set(d, row[j1 + k]);
#pragma GCC unroll 2
            for (int u = 0; u < kVectors; ++u)
                s[k][u] = hn::Add(s[k][u], hn::Mul(a, v[u]));
        }
    }
#pragma GCC unroll 8
    for (long k = 0; k < kTileColumns; ++k)
#pragma GCC unroll 2
        for (int u = 0; u < kVectors; ++u)
            hn::Store(s[k][u], d, sums + (j1 + k) * stride + c + u * N);
}

void ColumnSums(const double* x, long n, long columns, double* sums)
{
    const hn::CappedTag<double, 4> d;
    const long N = static_cast<long>(hn::Lanes(d));
    for (long j = 0; j < columns; ++j)
        sums[j] = 0.0;
    for (long r = 0; r < n; ++r) {
        const double* row = x + r * columns;
        long j = 0;
        for (; j + N <= columns; j += N)
            hn::StoreU(hn::Add(hn::LoadU(d, sums + j), hn::LoadU(d, row + j)), d, sums + j);
        for (; j < columns; ++j)
            sums[j] += row[j];
    }
}

void CentreAndSumProducts(double* x, long n, long columns, const double* mean, double* out)
{
    const hn::CappedTag<double, 4> d;
    const long N = static_cast<long>(hn::Lanes(d));
    // Rows of the block and of the sums padded with zeros to whole vectors
    // and whole tiles.
    const long lanes = std::max(N, kTileColumns);
    const long stride = (columns + lanes - 1) / lanes * lanes;
    const long vectors = stride / N;
    auto block = hwy::AllocateAligned<double>(static_cast<size_t>(kBlockRows * stride));
    auto sums = hwy::AllocateAligned<double>(static_cast<size_t>(stride * stride));
    std::fill(block.get(), block.get() + kBlockRows * stride, 0.0);
    std::fill(sums.get(), sums.get() + stride * stride, 0.0);
    for (long r0 = 0; r0 < n; r0 += kBlockRows) {
        const long rows = std::min(kBlockRows, n - r0);
        // The next block is on its way while this one's products are made.
        const double* next = x + (r0 + rows) * columns;
        const long ahead = std::min(kBlockRows, n - r0 - rows) * columns;
        for (long k = 0; k < ahead; k += 8)
            hwy::Prefetch(next + k);
        for (long r = 0; r < rows; ++r) {
            double* row = x + (r0 + r) * columns;
            double* copy = block.get() + r * stride;
            long j = 0;
            for (; j + N <= columns; j += N) {
                const auto centred = hn::Sub(hn::LoadU(d, row + j), hn::LoadU(d, mean + j));
                hn::StoreU(centred, d, row + j);
                hn::Store(centred, d, copy + j);
            }
            for (; j < columns; ++j) {
                row[j] -= mean[j];
                copy[j] = row[j];
            }
        }
        // Only the tiles that hold a sum with j2 >= j1.
        for (long j1 = 0; j1 < columns; j1 += kTileColumns)
            for (long v = j1 / N; v < vectors; v += 2) {
                if (v + 1 < vectors)
                    Tile<2>(block.get(), rows, stride, j1, v * N, sums.get());
                else
                    Tile<1>(block.get(), rows, stride, j1, v * N, sums.get());
            }
    }
    for (long j1 = 0; j1 < columns; ++j1)
        for (long j2 = j1; j2 < columns; ++j2)
            out[j1 * columns + j2] = sums[static_cast<size_t>(j1 * stride + j2)];
}

}  // namespace HWY_NAMESPACE
}  // namespace qy_pca_covariance
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qy_pca_covariance {
HWY_EXPORT(ColumnSums);
HWY_EXPORT(CentreAndSumProducts);
}  // namespace qy_pca_covariance

void PCAColumnSums(const double* x, long n, long columns, double* sums)
{
    if (columns <= 0)
        return;
    HWY_DYNAMIC_DISPATCH(qy_pca_covariance::ColumnSums)(x, std::max(n, 0L), columns, sums);
}

void PCACentreAndSumProducts(double* x, long n, long columns, const double* mean, double* sums)
{
    if (n <= 0 || columns <= 0)
        return;
    HWY_DYNAMIC_DISPATCH(qy_pca_covariance::CentreAndSumProducts)(x, n, columns, mean, sums);
}
#endif
