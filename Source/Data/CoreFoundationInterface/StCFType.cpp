/*
 * Holds one CoreFoundation reference and gives it up when the holder ends or Adopt replaces it.
 * The selector constructor gets the reference from a conversion function, while the conversion
 * operators compare type IDs before they cast. None of them retains, so a caller that needs the
 * object for longer than the holder keeps it must retain it.
 */
#include "Source/Data/CoreFoundationInterface/StCFType.h"
#include "Platform/CoreFoundation/CFStream.h"

#include "SClass/Strings/SString.h"
#include "Source/Data/CoreFoundationInterface/CFConversion.h"
#include "Source/Data/CoreFoundationInterface/CFEnumeratedSettings.h"
#include "SClass/Utilities/UFailedCheck.h"

StCFType::StCFType(StCFType_OverloadedTypes selector, void* value) : fRef(nullptr)
{
    // Reads value only when called, so the cases that point at an SString, SInt16 or UInt32 never
    // go through this SInt32 read.
    auto asLong = [value]() { return *static_cast<const SInt32*>(value); };
    switch (selector) {
        case kStCFType_URL: fRef = URLToCFType(*static_cast<const SString*>(value)); break;
        case kStCFType_GraphType: fRef = GraphTypeToCFType(asLong()); break;
        case kStCFType_LegendPosition: fRef = LegendPositionToCFType(asLong()); break;
        case kStCFType_SubsetGraphType: fRef = SubsetGraphTypeToCFType(asLong()); break;
        case kStCFType_BatchOutput: fRef = BatchOutputToCFType(asLong()); break;
        case kStCFType_CompressionQuality:
            fRef = CompressionQualityToCFType(*static_cast<const SInt16*>(value));
            break;
        case kStCFType_TaskWindowPosition: fRef = TaskWindowPosToCFType(asLong()); break;
        case kStCFType_GraphFlags: fRef = GraphFlagsToCFType(*static_cast<const UInt32*>(value)); break;
        case kStCFType_PicturePosition: fRef = PositionToCFType(asLong()); break;
        case kStCFType_PictureJustification: fRef = JustificationToCFType(asLong()); break;
        case kStCFType_GWSize: fRef = GWSizeToCFType(asLong()); break;
        case kStCFType_TEStat: fRef = TEStatToCFType(asLong()); break;
        default: AssertionFailed("false", __FILE__, __LINE__);
    }
}

StCFType::~StCFType()
{
    CFRelease(fRef);
}

void StCFType::Adopt(CFTypeRef adopted)
{
    // Without this test, adopting the reference already held could free the object and then keep a
    // pointer to it.
    if (adopted == fRef)
        return;
    CFRelease(fRef);
    fRef = adopted;
}

StCFType::operator CFStringRef() const
{
    // Null is ruled out first because CFGetTypeID needs an object to ask.
    return fRef && CFGetTypeID(fRef) == CFStringGetTypeID() ? static_cast<CFStringRef>(fRef) : nullptr;
}

StCFType::operator CFURLRef() const
{
    return fRef && CFGetTypeID(fRef) == CFURLGetTypeID() ? static_cast<CFURLRef>(fRef) : nullptr;
}

StCFType::operator CFReadStreamRef() const
{
    // The const_cast is needed because CFReadStreamRef, unlike CFTypeRef, points to a non-const
    // type.
    return fRef && CFGetTypeID(fRef) == CFReadStreamGetTypeID()
               ? static_cast<CFReadStreamRef>(const_cast<void*>(fRef))
               : nullptr;
}
