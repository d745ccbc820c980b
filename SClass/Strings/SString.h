#pragma once
// SString: the system's one text type. Mac Roman bytes (CR line ends), NUL
// bytes allowed, length not limited to 255. One buffer serves both as a
// length-prefixed string (byte 0) and as a C string (from byte 1): byte 0 is
// written only when a Pascal view is taken, the terminator only when a C view
// is taken.
//
// SStringSt (257-byte inline buffer) is for temporaries on the stack and
// SString32 (34 bytes) for short names kept in other objects; both move to
// the heap only when their text outgrows the inline buffer.
//
// A plain SString that is empty and has never needed room holds no heap
// block: it shares one two-byte buffer of zeros that nothing writes
// (fCurPtrSize 0), and takes its first block on the first change that needs
// room. Copies of an empty string share it too.
//
// Memory refused while a string grows throws LException(memFullErr) and
// leaves the old text as it was.
//
// Defined elsewhere in SClass/Strings (own .cpp files): the token, trimming,
// replacement, quoting, naming and number-reading operations listed under
// "Tokens, trimming, replacement and conversions" below, and the number
// formatting that Assign(float/double) uses.
#include "Platform/Toolbox/MacTypes.h"

#include <string>
#include <type_traits>

class LStream;
class SXMLElement;
class SStringSt;
class SString32;
class SStringArray;
class SStringTable;
struct FSSpec;
struct QYCFString;   // the platform's CFString (CFStringRef is const QYCFString*)

// Inline buffer sizes of the fixed-buffer kinds.
enum SStringSubclassSizeType : SInt32 {
    kSStringStSize = 257,   // 255 characters, length byte, terminator
    kSString32Size = 34     // 32 characters, length byte, terminator
};

class SString {
public:
    // ---- construction -------------------------------------------------------
    SString()
        : fChanged(true), fHashValue(0), fUpperHashValue(0), fString(sNoRoom), fLength(0),
          fCurPtrSize(0), fCStr(sNoRoom + 1)
    {
    }
    SString(const SString& other);
    SString(const char* text);
    SString(const char* text, SInt32 n);
    SString(const unsigned char* pstr);
    SString(char** handle);
    SString(char c);
    SString(short n);
    SString(SInt32 n);
    SString(float x);
    SString(short listID, short index);              // 'STR#' entry; empty when absent
    // Fixed-buffer kinds only. Inline: every temporary string starts here.
    SString(SStringSubclassSizeType size, char* buffer)
        : fChanged(true), fHashValue(0), fUpperHashValue(0), fString(buffer), fLength(0), fCurPtrSize(size),
          fCStr(buffer ? buffer + 1 : nullptr)
    {
    }
    virtual ~SString();

    SString& operator=(const SString& other) { return Assign(other); }
    SString& operator=(const char* text) { return Assign(text, -1); }

    // ---- virtual operations -------------------------------------------------
    virtual bool StreamFromXML(SXMLElement* element);
    virtual SXMLElement* StreamToXML() const;        // caller owns the element
    virtual void AllocateStorage(SInt32 length, SInt32 extra);
    virtual char* GetStackPtr() const;               // inline buffer, or null
    virtual SInt32 GetStackPtrSize() const;          // inline size, or -1

    // ---- storage ------------------------------------------------------------
    // The first block of a plain string.
    static constexpr SInt32 kFirstBlockSize = 18;
    void InitializeMembers(SInt32 n);
    void ReserveExtra(SInt32 n);
    void ShrinkPtr();
    void Clear(SInt32 n = 0);
    void SetLength(SInt32 n);
    void Zero(SInt32 n);
    void Truncate(SInt32 index, char c = 0);

    SInt32 Length() const { return fLength; }
    SInt32 GetLength() const { return fLength; }
    bool IsEmpty() const { return fLength == 0; }
    // A string without room reports the first block it will take.
    SInt32 GetCurPtrSize() const { return fCurPtrSize != 0 ? fCurPtrSize : kFirstBlockSize; }
    // The characters, terminated: callers hand them on as C strings, and
    // the buffer always keeps room for the terminator (the shared empty
    // buffer is terminated already).
    const char* Data() const
    {
        if (fCurPtrSize != 0) fCStr[fLength] = 0;
        return fCStr;
    }

