/*
 * Declares byte blocks read through CFDataRef and changed through CFMutableDataRef; both point to
 * the same struct and differ only in const, so a mutable reference also fits the reading calls.
 */
#pragma once
// Byte blocks.
#include "Platform/CoreFoundation/CFBase.h"

struct QYCFData;
typedef const QYCFData* CFDataRef;
typedef QYCFData* CFMutableDataRef;

CFTypeID CFDataGetTypeID();
CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8* bytes, CFIndex length);
CFDataRef CFDataCreateCopy(CFAllocatorRef allocator, CFDataRef theData);
// capacity has no effect; the block starts empty.
CFMutableDataRef CFDataCreateMutable(CFAllocatorRef allocator, CFIndex capacity);
CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity,
                                         CFDataRef theData);
CFIndex CFDataGetLength(CFDataRef theData);
// Points into the block itself, so it must not be used after the length changes or the block is
// destroyed.
const UInt8* CFDataGetBytePtr(CFDataRef theData);
UInt8* CFDataGetMutableBytePtr(CFMutableDataRef theData);
// Copies the bytes of range (clipped to the data) into buffer.
void CFDataGetBytes(CFDataRef theData, CFRange range, UInt8* buffer);
void CFDataSetLength(CFMutableDataRef theData, CFIndex length);
void CFDataAppendBytes(CFMutableDataRef theData, const UInt8* bytes, CFIndex length);
