/*
 * Stores the model options as a fixed-size byte block and reads them back, and translates between
 * attribute codes, their names and the models they apply to. PutModelOptions and GetModelOptions
 * share one layout, so a change to an offset must suit both. Attribute codes from 0 up index a
 * name table, while negative codes stand for numbered generations. Names are kept as a length byte
 * followed by the characters.
 */
#include "Source/Analysis/Platforms/DNACellCycle/CCModelOptions.h"

#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SString.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

const char* const kCCOptionSlotXMLNames[kCCOptionSlots] = {
    "G1Mean", "G1CV", "G2Mean", "G2CV", "SynchMean", "SynchCV",
    "SecondG1Mean", "SecondG1CV", "SecondG2Mean", "SecondG2CV"};
const char* const kCCModelFlagXMLNames[kCCModelFlags] = {
    "showWatson", "showDeanJettFox", "showDeanJettFoxSynch", "show2Populations",
    "show2PopulationsDividing"};
const char* const kFixValueKindXMLNames[kFixValueKindCount] = {
    "NotFixed", "WithinRange", "BasedOnOther", "FixedToValue", "LessThanValue"};
const char* const kCCOptionTypeXMLName = "optionType";

// Indexed by model kind, so the order must follow ECCModelKind.
const char* const kQyntelCCModelNames[kCCModelNameCount] = {
    "", "Watson Pragmatic", "DJF + Synch", "Dean/Jett/Fox", "Two Dividing",
    "Two pops (one div)", "Proliferation", ""};

const char* const sGenerationName = "Generation";

namespace {

// A slot holds the kind at byte 0, the name length at 1, up to 31 characters from 2, and the value
// at 36 to 39. Slot 2 thus starts at 80 and its value at 116. Ten slots fill 400 bytes, where the
// flags begin.
constexpr SInt32 kSlotStreamSize = 40;
constexpr SInt32 kNameFieldSize = 35;
constexpr SInt32 kMaxNameLength = 31;
constexpr SInt32 kFlagsOffset = 400;

} // namespace

void PutModelOptions(SCommonStreamIO* stream, CCModelsOptions* options)
{
    stream->LogMilestone(SString("CC Models options."), SString());
    // Starting from zeros gives the gaps and the unused ends of names a fixed content in the
    // stream.
    std::array<unsigned char, kCCModelsOptionsStreamSize> bytes{};
    for (SInt32 s = 0; s < kCCOptionSlots; ++s) {
        const FixValueOptions& slot = options->slot[s];
        unsigned char* at = bytes.data() + kSlotStreamSize * s;
        at[0] = slot.kind;
        const SInt32 length = std::min<SInt32>(slot.name[0], kMaxNameLength);
        at[1] = static_cast<unsigned char>(length);
        std::memcpy(at + 2, slot.name + 1, static_cast<size_t>(length));
        // The float's bits are written high byte first, so the block does not depend on the
        // machine's byte order: 1.0 becomes 3F 80 00 00.
        const UInt32 value = std::bit_cast<UInt32>(slot.value);
        at[1 + kNameFieldSize + 0] = static_cast<unsigned char>(value >> 24);
        at[1 + kNameFieldSize + 1] = static_cast<unsigned char>(value >> 16);
        at[1 + kNameFieldSize + 2] = static_cast<unsigned char>(value >> 8);
        at[1 + kNameFieldSize + 3] = static_cast<unsigned char>(value);
    }
    for (SInt32 f = 0; f < kCCModelFlags; ++f)
        bytes[static_cast<size_t>(kFlagsOffset + f)] = options->show[f];
    stream->WriteBlock(bytes.data(), kCCModelsOptionsStreamSize);
}

void GetModelOptions(SCommonStreamIO* stream, CCModelsOptions* options)
{
    std::array<unsigned char, kCCModelsOptionsStreamSize> bytes{};
    stream->ReadBlock(bytes.data(), kCCModelsOptionsStreamSize);
    for (SInt32 s = 0; s < kCCOptionSlots; ++s) {
        FixValueOptions& slot = options->slot[s];
        const unsigned char* at = bytes.data() + kSlotStreamSize * s;
        slot.kind = at[0];
        // The length byte may claim up to 255; the field holds 31.
        const SInt32 length = std::min<SInt32>(at[1], kMaxNameLength);
        // Clears what an earlier, longer name would leave behind the new one.
        std::memset(slot.name, 0, sizeof(slot.name));
        slot.name[0] = static_cast<unsigned char>(length);
        std::memcpy(slot.name + 1, at + 2, static_cast<size_t>(length));
        const unsigned char* v = at + 1 + kNameFieldSize;
        const UInt32 value = (UInt32(v[0]) << 24) | (UInt32(v[1]) << 16) | (UInt32(v[2]) << 8) | UInt32(v[3]);
        slot.value = std::bit_cast<float>(value);
    }
    for (SInt32 f = 0; f < kCCModelFlags; ++f)
        options->show[f] = bytes[static_cast<size_t>(kFlagsOffset + f)];
}

