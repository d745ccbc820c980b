/*
 * Turns text from remote servers into the forms that the browser and the summaries use, without
 * doing any transfer. A listing is cut into lines, each line into tokens, and each accepted line
 * becomes one table row whose columns are filled from the tokens by position. The functions for
 * FCS data follow one another: the header gives the offsets of the TEXT segment, and the segment
 * found there becomes one line. The string views point into the caller's text, which must outlive
 * the call.
 */
#include "Source/Data/FTP/FURLBrowseText.h"

#include "Platform/Toolbox/DateTimeUtils.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Data/FTP/QyntelCache.h"
#include "Source/Data/FTP/URemoteFilesService.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include <vector>

namespace {

struct ListingToken {
    size_t start;
    size_t end;
};

// The line's tokens at runs of blanks, with where each ends in the line.
std::vector<ListingToken> ListingTokens(std::string_view line)
{
    std::vector<ListingToken> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        tokens.push_back({start, i});
    }
    return tokens;
}

void SetListingCell(SStringArray& row, SInt32 column, std::string_view text)
{
    row[column]->Assign(text.data(), static_cast<SInt32>(text.size()));
}

void AddListingRow(std::string_view line, const SString& currentYear, SStringTable& table)
{
    const std::vector<ListingToken> tokens = ListingTokens(line);
    // Rejected lines leave before a row is added, so they make no empty rows; totals, banners and
    // the empty piece between CR and LF end here.
    if (tokens.size() < 9) return;
    // Counts from 1, so token(5) is the size and token(9) the first word of the name.
    auto token = [&](size_t n) { return line.substr(tokens[n - 1].start, tokens[n - 1].end - tokens[n - 1].start); };
    if (token(9) == "." || token(9) == "..") return;

    SStringArray& row = *table[SStringArray::NextNewElement];
    row.ExpandTo(kListingColumns);
    for (SInt32 c = 0; c < 4; ++c) SetListingCell(row, c, token(static_cast<size_t>(c) + 1));
    const std::string_view permissions = token(1);
    // Directories keep an empty shown size, though their byte count is still stored in the last
    // column.
    if (permissions.empty() || permissions[0] != 'd') *row[kListingSizeShown] = ListingSizeForDisplay(token(5));

    SString date;
    date.Assign(token(6).data(), static_cast<SInt32>(token(6).size()));
    date.Append(' ');
    date.Append(token(7).data(), static_cast<SInt32>(token(7).size()));
    date.Append(", ");
    const std::string_view timeOrYear = token(8);
    // Listings give either a time or a year in the eighth token. "Jan 5 14:30" becomes "Jan 5, "
    // with currentYear and keeps its time; "Jan 5 2003" becomes "Jan 5, 2003" with the time 00:00.
    if (timeOrYear.find(':') == std::string_view::npos) {
        *row[kListingTime] = "00:00";
        date.Append(timeOrYear.data(), static_cast<SInt32>(timeOrYear.size()));
    } else {
        SetListingCell(row, kListingTime, timeOrYear);
        date.Append(currentYear);
    }
    *row[kListingDate] = date;

    // Everything after the time and one blank, so that blanks in names
    // survive; only a link's text names a target after its arrow.
    const std::string_view name = line.substr(tokens[7].end + 1);
    const size_t arrow = permissions.starts_with('l') ? name.find(" -> ") : std::string_view::npos;
    if (arrow == std::string_view::npos) {
        SetListingCell(row, kListingName, name);
    } else {
        SetListingCell(row, kListingName, name.substr(0, arrow));
        SetListingCell(row, kListingLinkTarget, name.substr(arrow + 4));
    }
    SetListingCell(row, kListingSizeBytes, token(5));
}

}  // namespace

void ParseDirectoryListing(std::string_view listing, const SString& currentYear, SStringTable& outTable)
{
    outTable.Clear();
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = listing.size();
        AddListingRow(listing.substr(start, end - start), currentYear, outTable);
        start = end + 1;
    }
}