    // Change flag, read and cleared by string arrays and tables.
    bool IsChanged() const { return fChanged; }
    void SetChanged(bool changed) { fChanged = changed; }

    // ---- assignment (each returns *this) -------------------------------------
    SString& Assign(const char* text, SInt32 n = -1);
    SString& Assign(const SString& other);
    SString& Assign(const unsigned char* pstr);
    SString& Assign(char** handle);
    SString& Assign(char c);
    // The 'STR#' entry; only for two shorts, so that (double, short) and
    // (long, long) calls never find it.
    template <class A, class B>
        requires(std::is_same_v<A, short> && std::is_same_v<B, short>)
    SString& Assign(A listID, B index) { return AssignIndString(listID, index); }
    SString& AssignIndString(short listID, short index);
    SString& Assign(SInt32 n);
    SString& Assign(UInt32 n);
    SString& Assign(SInt32 n, SInt32 width);         // -5 with width 4 gives "00-5"
    SString& Assign(float x, SInt32 sigFigs);
    SString& Assign(double x, SInt32 sigFigs);
    // The CFString's characters in the given encoding (CFStringBuiltInEncodings;
    // callers pass Mac Roman, 0).
    SString& Assign(const QYCFString* string, UInt32 encoding);

    // Significant figures used when Assign(float/double) is given 0; 0 means
    // the application preference.
    static SInt32 fFloatingPointSigFigs;

    // ---- appending and inserting ----------------------------------------------
    SString& Append(const char* text, SInt32 n);
    SString& Append(const char* text);
    SString& Append(const SString& other);
    SString& Append(char c);
    SString& Append(SInt32 n);
    SString& Append(UInt32 n);
    SString& Append(float x, SInt32 sigFigs);
    SString& Append(double x, SInt32 sigFigs);
    SString& Insert(SInt32 index, const char* text);
    SString& Delete(SInt32 index, SInt32 n);
    void Substring(SString& out, SInt32 index, SInt32 n = -1) const;

    // ---- views of the buffer --------------------------------------------------
    operator char const*() const;                    // writes the terminator
    operator char*();                                // writes the terminator
    char* operator[](int index);                     // marks the string changed
    const char* operator[](int index) const;
    unsigned char* PStr() const;                     // length byte = min(length, 255)
    unsigned char* RPStr();                          // room for 255, for a Toolbox fill
    void SetPLength(bool shrink = false);
    char* RCStr(SInt32 n);                           // room for n, for a C fill
    void SetCLength();

    // ---- copies out -------------------------------------------------------------
    SInt32 CopyTo(char* dst, SInt32 index = 0, SInt32 n = -1) const;
    SInt32 CopyToCStr(char* dst, SInt32 index = 0, SInt32 n = -1) const;
    SInt32 CopyTo(unsigned char* pstr, SInt32 index = 0, SInt32 n = -1) const;
    SInt32 CopyToPtr(char*& out, SInt32 index = 0, SInt32 n = -1) const;
    SInt32 CopyToHandle(char**& out, SInt32 index = 0, SInt32 n = -1) const;
    SInt32 AppendToHandle(char**& handle, SInt32 index = 0, SInt32 n = -1) const;

    // ---- comparison (static; -1, 0, 1 unless said) -------------------------------
    static SInt32 Compare(const void* a, const void* b, SInt32 lengthA, SInt32 lengthB);
    static SInt32 Compare(const char* a, const char* b);
    static SInt32 Compare(const char* a, const unsigned char* b);
    static SInt32 CompareToolbox(const void* a, const void* b, SInt32 lengthA, SInt32 lengthB);
    static SInt32 CaselessCompare(const char* a, const char* b, SInt32 lengthA, SInt32 lengthB);
    static SInt32 CaselessCompare(const char* a, const char* b);
    static SInt32 CaselessCompare(const char* a, const unsigned char* b);
    // Whether CaselessCompare would answer 0 (the same text once both are
    // in capitals), without ordering them.
    static bool CaselessEqual(const char* a, const char* b, SInt32 lengthA, SInt32 lengthB);
    // ASCII folding only; only the sign is meaningful.
    static SInt32 CaselessAsciiCompare(const char* a, const char* b, SInt32 lengthA, SInt32 lengthB);
    static SInt32 CaselessAsciiCompare(const SString& a, const SString& b);

