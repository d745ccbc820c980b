#include "Platform/Toolbox/MacException.h"

#include <cstdio>

const char* LException::what() const noexcept
{
    if (mWhat.empty()) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "LException %d", static_cast<int>(mCode));
        mWhat = buf;
        if (!mText.empty())
            mWhat += ": " + mText;
    }
    return mWhat.c_str();
}

void ThrowException(ExceptionCode code, const char* text)
{
    throw LException(code, text);
}
