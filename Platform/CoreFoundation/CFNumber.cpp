/*
 * Stores numbers in six canonical types and converts them on request. Canonical folds the many
 * type names into those six; creation loads the caller's bytes into either the integer or the
 * floating field, and reading converts from that field into whatever type is asked for. A
 * conversion stores its result even when it is inexact and reports exactness through the return
 * value. Comparison, equality and hashing work on the value and not on the stored type, so an
 * integer 3 and a real 3.0 match.
 */
#include "Platform/CoreFoundation/CFInternal.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Constant-initialized: usable by other files' static initializers.
constinit const QYCFBoolean gTrue(true);
constinit const QYCFBoolean gFalse(false);

// The stored (canonical) type of a requested type.
CFNumberType Canonical(CFNumberType t)
{
    // The result 0 is none of the enum's values, so callers take it to mean an unknown type. For
    // example, kCFNumberLongType (10) and kCFNumberCFIndexType (14) both become
    // kCFNumberSInt64Type (4).
    switch (t) {
        case kCFNumberSInt8Type:
        case kCFNumberCharType: return kCFNumberSInt8Type;
        case kCFNumberSInt16Type:
        case kCFNumberShortType: return kCFNumberSInt16Type;
        case kCFNumberSInt32Type:
        case kCFNumberIntType: return kCFNumberSInt32Type;
        case kCFNumberSInt64Type:
        case kCFNumberLongType:
        case kCFNumberLongLongType:
        case kCFNumberCFIndexType:
        case kCFNumberNSIntegerType: return kCFNumberSInt64Type;
        case kCFNumberFloat32Type:
        case kCFNumberFloatType: return kCFNumberFloat32Type;
        case kCFNumberFloat64Type:
        case kCFNumberDoubleType:
        case kCFNumberCGFloatType: return kCFNumberFloat64Type;
        default: return 0;
    }
}

template <class T>
T Load(const void* p)
{
    T v;
    // Copying bytes puts no alignment demand on the caller's pointer; Store does the same for
    // output.
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void Store(void* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// An integer into a narrower integer type: low bytes kept; exact when it fits.
template <class T>
bool IntTo(SInt64 v, void* out)
{
    // Example: 300 is 0x12C, so into an SInt8 the low byte 0x2C is stored as 44 and the range test
    // returns false.
    Store<T>(out, static_cast<T>(v));
    return v >= static_cast<SInt64>(std::numeric_limits<T>::min()) &&
           v <= static_cast<SInt64>(std::numeric_limits<T>::max());
}

// A floating value into an integer type: truncated, clamped to the range.
template <class T>
bool FloatTo(double v, void* out)
{
    // NaN has no integer counterpart and would fail both range tests below, so it is settled first
    // as 0 and inexact.
    if (std::isnan(v)) {
        Store<T>(out, 0);
        return false;
    }
    double lo = static_cast<double>(std::numeric_limits<T>::min());
    double hi = static_cast<double>(std::numeric_limits<T>::max());
    // Example for SInt8: 2.7 becomes 2 and returns false because 2 differs from 2.7; 300.0 is
    // clamped to 127 and returns false as out of range.
    double t = std::trunc(v);
    T r;
    bool inRange = t >= lo && t <= hi;
    // Clamping must come before the cast, since casting a double outside the integer's range is
    // undefined. The >= test matters for SInt64, where hi is 2^63 and does not itself fit.
    if (t < lo)
        r = std::numeric_limits<T>::min();
    else if (t >= hi)
        r = std::numeric_limits<T>::max();  // hi may round up for 64-bit
    else
        r = static_cast<T>(t);
    Store<T>(out, r);
    return inRange && t == v && static_cast<double>(r) == v;
}

}  // namespace

const CFBooleanRef kCFBooleanTrue = &gTrue;
const CFBooleanRef kCFBooleanFalse = &gFalse;

CFTypeID CFBooleanGetTypeID() { return kQYCFTypeIDBoolean; }

// Compares addresses, so just the shared true object counts as true; null gives false.
Boolean CFBooleanGetValue(CFBooleanRef boolean) { return boolean == kCFBooleanTrue; }

CFTypeID CFNumberGetTypeID() { return kQYCFTypeIDNumber; }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr)
{
    CFNumberType canon = Canonical(theType);
    // Rejecting unknown types here is what allows the default case below to assume a 64-bit
    // integer.
    if (!canon || !valuePtr)
        return nullptr;
    auto* n = new QYCFNumber;
    n->type = canon;
    // Switches on the requested type, whose width is that of the caller's variable. The default
    // case takes SInt64, Long, LongLong, CFIndex and NSInteger.
    switch (theType) {
        case kCFNumberSInt8Type:
        case kCFNumberCharType: n->i = Load<SInt8>(valuePtr); break;
        case kCFNumberSInt16Type:
        case kCFNumberShortType: n->i = Load<SInt16>(valuePtr); break;
        case kCFNumberSInt32Type:
        case kCFNumberIntType: n->i = Load<SInt32>(valuePtr); break;
        case kCFNumberFloat32Type:
        case kCFNumberFloatType: n->d = Load<float>(valuePtr); break;
        case kCFNumberFloat64Type:
        case kCFNumberDoubleType:
        case kCFNumberCGFloatType: n->d = Load<double>(valuePtr); break;
        default: n->i = Load<SInt64>(valuePtr); break;
    }
    return n;
}