    // ---- member tests -------------------------------------------------------------
    bool IsEqual(const SString& other) const;
    bool IsEqualCaseless(const SString& other) const;
    bool StartsWith(const char* text) const;
    bool EndsWith(const char* text) const;
    bool StartsWith(char c) const;
    bool EndsWith(char c) const;
    bool StartsWithOneOf(const char* set) const;
    bool EndsWithOneOf(const char* set) const;
    bool IsBlank() const;
    SInt32 MatchStartLength(SString& other) const;

    // ---- searches (0-based; -1 not found) ------------------------------------------
    SInt32 Find(char c, SInt32 start = 0) const;
    SInt32 Find(const char* text, SInt32 start = 0, Boolean caseSensitive = true) const;
    SInt32 FindReverse(char c, SInt32 start = 0x7FFFFFFF) const;
    SInt32 FindNth(char c, SInt32 n, SInt32 start = 0) const;   // -2: fewer than n
    SInt32 FindAnyOf(const char* set, SInt32 start = 0) const;
    SInt32 FindFirstAfter(const char* set, SInt32 start = 0) const;
    SInt32 FindLastBefore(const char* set, SInt32 start = 0x7FFFFFFF) const;
    SInt32 CountOccurrences(char c) const;
    SInt32 Count(char c, SInt32 start = 0, SInt32 n = -1) const;
    static SInt32 FindInStringArray(const SString& s, const SString* strings, SInt32 count,
                                    SInt32 notFound = -1);
    static SInt32 FindInStringPtrArray(const SString& s, const SString* const* strings,
                                       SInt32 count, SInt32 notFound = -1);

    // ---- hashes (cached; 0 = not computed) -----------------------------------------
    SInt32 HashValue() const;
    SInt32 UpperCaseHashValue() const;

    // ---- case -------------------------------------------------------------------------
    void ToUpper();
    void ToLower();
    static char ToUpper(char c);                     // a to z only
    SStringSt operator~() const;                     // upper-cased copy

    // ---- stream record (big-endian length, then the text or a zlib form) ---------
    bool StreamTo(LStream& stream) const;
    bool StreamUncompressedTo(LStream& stream) const;
    bool StreamCompressedTo(LStream& stream) const;
    bool StreamFrom(LStream& stream);
    bool StreamUncompressedFrom(LStream& stream, SInt32 n);
    bool StreamCompressedFrom(LStream& stream, SInt32 n);

    // ---- compression (zlib) -------------------------------------------------------------
    void CompressZip(SString& out) const;
    // Throws LException(readErr) when the text is not a complete zlib stream
    // of exactly expectedLength bytes; out is then empty.
    void DecompressZip(SString& out, SInt32 expectedLength) const;

    // ---- encoded forms of byte blocks ------------------------------------------------------
    void EncodeBase64(const void* data, SInt32 n);
    bool EncodeBinary(const void* data, SInt32 n);
    bool DecodeBinary(void* buffer, SInt32& count) const;
    void ConverToHex(SString& out) const;

    // ---- raw copies, file and clipboard --------------------------------------------------------
    SInt32 CopyTo(LStream& stream, SInt32 start = 0, SInt32 n = -1) const;
    SInt32 CopyFrom(LStream& stream, SInt32 n = -1);
    OSErr CopyToFile(FSSpec& file, SInt32 creator, SInt32 fileType) const;
    SInt32 PutOnClipboard(SInt32 start = 0, SInt32 n = -1, bool clearFirst = true) const;
    SInt32 PutOnClipboard(UInt32 type, bool clearFirst) const;
    // A four-character literal is an int: keep PutOnClipboard('TEXT', true)
    // on the flavour form.
    SInt32 PutOnClipboard(int type, bool clearFirst) const
    { return PutOnClipboard(static_cast<UInt32>(type), clearFirst); }
    bool GetTextFromClipboard();

