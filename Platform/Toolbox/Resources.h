#pragma once
// The toolbox's resources, served from the files compiled in from
// Resources/ (EmbeddedResources.h):
//   'STR#' id   Resources/STR#/<id>.txt: line k is item k
//   'STR ' id   Resources/STR/<id>.txt: the whole text, one trailing LF dropped
//   version     Resources/Info/Version.txt, first line
//   localized   Resources/Localized/<table>.txt, lines "key<TAB>value"
// The files are UTF-8 with the escapes \r, \n, \t and \\; string resources
// are served as Mac Roman. Other resource types are looked up as
// Resources/<TYPE>/<id>.bin (the type's trailing spaces dropped) and served
// as a copy of the bytes in a new handle.
#include "Platform/Toolbox/MacTypes.h"

#include <string>
#include <string_view>
#include <vector>

// Item index (1-based) of string list id; empty when there is none.
void GetIndString(Str255 theString, SInt16 strListID, SInt16 index);
// A new handle holding the 'STR ' resource (length byte and text, cut to
// 255), or null. The caller disposes of it.
StringHandle GetString(SInt16 stringID);

// Mac Roman text of a string list item / 'STR ' resource, of any length.
// False when absent.
bool QyGetIndString(SInt16 strListID, SInt16 index, std::string& macRoman);
bool QyGetStringResource(SInt16 stringID, std::string& macRoman);
// Items in string list id (0 when there is none).
SInt16 QyCountIndStrings(SInt16 strListID);

// The bundle's short version string (ASCII), empty when absent.
std::string QyBundleVersionString();

// The localized text of key in table (e.g. "UndoStrings"), UTF-8; the key
// itself when the table or the key is missing.
std::string QyCopyLocalizedString(const std::string& key, const std::string& table);

// Undoes the escapes of the resource files (\r, \n, \t, \\); another
// backslash is kept as it is.
std::string QyUnescapeResourceText(std::string_view text);
// The items of a string list file's text (UTF-8, escapes undone, not yet
// converted): one per line, a final line end ends the last item.
std::vector<std::string> QySplitStringListText(std::string_view fileText);

// Resources of other types: a copy of the bytes in a new handle, or null
// (ResError() = resNotFound). The caller disposes of it.
Handle GetResource(ResType theType, SInt16 theID);
Handle Get1Resource(ResType theType, SInt16 theID);
void ReleaseResource(Handle theResource);   // disposes of the copy
void DetachResource(Handle theResource);    // nothing: copies are detached
