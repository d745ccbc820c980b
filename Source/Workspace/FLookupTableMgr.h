#pragma once
// The workspace's custom lookup tables (calibrations and biexponential
// transforms), kept as (channel, value) pairs and expanded for a parameter's
// range on request. The expanded values belong to the manager: parameters
// only point at them. Minimal form: storing, naming and expanding tables.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

#include <memory>
#include <vector>

// The numbers a biexponential table was made from.
struct Biexponential {
    double positiveDecades = 0;
    double extraNegativeDecades = 0;
    double widthBasis = 0;
};

class FLookupTableMgr {
public:
    FLookupTableMgr();
    virtual ~FLookupTableMgr();
    FLookupTableMgr(const FLookupTableMgr&) = delete;
    FLookupTableMgr& operator=(const FLookupTableMgr&) = delete;

    // Index (1-based) of the table of that name; 0 when none.
    SInt32 GetCalibrationTableIndex(const SString& name) const;
    void GetTableName(SInt32 index, SString& out) const;
    void SetTableName(SInt32 index, const SString& name);
    SInt32 GetCalTableCount() const { return static_cast<SInt32>(fTables.size()); }
    // Stores a table given as (channel, value) float pairs, channels rising;
    // answers its index. The pairs stay the caller's.
    SInt32 AddCalibrationTable(const SString& name, float** pairs);
    SInt32 AddCalibrationTable(const SString& name, float** pairs, const Biexponential& parameters);
    // The numbers the table was made from (zeros for an unknown index).
    Biexponential GetCalibrationParameters(SInt32 index) const;
    // The table expanded for a range: values at channels 0, stride, ... range
    // (range / stride + 1 doubles, at most 4097); false for an unknown index.
    bool GetLookupTable(SInt32 range, SInt32 index, double*& values, SInt32& stride);

private:
    struct Table {
        SString name;
        std::vector<float> pairs;
        Biexponential parameters;
        SInt32 expandedRange = 0;
        SInt32 expandedStride = 0;
        std::unique_ptr<double[]> expanded;
    };
    std::vector<std::unique_ptr<Table>> fTables;
};
