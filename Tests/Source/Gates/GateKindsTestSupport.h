/*
 * Turns hand-made byte lists into gates and gates back into bytes or XML text, so that a test can
 * compare whole records. The byte helpers build big-endian counts and strings, HandleOf moves them
 * into a handle, and ReadBack runs them through a stream into a gate, while Written and XMLText go
 * the other way. FakePopulations answers the gates' questions about populations from tables filled
 * by the test and logs what was asked. It is installed globally for as long as it lives, so nested
 * fakes have to be destroyed in the reverse order of their making.
 */
#pragma once
// Shared pieces of the tests of the gate kinds: a memory stream with the
// workspace stream's conventions, byte helpers, a stand-in for the analysis
// tree's populations, and samples made of given channel values.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/GatePopulationAccess.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gatekinds {

using Bytes = std::vector<UInt8>;

class MemoryStream : public LHandleStream, public SCommonStreamIO {
public:
    MemoryStream() = default;
    explicit MemoryStream(Handle h) : LHandleStream(h) {}
};

// Copies the bytes out, so the result stays usable after the stream is gone. The end is taken from
// the stream's length, not from the size of the handle.
inline Bytes Contents(MemoryStream& s)
{
    Handle h = s.GetDataHandle();
    if (!h)
        return {};
    return Bytes(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + s.GetLength());
}