    // ---- tokens, trimming, replacement and conversions (defined in
    // SStringTokens.cpp). Token flags: 1 trim leading, 2 trim trailing,
    // 4 doubled delimiter is literal, 8 skip a run of delimiters. A null trim
    // set means space and tab.
    void GetDelimitedString(SString& out, const char* delimiters, SInt32& position,
                            UInt32 flags = 0, const char* trimSet = nullptr) const;
    void GetToken(SString& out, const char* delimiters, SInt32& position,
                  UInt32 flags = 0, const char* trimSet = nullptr) const;
    void GetToken(SString& out, const char* delimiters, char& delimiter, SInt32& position,
                  UInt32 flags = 0, const char* trimSet = nullptr) const;
    SInt32 GetTokens(SStringArray& tokens, const char* delimiters, UInt32 flags = 0,
                     const char* trimSet = nullptr) const;
    void Trim(UInt32 flags = 3, const char* trimSet = nullptr);
    bool Strip(const char* suffix, bool caseless = false);
    void StripAnyOf(const char* set);
    void StripNonPrintingCharacters();
    void ClearIfNonPrintingCharacters();
    void ReplaceNonAscii(char c);
    void ConvertToPureAscii(char c);
    SInt32 Replace(char from, char to);
    SInt32 Replace(const char* from, const char* to);
    SInt32 Replace(char from, const char* to);
    SInt32 Replace(SInt32 index, SInt32 n, const char* text, SInt32 width = 0);
    void Translate(SStringTable& table);
    void QuoteSelf(char q = '"');
    void UnquoteSelf(char q = '"');
    void ToCSV();
    void Escape(SString& out, const char* set, char escape = '\\') const;
    void Pad(SInt32 n, char c = ' ');
    void RightJustify(SInt32 width, char c = ' ');
    void IncrementName();
    bool IncrementName(char separator, SInt32 width, SInt32 maxLength);
    void TruncMiddle(SInt32 maxLength, Boolean dropSpace = false);
    SInt32 CopyTo(SInt32& value) const;              // 1 read, 0 none, -1 empty text
    SInt32 CopyTo(UInt32& value) const;
    SInt32 CopyTo(float& value) const;
    SInt32 CopyTo(double& value) const;
    bool IsNumericString(bool blankResult = false) const;
    // The same test of length bytes at text.
    static bool IsNumericText(const char* text, SInt32 length, bool blankResult = false);
    // IsBlank of length bytes at text: only blanks, tabs and returns.
    static bool IsBlankText(const char* text, SInt32 length);
    void AssignOSType(UInt32 code);
    void CopyToOSType(UInt32& code) const;

    // ---- measuring and drawing in the current port (defined in
    // SStringDraw.cpp). n < 0: the rest of the text from start. Truncation
    // places: 0 end, 0x4000 middle, -1 none where accepted. Justification:
    // -1 right, 0 left, 1 centred (-2 left in DrawTextJustified).
    SInt32 TextWidth(SInt32 start = 0, SInt32 n = -1) const;
    SInt32 MultiLineTextWidth() const;
    void MultiLineDimensions(const TextTraitsRecord& traits, SInt32& width, SInt32& height) const;
    bool TruncString(short width, short truncWhere);
    void DrawText(SInt32 start = 0, SInt32 n = -1) const;   // then picture comment 151
    void DrawTextNoPictComment(SInt32 start = 0, SInt32 n = -1) const;
    void DrawText(short h, short v, short width, short truncWhere, SInt32 start = 0,
                  SInt32 n = -1) const;
    void DrawTextCentered(short h, short v, short width, short truncWhere, SInt32 start = 0,
                          SInt32 n = -1) const;
    void DrawTextRight(short h, short v, short width, short truncWhere, SInt32 start = 0,
                       SInt32 n = -1) const;
    void DrawTextJustified(short& left, short& right, short v, short justification,
                           short truncWhere, SInt32 start = 0, SInt32 n = -1) const;
    void DrawMultiLineText(short h, short v, short width, short lineHeight, short justification,
                           short truncWhere, short margin, short ascent,
                           const RGBColor* background) const;
    void DrawTextQuartz(Rect box, short truncWhere, short justification) const;
    static void NewDrawRotated(SString text, Rect box);

protected:
    // Clear's and Assign's ways when the buffer lacks room (apart, so that
    // the usual way needs no frame).
    [[gnu::noinline]] void TakeRoom(SInt32 n);
    [[gnu::noinline]] SString& AssignWithRoom(const char* text, SInt32 n);
    // Every change: mark changed and forget both hashes.
    void Changed() { fChanged = true; fHashValue = 0; fUpperHashValue = 0; }
    bool IsInline() const { return fString == GetStackPtr(); }
    // Empty, sharing sNoRoom: every write must take a block first.
    bool HasNoRoom() const { return fCurPtrSize == 0; }
    // A block of its own on the heap, to be freed when replaced.
    bool OwnsHeapBlock() const { return fCurPtrSize != 0 && !IsInline(); }

