// The forms in which an SString leaves or enters memory: the binary stream
// record, zlib compression, Base64 and the system's own 6-bit encoding,
// hexadecimal, XML elements, raw stream copies, a text file, the clipboard
// and CoreFoundation strings.
#include "SClass/Strings/SString.h"

#include "Platform/CoreFoundation/CFString.h"
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LStream.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

// Moves a string between memory and its stored or exchanged forms, with fCStr, fLength and the
// block size fCurPtrSize as the shared state. Writers choose a form by looking at the text, and
// readers recognise it from a mark in the data: the sign of the stream length, the first character
// of the system encoding, or the XML element name. Compressed text is built in a temporary string
// and then written as an ordinary uncompressed record. Decoding the system encoding needs the
// lookup table, so CreateHexonMap has to run before it. Damaged compressed data raises an error,
// whereas a short uncompressed record is reported by the return value.
const char HexonCharacters[65] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ$_";
const char Base64Characters[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
unsigned char* HexonMap = nullptr;
unsigned char* Base64Map = nullptr;

const char* const XMLElem_String = "String";
const char* const XMLElem_QuotedString = "QuotedString";
// The list ends with the address of XMLTerminator instead of carrying a count. StreamToXML
// produces both names, and StreamFromXML removes quotes only under the second.
const char* const* const XMLElem_StringTypes[3] = {&XMLElem_String, &XMLElem_QuotedString,
                                                   &XMLTerminator};

namespace {

// 60 characters of 6 bits carry 45 bytes. The CR comes on top, so a full line takes 61 places.
// Encoder and decoder share this number; with another value, text already encoded would be split
// at the wrong places.
constexpr SInt32 kHexonLine = 60;   // characters per line of the system encoding
// 76 is a multiple of 4, so a CR never splits a group of four characters, padding included.
constexpr SInt32 kBase64Line = 76;
// deflate never expands beyond this ratio; a stored length above it is corrupt.
constexpr SInt64 kMaxInflateRatio = 1032;

std::once_flag sMapsOnce;

// HexonMap must exist before this is called. The table starts cleared, so a character outside the
// alphabet gives 0, just as '0' does, and goes unreported.
inline unsigned char HexonValue(char c)
{
    unsigned char b = static_cast<unsigned char>(c);
    return (b >= 32 && b <= 127) ? HexonMap[b - 32] : 0;
}

[[noreturn]] void ThrowCorrupt()
{
    Throw_(readErr);
}

}  // namespace

void CreateHexonMap()
{
    // One thread builds the tables while others wait. If an allocation throws, the flag stays
    // unset and the next call tries again.
    std::call_once(sMapsOnce, [] {
        // Both tables live for the rest of the run.
        unsigned char* hexon = reinterpret_cast<unsigned char*>(
            SMemoryManager::MyNewPtrClear(96, __FILE__, __LINE__, kStreamValueUntagged));
        unsigned char* base64 = reinterpret_cast<unsigned char*>(
            SMemoryManager::MyNewPtrClear(96, __FILE__, __LINE__, kStreamValueUntagged));
        ThrowIfNil_(hexon);
        ThrowIfNil_(base64);
        for (int i = 0; i < 64; ++i) {
            // The index is the character code less 32, so 96 entries cover codes 32 to 127. For
            // example '0' (code 48) puts 0 at index 16, and 'a' (code 97) puts 10 at index 65.
            hexon[static_cast<unsigned char>(HexonCharacters[i]) - 32] = static_cast<unsigned char>(i);
            base64[static_cast<unsigned char>(Base64Characters[i]) - 32] = static_cast<unsigned char>(i);
        }
        // The pointers are set only after both tables are filled, so neither ever points to a
        // half-built table.
        Base64Map = base64;
        HexonMap = hexon;
    });
}

// ---- binary stream record ----------------------------------------------------------------

bool SString::StreamTo(LStream& stream) const
{
    if (kStreamCompressed && fLength > kStreamCompressedThresholdLength) return StreamCompressedTo(stream);
    return StreamUncompressedTo(stream);
}

bool SString::StreamUncompressedTo(LStream& stream) const
{
    // A stream that cannot take every byte raises its error.
    stream << fLength;
    stream.WriteBlock(fCStr, fLength);
    return true;
}

bool SString::StreamCompressedTo(LStream& stream) const
{
    SString packed;
    CompressZip(packed);
    // The negative length marks the record as compressed and tells the reader the size after
    // unpacking. A text of 5000 bytes packed into 1200 is written as -5000, 1200, then the 1200
    // bytes.
    stream << static_cast<SInt32>(-fLength);
    return packed.StreamUncompressedTo(stream);
}

bool SString::StreamFrom(LStream& stream)
{
    SInt32 n = 0;
    stream >> n;
    // The sign alone decides the form. Zero is an empty uncompressed text.
    if (n >= 0) return StreamUncompressedFrom(stream, n);
    return StreamCompressedFrom(stream, n);
}

bool SString::StreamUncompressedFrom(LStream& stream, SInt32 n)
{
    if (n < 0) n = 0;
    // Room only for the bytes the stream still holds: a damaged length must
    // not ask for gigabytes.
    SInt32 available = std::max<SInt32>(0, stream.GetLength() - stream.GetMarker());
    // With n = 5000 and 100 bytes left, only 100 are read. They become the text, and the final
    // comparison of got with n returns false.
    SInt32 want = std::min(n, available);
    // An empty text needs no room (a string without a block keeps none).
    if (want > 0 && fCurPtrSize - 2 < want) {
        SInt32 oldLength = fLength;
        fLength = 0;   // nothing of the old text needs copying
        try {
            AllocateStorage(want, -1);
        } catch (const LException& e) {
            fLength = oldLength;   // refused: the old text stays
            if (e.GetErrorCode() != memFullErr) throw;
            return false;
        }
    }
    SInt32 got = want > 0 ? stream.ReadData(fCStr, want) : 0;
    fLength = got;
    Changed();
    return got == n;
}

bool SString::StreamCompressedFrom(LStream& stream, SInt32 n)
{
    SInt32 m = 0;
    stream >> m;
    // INT32_MIN has no positive counterpart in 32 bits. The inner record is written uncompressed,
    // so its length cannot be negative either.
    if (n == INT32_MIN || m < 0) ThrowCorrupt();
    SInt64 expected = -static_cast<SInt64>(n);
    // Checked before any memory is requested. A packed length of 10 allows at most 10 * 1032 + 64
    // = 10384 bytes of text. Up to this point a corrupt record leaves the old text as it was.
    if (expected > static_cast<SInt64>(m) * kMaxInflateRatio + 64) ThrowCorrupt();
    SString packed;
    if (!packed.StreamUncompressedFrom(stream, m)) {
        Clear(0);
        Changed();
        return false;
    }
    packed.DecompressZip(*this, static_cast<SInt32>(expected));
    return true;
}

// ---- compression ------------------------------------------------------------------------------

void SString::CompressZip(SString& out) const
{
    // Setting out.fLength to 0 below would destroy the source, so compressing a string into itself
    // goes through a temporary.
    if (&out == this) {
        SString packed;
        CompressZip(packed);
        out.Assign(packed);
        return;
    }
    uLong bound = compressBound(static_cast<uLong>(fLength));
    // A block holds two bytes more than its usable text, hence the limit of INT32_MAX - 2 and the
    // fCurPtrSize - 2 given to deflate.
    if (bound > static_cast<uLong>(INT32_MAX - 2)) Throw_(memFullErr);
    out.fLength = 0;
    out.AllocateStorage(static_cast<SInt32>(bound), 0);

    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    // Level 1 is zlib's fastest setting. The level affects only speed and size; inflate needs no
    // knowledge of it.
    int err = deflateInit(&zs, 1);
    AssertMsg_(err == Z_OK, "!err");
    zs.next_in = reinterpret_cast<Bytef*>(fCStr);
    zs.avail_in = static_cast<uInt>(fLength);
    zs.next_out = reinterpret_cast<Bytef*>(out.fCStr);
    zs.avail_out = static_cast<uInt>(out.fCurPtrSize - 2);
    int result = deflate(&zs, Z_FINISH);
    // total_out is read before deflateEnd releases the stream, and the stream is released before
    // the check, so a failed check does not leak it.
    SInt32 produced = static_cast<SInt32>(zs.total_out);
    deflateEnd(&zs);
    // compressBound makes room for any input, so anything else is a fault.
    AssertMsg_(result == Z_STREAM_END, "deflate() == Z_STREAM_END");
    out.fLength = produced;
    out.Changed();
}

void SString::DecompressZip(SString& out, SInt32 expectedLength) const
{
    if (&out == this) {
        SString plain;
        DecompressZip(plain, expectedLength);
        out.Assign(plain);
        return;
    }
    if (expectedLength < 0) ThrowCorrupt();
    // The length stays 0 until the unpacked data has passed the final check, so a corrupt stream
    // leaves out empty and not half filled.
    out.fLength = 0;
    out.Changed();
    out.AllocateStorage(expectedLength, -1);

    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    int err = inflateInit(&zs);
    AssertMsg_(err == Z_OK, "!err");
    zs.next_in = reinterpret_cast<Bytef*>(fCStr);
    zs.avail_in = static_cast<uInt>(fLength);
    zs.next_out = reinterpret_cast<Bytef*>(out.fCStr);
    // The output room is exactly the stored length. A stream that holds more cannot reach
    // Z_STREAM_END, and one that holds less fails the comparison of produced.
    zs.avail_out = static_cast<uInt>(expectedLength);
    int result = inflate(&zs, Z_FINISH);
    uLong produced = zs.total_out;
    inflateEnd(&zs);
    // Only a complete stream of exactly the stored length is the text.
    if (result != Z_STREAM_END || produced != static_cast<uLong>(expectedLength)) ThrowCorrupt();
    out.fLength = expectedLength;
}

// ---- encoded forms ---------------------------------------------------------------------------------

void SString::EncodeBase64(const void* data, SInt32 n)
{
    Clear(0);
    Changed();
    if (n <= 0 || !data) return;
    // This is n * 8 / 6 rounded up: 1 byte needs 2 characters, 2 need 3, and 3 need 4. The product
    // is formed in 64 bits because n * 8 can exceed 32.
    SInt32 chars = static_cast<SInt32>((static_cast<SInt64>(n) * 8 + 5) / 6);
    ReserveExtra(chars + chars / kBase64Line + 4);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    UInt32 acc = 0;
    int bits = 0;
    auto put = [this](char c) {
        Append(c);
        // The length counts earlier CRs too, so a line is full at 76, 153 and so on, where the
        // remainder by 77 is 76.
        if (fLength % (kBase64Line + 1) == kBase64Line) Append('\r');
    };
    for (SInt32 i = 0; i < n; ++i) {
        // Old bits simply shift out at the top. At most 4 bits are left over between bytes, and
        // the mask with 0x3F removes whatever was already written.
        acc = (acc << 8) | p[i];
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            put(Base64Characters[(acc >> bits) & 0x3F]);
        }
    }
    // The leftover 2 or 4 bits are filled with zeros on the right. The single byte 0x41 gives 16
    // and 16, so "QQ", then "==" and a CR.
    if (bits > 0) put(Base64Characters[(acc << (6 - bits)) & 0x3F]);
    if (chars % 4 == 3) Append(kBase64Pad);
    else if (chars % 4 == 2) Append("==", 2);
    // A remainder of 0 means that the last full line has just received its CR, so a second one
    // must not follow.
    if (fLength % (kBase64Line + 1) != 0) Append('\r');
}

