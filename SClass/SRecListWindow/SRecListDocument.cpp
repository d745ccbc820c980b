#include "SClass/SRecListWindow/SRecListDocument.h"

#include <bit>

namespace {

int16_t Swap16(int16_t v)
{
    uint16_t u = static_cast<uint16_t>(v);
    return static_cast<int16_t>(static_cast<uint16_t>((u >> 8) | (u << 8)));
}

void SwapRect(Rect& r)
{
    r.top = Swap16(r.top);
    r.left = Swap16(r.left);
    r.bottom = Swap16(r.bottom);
    r.right = Swap16(r.right);
}

}  // namespace

void SRecListDocument::SwapPersistanceRecBigToHost(SRecListPersistanceRec& rec)
{
    if constexpr (std::endian::native == std::endian::big)
        return;
    SwapRect(rec.listWindow);
    SwapRect(rec.editorWindow);
    rec.flags = __builtin_bswap32(rec.flags);
}
