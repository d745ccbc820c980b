#pragma once
// Real DNA files read apart from the program's reader: the first data set
// of a list-mode FCS file of 16-bit little-endian integers, one
// parameter's counts per channel, and a peak's position worked out by hand.
#include "Platform/Toolbox/MacTypes.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace ccdna {

// The counts of one parameter's channels (index = channel), empty when the
// file or parameter is missing or the data are laid out otherwise.
inline std::vector<SInt32> DNAFileCounts(const std::string& path, const std::string& parameter)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 58) return {};
    auto offset = [&](size_t at) { return std::atol(bytes.substr(at, 8).c_str()); };
    const long textStart = offset(10), textEnd = offset(18), dataStart = offset(26);
    if (textStart <= 0 || textEnd <= textStart || size_t(textEnd) >= bytes.size()) return {};
    const std::string text = bytes.substr(size_t(textStart), size_t(textEnd - textStart + 1));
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
    std::map<std::string, std::string> keywords;
    for (size_t i = 0; i + 1 < words.size(); i += 2) keywords[words[i]] = words[i + 1];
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
    if (column < 0 || range <= 0 || size_t(dataStart) + size_t(events * n * 2) > bytes.size()) return {};
    std::vector<SInt32> counts(size_t(range), 0);
    for (long e = 0; e < events; ++e) {
        const size_t at = size_t(dataStart) + size_t((e * n + column) * 2);
        const long channel = long(UInt8(bytes[at])) | (long(UInt8(bytes[at + 1])) << 8);
        ++counts[size_t(std::min(channel, range - 1))];
    }
    return counts;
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
