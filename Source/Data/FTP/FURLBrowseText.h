#pragma once
// The texts of the remote file browser and of summaries of remote data
// files, apart from any transfer: directory listings read into the table,
// sizes for display, the TEXT segment of an FCS header turned into one
// summary line, and the name a summary file may take in the cache folder.
#include "SClass/Strings/SString.h"

#include <cstdint>
#include <string>
#include <string_view>

class SStringArray;
class SStringTable;

// Columns of a listing row.
enum : SInt32 {
    kListingPermissions = 0,
    kListingLinks = 1,
    kListingOwner = 2,
    kListingGroup = 3,
    kListingSizeShown = 4,
    kListingDate = 5,
    kListingTime = 6,
    kListingName = 7,
    kListingLinkTarget = 8,
    kListingSizeBytes = 9,
    kListingColumns = 10
};

// A long Unix listing (lines ended by CR, LF or both) as rows of ten
// columns; lines without a ninth token and the entries "." and ".." give
// none. currentYear completes dates that show a time instead of a year.
void ParseDirectoryListing(std::string_view listing, const SString& currentYear, SStringTable& outTable);
// A listed size token for display ("5 bytes", "1.5 Kb", "2.3 Mb").
SString ListingSizeForDisplay(std::string_view sizeToken);
// The year of today's date, as listings without a year are completed.
SString CurrentListingYear();
bool IsDirectoryRow(const SStringTable& table, SInt32 row);

// The FCS header's TEXT offsets (eight characters each at 10 and 18, digits
// with blanks around them); false unless 0 < first <= last.
bool ReadTextSegmentOffsets(std::string_view header, uint64_t& outFirst, uint64_t& outLast);
// A TEXT segment as one summary line: backslashes doubled and the
// delimiter (its first character) made a backslash, unless it already is
// one; CR and LF become blanks.
std::string SummaryLineOfText(std::string_view text);
// The name a summary file takes in the cache folder: false for a name that
// is not one safe path component; names the cache keeps for itself get a
// leading "_".
bool SummaryFileName(const SString& name, SString& outName);

// The favourite addresses of the preferences (none without them).
void LoadFavoriteURLs(SStringArray& outURLs);
void StoreFavoriteURLs(SStringArray& inURLs);
