/*
 * Moves typed blocks of bytes between callers and whichever clipboard service the slot holds.
 * UScrap checks arguments and turns handles into pointer and length before it calls the service;
 * the fallback keeps a map from flavour to bytes while the process lives. Errors are thrown, but
 * an absent flavour is a return value.
 */
#include "Platform/Framework/UScrap.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"

#include <cstring>
#include <map>

namespace {

// Without a GUI the clipboard is kept in this process.
class HeadlessClipboard : public IClipboardService {
public:
    void Clear() override { mFlavors.clear(); }
    void Put(ResType inType, const void* inData, SInt32 inLength) override
    {
        const char* p = static_cast<const char*>(inData);
        // Length 0 still makes an entry, so Has then answers true and GetData returns 0, not the
        // not-found code.
        mFlavors[inType].assign(p, p + (inLength > 0 ? inLength : 0));
    }
    bool Fetch(ResType inType, std::string& outData) override
    {
        auto it = mFlavors.find(inType);
        if (it == mFlavors.end())
            return false;
        outData = it->second;
        return true;
    }
    bool Has(ResType inType) override { return mFlavors.count(inType) != 0; }

private:
    std::map<ResType, std::string> mFlavors;
};

}  // namespace

template <>
IClipboardService& ServiceSlot<IClipboardService>::Default()
{
    static HeadlessClipboard sDefault;
    return sDefault;
}

void UScrap::ClearData() { ClipboardService::Get().Clear(); }

void UScrap::SetData(ResType inDataType, const void* inDataPtr, SInt32 inDataLength,
                     Boolean inReset)
{
    // Tested before Clear, so a refused call leaves the old contents in place.
    if (inDataLength < 0 || (inDataLength > 0 && !inDataPtr))
        Throw_(paramErr);
    IClipboardService& clip = ClipboardService::Get();
    if (inReset)
        clip.Clear();
    clip.Put(inDataType, inDataPtr, inDataLength);
}

void UScrap::SetData(ResType inDataType, Handle inData, Boolean inReset)
{
    if (!inData)
        Throw_(nilHandleErr);
    // The block is relocatable and must stay put while the other overload reads through *inData.
    StHandleLocker lock(inData);
    SetData(inDataType, *inData, GetHandleSize(inData), inReset);
}

SInt32 UScrap::GetData(ResType inDataType, Handle ioData)
{
    std::string data;
    if (!ClipboardService::Get().Fetch(inDataType, data))
        return scrapFlavorNotFoundErr;
    // Sizes share the signed result with negative error codes, so they must fit 31 bits.
    if (data.size() > 0x7FFFFFFF)
        Throw_(memFullErr);
    SInt32 size = static_cast<SInt32>(data.size());
    if (ioData) {
        SetHandleSize(ioData, size);
        // Without this test a failed resize would let memcpy write past the block's old end.
        if (MemError() != noErr)
            Throw_(MemError());
        if (size > 0)
            std::memcpy(*ioData, data.data(), data.size());
    }
    return size;
}

Boolean UScrap::HasData(ResType inDataType) { return ClipboardService::Get().Has(inDataType); }