bool SString::EncodeBinary(const void* data, SInt32 n)
{
    CreateHexonMap();
    Clear(0);
    Changed();
    if (n <= 0 || !data) return true;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // Bytes from 32 to 127 can be stored as they are behind a flag character, which costs far less
    // room than 6-bit coding. One byte outside that range sends the whole block to the coded form.
    bool text = std::all_of(p, p + n, [](unsigned char b) { return b >= 32 && b <= 127; });
    try {
        if (text) {
            // Room for the flag, the bytes and one CR for each started line: 61 bytes need 1 + 61
            // + 2 = 64.
            ReserveExtra(1 + n + (n + kHexonLine - 1) / kHexonLine);
            Append(AsciiCodeFlag);
            for (SInt32 i = 0; i < n; i += kHexonLine) {
                Append(reinterpret_cast<const char*>(p) + i, std::min(kHexonLine, n - i));
                Append('\r');
            }
            return true;
        }
        // a is the number of coded characters less one, which makes the sum below exact: 45 bytes
        // give a = 59 and 0 + 59 + 2 = 61, that is 60 characters and a CR.
        SInt64 a = static_cast<SInt64>(n) + (n - 1) / 3;
        if (a / kHexonLine + a + 2 > INT32_MAX - 2) Throw_(memFullErr);
        ReserveExtra(static_cast<SInt32>(a / kHexonLine + a + 2));
    } catch (const LException& e) {
        if (e.GetErrorCode() != memFullErr) throw;
        Clear(0);
        return false;
    }
    UInt32 acc = 0;
    int bits = 0;
    auto put = [this](char c) {
        Append(c);
        if (fLength % (kHexonLine + 1) == kHexonLine) Append('\r');
    };
    // Works as in EncodeBase64 but without padding. The single byte 0x80 gives 32 and 0, written
    // as "w0" and a CR.
    for (SInt32 i = 0; i < n; ++i) {
        acc = (acc << 8) | p[i];
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            put(HexonCharacters[(acc >> bits) & 0x3F]);
        }
    }
    if (bits > 0) put(HexonCharacters[(acc << (6 - bits)) & 0x3F]);
    if (fLength % (kHexonLine + 1) != 0) Append('\r');
    return true;
}