    static char sNoRoom[2];

    bool fChanged;
    mutable SInt32 fHashValue;
    mutable SInt32 fUpperHashValue;
    char* fString;
    SInt32 fLength;
    SInt32 fCurPtrSize;
    char* fCStr;
};

// A string for temporaries: texts up to 255 characters cost no heap block.
class SStringSt : public SString {
public:
    SStringSt() : SString(kSStringStSize, fBuffer) {}
    SStringSt(const SStringSt& other) : SStringSt() { Assign(other); }
    SStringSt(const SString& other) : SStringSt() { Assign(other); }
    SStringSt(const char* text, SInt32 n = -1) : SStringSt() { Assign(text, n); }
    SStringSt(const unsigned char* pstr) : SStringSt() { Assign(pstr); }
    SStringSt(char c) : SStringSt() { Assign(c); }
    ~SStringSt() override;

    SStringSt& operator=(const SStringSt& other) { Assign(other); return *this; }
    SStringSt& operator=(const SString& other) { Assign(other); return *this; }
    SStringSt& operator=(const char* text) { Assign(text, -1); return *this; }

    char* GetStackPtr() const override { return const_cast<char*>(fBuffer); }
    SInt32 GetStackPtrSize() const override { return kSStringStSize; }

private:
    mutable char fBuffer[kSStringStSize];   // the C view writes its terminator here
};

// A string for short names kept inside other objects (32 characters inline).
class SString32 : public SString {
public:
    SString32() : SString(kSString32Size, fBuffer) {}
    SString32(const SString32& other) : SString32() { Assign(other); }
    SString32(const SString& other) : SString32() { Assign(other); }
    SString32(const char* text, SInt32 n = -1) : SString32() { Assign(text, n); }
    SString32(const unsigned char* pstr) : SString32() { Assign(pstr); }
    ~SString32() override;

    SString32& operator=(const SString32& other) { Assign(other); return *this; }
    SString32& operator=(const SString& other) { Assign(other); return *this; }
    SString32& operator=(const char* text) { Assign(text, -1); return *this; }

    char* GetStackPtr() const override { return const_cast<char*>(fBuffer); }
    SInt32 GetStackPtrSize() const override { return kSString32Size; }

private:
    mutable char fBuffer[kSString32Size];
};

// Both strings would convert to char pointers and compare addresses: use
// IsEqual, Compare or a comparator instead.
bool operator==(const SString&, const SString&) = delete;
bool operator<(const SString&, const SString&) = delete;

// The empty string, for references to an empty text.
extern const SString& kBlank;

// ---- stream record constants ------------------------------------------------------
constexpr bool kStreamCompressed = false;
constexpr SInt32 kStreamCompressedThresholdLength = 64;

// ---- binary text encodings ----------------------------------------------------------
// The system's 6-bit alphabet: 0-9, a-z, A-Z, '$', '_'.
extern const char HexonCharacters[65];
constexpr char AsciiCodeFlag = '*';
extern const char Base64Characters[65];
constexpr char kBase64Pad = '=';
// Reverse table of HexonCharacters for bytes 32 to 127 (0 outside the
// alphabet); null until CreateHexonMap() has run.
extern unsigned char* HexonMap;
// The same for Base64Characters.
extern unsigned char* Base64Map;
void CreateHexonMap();

// The bytes of s as a std::string, and back.
inline std::string StdOfSString(const SString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); }
inline SString SStringOfStd(const std::string& s) { return SString(s.data(), static_cast<SInt32>(s.size())); }

// ---- XML element names ---------------------------------------------------------------
extern const char* const XMLElem_String;          // "String"
extern const char* const XMLElem_QuotedString;    // "QuotedString"
// Both names, ended by XMLTerminator.
extern const char* const* const XMLElem_StringTypes[3];
