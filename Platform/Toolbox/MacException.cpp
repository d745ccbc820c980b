/*
 * Throws the toolbox's exceptions, words their message on demand and turns a caught exception back
 * into a result code.
 */
#include "Platform/Toolbox/MacException.h"
#include "Platform/Toolbox/ReportedException.h"

#include <cstdio>
#include <new>

const char* LException::what() const noexcept
{
    // Built on the first call and kept for later ones: code -108 with text "x" gives "LException
    // -108: x".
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

void ThrowReported(ExceptionCode code)
{
    throw LReportedException(code);
}

bool IsSilentFailure(const LException& e) noexcept
{
    // The type marks a reported failure, whatever its code.
    return dynamic_cast<const LReportedException*>(&e) != nullptr || e.GetErrorCode() == userCanceledErr
           || e.GetErrorCode() == err_AssertionFailed;
}

ExceptionCode CaughtExceptionCode() noexcept
{
    try {
        // Rethrows the exception being handled, so call this only while one is: otherwise the
        // program terminates.
        throw;
    } catch (const LException& e) {
        return e.GetErrorCode();
    } catch (const std::bad_alloc&) {
        return memFullErr;
    } catch (...) {
        return ioErr;
    }
}
