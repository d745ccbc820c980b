#pragma once
// An FCS list-mode file read by the file format's own rules, with nothing of
// the program's reader, so that tests can check what the program writes
// against the standard rather than against itself. Plain C++ only.
//
// HEADER (version, the six offsets), TEXT with any delimiter and doubled
// delimiters, DATA of type I (8, 16, 32 or 64 bits, masked to $PnR), F or D,
// in either byte order. A file that breaks a rule is not half read: `error`
// says which rule, and the data stay empty (the keywords and the parameters'
// names, bits and ranges read before the fault stay).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fcsread {

struct IndependentFCS {
    std::string error;     // empty when the file was read
    std::string version;   // the first six bytes, e.g. "FCS3.1"
    // The six HEADER offsets as written (0 when blank).
    std::size_t textBegin = 0, textEnd = 0, dataBegin = 0, dataEnd = 0, analysisBegin = 0, analysisEnd = 0;
    char delimiter = 0;
    // The TEXT pairs in the order written, keys as written.
    std::vector<std::pair<std::string, std::string>> pairs;
    // Keys upper-cased (keywords are case-insensitive); the first of a key wins.
    std::map<std::string, std::string> keywords;
    // Keys that occur more than once (upper-cased).
    std::vector<std::string> repeatedKeys;

    char dataType = 0;   // 'I', 'F' or 'D'
    bool littleEndian = false;
    std::size_t parameters = 0, events = 0;
    std::vector<std::string> names;   // $PnN
    std::vector<int> bits;            // $PnB
    std::vector<double> ranges;       // $PnR
    // columns[p][e]: the value stored for event e of parameter p (integers
    // with the bits above the range's power of two cleared).
    std::vector<std::vector<double>> columns;

    bool Read() const { return error.empty(); }
    // The keyword's value; nullptr when absent.
    const std::string* Keyword(const std::string& key) const;
    std::string KeywordOr(const std::string& key, const std::string& fallback) const;
    // The parameter's column (0-based) by $PnN, exact; -1 when none.
    int Column(const std::string& name) const;
    // "$P" + (p + 1) + suffix.
    static std::string ParmKey(std::size_t p, const char* suffix);

    // The keywords that break the rules of FCS 3.1, in words (empty: none):
    // a keyword given twice or with a blank value; a required keyword
    // missing ($BYTEORD, $DATATYPE, $MODE, $NEXTDATA, $PAR, $TOT,
    // $BEGINDATA, $ENDDATA, and $PnB, $PnE, $PnN, $PnR of each parameter);
    // $BEGINDATA or $ENDDATA other than the HEADER's DATA offsets it gives;
    // a $PnE that is not "f1,f2" with f2 = 0 when f1 = 0 and f2 > 0 when
    // f1 > 0, or other than 0,0 for real data; a $PnG that is not a
    // positive number, or other than 1 beside log amplification.
    std::vector<std::string> RuleBreaks() const;

    // The value in the units the keywords give it: time (the parameter named
    // "Time", any case) times $TIMESTEP when present; integer data on a log
    // amplifier ($PnE f1,f2 with f1 > 0) f2 x 10^(f1 x value / $PnR), f2 = 0
    // taken as 1; other integer data divided by $PnG (when above 0); real data
    // as stored.
    double ScaleValue(std::size_t p, std::size_t e) const;
};

// How far a file may stray from the rules. kStrict for what the program
// writes. kInstrumentQuirks for instruments' own files, with the slips their
// writers are known for: an empty value written as a doubled delimiter right
// after its keyword, control bytes after the last delimiter, DATA before
// TEXT, and a DATA end past the last event or past the end of the file (the
// $TOT events from DATA's beginning are read).
enum class Leniency { kStrict, kInstrumentQuirks };

IndependentFCS ParseIndependentFCS(const std::string& bytes, Leniency leniency = Leniency::kStrict);
IndependentFCS ReadIndependentFCS(const std::string& path, Leniency leniency = Leniency::kStrict);

}  // namespace fcsread