bool SString::DecodeBinary(void* buffer, SInt32& count) const
{
    // On entry count is the size of the buffer; on return it is the number of bytes written.
    SInt32 capacity = std::max<SInt32>(0, count);
    unsigned char* out = static_cast<unsigned char*>(buffer);
    count = 0;
    if (fLength == 0) return true;
    if (fCStr[0] == AsciiCodeFlag) {
        // Lines of at most 60 characters, each followed by a CR; the last
        // line ends before the final CR.
        SInt32 end = fLength - 1;
        SInt32 pos = 1;
        while (pos < end) {
            SInt32 line = std::min(kHexonLine, end - pos);
            SInt32 take = std::min(line, capacity - count);
            if (take > 0) std::memcpy(out + count, fCStr + pos, static_cast<size_t>(take));
            count += take;
            // The bytes that fitted have been copied and counted by now, so a caller that gets
            // false still holds the start of the data.
            if (take < line) return false;
            pos += line + 1;
        }
        return true;
    }
    CreateHexonMap();
    SInt32 curStrPosition = 0;
    // The shortest coded text is longer than this demands: a single byte already takes two
    // characters and a CR.
    AssertMsg_(curStrPosition <= fLength - 2, "curStrPosition <= fLength - 2");
    // Characters give 6 bits each, most significant first; the last
    // character of the text is its final CR and is never read.
    UInt32 acc = 0;
    int bits = 0;
    SInt32 last = fLength - 1;
    while (count < capacity) {
        while (bits < 8) {
            // Every 61st place holds a CR and is stepped over, not decoded.
            if (curStrPosition < last && curStrPosition % (kHexonLine + 1) == kHexonLine) ++curStrPosition;
            // Fewer than 8 bits remain at the end of the text. They are the encoder's zero filling
            // and are dropped.
            if (curStrPosition >= last) return true;
            acc = (acc << 6) | HexonValue(fCStr[curStrPosition++]);
            bits += 6;
        }
        bits -= 8;
        out[count++] = static_cast<unsigned char>(acc >> bits);
    }
    return true;
}

