/*
 * Loads a whole file into a string and parses JSON text into a tree of Json nodes, which callers
 * walk through Find, items and text. The parser is recursive descent: Value reads one value and
 * calls itself for array elements and object members, String reads quoted text, and both move the
 * shared position fPos forward. Failure is reported by a false return alone, and the tree may then
 * be partly filled. Strings stay single bytes, so they can be compared with bytes taken from a
 * data file.
 */
#pragma once
// What the tests on the real data files share: reading a file whole, the
// bytes of an SString, and just enough JSON for the reference values.
#include "SClass/Strings/SString.h"
#include "Tests/Support/TestHelpers.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace FCSRealFiles {

inline std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps line ends and control bytes as they are on disk. A file that can't be
    // opened yields an empty string, which JsonReader then rejects.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The reference reader drops control characters from values.
inline std::string StripControl(const std::string& s)
{
    std::string out;
    // The cast keeps bytes from 128 up: 0xE9 counts as 233 and stays, where a signed char would be
    // negative and be dropped. A tab, 9, goes.
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 32)
            out.push_back(c);
    return out;
}

// Objects, arrays, strings (with \u escapes below 256 as single bytes),
// numbers and literals.
struct Json {
    enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
    // Also 1 or 0 for true and false; stays 0 for the other kinds.
    double number = 0;
    std::string text;   // strings (Latin-1 bytes); numbers and literals as written
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;   // in file order

    const Json* Find(const std::string& key) const
    {
        // With a repeated key the first member wins. A node that is no object has no members, so
        // the answer is nullptr.
        for (const auto& m : members)
            if (m.first == key)
                return &m.second;
        return nullptr;
    }
};

class JsonReader {
public:
    // Keeps a reference, not a copy: the text must outlive the reader.
    explicit JsonReader(const std::string& s) : fText(s) {}
    bool Read(Json& out)
    {
        bool ok = Value(out);
        Space();
        // Space may follow the value, but anything else after it fails the read.
        return ok && fPos == fText.size();
    }

private:
    void Space()
    {
        while (fPos < fText.size() && std::isspace(static_cast<unsigned char>(fText[fPos])))
            ++fPos;
    }
    bool String(std::string& out)
    {
        // Safe at the end of the text too: indexing a const string at size() gives a null
        // character, which is no quote.
        if (fText[fPos] != '"')
            return false;
        ++fPos;
        while (fPos < fText.size() && fText[fPos] != '"') {
            char c = fText[fPos++];
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (fPos >= fText.size())
                return false;
            char e = fText[fPos++];
            switch (e) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'u': {
                if (fPos + 4 > fText.size())
                    return false;
                unsigned long code = std::strtoul(fText.substr(fPos, 4).c_str(), nullptr, 16);
                fPos += 4;
                if (code > 255)
                    return false;
                out.push_back(static_cast<char>(code));
                break;
            }
            // Quote, backslash and slash stand for themselves.
            default: out.push_back(e); break;
            }
        }
        if (fPos >= fText.size())
            return false;
        ++fPos;
        return true;
    }
    bool Value(Json& out)
    {
        Space();
        if (fPos >= fText.size())
            return false;
        char c = fText[fPos];
        if (c == '"') {
            out.kind = Json::kString;
            return String(out.text);
        }
        if (c == '{' || c == '[') {
            bool object = c == '{';
            out.kind = object ? Json::kObject : Json::kArray;
            ++fPos;
            Space();
            // Empty containers end here, because the loop below demands an element on each pass;
            // that is also why "[1,]" fails.
            if (fPos < fText.size() && fText[fPos] == (object ? '}' : ']')) {
                ++fPos;
                return true;
            }
            for (;;) {
                Space();
                if (object) {
                    std::string key;
                    if (!String(key))
                        return false;
                    Space();
                    if (fPos >= fText.size() || fText[fPos++] != ':')
                        return false;
                    // The member is added first and filled in place. Deeper calls grow the child's
                    // own vectors, so the reference to back() stays valid.
                    out.members.emplace_back(key, Json());
                    if (!Value(out.members.back().second))
                        return false;
                } else {
                    out.items.emplace_back();
                    if (!Value(out.items.back()))
                        return false;
                }
                Space();
                if (fPos >= fText.size())
                    return false;
                char next = fText[fPos++];
                if (next == ',')
                    continue;
                return next == (object ? '}' : ']');
            }
        }
        size_t start = fPos;
        while (fPos < fText.size() && std::string(",]} \r\n\t").find(fText[fPos]) == std::string::npos)
            ++fPos;
        out.text = fText.substr(start, fPos - start);
        if (out.text == "true" || out.text == "false") {
            out.kind = Json::kBool;
            out.number = out.text == "true";
        } else if (out.text != "null") {
            out.kind = Json::kNumber;
            out.number = std::strtod(out.text.c_str(), nullptr);
        }
        // Empty when a delimiter stands where a value should, as after the comma in "[1,]".
        return !out.text.empty();
    }

    const std::string& fText;
    size_t fPos = 0;
};

}  // namespace FCSRealFiles