CFNumberType CFNumberGetType(CFNumberRef number) { return number ? number->type : 0; }

CFIndex CFNumberGetByteSize(CFNumberRef number)
{
    if (!number)
        return 0;
    // The stored type is canonical, so the default covers SInt64 and Float64 alone.
    switch (number->type) {
        case kCFNumberSInt8Type: return 1;
        case kCFNumberSInt16Type: return 2;
        case kCFNumberSInt32Type:
        case kCFNumberFloat32Type: return 4;
        default: return 8;
    }
}

Boolean CFNumberIsFloatType(CFNumberRef number) { return number && number->IsFloat(); }

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr)
{
    CFNumberType want = Canonical(theType);
    if (!number || !want || !valuePtr)
        return false;
    // From here on valuePtr is written on every path, also when the answer is false.
    if (!number->IsFloat()) {
        SInt64 v = number->i;
        switch (want) {
            case kCFNumberSInt8Type: return IntTo<SInt8>(v, valuePtr);
            case kCFNumberSInt16Type: return IntTo<SInt16>(v, valuePtr);
            case kCFNumberSInt32Type: return IntTo<SInt32>(v, valuePtr);
            case kCFNumberSInt64Type: Store<SInt64>(valuePtr, v); return true;
            case kCFNumberFloat32Type: {
                float f = static_cast<float>(v);
                Store<float>(valuePtr, f);
                // Example: 16777217 becomes the float 16777216 and fails the first test. The bound
                // of 2^63 comes before the cast back, because the largest SInt64 rounds up to
                // 2^63, which cannot be cast to SInt64.
                return static_cast<double>(f) == static_cast<double>(v) &&
                       static_cast<double>(v) < 9223372036854775808.0 && static_cast<SInt64>(f) == v;
            }
            default: {
                double d = static_cast<double>(v);
                Store<double>(valuePtr, d);
                // Example: 9007199254740993 (2^53 + 1) becomes 9007199254740992, so casting back
                // gives another integer and the result is false.
                return d < 9223372036854775808.0 && static_cast<SInt64>(d) == v;
            }
        }
    }
    double d = number->d;
    switch (want) {
        case kCFNumberSInt8Type: return FloatTo<SInt8>(d, valuePtr);
        case kCFNumberSInt16Type: return FloatTo<SInt16>(d, valuePtr);
        case kCFNumberSInt32Type: return FloatTo<SInt32>(d, valuePtr);
        case kCFNumberSInt64Type: return FloatTo<SInt64>(d, valuePtr);
        case kCFNumberFloat32Type: {
            float f = static_cast<float>(d);
            Store<float>(valuePtr, f);
            // NaN never equals itself, so it needs its own test to count as carried over. A double
            // such as 0.1 loses digits and returns false.
            return std::isnan(d) || static_cast<double>(f) == d;
        }
        default: Store<double>(valuePtr, d); return true;
    }
}

CFComparisonResult CFNumberCompare(CFNumberRef number, CFNumberRef otherNumber, void*)
{
    // Two integers are compared as integers, because distinct large ones can become the same
    // double. Neither argument may be null.
    if (!number->IsFloat() && !otherNumber->IsFloat()) {
        if (number->i == otherNumber->i)
            return kCFCompareEqualTo;
        return number->i < otherNumber->i ? kCFCompareLessThan : kCFCompareGreaterThan;
    }
    double a = number->IsFloat() ? number->d : static_cast<double>(number->i);
    double b = otherNumber->IsFloat() ? otherNumber->d : static_cast<double>(otherNumber->i);
    if (a < b)
        return kCFCompareLessThan;
    if (a > b)
        return kCFCompareGreaterThan;
    return kCFCompareEqualTo;
}

bool QYCFNumber::Equals(const QYCFObject& other) const
{
    // The cast is unchecked: other must already be known to be a number.
    auto& o = static_cast<const QYCFNumber&>(other);
    if (!IsFloat() && !o.IsFloat())
        return i == o.i;
    double a = IsFloat() ? d : static_cast<double>(i);
    double b = o.IsFloat() ? o.d : static_cast<double>(o.i);
    return a == b;
}

CFHashCode QYCFNumber::Hash() const
{
    // Equal values hash alike whatever their type.
    if (!IsFloat())
        return static_cast<CFHashCode>(i);
    // Whole doubles take the integer path, so 3.0 hashes to 3 like the integer 3, and -0.0 hashes
    // like 0. The limit of 9.2e18 lies just under 2^63 and keeps the cast in range.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
        return static_cast<CFHashCode>(static_cast<SInt64>(d));
    UInt64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    return static_cast<CFHashCode>(bits);
}
