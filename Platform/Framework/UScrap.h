#pragma once
// The clipboard as the framework offers it. The data lives behind the
// clipboard service: the GUI installs the system clipboard, the headless
// default keeps it in memory, tests install a double.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

#include <string>

class IClipboardService {
public:
    virtual ~IClipboardService() = default;
    // Empties the clipboard.
    virtual void Clear() = 0;
    // Sets (or replaces) the data of one flavour; the others stay.
    virtual void Put(ResType inType, const void* inData, SInt32 inLength) = 0;
    // The data of one flavour; false when the clipboard has none.
    virtual bool Fetch(ResType inType, std::string& outData) = 0;
    virtual bool Has(ResType inType) = 0;
};
using ClipboardService = ServiceSlot<IClipboardService>;

class UScrap {
public:
    static void ClearData();
    // Puts inLength bytes on the clipboard as inDataType; inReset empties the
    // clipboard first.
    static void SetData(ResType inDataType, const void* inDataPtr, SInt32 inDataLength,
                        Boolean inReset = true);
    static void SetData(ResType inDataType, Handle inData, Boolean inReset = true);
    // Copies the flavour's data into ioData (resized; null only asks the
    // size). The size, or scrapFlavorNotFoundErr (-102) when it is absent;
    // throws memFullErr when the handle cannot grow.
    static SInt32 GetData(ResType inDataType, Handle ioData);
    static Boolean HasData(ResType inDataType);
};