void GetAttributeName(SInt16 code, SString& name)
{
    // Generation n has the code ~n, so that generation 0 is also negative: -1 names "Generation
    // #0" and -4 names "Generation #3".
    if (code < 0) {
        name.Assign(sGenerationName);
        name.Append(" #");
        name.Append(static_cast<SInt32>(~code));
    } else if (code < kCCAttributeCount) {
        name.Assign(sAttributeNames[code]);
    } else {
        name.Clear();
    }
}

// Reverses GetAttributeName and also accepts "RMS" for kAttrRMSD. The table is searched first, so
// an exact name wins over the generation prefix.
SInt16 FindAttributeByName(const SString& name)
{
    const std::string_view text(name.Length() > 0 ? name.Data() : "", static_cast<size_t>(name.Length()));
    for (SInt32 code = 0; code < kCCAttributeCount; ++code)
        if (text == sAttributeNames[code])
            return static_cast<SInt16>(code);
    if (text == "RMS")
        return kAttrRMSD;
    if (text.starts_with(sGenerationName)) {
        SInt32 n = 0;
        const size_t hash = text.find('#');
        if (hash != std::string_view::npos) {
            // Reads digits up to the first other character: "Generation #12" gives n = 12 and code
            // -13. Without a number n stays 0, giving -1. Testing the limit after each digit also
            // keeps n from overflowing.
            for (size_t i = hash + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
                n = n * 10 + (text[i] - '0');
                if (n > 0x7FFF)   // ~n would not be a 16-bit code
                    return kCCNoAttribute;
            }
        }
        return static_cast<SInt16>(~n);
    }
    return kCCNoAttribute;
}

bool AttributeByDefault(SInt16 code)
{
    return code == kAttrModel || code == kAttrRMSD || code == kAttrRMSV;
}

bool CCAttributeApplicable(ECCModelKind model, SInt16 code, bool split)
{
    const bool dividingSecond = model == kCCModelTwoDividing;
    const bool twoPops = model == kCCModelTwoPops || dividingSecond;
    // Relies on the order of the enum: kinds outside this range offer no attributes.
    if (model < kCCModelWatson || model > kCCModelTwoPops)
        return false;
    switch (code) {
    case kAttrModel: case kAttrRMSD: case kAttrPctG1:
    case kAttrPctG2: case kAttrG1Mean: case kAttrG2Mean: case kAttrG1CV: case kAttrG2CV:
    case kAttrPctBelowG1: case kAttrPctAboveG2:
        return true;
    case kAttrRMSV:
        return model == kCCModelWatson;
    // A split S phase replaces the single percentage with four part values, so for a given model
    // either the one or the four apply.
    case kAttrPctS:
        return !split;
    case kAttrPctS1: case kAttrPctS2: case kAttrPctS3: case kAttrPctS4:
        return split;
    case kAttrSyncMean: case kAttrPctSync:
        return model == kCCModelDJFSynch;
    case kAttrPct2ndG1: case kAttr2ndG1Mean: case kAttr2ndG1CV:
        // Both two-population models report a second G1, but a second S and G2 need the second
        // population to be dividing.
        return twoPops;
    case kAttrPct2ndS:
        return dividingSecond && !split;
    case kAttrPct2ndS1: case kAttrPct2ndS2: case kAttrPct2ndS3: case kAttrPct2ndS4:
        return dividingSecond && split;
    case kAttrPct2ndG2: case kAttr2ndG2Mean: case kAttr2ndG2CV:
        return dividingSecond;
    default:
        return false;
    }
}

// Writes a length byte and then the characters, cutting text that is too long. No terminator is
// added and bytes past the length are left as they were, so readers must go by out[0].
void CCCopyName(const SString& text, Str31 out)
{
    const std::string s = StdOfSString(text);
    const size_t n = std::min<size_t>(s.size(), kCCMaxNameLength);
    out[0] = UInt8(n);
    std::memcpy(out + 1, s.data(), n);
}

void CCReadName(SCommonStreamIO& stream, Str31 out)
{
    // The whole string is read before it is cut, which leaves the stream at the next item even if
    // the name is too long for out.
    Str255 text;
    stream.ReadPString(text);
    const UInt8 n = std::min<UInt8>(text[0], kCCMaxNameLength);
    out[0] = n;
    std::memcpy(out + 1, text + 1, n);
}