inline Handle HandleOf(const Bytes& bytes)
{
    Handle h = NewHandle(static_cast<Size>(bytes.size()));
    // An empty vector may give a null data pointer, which memcpy must not be handed even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Most significant byte first, whatever the byte order of the machine: 258 gives 0, 0, 1, 2.
inline Bytes BE32(UInt32 v)
{
    return {UInt8(v >> 24), UInt8(v >> 16), UInt8(v >> 8), UInt8(v)};
}

// A length byte, then the characters.
inline Bytes PString(const std::string& s)
{
    // Every byte starts as the length, then the copy overwrites all but the first: "AB" goes from
    // 2, 2, 2 to 2, 'A', 'B'. One byte holds the length, so the text may have at most 255
    // characters.
    Bytes out(s.size() + 1, UInt8(s.size()));
    std::copy(s.begin(), s.end(), out.begin() + 1);
    return out;
}

// A four-byte count, then the characters without a terminator, where PString has a count of one
// byte.
inline Bytes Text(const std::string& s)
{
    Bytes out = BE32(UInt32(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

// The number of names, then each name as Text writes it. The single name "X" gives 0, 0, 0, 1 for
// the list, 0, 0, 0, 1 for its length, then 0x58.
inline Bytes Names(std::initializer_list<std::string> names)
{
    Bytes out = BE32(UInt32(names.size()));
    for (const std::string& n : names) {
        Bytes t = Text(n);
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

// The common record of an untransformed gate without parameter names.
inline Bytes PlainCommon(UInt32 type) { return Cat({BE32(type), {0}, BE32(0)}); }

// Writes the gate's record and reads it back through the kind's stream
// constructor (after the common part), checking that every byte is taken.
template <class Gate>
std::unique_ptr<Gate> ReadBack(const Bytes& bytes, SInt32 version = 125,
                               SStringArray* table = nullptr, FSample* sample = nullptr)
{
    MemoryStream s(HandleOf(bytes));
    s.SetVersion(version);
    // Set before anything is read; it may be null when the record uses no table.
    s.SetBGCompression(table);
    GateRecordCommon common;
    // The common part has to be read first: it yields the type the constructor wants and leaves
    // the marker at the kind's own fields.
    FGate::ReadCommonPart(s, version, common);
    auto gate = std::make_unique<Gate>(common.type, s, sample);
    // The constructor was given only the type, so the rest of the common part is put into the gate
    // here.
    gate->ApplyCommonPart(common);
    // A marker short of the end means that the reader and the record disagree about the layout.
    // The caller sees this as a null gate and should test for it before using the result.
    if (s.GetMarker() != s.GetLength())
        return nullptr;
    return gate;
}

// Sets no version on the stream, unlike ReadBack, so the gate writes with whatever version a new
// stream has.
inline Bytes Written(FGate& gate, SStringArray* table = nullptr)
{
    MemoryStream s;
    s.SetBGCompression(table);
    gate.WriteSelf(s);
    return Contents(s);
}

inline std::string XMLText(FGate& gate)
{
    // The element returned by the gate belongs to the caller and is freed here once its text is
    // taken.
    std::unique_ptr<SXMLElement> e(gate.StreamToXML());
    SString out;
    e->StreamTo(out);
    return std::string(out.Data(), size_t(out.Length()));
}

// Gives null when the text does not parse; otherwise the caller owns the element.
inline std::unique_ptr<SXMLElement> ParseXML(const std::string& text)
{
    auto e = std::make_unique<SXMLElement>();
    SString s(text.data(), SInt32(text.size()));
    if (!e->StreamFrom(s))
        return nullptr;
    return e;
}

// Populations named by path, each standing for a set of gate bits; the
// not-mask of population i is its not-bit.
class FakePopulations : public IGatePopulationAccess {
public:
    // Left at its defaults, a population has no bits and therefore a clear mask of 16 bytes, room
    // for bits 0 to 127.
    struct Population {
        std::vector<SInt16> bits;
        SInt16 notBit = -1;
        SInt32 count = -1;
        FPopulationNode* parent = nullptr;
        SInt16 maskBytes = 16;
    };
    // Keeps the access that was installed before, which the destructor puts back.
    FakePopulations() { fPrevious = GatePopulationAccess::Install(this); }
    ~FakePopulations() override { GatePopulationAccess::Install(fPrevious); }

    FPopulationNode* Add(const std::string& path, Population p)
    {
        // The one-byte allocation only supplies a unique address. The node pointer made from it is
        // a key for the maps and must never be dereferenced. Growth of fNodes moves the owning
        // pointers but not the bytes they own, so nodes handed out earlier stay valid.
        fNodes.push_back(std::make_unique<char>());
        auto* node = reinterpret_cast<FPopulationNode*>(fNodes.back().get());
        fByPath[path] = node;
        fPops[node] = p;
        return node;
    }
    FPopulationNode* FindByPath(FPopulationNode*, const SString& path, bool relative) override
    {
        // Logged before the search, so failed lookups are recorded too. A relative search for
        // "CD4" is logged as "CD4 (relative)"; the starting node is neither used nor logged.
        lookups.push_back(std::string(path.Data(), size_t(path.Length())) + (relative ? " (relative)" : ""));
        auto it = fByPath.find(std::string(path.Data(), size_t(path.Length())));
        return it == fByPath.end() ? nullptr : it->second;
    }
    // This answer and the next do not depend on the node: the test sets the two strings
    // beforehand.
    void PopulationPath(FAnalysisNode*, SString& out) override { out = SString(parentPath.c_str()); }
    void Path(FPopulationNode*, SString& out) override { out = SString(gatePath.c_str()); }
    bool ComputePopulationGates(FPopulationNode* node) override
    {
        // Only notes the request and reports success. The masks come from the bits given to Add,
        // whether or not this was called.
        computed.push_back(node);
        return true;
    }
    void ComputeNotGate(FPopulationNode* node) override { notComputed.push_back(node); }
    SInt32 GetFullMask(FPopulationNode* node) override
    {
        // Each call takes a new slot in the mask table, which stays in use until someone releases
        // it. A node that was not added gets a default entry through operator[], and so a clear
        // mask.
        return MaskOf(fPops[node].bits, fPops[node].maskBytes);
    }
    SInt32 GetNotMask(FPopulationNode* node) override
    {
        return MaskOf({fPops[node].notBit}, fPops[node].maskBytes);
    }
    FPopulationNode* ParentPopulation(FPopulationNode* node) override { return fPops[node].parent; }
    SInt32 Count(FPopulationNode* node, bool) override { return fPops[node].count; }
    FSample* ParentSample(FPopulationNode*) override { return sample; }

    // Bits 0 and 9 in a mask of two bytes give 0x01, 0x02. The caller has to release the mask.
    static SInt32 MaskOf(const std::vector<SInt16>& bits, SInt16 bytes = 16)
    {
        SInt32 m = GMM_NewMask(bytes);
        for (SInt16 b : bits)
            GMM_ModifyBit(m, b, 1);
        return m;
    }

    std::string parentPath;
    std::string gatePath;
    FSample* sample = nullptr;
    std::vector<std::string> lookups;
    std::vector<FPopulationNode*> computed;
    std::vector<FPopulationNode*> notComputed;

private:
    IGatePopulationAccess* fPrevious = nullptr;
    std::vector<std::unique_ptr<char>> fNodes;
    std::map<std::string, FPopulationNode*> fByPath;
    std::map<FPopulationNode*, Population> fPops;
};

// A sample whose parameters hold the given channel values (linear, range
// 1024 unless given).
inline GParameter* AddChannels(FSample& sample, const char* name, const std::vector<UInt16>& values,
                               SInt32 range = 1024)
{
    ParameterInfo info;
    info.bits = 16;
    info.range = range;
    info.gain = 1.0f;
    SString(name).CopyTo(info.name);
    auto* p = new GParameter(info, &sample);
    // The array must exist before SetShort can fill it. Its size follows the values, but the
    // sample's own row count is not set here; a caller that needs it calls SetNRows.
    p->CreateDataArray(SInt32(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        p->SetShort(SInt32(i), values[i]);
    sample.AddParameter(p, false);
    return p;
}

}  // namespace gatekinds
