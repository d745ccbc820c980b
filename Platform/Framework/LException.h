/*
 * Turns error codes, null pointers and failed conditions into exceptions. Each checking macro is a
 * single do-while statement that evaluates its argument once, so a call can be passed in directly.
 */
#pragma once
// The framework's exception (declared with the toolbox, which throws it too)
// and the throwing macros.
#include "Platform/Toolbox/MacException.h"

#define Throw_(err) ThrowException(static_cast<ExceptionCode>(err))
#define ThrowIfOSErr_(err) \
    do { OSErr qy_err_ = (err); if (qy_err_ != noErr) Throw_(qy_err_); } while (0)
#define ThrowIfOSStatus_(err) \
    do { OSStatus qy_err_ = (err); if (qy_err_ != noErr) Throw_(qy_err_); } while (0)
#define ThrowIfNil_(p) \
    do { if ((p) == nullptr) Throw_('nilP'); } while (0)
#define ThrowIfNULL_(p) ThrowIfNil_(p)
#define ThrowIf_(cond) \
    do { if (cond) Throw_(-1); } while (0)
// When the pointer is null but MemError reports nothing, memFullErr is thrown, so a failure is not
// raised with code 0.
#define ThrowIfMemFail_(p) \
    do { if ((p) == nullptr) { OSErr qy_e_ = MemError(); Throw_(qy_e_ ? qy_e_ : OSErr(memFullErr)); } } while (0)
#define ThrowIfMemError_() \
    do { OSErr qy_e_ = MemError(); if (qy_e_ != noErr) Throw_(qy_e_); } while (0)
