#pragma once
// Owns one CoreFoundation reference for a scope and hands it out under its
// typed forms. It can also build the reference of an enumerated setting.
#include "Platform/CoreFoundation/CoreFoundation.h"
#include "Platform/Toolbox/MacTypes.h"

// Read streams belong to the network layer; the reference type is all this
// holder needs of them.
struct QYCFReadStream;
typedef QYCFReadStream* CFReadStreamRef;

// What the building constructor's value points at, and what it builds.
enum StCFType_OverloadedTypes : SInt32 {
    kStCFType_URL = 1,                   // SString: URLToCFType
    kStCFType_GraphType = 2,             // SInt32: GraphTypeToCFType
    kStCFType_LegendPosition = 3,        // SInt32: LegendPositionToCFType
    kStCFType_SubsetGraphType = 4,       // SInt32: SubsetGraphTypeToCFType
    kStCFType_BatchOutput = 5,           // SInt32: BatchOutputToCFType
    kStCFType_CompressionQuality = 6,    // SInt16: CompressionQualityToCFType
    kStCFType_TaskWindowPosition = 7,    // SInt32: TaskWindowPosToCFType
    kStCFType_GraphFlags = 8,            // UInt32: GraphFlagsToCFType
    kStCFType_PicturePosition = 9,       // SInt32: PositionToCFType
    kStCFType_PictureJustification = 10, // SInt32: JustificationToCFType
    kStCFType_GWSize = 11,               // SInt32: GWSizeToCFType
    kStCFType_TEStat = 12                // SInt32: TEStatToCFType
};

class StCFType {
public:
    StCFType() : fRef(nullptr) {}
    // Takes over a reference the caller has just created.
    explicit StCFType(CFTypeRef adopted) : fRef(adopted) {}
    // A selector outside 1..12 is a failed check "false"; nothing is held.
    StCFType(StCFType_OverloadedTypes selector, void* value);
    ~StCFType();
    StCFType(const StCFType&) = delete;
    StCFType& operator=(const StCFType&) = delete;

    // Releases the held reference and takes over another.
    void Adopt(CFTypeRef adopted);
    CFTypeRef Get() const { return fRef; }

    // The held reference when it is of that kind, else null; the holder
    // keeps ownership.
    operator CFStringRef() const;
    operator CFURLRef() const;
    // Null unless the reference is a read stream.
    operator CFReadStreamRef() const;

private:
    CFTypeRef fRef;
};
