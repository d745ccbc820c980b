#pragma once
// A failure that its thrower has already told the person about: the loops
// that catch exceptions show nothing more for it. Caught as LException like
// any other; a rethrow keeps its kind. Defined with LException.
#include "Platform/Toolbox/MacException.h"

class LReportedException : public LException {
public:
    using LException::LException;
};

[[noreturn]] void ThrowReported(ExceptionCode code);

// A failure nobody needs to hear about again: one already told (a failed
// check's dialog tells too), or the person's own cancel.
bool IsSilentFailure(const LException& e) noexcept;

// Inside a catch block: the code of the exception being handled (memFullErr
// for a failed allocation, ioErr for anything else that carries none).
ExceptionCode CaughtExceptionCode() noexcept;