SString ListingSizeForDisplay(std::string_view sizeToken)
{
    static const char* const kUnits[] = {" bytes", " Kb", " Mb", " Gb"};
    uint64_t bytes = 0;
    for (char c : sizeToken) {
        // Stops at the first character that is no digit, and before the multiplication could
        // overflow; the digits read so far count.
        if (c < '0' || c > '9' || bytes > UINT64_MAX / 10 - 1) break;
        bytes = bytes * 10 + static_cast<uint64_t>(c - '0');
    }
    // Whole and remainder in the unit, so that the shown decimal is cut,
    // never rounded.
    uint64_t divisor = 1;
    int unit = 0;
    // A unit is left only above 1000 of it: 1000 stays "1000 bytes", while 1999 becomes "1.9 Kb"
    // from whole 1 and remainder 999.
    while (unit < 3 && bytes > divisor * 1000) {
        divisor *= 1000;
        ++unit;
    }
    const uint64_t whole = bytes / divisor;
    SString shown;
    shown.Assign(std::to_string(whole).c_str());
    // The decimal appears only below ten units, and not for a token of one digit: "5" gives "5
    // bytes" and 12500 gives "12 Kb".
    if (sizeToken.size() > 1 && whole < 10) {
        shown.Append('.');
        shown.Append(static_cast<char>('0' + (bytes % divisor) * 10 / divisor));
    }
    shown.Append(kUnits[unit]);
    return shown;
}

SString CurrentListingYear()
{
    SString today;
    GetDateStr(today, longDate);
    SString year;
    // Relies on the long date ending in a year of four digits.
    today.Substring(year, today.Length() >= 4 ? today.Length() - 4 : 0);
    return year;
}

bool IsDirectoryRow(const SStringTable& table, SInt32 row)
{
    const SString* permissions = table.GetCell(row, kListingPermissions);
    return permissions != nullptr && permissions->Length() > 0 && permissions->Data()[0] == 'd';
}

bool ReadTextSegmentOffsets(std::string_view header, uint64_t& outFirst, uint64_t& outLast)
{
    // A blank or a sign between the digits fails the field. Eight digits give at most 99999999, so
    // the sum cannot overflow. The outputs may be changed even when the result is false.
    auto field = [&](size_t at, uint64_t& out) {
        if (header.size() < at + 8) return false;
        const std::string_view text = header.substr(at, 8);
        const size_t begin = text.find_first_not_of(' ');
        if (begin == std::string_view::npos) return false;
        const size_t end = text.find_last_not_of(' ') + 1;
        out = 0;
        for (size_t i = begin; i < end; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            out = out * 10 + static_cast<uint64_t>(text[i] - '0');
        }
        return true;
    };
    return field(10, outFirst) && field(18, outLast) && outFirst > 0 && outFirst <= outLast;
}

std::string SummaryLineOfText(std::string_view text)
{
    std::string line;
    // "/A/1/" becomes "\A\1\". Text that already starts with a backslash is copied with its
    // doubled backslashes as they are, since doubling again would change the values.
    if (!text.empty() && text[0] != '\\') {
        const char delimiter = text[0];
        line.reserve(text.size() + text.size() / 8);
        for (char c : text) {
            if (c == '\\') line += "\\\\";
            else line += c == delimiter ? '\\' : c;
        }
    } else {
        line.assign(text);
    }
    // Runs after the delimiters are replaced, so a segment delimited by CR or LF has its
    // backslashes by now and loses no separator.
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return line;
}

bool SummaryFileName(const SString& name, SString& outName)
{
    if (!IsSafeFileNameComponent(name)) return false;
    const std::string_view text(name.Data(), static_cast<size_t>(name.Length()));
    // Never the cache's own index, nor a name the cache may take for a download.
    bool reserved = text == kCacheIndexFileName;
    const std::string_view stem(baseCacheFileName.Data(), static_cast<size_t>(baseCacheFileName.Length()));
    // Only the stem followed by nothing but digits is reserved; the stem alone, or with a letter
    // after it, keeps its name.
    if (text.size() > stem.size() && text.starts_with(stem))
        reserved = text.find_first_not_of("0123456789", stem.size()) == std::string_view::npos;
    outName.Clear();
    if (reserved) outName.Append('_');
    outName.Append(name);
    return true;
}

void LoadFavoriteURLs(SStringArray& outURLs)
{
    outURLs.Clear();
    if (gPrefsMgr != nullptr) gPrefsMgr->GetFavoriteURLs(outURLs);
}

void StoreFavoriteURLs(SStringArray& inURLs)
{
    if (gPrefsMgr != nullptr) gPrefsMgr->SaveFavoriteURLs(inURLs);
}
