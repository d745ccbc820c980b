#pragma once
// Small helpers of the vertex set and polygon tests: points, their text,
// and handle streams to and from literal bytes.
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "Tests/Support/TestHelpers.h"

#include <cstring>
#include <string>
#include <vector>

namespace polygontest {

using Bytes = std::vector<unsigned char>;

inline Bytes BytesOf(SHandleStream& s)
{
    Handle h = s.GetDataHandle();
    if (!h)
        return {};
    return Bytes(reinterpret_cast<unsigned char*>(*h), reinterpret_cast<unsigned char*>(*h) + s.GetLength());
}

// A stream over a copy of the bytes, marker at 0, with the format version.
inline SHandleStream StreamOf(const Bytes& bytes, SInt32 version = 0)
{
    Handle h = NewHandle(static_cast<Size>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    SHandleStream s(h);
    if (version)
        s.SetVersion(version);
    return s;
}

}  // namespace polygontest
