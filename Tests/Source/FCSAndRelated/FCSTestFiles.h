#pragma once
// Small FCS files written by the tests: a HEADER, a TEXT from keyword pairs
// and a DATA segment, with switches for the ways real files break the rules.
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using KeywordPairs = std::vector<std::pair<std::string, std::string>>;

struct FCSFixture {
    std::string version = "FCS3.0    ";
    char delimiter = '/';
    KeywordPairs keywords;
    std::string data;
    // Doubles delimiters inside keywords and values (off: written as given).
    bool escape = true;
    // TEXT as given instead of the keyword pairs.
    std::string rawText;
    // "$BEGINDATA"/"$ENDDATA" appended with the true offsets.
    bool dataKeywords = false;
    // HEADER fields: -1 = the true offset; -2 = blank field.
    long textBegin = -1, textEnd = -1, dataBegin = -1, dataEnd = -1;
    long analysisBegin = 0, analysisEnd = 0;
    // Bytes between TEXT and DATA.
    size_t gap = 0;
};

inline std::string FCSHeaderField(long value)
{
    if (value == -2)
        return std::string(8, ' ');
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%8ld", value);
    return std::string(buffer, 8);
}

inline std::string BuildFCSText(const FCSFixture& f, long dataBegin, long dataEnd)
{
    if (!f.rawText.empty())
        return f.rawText;
    auto esc = [&](const std::string& s) {
        if (!f.escape)
            return s;
        std::string out;
        for (char c : s) {
            out.push_back(c);
            if (c == f.delimiter)
                out.push_back(c);
        }
        return out;
    };
    std::string text(1, f.delimiter);
    for (const auto& [k, v] : f.keywords)
        text += esc(k) + f.delimiter + esc(v) + f.delimiter;
    if (f.dataKeywords) {
        char b[32];
        std::snprintf(b, sizeof b, "%010ld", dataBegin);
        text += std::string("$BEGINDATA") + f.delimiter + b + f.delimiter;
        std::snprintf(b, sizeof b, "%010ld", dataEnd);
        text += std::string("$ENDDATA") + f.delimiter + b + f.delimiter;
    }
    return text;
}

// The whole file.
inline std::string BuildFCS(const FCSFixture& f)
{
    // Two passes: the keyword offsets have a fixed width.
    const long textBegin = 58;
    std::string text = BuildFCSText(f, 0, 0);
    long dataBegin = textBegin + static_cast<long>(text.size() + f.gap);
    long dataEnd = dataBegin + static_cast<long>(f.data.size()) - 1;
    text = BuildFCSText(f, dataBegin, dataEnd);
    const long textEnd = textBegin + static_cast<long>(text.size()) - 1;
    std::string file = f.version.substr(0, 10);
    file.resize(10, ' ');
    auto pick = [](long given, long actual) { return given == -1 ? actual : given; };
    file += FCSHeaderField(pick(f.textBegin, textBegin));
    file += FCSHeaderField(pick(f.textEnd, textEnd));
    file += FCSHeaderField(pick(f.dataBegin, dataBegin));
    file += FCSHeaderField(pick(f.dataEnd, dataEnd));
    file += FCSHeaderField(f.analysisBegin);
    file += FCSHeaderField(f.analysisEnd);
    file += text;
    file += std::string(f.gap, ' ');
    file += f.data;
    return file;
}

// Keywords of a list-mode file of n parameters of the given width.
inline KeywordPairs ListModeKeywords(int parameters, int events, int bits = 16,
                                     const char* byteOrder = "4,3,2,1")
{
    KeywordPairs k = {{"$BYTEORD", byteOrder}, {"$DATATYPE", "I"}, {"$MODE", "L"},
                      {"$PAR", std::to_string(parameters)}, {"$TOT", std::to_string(events)}};
    for (int i = 1; i <= parameters; ++i) {
        std::string p = "$P" + std::to_string(i);
        k.push_back({p + "B", std::to_string(bits)});
        k.push_back({p + "N", "FL" + std::to_string(i)});
        k.push_back({p + "R", "1024"});
        k.push_back({p + "E", "0,0"});
    }
    return k;
}
