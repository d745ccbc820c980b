#pragma once
// The framework's one exception type: a numeric code (a toolbox error, a
// four-character code such as 'nilP', or one of the system's own numbers).
// It lives with the toolbox, which throws it too; the framework's
// LException.h adds the throwing macros.
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacTypes.h"

#include <exception>
#include <string>

class LException : public std::exception {
public:
    explicit LException(ExceptionCode code, const char* text = nullptr)
        : mCode(code), mText(text ? text : "") {}

    ExceptionCode GetErrorCode() const noexcept { return mCode; }
    const std::string& GetErrorString() const noexcept { return mText; }
    const char* what() const noexcept override;

private:
    ExceptionCode mCode;
    std::string mText;
    mutable std::string mWhat;
};

[[noreturn]] void ThrowException(ExceptionCode code, const char* text = nullptr);