void SString::ConverToHex(SString& out) const
{
    static const char kHex[] = "0123456789ABCDEF";
    if (&out == this) {
        SString hex;
        ConverToHex(hex);
        out.Assign(hex);
        return;
    }
    out.Clear(0);
    out.Changed();
    // Each byte becomes two capital hex digits, high half first: "Az" gives "417A".
    out.ReserveExtra(fLength * 2);
    for (SInt32 i = 0; i < fLength; ++i) {
        unsigned char b = static_cast<unsigned char>(fCStr[i]);
        out.Append(kHex[b >> 4]);
        out.Append(kHex[b & 0x0F]);
    }
}

// ---- XML forms ------------------------------------------------------------------------------------

namespace {

inline bool IsXMLWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

SXMLElement* SString::StreamToXML() const
{
    // Only the first and last characters matter. An empty text, or one with quotes but no outer
    // white space, is stored plainly.
    bool quoted = fLength > 0 && (IsXMLWhiteSpace(fCStr[0]) || IsXMLWhiteSpace(fCStr[fLength - 1]));
    if (!quoted) {
        // The element is created with new and not kept here, so it passes to the caller.
        SXMLElement* element = new SXMLElement(SStringSt(XMLElem_String), 0);
        element->SetContent(*this);
        return element;
    }
    // Quotes keep leading and trailing white space through XML readers.
    SString content;
    content.ReserveExtra(fLength + 2 + CountOccurrences('"'));
    content.Append('"');
    // Inner quotes are doubled so that the closing one stays recognisable: a space followed by a"b
    // becomes " a""b".
    for (SInt32 i = 0; i < fLength; ++i) {
        if (fCStr[i] == '"') content.Append('"');
        content.Append(fCStr[i]);
    }
    content.Append('"');
    SXMLElement* element = new SXMLElement(SStringSt(XMLElem_QuotedString), 0);
    element->SetContent(content);
    return element;
}

bool SString::StreamFromXML(SXMLElement* element)
{
    Clear(0);
    Changed();
    if (!element) return false;
    element->GetContent(*this);
    // The element name decides, not the content, so a plain String that happens to begin with a
    // quote keeps it.
    if (std::strcmp(element->GetName(), XMLElem_QuotedString) == 0 && fLength > 0 && fCStr[0] == '"') {
        Delete(0, 1);
        if (fLength > 0 && fCStr[fLength - 1] == '"') Truncate(fLength - 1);
        // Doubled quotes become single.
        SInt32 w = 0;
        for (SInt32 r = 0; r < fLength; ++r, ++w) {
            // Compacts in place. w never passes r, so no character is overwritten before it has
            // been read.
            fCStr[w] = fCStr[r];
            if (fCStr[r] == '"' && r + 1 < fLength && fCStr[r + 1] == '"') ++r;
        }
        fLength = w;
        Changed();
    }
    return true;
}

// ---- CoreFoundation ----------------------------------------------------------------------------------

SString& SString::Assign(const QYCFString* string, UInt32 encoding)
{
    Clear(0);
    Changed();
    if (!string) return *this;
    CFIndex length = CFStringGetLength(string);
    CFRange all = CFRangeMake(0, length);
    CFIndex bytes = 0;
    // A call without a buffer only measures. Because '?' is given as the substitute, characters
    // the encoding lacks are counted too.
    CFStringGetBytes(string, all, encoding, '?', false, nullptr, 0, &bytes);
    if (bytes > INT32_MAX - 2) Throw_(memFullErr);
    AllocateStorage(static_cast<SInt32>(bytes), 0);
    // The exact conversion is tried first. Its size includes one byte for the terminator, which
    // the measured count does not.
    if (!CFStringGetCString(string, fCStr, bytes + 1, encoding)) {
        // A character without a form in the encoding: '?' stands for it.
        CFStringGetBytes(string, all, encoding, '?', false, reinterpret_cast<UInt8*>(fCStr), bytes, &bytes);
    }
    fLength = static_cast<SInt32>(bytes);
    return *this;
}

// ---- raw copies ------------------------------------------------------------------------------------------

SInt32 SString::CopyTo(LStream& stream, SInt32 start, SInt32 n) const
{
    if (start < 0 || start >= fLength) return 0;
    // A negative n means up to the end, and a larger n is cut to what remains. Comparing with
    // fLength - start avoids the overflow that start + n could cause.
    SInt32 count = (n < 0 || n > fLength - start) ? fLength - start : n;
    if (count <= 0) return 0;
    ExceptionCode err = stream.PutBytes(fCStr + start, count);
    if (err != noErr) Throw_(err);
    return count;
}

// Replaces the text with up to n bytes of the stream, or all the rest when n is negative. Returns
// the number read, -1 when there is no room, and -2 on a stream error, in which case the bytes
// that arrived are kept.
SInt32 SString::CopyFrom(LStream& stream, SInt32 n)
{
    SInt32 available = std::max<SInt32>(0, stream.GetLength() - stream.GetMarker());
    SInt32 want = n >= 0 ? std::min(n, available) : available;
    try {
        Clear(want);
    } catch (const LException& e) {
        if (e.GetErrorCode() != memFullErr) throw;
        return -1;
    }
    Changed();
    if (want > 0 && want > fCurPtrSize - 2) return -1;
    SInt32 got = want;
    ExceptionCode err = want > 0 ? stream.GetBytes(fCStr, got) : noErr;
    fLength = std::clamp<SInt32>(got, 0, want);
    if (err != noErr) return -2;
    return fLength;
}

// ---- text file ---------------------------------------------------------------------------------------------

namespace {

// Mode of a new file as the file system would give it: 0666 less the umask.
mode_t NewFileMode()
{
    // umask() can be read only by setting it, which would briefly affect files created by other
    // threads, so the value is taken from /proc. An octal 0022 gives 0666 & ~0022 = 0644, which is
    // also the fallback.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            unsigned long mask = std::strtoul(line.c_str() + 6, nullptr, 8);
            return static_cast<mode_t>(0666 & ~mask);
        }
    }
    return 0644;
}

}  // namespace

