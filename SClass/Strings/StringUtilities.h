#pragma once
// Free routines on single characters, C strings and length-prefixed strings
// (a length byte and at most 255 characters): character classes, copies
// between the two forms, caseless comparisons, counting within a line,
// reading fields and blocks from a memory cursor, and the text forms of
// points and rectangles. Case handling is ASCII only (a to z).
#include "Platform/Toolbox/MacTypes.h"

#include <string>
#include <string_view>
#include <vector>

// ---- characters ---------------------------------------------------------------------
bool IsAlpha(char c);          // a to z, A to Z
bool IsSpace(char c);          // the space character only
bool IsWhiteSpace(char c);     // space, tab, CR, LF
char ToUpper(char c);          // a to z folded; everything else unchanged

// ---- C strings ------------------------------------------------------------------------
// Equal after folding a to z, lengths included; two nulls are equal.
bool CaselessCmp(const char* a, const char* b);
// Tabs among the first n characters before the first CR or NUL.
SInt32 CountTabsBeforeCR(const char* text, SInt32 n);
// CRs among the first n characters, stopping at a NUL.
SInt32 CountCRs(const char* text, SInt32 n);
// Characters before the first delimiter or NUL; 0 for null.
SInt32 CharsTilDelim(const char* text, char delimiter);
// Every field between separators, empty ones included (an empty text is
// one empty field).
std::vector<std::string> SplitAt(std::string_view text, char separator);

// ---- length-prefixed strings ------------------------------------------------------------
void StrCopy(const unsigned char* source, unsigned char* destination, short maximum);
void C2PCopy(const char* source, unsigned char* destination, short maximum);
void P2CCopy(const unsigned char* source, char* destination);
// Appends count - 1 further length-prefixed strings (count includes the
// destination, at most 30) up to 255 characters: the one that reaches the
// limit is cut, the rest dropped.
void PStrCat(short count, unsigned char* destination, ...);
void PStrAllUpper(unsigned char* s);
bool PStrCaselessCmp(const unsigned char* a, const unsigned char* b);
// Difference of the first differing bytes, else of the lengths.
SInt32 PStrCmp(const unsigned char* a, const unsigned char* b);
void RemoveSurroundingWhitespace(unsigned char* s);

// ---- reading from a memory cursor (the cursor advances) ----------------------------------
// The characters up to the delimiter or a NUL as a length-prefixed string;
// the cursor ends after the character that ended the field.
void LoadFieldFromStream(char** cursor, unsigned char* field, char delimiter);
void LoadFieldFromStream(char*& cursor, unsigned char* field, char delimiter);
// A big-endian 32-bit length n, then n bytes into a new handle (the caller
// owns it); returns n. With limit given, a negative n or one above *limit
// gives an empty handle, *limit = -1 and 0, the cursor staying behind the
// length. Without a limit a negative n gives a null handle and 0; a length
// no memory could hold throws err_BadStreamData.
SInt32 LoadHandleFromStream(char*& cursor, char**& handle, SInt32* limit);

// ---- points and rectangles as text ---------------------------------------------------------
void PointToString(Point pt, char* out);             // "( h, v )"
void PointToString(Point pt, unsigned char* out);
void RectToString(Rect r, char* out);                // "( left, top, right, bottom )"
void RectToString(Rect r, unsigned char* out);
// Not available: shows the to-be-done alert and leaves r unchanged.
void StringToRect(unsigned char* text, Rect& r);

// ---- system strings -------------------------------------------------------------------------
enum ESystemString : SInt16 {
    kSystemStringUserName = 1,     // 'STR ' -16096
    kSystemStringMachineName = 2,  // 'STR ' -16413
    kSystemStringResource3 = 3,    // 'STR ' -16395
    kSystemStringResource4 = 4,    // 'STR ' -8192
    kSystemStringVersion = 5       // "major.minor.patch" of the running system
};
// out needs 256 bytes.
void GetSystemString(unsigned char* out, ESystemString kind);
