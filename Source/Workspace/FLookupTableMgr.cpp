/*
 * Keeps named calibration tables as channel and value pairs and turns them into evenly spaced
 * lookup values on request. Adding appends a table and answers its 1-based position, which the
 * other calls take as index. Nothing here removes or reorders tables, so an index stays good for
 * the manager's life. GetLookupTable interpolates between the pairs and keeps the last expansion
 * beside them.
 */
#include "Source/Workspace/FLookupTableMgr.h"

#include "Platform/Toolbox/MacMemory.h"

FLookupTableMgr::FLookupTableMgr() = default;

FLookupTableMgr::~FLookupTableMgr() = default;

SInt32 FLookupTableMgr::GetCalibrationTableIndex(const SString& name) const
{
    // With equal names the table added first wins.
    for (size_t i = 0; i < fTables.size(); ++i)
        if (fTables[i]->name.IsEqualCaseless(name)) return static_cast<SInt32>(i + 1);
    return 0;
}

void FLookupTableMgr::GetTableName(SInt32 index, SString& out) const
{
    if (index >= 1 && index <= GetCalTableCount())
        out.Assign(fTables[index - 1]->name);
    else
        out.Clear();
}

void FLookupTableMgr::SetTableName(SInt32 index, const SString& name)
{
    if (index >= 1 && index <= GetCalTableCount()) fTables[index - 1]->name.Assign(name);
}

SInt32 FLookupTableMgr::AddCalibrationTable(const SString& name, float** pairs)
{
    auto table = std::make_unique<Table>();
    table->name.Assign(name);
    if (pairs != nullptr && *pairs != nullptr) {
        // An odd trailing float has no partner and is dropped: 7 floats give 3 pairs.
        size_t n = static_cast<size_t>(GetHandleSize(reinterpret_cast<Handle>(pairs))) / sizeof(float);
        table->pairs.assign(*pairs, *pairs + (n & ~size_t{1}));
    }
    fTables.push_back(std::move(table));
    return GetCalTableCount();
}

SInt32 FLookupTableMgr::AddCalibrationTable(const SString& name, float** pairs, const Biexponential& parameters)
{
    const SInt32 index = AddCalibrationTable(name, pairs);
    fTables[index - 1]->parameters = parameters;
    return index;
}

Biexponential FLookupTableMgr::GetCalibrationParameters(SInt32 index) const
{
    if (index < 1 || index > GetCalTableCount()) return Biexponential();
    return fTables[index - 1]->parameters;
}

bool FLookupTableMgr::GetLookupTable(SInt32 range, SInt32 index, double*& values, SInt32& stride)
{
    if (index < 1 || index > GetCalTableCount() || range <= 0) return false;
    Table& t = *fTables[index - 1];
    const size_t nPairs = t.pairs.size() / 2;
    if (nPairs == 0) return false;
    SInt32 s = range > 4096 ? range / 4096 : 1;
    // Another range replaces the kept expansion and frees it, so a pointer from an earlier call is
    // good only until then.
    if (!t.expanded || t.expandedRange != range || t.expandedStride != s) {
        const SInt32 n = range / s + 1;
        auto out = std::make_unique<double[]>(static_cast<size_t>(n));
        size_t k = 0;
        for (SInt32 i = 0; i < n; ++i) {
            const double c = static_cast<double>(i) * s;
            while (k + 2 < nPairs && t.pairs[2 * (k + 1)] <= c) ++k;
            // With pairs (0, 0), (100, 10), (200, 40), channel 150 falls in the second segment: 10
            // + 30 * 50 / 100 = 25. Channels beyond the pairs continue the nearest segment.
            const double c0 = t.pairs[2 * k], v0 = t.pairs[2 * k + 1];
            if (nPairs == 1) {
                out[i] = v0;
                continue;
            }
            const double c1 = t.pairs[2 * (k + 1)], v1 = t.pairs[2 * (k + 1) + 1];
            out[i] = c1 != c0 ? v0 + (v1 - v0) * (c - c0) / (c1 - c0) : v0;
        }
        t.expanded = std::move(out);
        t.expandedRange = range;
        t.expandedStride = s;
    }
    values = t.expanded.get();
    stride = s;
    return true;
}
