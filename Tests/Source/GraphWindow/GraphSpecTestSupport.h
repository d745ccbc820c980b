#pragma once
// Helpers shared by the graph specification tests.
#include "Platform/Framework/LException.h"
#include "SClass/Strings/SString.h"

#include <string>

namespace graphspectest {

inline std::string Str(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

// The code of the framework exception f ends with; 0 when it returns.
template <class F>
SInt32 FailedCheckCode(F&& f)
{
    try {
        f();
    } catch (const LException& e) {
        return e.GetErrorCode();
    }
    return 0;
}

}  // namespace graphspectest
