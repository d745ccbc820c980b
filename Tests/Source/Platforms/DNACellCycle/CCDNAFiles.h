#pragma once
// Real DNA files read apart from the program's reader: the first data set
// of a list-mode FCS file of 16-bit little-endian integers, one
// parameter's counts per channel, and a peak's position worked out by hand;
// the values of the second, wide data set.
#include "Platform/Toolbox/MacTypes.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace ccdna {

// The keywords of the data set whose HEADER begins at offset, and where
// its DATA begin in the file; false when the segment cannot be read.
inline bool DataSetKeywords(const std::string& bytes, size_t offset, std::map<std::string, std::string>& keywords,
                            size_t& dataStart)
{
    if (bytes.size() < offset + 58) return false;
    auto at = [&](size_t field) { return std::atol(bytes.substr(offset + field, 8).c_str()); };
    const long textStart = at(10), textEnd = at(18);
    dataStart = offset + size_t(at(26));
    if (textStart <= 0 || textEnd <= textStart || offset + size_t(textEnd) >= bytes.size()) return false;
    const std::string text = bytes.substr(offset + size_t(textStart), size_t(textEnd - textStart + 1));
    const char delimiter = text[0];
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] != delimiter) {
            word += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == delimiter) {
            word += delimiter;   // an escaped delimiter
            ++i;
        } else {
            words.push_back(word);
            word.clear();
        }
    }
    keywords.clear();
    for (size_t i = 0; i + 1 < words.size(); i += 2) keywords[words[i]] = words[i + 1];
    return true;
}

inline std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The counts of one parameter's channels (index = channel), empty when the
// file or parameter is missing or the data are laid out otherwise.
inline std::vector<SInt32> DNAFileCounts(const std::string& path, const std::string& parameter)
{
    const std::string bytes = FileBytes(path);
    std::map<std::string, std::string> keywords;
    size_t dataStart = 0;
    if (!DataSetKeywords(bytes, 0, keywords, dataStart)) return {};
    if (keywords["$DATATYPE"] != "I" || keywords["$MODE"] != "L") return {};
    if (keywords["$BYTEORD"] != "1,2" && keywords["$BYTEORD"] != "1,2,3,4") return {};
    const int n = std::atoi(keywords["$PAR"].c_str());
    const long events = std::atol(keywords["$TOT"].c_str());
    int column = -1;
    long range = 0;
    for (int p = 1; p <= n; ++p) {
        const std::string key = "$P" + std::to_string(p);
        if (keywords[key + "B"] != "16") return {};
        if (keywords[key + "N"] == parameter) {
            column = p - 1;
            range = std::atol(keywords[key + "R"].c_str());
        }
    }
    if (column < 0 || range <= 0 || dataStart + size_t(events * n * 2) > bytes.size()) return {};
    std::vector<SInt32> counts(size_t(range), 0);
    for (long e = 0; e < events; ++e) {
        const size_t at = dataStart + size_t((e * n + column) * 2);
        const long channel = long(UInt8(bytes[at])) | (long(UInt8(bytes[at + 1])) << 8);
        ++counts[size_t(std::min(channel, range - 1))];
    }
    return counts;
}

// The values of one parameter of the file's second data set (after
// $NEXTDATA: 32-bit little-endian integers, masked to the bits of a $PnR
// that is a power of two), in event order; empty when the
// file, the set or the parameter is missing or laid out otherwise.
inline std::vector<UInt32> DNAWideValues(const std::string& path, const std::string& parameter)
{
    const std::string bytes = FileBytes(path);
    std::map<std::string, std::string> first, keywords;
    size_t dataStart = 0;
    if (!DataSetKeywords(bytes, 0, first, dataStart)) return {};
    const long next = std::atol(first["$NEXTDATA"].c_str());
    if (next <= 0 || !DataSetKeywords(bytes, size_t(next), keywords, dataStart)) return {};
    if (keywords["$DATATYPE"] != "I" || keywords["$BYTEORD"] != "1,2,3,4") return {};
    const int n = std::atoi(keywords["$PAR"].c_str());
    const long events = std::atol(keywords["$TOT"].c_str());
    int column = -1;
    UInt64 range = 0;
    for (int p = 1; p <= n; ++p) {
        const std::string key = "$P" + std::to_string(p);
        if (keywords[key + "B"] != "32") return {};
        if (keywords[key + "N"] != parameter) continue;
        column = p - 1;
        range = std::strtoull(keywords[key + "R"].c_str(), nullptr, 10);
    }
    if (column < 0 || dataStart + size_t(events * n * 4) > bytes.size()) return {};
    // Bits above a range that is a power of two are not the value's.
    const UInt32 mask = range > 0 && (range & (range - 1)) == 0 && range <= 0x100000000ull ? UInt32(range - 1) : ~0u;
    std::vector<UInt32> values(static_cast<size_t>(events));
    for (long e = 0; e < events; ++e) {
        const size_t at = dataStart + size_t((e * n + column) * 4);
        values[size_t(e)] = UInt32(UInt8(bytes[at])) | (UInt32(UInt8(bytes[at + 1])) << 8) |
                            (UInt32(UInt8(bytes[at + 2])) << 16) | (UInt32(UInt8(bytes[at + 3])) << 24);
        values[size_t(e)] &= mask;
    }
    return values;
}

// The count-weighted mean channel of the channels above half the height of
// the fullest one of lo .. hi (heights smoothed over 5 channels).
inline double HalfHeightCentroid(const std::vector<SInt32>& counts, long lo, long hi)
{
    auto at = [&](long i) { return i >= 0 && size_t(i) < counts.size() ? double(counts[size_t(i)]) : 0.0; };
    auto smoothed = [&](long i) { return (at(i - 2) + at(i - 1) + at(i) + at(i + 1) + at(i + 2)) / 5.0; };
    long top = lo;
    for (long i = lo; i <= hi; ++i)
        if (smoothed(i) > smoothed(top)) top = i;
    const double half = smoothed(top) / 2.0;
    long a = top, b = top;
    while (smoothed(a - 1) > half) --a;
    while (smoothed(b + 1) > half) ++b;
    double weighted = 0.0, events = 0.0;
    for (long i = a; i <= b; ++i) {
        weighted += double(i) * at(i);
        events += at(i);
    }
    return events > 0.0 ? weighted / events : 0.0;
}

// A real DNA file and where its sample's own peaks lie (channels of its
// 1024-channel DNA parameter; the standard's peak lies elsewhere).
struct DNAFileCase {
    const char* file;
    SInt32 g1Low, g1High;
    SInt32 g2Low, g2High;
};
inline constexpr DNAFileCase kDNAFiles[] = {
    {"dna/188-15.LMD", 380, 410, 770, 805},
    {"dna/248+S.LMD", 295, 325, 595, 635},
    {"dna/734.LMD", 185, 215, 380, 415},
    // Broad peaks; the G2 a low bump near the top of the scale.
    {"dna/222.LMD", 465, 505, 925, 975},
};

}  // namespace ccdna
