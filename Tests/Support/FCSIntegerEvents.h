#pragma once
// The events of a list-mode FCS file of 16-bit integers, read by the tests'
// own rules and apart from the program's reader, so that a test can work
// out counts and medians from the file itself. Empty (no names, no rows)
// when the file is missing, cut short or of another kind.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace testfcs {

struct IntegerEvents {
    std::map<std::string, std::string> keywords;  // keys upper-cased
    std::vector<std::string> names;               // $PnN, in parameter order
    std::vector<uint32_t> ranges;                 // $PnR
    std::vector<std::vector<uint32_t>> rows;      // one per event, one channel per parameter

    // The parameter's channels in event order; empty when there is none of that name.
    std::vector<uint32_t> Channels(const std::string& name) const
    {
        std::vector<uint32_t> out;
        const auto it = std::find(names.begin(), names.end(), name);
        if (it == names.end()) return out;
        const size_t at = size_t(it - names.begin());
        out.reserve(rows.size());
        for (const auto& row : rows) out.push_back(row[at]);
        return out;
    }
};

inline size_t FCSWholeNumber(const std::string& text)
{
    size_t at = text.find_first_not_of(' ');
    size_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        value = value * 10 + size_t(text[at] - '0');
    return value;
}

inline IntegerEvents ReadIntegerEvents(const std::string& path)
{
    IntegerEvents file;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 58) return file;
    const auto offset = [&bytes](size_t at) { return FCSWholeNumber(bytes.substr(at, 8)); };
    const size_t textStart = offset(10), textEnd = offset(18);
    size_t dataStart = offset(26);
    if (textEnd <= textStart || textEnd >= bytes.size()) return file;
    const std::string text = bytes.substr(textStart, textEnd - textStart + 1);
    const char delimiter = text[0];
    // Keys and values alternate between delimiters; a doubled delimiter is one in the text.
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == delimiter && i + 1 < text.size() && text[i + 1] == delimiter) {
            word += delimiter;
            ++i;
        } else if (text[i] == delimiter) {
            words.push_back(word);
            word.clear();
        } else {
            word += text[i];
        }
    }
    if (!word.empty()) words.push_back(word);
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
        std::string key = words[i];
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        file.keywords[key] = words[i + 1];
    }
    const auto keyword = [&file](const std::string& key) {
        const auto it = file.keywords.find(key);
        return it == file.keywords.end() ? std::string() : it->second;
    };
    if (keyword("$DATATYPE") != "I") return IntegerEvents{};
    if (const std::string mode = keyword("$MODE"); !mode.empty() && mode != "L") return IntegerEvents{};
    if (dataStart == 0) dataStart = FCSWholeNumber(keyword("$BEGINDATA"));
    const size_t parameters = FCSWholeNumber(keyword("$PAR")), events = FCSWholeNumber(keyword("$TOT"));
    const bool little = keyword("$BYTEORD").rfind("1", 0) == 0;
    if (parameters == 0 || dataStart == 0 || dataStart + 2 * parameters * events > bytes.size()) return IntegerEvents{};
    for (size_t p = 1; p <= parameters; ++p) {
        const std::string key = "$P" + std::to_string(p);
        if (keyword(key + "B") != "16") return IntegerEvents{};
        file.names.push_back(keyword(key + "N"));
        file.ranges.push_back(uint32_t(FCSWholeNumber(keyword(key + "R"))));
    }
    file.rows.assign(events, std::vector<uint32_t>(parameters));
    for (size_t e = 0; e < events; ++e)
        for (size_t p = 0; p < parameters; ++p) {
            const size_t at = dataStart + 2 * (e * parameters + p);
            const auto lo = static_cast<unsigned char>(bytes[little ? at : at + 1]);
            const auto hi = static_cast<unsigned char>(bytes[little ? at + 1 : at]);
            const uint32_t value = uint32_t(hi) << 8 | lo;
            // Bits above the range are not part of the channel.
            const uint32_t range = file.ranges[p];
            file.rows[e][p] = range > 0 ? value % range : value;
        }
    return file;
}

// The middle of the channels (the mean of the two middle ones for an even
// number); -1 for none.
inline double MedianChannel(std::vector<uint32_t> channels)
{
    if (channels.empty()) return -1;
    std::sort(channels.begin(), channels.end());
    const size_t n = channels.size();
    return (double(channels[(n - 1) / 2]) + double(channels[n / 2])) / 2.0;
}

}  // namespace testfcs
