#pragma once
// Helpers of the array tests: failed checks, and stream bytes.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs f and returns the text of the failed check it raised ("" when none).
template <class F>
std::string FailedCheckText(F f)
{
    const size_t before = TheFailedCheckDouble().reports.size();
    try {
        f();
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), 9932);
        if (TheFailedCheckDouble().reports.size() > before)
            return TheFailedCheckDouble().reports.back().expression;
        return "<exception " + std::to_string(e.GetErrorCode()) + ">";
    }
    return "";
}

// Runs f and returns the code of the LException it threw (0 when none).
template <class F>
ExceptionCode ThrownCode(F f)
{
    try {
        f();
    } catch (const LException& e) {
        return e.GetErrorCode();
    }
    return 0;
}

inline std::vector<unsigned char> WrittenBytes(LHandleStream& s)
{
    std::vector<unsigned char> out;
    Handle h = s.GetDataHandle();
    if (h)
        out.assign(reinterpret_cast<unsigned char*>(*h), reinterpret_cast<unsigned char*>(*h) + s.GetLength());
    return out;
}

// A read stream over literal bytes.
inline void FillStream(LHandleStream& s, const std::vector<unsigned char>& bytes)
{
    SInt32 n = static_cast<SInt32>(bytes.size());
    if (n > 0)
        s.PutBytes(bytes.data(), n);
    s.SetMarker(0, streamFrom_Start);
}
