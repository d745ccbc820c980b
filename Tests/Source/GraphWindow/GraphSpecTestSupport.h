#pragma once
// Helpers shared by the graph specification tests.
#include "Platform/Framework/LException.h"
#include "SClass/Strings/SString.h"
#include "Tests/Support/TestHelpers.h"

#include <string>

namespace graphspectest {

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
