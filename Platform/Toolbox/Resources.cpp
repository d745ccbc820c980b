/*
 * Finds text and binary data embedded in the program by a path-like name built from type and ID,
 * and hands it out as strings, Pascal strings or handles. String lists and localized tables are
 * parsed into two caches guarded by one mutex; single strings, the version text and binary data
 * are looked up anew at each call. Line ends are cut before escapes are resolved, so an escaped
 * newline stays inside its item. The calls that return handles also record their outcome in a
 * per-thread error code, which the std::string calls leave alone.
 */
#include "Platform/Toolbox/Resources.h"

#include "Platform/Toolbox/EmbeddedResources.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/TextUtils.h"

#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

namespace {

// Guards both maps below. It is not recursive, so code holding it must not call another function
// here that locks it.
std::mutex sMutex;
// Converted string lists and localized tables, parsed on first use.
std::map<SInt16, std::vector<std::string>> sStringLists;
std::map<std::string, std::unordered_map<std::string, std::string>> sTables;

// The view points into the embedded data, without a copy. An empty resource and a missing one both
// give an empty view; only found tells them apart.
std::string_view ResourceText(const std::string& name, bool* found)
{
    const EmbeddedResource* r = FindEmbeddedResource(name.c_str());
    *found = r != nullptr;
    return r ? std::string_view(reinterpret_cast<const char*>(r->data), r->size) : std::string_view();
}

// The caller must hold sMutex. The returned pointer stays good across later inserts, since
// std::map does not move its nodes. A missing list gives null and is not cached.
const std::vector<std::string>* StringList(SInt16 id)
{
    auto it = sStringLists.find(id);
    if (it != sStringLists.end())
        return &it->second;
    bool found = false;
    const std::string_view text = ResourceText("STR#/" + std::to_string(id) + ".txt", &found);
    if (!found)
        return nullptr;
    std::vector<std::string> items = QySplitStringListText(text);
    for (auto& item : items)
        item = UTF8ToMacRoman(item);
    return &sStringLists.emplace(id, std::move(items)).first->second;
}

// Takes the high byte first and drops trailing spaces: 0x53545220 is 'STR ' and gives "STR".
std::string FourCC(ResType t)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(static_cast<char>((t >> shift) & 0xFF));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace

thread_local OSErr QyLastResError = noErr;   // ResError() of this thread

// An unknown escape, or a backslash at the very end, is kept as it stands.
std::string QyUnescapeResourceText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            const char e = text[i + 1];
            const char* repl = e == 'r' ? "\r" : e == 'n' ? "\n" : e == 't' ? "\t" : e == '\\' ? "\\" : nullptr;
            if (repl) {
                out += repl;
                // Steps over the escaped character too, so two backslashes followed by n give a
                // backslash and an n, not a newline.
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

// Blank lines count as empty items, which keeps later indexes right, but a final newline adds
// none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> QySplitStringListText(std::string_view fileText)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start < fileText.size()) {
        size_t end = fileText.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last)
            end = fileText.size();
        std::string_view line = fileText.substr(start, end - start);
        // A raw CR before the line end comes from an editor, not from the item.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        items.push_back(QyUnescapeResourceText(line));
        start = end + 1;
    }
    return items;
}

// The index is 1-based. On failure macRoman is left untouched.
bool QyGetIndString(SInt16 strListID, SInt16 index, std::string& macRoman)
{
    std::lock_guard<std::mutex> lock(sMutex);
    const std::vector<std::string>* list = StringList(strListID);
    if (!list || index < 1 || static_cast<size_t>(index) > list->size())
        return false;
    macRoman = (*list)[static_cast<size_t>(index) - 1];
    return true;
}

SInt16 QyCountIndStrings(SInt16 strListID)
{
    std::lock_guard<std::mutex> lock(sMutex);
    const std::vector<std::string>* list = StringList(strListID);
    // Capped because the count must fit an SInt16.
    return list ? static_cast<SInt16>(std::min<size_t>(list->size(), 32767)) : 0;
}

void GetIndString(Str255 theString, SInt16 strListID, SInt16 index)
{
    std::string item;
    // Set first, so a missing item leaves an empty string.
    theString[0] = 0;
    if (QyGetIndString(strListID, index, item))
        StdToPString(item, theString);
}

bool QyGetStringResource(SInt16 stringID, std::string& macRoman)
{
    bool found = false;
    std::string_view text = ResourceText("STR/" + std::to_string(stringID) + ".txt", &found);
    if (!found)
        return false;
    // Drops one line end at most, LF before CR so that CRLF goes whole.
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    macRoman = UTF8ToMacRoman(QyUnescapeResourceText(text));
    return true;
}

StringHandle GetString(SInt16 stringID)
{
    std::string text;
    if (!QyGetStringResource(stringID, text)) {
        QyLastResError = resNotFound;
        return nullptr;
    }
    // Room for the largest Pascal string, a length byte and 255 characters; the block is then cut
    // to what is used, 4 bytes for "abc".
    Handle h = NewHandle(256);
    if (!h) {
        QyLastResError = memFullErr;
        return nullptr;
    }
    StdToPString(text, reinterpret_cast<unsigned char*>(*h));
    // The mask undoes sign extension where char is signed: a length of 200 would otherwise read as
    // -56.
    SetHandleSize(h, static_cast<Size>((*h)[0] & 0xFF) + 1);
    QyLastResError = noErr;
    return reinterpret_cast<StringHandle>(h);
}

std::string QyBundleVersionString()
{
    bool found = false;
    std::string_view text = ResourceText("Info/Version.txt", &found);
    const size_t end = text.find_first_of("\r\n");
    if (end != std::string_view::npos)
        text = text.substr(0, end);
    return std::string(text);
}

// Falls back to the key itself. A missing table is cached as an empty one, so it is not looked up
// again.
std::string QyCopyLocalizedString(const std::string& key, const std::string& table)
{
    std::lock_guard<std::mutex> lock(sMutex);
    auto it = sTables.find(table);
    if (it == sTables.end()) {
        std::unordered_map<std::string, std::string> entries;
        bool found = false;
        const std::string_view text = ResourceText("Localized/" + table + ".txt", &found);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            // The first raw tab parts key from value; lines without one are skipped. For a
            // duplicate key the first line wins, as emplace does not overwrite.
            const size_t tab = line.find('\t');
            if (tab != std::string_view::npos)
                entries.emplace(QyUnescapeResourceText(line.substr(0, tab)),
                                QyUnescapeResourceText(line.substr(tab + 1)));
            start = end + 1;
        }
        it = sTables.emplace(table, std::move(entries)).first;
    }
    auto entry = it->second.find(key);
    return entry == it->second.end() ? key : entry->second;
}

// Each call makes a fresh copy that the caller must release.
Handle GetResource(ResType theType, SInt16 theID)
{
    bool found = false;
    const std::string_view bytes = ResourceText(FourCC(theType) + "/" + std::to_string(theID) + ".bin", &found);
    if (!found) {
        QyLastResError = resNotFound;
        return nullptr;
    }
    Handle h = NewHandle(static_cast<Size>(bytes.size()));
    if (!h) {
        QyLastResError = memFullErr;
        return nullptr;
    }
    // An empty resource may have no data pointer, which memcpy must not be given.
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    QyLastResError = noErr;
    return h;
}

Handle Get1Resource(ResType theType, SInt16 theID)
{
    return GetResource(theType, theID);
}

void ReleaseResource(Handle theResource)
{
    if (theResource)
        DisposeHandle(theResource);
}

// Nothing to do: handles from GetResource are already the caller's own copies.
void DetachResource(Handle) {}
