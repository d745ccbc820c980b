#pragma once
// The workspace's custom lookup tables (calibrations and biexponential
// transforms), kept as (channel, value) pairs and expanded for a parameter's
// range on request. The expanded values belong to the manager: parameters
// only point at them. The tables are stored with the workspace, in binary
// and in XML.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

#include <memory>
#include <vector>

// The numbers a biexponential table was made from.
struct Biexponential {
    double biexponentialDecades = 0;
    double biexponentialNegDecades = 0;
    double biexponentialWidth = 0;
};

class FSampleMgr;
class GParameter;
class SCommonStreamIO;
class SXMLElement;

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
    // answers its index. A table of the same name is replaced (an expansion
    // it had is rebuilt in place and CalibrationTableChanged told). The
    // handle stays the caller's: the manager keeps a copy.
    SInt32 AddCalibrationTable(const SString& name, float** pairs);
    SInt32 AddCalibrationTable(const SString& name, float** pairs, const Biexponential& parameters);
    // The numbers the table was made from (zeros for an unknown index).
    Biexponential GetCalibrationParameters(SInt32 index) const;
    // The table expanded for a range: values at channels 0, stride, ... range
    // (range / stride + 1 doubles; stride = range >> 12 above 4096). Between
    // two values of one sign the steps are logarithmic, otherwise linear.
    // An expansion made before is shared, its stride read back from its size
    // (range / (entries - 1)); one too short for this range is rebuilt.
    // False for an unknown index or a table that does not fit the range. An
    // expansion that is replaced stays valid until the manager goes
    // (parameters may still hold it).
    bool GetLookupTable(SInt32 range, SInt32 index, double*& values, SInt32& stride);
    // As above; serial names the expansion's values (a new one whenever they
    // are made or written over), 0 when there are none.
    bool GetLookupTable(SInt32 range, SInt32 index, double*& values, SInt32& stride, UInt64& serial);

    // The table's floats (x, y alternating) by name, not a copy; negative
    // and null when there is no such table.
    virtual SInt32 GetCalibrationTable(const SString& name, const std::vector<float>*& floats) const;
    // Stores a copy of table source (floats and numbers) under the name
    // target, replacing a table of that name.
    virtual void DuplicateTable(const SString& source, const SString& target);
    // Every table named "<matrix> rest" gets a copy named "<newMatrix> rest".
    virtual void DuplicateTablesForMatrix(const SString& matrix, const SString& newMatrix);
    // Builds a new expansion of table index for range into values (owned by
    // the caller, range / stride + 1 doubles). A table whose last channel is
    // not the range is tried in the other byte order and kept swapped only
    // when that fits; false when neither fits or the first channel is not 0.
    virtual bool CreateExpandedTable(std::unique_ptr<double[]>& values, SInt32 index, SInt32 range, SInt32& stride);
    // Gives parameter the custom table that matches its name: first one
    // named prefix...name, else "Generic ..." with the name as a later word,
    // else "Generic". Only while the custom-transform preference is on; true
    // when a table was assigned. source is not consulted.
    virtual bool AssignCustomLookup(GParameter* source, GParameter* parameter, const SString& prefix);

    // The floats of table index as stored (x, y alternating); null outside.
    const std::vector<float>* GetTableFloats(SInt32 index) const;
    // Called after table index changed; the workspace passes it to its samples.
    virtual void CalibrationTableChanged(SInt32 index);
    // Frees every table (names, parameters, pairs, expansions).
    virtual void DeleteCalibrationTables();
    // Frees the expansions only (rebuilt on the next lookup).
    virtual void DeleteExpandedTables();
    // Binary form: count, then per table its name, the three biexponential
    // numbers (format version 110 on), the byte count and the big-endian
    // floats. Reading replaces all tables; a y stored by format version 63
    // or earlier is a decimal logarithm. A corrupt or short section throws
    // err_BadStreamData and leaves no table.
    virtual void WriteCalibrationTables(SCommonStreamIO& stream);
    virtual void ReadCalibrationTables(SCommonStreamIO& stream);
    // "CalibrationTables" of "Table" children, the caller's; null when there
    // is no table.
    SXMLElement* SaveCalibrationTablesToXML() const;
    // Adds every child table (null: nothing).
    void GetCalibrationTablesFromXML(SXMLElement* element);
    // Drops the tables no parameter of the manager's samples uses and gives
    // the parameters the new numbers.
    void RemoveUnusedTables(FSampleMgr* samples);
    // Reads "Qyntel CustomLookup.txt" from the user's preferences folder;
    // 0 also when there is no such file.
    virtual OSErr ReadCustomLookupTables();
    // The blocks of a custom lookup file's text: name, count, values.
    void ReadCustomLookupText(const SString& text);
    // Makes name the table of the values at channels 0 .. count - 1; a table
    // of that name keeps its biexponential numbers.
    virtual void ReplaceCustomTable(const SString& name, const double* values, SInt32 count);

private:
    struct Table {
        SString name;
        std::vector<float> pairs;
        Biexponential parameters;
        SInt32 expandedEntries = 0;
        std::unique_ptr<double[]> expanded;
        UInt64 expandedSerial = 0;   // of the expansion's values (NextPCESerial)
    };
    SInt32 StoreTable(const SString& name, std::vector<float> floats, const Biexponential& parameters);
    // The values at channels 0, stride ... range into out (range / stride + 1);
    // the pairs must start at channel 0 and end at the range.
    static void Expand(const std::vector<float>& pairs, SInt32 range, SInt32 stride, double* out);
    // Parameters may still point into an expansion that is replaced: it is
    // kept until the manager goes.
    void RetireExpansion(Table& table);

    std::vector<std::unique_ptr<Table>> fTables;
    std::vector<std::unique_ptr<double[]>> fRetired;
};