OSErr SString::CopyToFile(FSSpec& file, SInt32 creator, SInt32 fileType) const
{
    (void)creator;    // no creators or types on this file system
    (void)fileType;
    // The text goes to a temporary file in the same folder, which then
    // replaces the target: the old file survives every failure.
    FSSpec folder;
    OSErr err = FSpGetParentFolder(&file, &folder);
    if (err != noErr) return err;
    FSSpec temp;
    err = FSpMakeUniqueTempFile(&folder, ".qytext-", &temp);
    if (err != noErr) return err;

    SInt16 ref = 0;
    err = FSpOpenDF(&temp, fsWrPerm, &ref);
    if (err == noErr) {
        struct stat old;
        std::string target = FSSpecPath(file);
        // An existing target passes its permission bits on to the replacement; otherwise saving
        // would change them to those of the temporary file.
        mode_t mode = (::stat(target.c_str(), &old) == 0) ? (old.st_mode & 07777) : NewFileMode();
        int fd = FSGetForkDescriptor(ref);
        if (fd >= 0) ::fchmod(fd, mode);
        SInt32 count = fLength;
        err = FSWrite(ref, &count, fCStr);
        // A write that reports success but took fewer bytes counts as a failure, so a shortened
        // text never replaces the target.
        if (err == noErr && count != fLength) err = ioErr;
        if (err == noErr) err = FSFlushFork(ref);
        // The file is closed even after an error, and an earlier error takes precedence over the
        // one from closing.
        OSErr closeErr = FSClose(ref);
        if (err == noErr) err = closeErr;
    }
    if (err == noErr) err = FSpReplaceFile(&temp, &file);
    if (err != noErr) FSpDelete(&temp);
    return err;
}

// ---- clipboard ------------------------------------------------------------------------------------------------

SInt32 SString::PutOnClipboard(SInt32 start, SInt32 n, bool clearFirst) const
{
    SInt32 count = 0;
    // A start outside the text leaves count at 0, and SetData is still called with an empty piece.
    if (start >= 0 && start < fLength) count = (n < 0 || n > fLength - start) ? fLength - start : n;
    UScrap::SetData('TEXT', count > 0 ? fCStr + start : fCStr, count, clearFirst);
    return 0;
}

SInt32 SString::PutOnClipboard(UInt32 type, bool clearFirst) const
{
    UScrap::SetData(type, fCStr, fLength, clearFirst);
    return 0;
}

bool SString::GetTextFromClipboard()
{
    StHandleBlock data(0);
    SInt32 size = UScrap::GetData('TEXT', data.Get());
    // Without text on the clipboard the string is emptied, so the old content does not survive a
    // false result.
    if (size > 0) Assign(data.Get());
    else Assign(static_cast<const char*>(nullptr), 0);
    return fLength > 0;
}
