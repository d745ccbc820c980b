#include "SClass/Utilities/SPNG.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"

#include <zlib.h>

#include <cstdint>
#include <mutex>
#include <vector>

unsigned long* SPNG::crc_Table = nullptr;

namespace {

std::once_flag sPNGCrcOnce;

void AppendPNGBigEndian32(SString& out, UInt32 value)
{
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    out.Append(bytes, 4);
}

}  // namespace

void SPNG::Make_CRC_Table()
{
    // Built once for the whole run, also when several threads encode at once.
    std::call_once(sPNGCrcOnce, [] {
        static unsigned long table[256];
        for (unsigned long n = 0; n < 256; ++n) {
            unsigned long c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320UL ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        crc_Table = table;
    });
}

unsigned long SPNG::Update_CRC(unsigned long crc, unsigned char* bytes, int n)
{
    if (crc_Table == nullptr) Make_CRC_Table();
    if (n <= 0 || bytes == nullptr) return crc;
    // zlib's CRC-32 is this table's, run several bytes at a time; it
    // complements the running value on the way in and out, so undo that.
    const UInt32 c = static_cast<UInt32>(crc);
    return static_cast<UInt32>(~crc32(~c & 0xFFFFFFFFu, bytes, static_cast<uInt>(n)));
}

unsigned long SPNG::ComputeCRC(char* bytes, long n)
{
    UInt32 crc = 0xFFFFFFFFu;
    // Update_CRC counts in int: feed long blocks in pieces.
    while (n > 0) {
        const int piece = n > 0x40000000L ? 0x40000000 : static_cast<int>(n);
        crc = static_cast<UInt32>(Update_CRC(crc, reinterpret_cast<unsigned char*>(bytes), piece));
        bytes += piece;
        n -= piece;
    }
    return crc ^ 0xFFFFFFFFu;
}

void SPNG::AppendChunk(SString& out, unsigned long type, SString& data)
{
    const SInt32 n = data.Length();
    AppendPNGBigEndian32(out, static_cast<UInt32>(n));
    const SInt32 typeAt = out.Length();
    AppendPNGBigEndian32(out, static_cast<UInt32>(type));
    out.Append(data.Data(), n);
    // The type and data as they now stand in out.
    const UInt32 crc = static_cast<UInt32>(ComputeCRC(const_cast<char*>(out.Data()) + typeAt, 4L + n));
    AppendPNGBigEndian32(out, crc);
}

bool SPNG::ConstructPNG(TSArray<RGBColor>& pixels, Rect& r, SString& out, bool transparent, RGBColor& key)
{
    const SInt32 w = r.right - r.left;
    const SInt32 h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    const int64_t count = int64_t{w} * h;
    if (count != pixels.GetCount()) return false;
    const int64_t rowBytes = 3 * int64_t{w} + 1;
    // The raw data and its deflated form must each fit in one string.
    if (rowBytes * h > INT32_MAX / 2) Throw_(memFullErr);

    // Each row is built in a small buffer that stays in the cache and then
    // copied whole: byte stores straight into the large fresh string are
    // slower than the block copy.
    SString raw;
    raw.ReserveExtra(static_cast<SInt32>(rowBytes * h));
    std::vector<unsigned char> row(static_cast<size_t>(rowBytes));
    const RGBColor* p = pixels.GetData();
    for (SInt32 y = 0; y < h; ++y) {
        unsigned char* q = row.data();
        *q++ = 0;   // filter type None
        for (SInt32 x = 0; x < w; ++x, ++p) {
            // Read the colour whole first: stores through a byte pointer may
            // alias it and would force a reload per component.
            const RGBColor c = *p;
            q[0] = static_cast<unsigned char>(c.red >> 8);
            q[1] = static_cast<unsigned char>(c.green >> 8);
            q[2] = static_cast<unsigned char>(c.blue >> 8);
            q += 3;
        }
        raw.Append(reinterpret_cast<const char*>(row.data()), static_cast<SInt32>(rowBytes));
    }
    SString idat;
    raw.CompressZip(idat);

    SString header;
    AppendPNGBigEndian32(header, static_cast<UInt32>(w));
    AppendPNGBigEndian32(header, static_cast<UInt32>(h));
    const char rest[5] = {8, 2, 0, 0, 0};   // depth, truecolour, deflate, filter 0, no interlace
    header.Append(rest, 5);

    static const char kSignature[8] = {char(137), 80, 78, 71, 13, 10, 26, 10};
    // Signature, four chunk frames, IHDR and tRNS data: one allocation for
    // the whole image, so the large IDAT is copied once.
    out.ReserveExtra(8 + 4 * 12 + 13 + 6 + idat.Length());
    out.Append(kSignature, 8);
    AppendChunk(out, 'IHDR', header);
    if (transparent) {
        SString trns;
        const UInt16 samples[3] = {static_cast<UInt16>(key.red >> 8), static_cast<UInt16>(key.green >> 8),
                                   static_cast<UInt16>(key.blue >> 8)};
        for (UInt16 s : samples) {
            const char two[2] = {static_cast<char>(s >> 8), static_cast<char>(s & 0xFF)};
            trns.Append(two, 2);
        }
        AppendChunk(out, 'tRNS', trns);
    }
    AppendChunk(out, 'IDAT', idat);
    SString none;
    AppendChunk(out, 'IEND', none);
    return true;
}
