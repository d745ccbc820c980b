/*
 * Checks the value and container types: numbers and booleans, dictionaries, arrays and data, and
 * the reference counting under them. Many assertions read retain counts, so the number of
 * references held by the test and by the containers has to be followed line by line. Containers
 * retain what they are given and release it on replacement, removal or their own end. Lookups go
 * by equality and not by pointer, so numbers of different types or separately made strings can
 * find the same entry.
 */
#include "Platform/CoreFoundation/CFArray.h"
#include "Platform/CoreFoundation/CFData.h"
#include "Platform/CoreFoundation/CFDictionary.h"
#include "Platform/CoreFoundation/CFNumber.h"
#include "Platform/CoreFoundation/CFString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

TEST(CFNumber, ValuesConvertWithTheExactnessResult)
{
    // 70000 is above the SInt16 limit of 32767 but fits SInt32, SInt64 and double exactly.
    SInt32 big = 70000;
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &big);
    EXPECT_EQ(CFNumberGetType(n), kCFNumberSInt32Type);
    EXPECT_FALSE(CFNumberIsFloatType(n));
    SInt16 s16 = 0;
    EXPECT_FALSE(CFNumberGetValue(n, kCFNumberSInt16Type, &s16));  // does not fit
    // The low 16 bits are kept: 70000 - 65536 = 4464. The result tells whether the value is exact,
    // not whether something was stored.
    EXPECT_EQ(s16, static_cast<SInt16>(70000));                    // stored all the same
    SInt64 s64 = 0;
    EXPECT_TRUE(CFNumberGetValue(n, kCFNumberSInt64Type, &s64));
    EXPECT_EQ(s64, 70000);
    double d = 0;
    EXPECT_TRUE(CFNumberGetValue(n, kCFNumberDoubleType, &d));
    EXPECT_EQ(d, 70000.0);
    CFRelease(n);

    double half = 2.5;
    n = CFNumberCreate(nullptr, kCFNumberDoubleType, &half);
    // The type is reported in its fixed-size form, not under the name it was created with; the
    // char type below becomes SInt8 in the same way.
    EXPECT_EQ(CFNumberGetType(n), kCFNumberFloat64Type);
    EXPECT_TRUE(CFNumberIsFloatType(n));
    SInt32 i32 = 0;
    EXPECT_FALSE(CFNumberGetValue(n, kCFNumberSInt32Type, &i32));
    // The fraction is cut off, and the loss makes the call return false.
    EXPECT_EQ(i32, 2);
    float f = 0;
    // 2.5 is a sum of powers of two, so a float holds it exactly, unlike the 0.1 below.
    EXPECT_TRUE(CFNumberGetValue(n, kCFNumberFloatType, &f));
    CFRelease(n);

    double tenth = 0.1;
    n = CFNumberCreate(nullptr, kCFNumberFloat64Type, &tenth);
    EXPECT_FALSE(CFNumberGetValue(n, kCFNumberFloat32Type, &f));  // rounded
    CFRelease(n);

    double huge = 1e300;
    n = CFNumberCreate(nullptr, kCFNumberFloat64Type, &huge);
    EXPECT_FALSE(CFNumberGetValue(n, kCFNumberSInt32Type, &i32));
    // A float source out of range is clamped to the nearest limit, while the integer source above
    // was cut to its low bits.
    EXPECT_EQ(i32, 0x7FFFFFFF);  // clamped, never undefined
    CFRelease(n);

    SInt8 c = -3;
    n = CFNumberCreate(nullptr, kCFNumberCharType, &c);
    EXPECT_EQ(CFNumberGetType(n), kCFNumberSInt8Type);
    UInt8 dummy;
    // An unknown type code gives null, not a number.
    EXPECT_EQ(CFNumberCreate(nullptr, 99, &dummy), nullptr);
    CFRelease(n);
}

TEST(CFNumber, EqualValuesOfDifferentTypesAreEqualKeys)
{
    SInt16 a = 5;
    double b = 5.0;
    CFNumberRef x = CFNumberCreate(nullptr, kCFNumberSInt16Type, &a);
    CFNumberRef y = CFNumberCreate(nullptr, kCFNumberDoubleType, &b);
    EXPECT_TRUE(CFEqual(x, y));
    // A dictionary finds a key by its hash before it compares, so numbers that are equal must hash
    // alike whatever their types.
    EXPECT_EQ(CFHash(x), CFHash(y));
    EXPECT_EQ(CFNumberCompare(x, y, nullptr), kCFCompareEqualTo);
    CFRelease(x);
    CFRelease(y);
}

TEST(CFBoolean, SharedConstants)
{
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
    EXPECT_EQ(CFGetTypeID(kCFBooleanTrue), CFBooleanGetTypeID());
    CFRelease(kCFBooleanTrue);  // changes nothing
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
}

TEST(CFDictionary, FirstValueWinsOnAddAndKeysCompareByValue)
{
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                         &kCFTypeDictionaryValueCallBacks);
    CFStringRef k1 = CFStringCreateWithCString(nullptr, "Top", kCFStringEncodingMacRoman);
    SInt32 one = 1, two = 2;
    CFNumberRef v1 = CFNumberCreate(nullptr, kCFNumberSInt32Type, &one);
    CFNumberRef v2 = CFNumberCreate(nullptr, kCFNumberSInt32Type, &two);
    CFDictionaryAddValue(d, k1, v1);
    CFDictionaryAddValue(d, CFSTR("Top"), v2);  // an equal key: ignored
    EXPECT_EQ(CFDictionaryGetCount(d), 1);
    EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("Top")), v1);
    // One reference from creation and one from the dictionary. The value that was ignored keeps
    // its single one.
    EXPECT_EQ(CFGetRetainCount(v1), 2);
    EXPECT_EQ(CFGetRetainCount(v2), 1);

    CFDictionarySetValue(d, CFSTR("Top"), v2);  // replaces
    EXPECT_EQ(CFDictionaryGetValue(d, k1), v2);
    EXPECT_EQ(CFGetRetainCount(v1), 1);

    // As a key, v1 is retained again and stays so until the dictionary is released.
    CFDictionarySetValue(d, v1, kCFBooleanTrue);  // a number as key
    SInt64 oneWide = 1;
    // The SInt64 1 finds the entry stored under the SInt32 1.
    CFNumberRef k2 = CFNumberCreate(nullptr, kCFNumberSInt64Type, &oneWide);
    EXPECT_EQ(CFDictionaryGetValue(d, k2), kCFBooleanTrue);

    // The caller provides the room; two slots match the two entries. The checks below expect the
    // entries in the order in which their keys were added.
    const void* keys[2];
    const void* values[2];
    CFDictionaryGetKeysAndValues(d, keys, values);
    EXPECT_TRUE(CFEqual(static_cast<CFTypeRef>(keys[0]), k1));
    EXPECT_EQ(values[1], kCFBooleanTrue);

    CFDictionaryRemoveValue(d, CFSTR("Top"));
    EXPECT_EQ(CFDictionaryGetCount(d), 1);
    EXPECT_EQ(CFDictionaryGetValue(d, k1), nullptr);
    EXPECT_EQ(CFGetRetainCount(v2), 1);
    CFRelease(d);
    // The reference that the dictionary held on its key is gone.
    EXPECT_EQ(CFGetRetainCount(v1), 1);
    for (CFTypeRef r : {static_cast<CFTypeRef>(k1), static_cast<CFTypeRef>(k2),
                        static_cast<CFTypeRef>(v1), static_cast<CFTypeRef>(v2)})
        CFRelease(r);
}

TEST(CFArray, MutationsKeepRetainCountsRight)
{
    CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFStringRef x = CFStringCreateWithCString(nullptr, "x", kCFStringEncodingUTF8);
    CFStringRef y = CFStringCreateWithCString(nullptr, "y", kCFStringEncodingUTF8);
    CFArrayAppendValue(a, x);
    CFArrayInsertValueAtIndex(a, 0, y);
    // Two items are present, so index 5 is refused; the array stays y, x.
    CFArrayInsertValueAtIndex(a, 5, y);  // outside: nothing
    EXPECT_EQ(CFArrayGetCount(a), 2);
    EXPECT_EQ(CFArrayGetValueAtIndex(a, 0), y);
    EXPECT_EQ(CFArrayGetValueAtIndex(a, 2), nullptr);
    EXPECT_EQ(CFGetRetainCount(x), 2);
    CFArraySetValueAtIndex(a, 1, y);
    // Replacing x gives up the array's reference to it. The count of 3 for y is the creation
    // reference and one for each of its two places.
    EXPECT_EQ(CFGetRetainCount(x), 1);
    EXPECT_EQ(CFGetRetainCount(y), 3);
    CFArrayRemoveValueAtIndex(a, 0);
    EXPECT_EQ(CFGetRetainCount(y), 2);
    // The constant is another object with the same text, so it is found by value.
    EXPECT_EQ(CFArrayGetFirstIndexOfValue(a, CFRangeMake(0, 1), CFSTR("y")), 0);
    CFRelease(a);
    EXPECT_EQ(CFGetRetainCount(y), 1);
    CFRelease(x);
    CFRelease(y);
}

TEST(CFData, CopiesTheBytes)
{
    UInt8 bytes[] = {1, 2, 3};
    CFDataRef d = CFDataCreate(nullptr, bytes, 3);
    bytes[0] = 9;
    EXPECT_EQ(CFDataGetLength(d), 3);
    EXPECT_EQ(CFDataGetBytePtr(d)[0], 1);
    UInt8 out[2] = {};
    // Three bytes with a start of 2 leave one byte to copy. Without clipping, 5 bytes would go
    // into a buffer of 2.
    CFDataGetBytes(d, CFRangeMake(2, 5), out);  // clipped to the data
    EXPECT_EQ(out[0], 3);
    CFRelease(d);
}

TEST(CFType, RetainCountsAreAtomic)
{
    CFStringRef s = CFStringCreateWithCString(nullptr, "shared", kCFStringEncodingUTF8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The test's own reference keeps the count at 1 or more, so no release in a thread can
        // free the string. A lost update in the 40000 pairs would leave another count at the end.
        threads.emplace_back([s] {
            for (int i = 0; i < 10000; ++i) {
                CFRetain(s);
                CFRelease(s);
            }
        });
    }
    // The joins must come before the count is read, while threads could still be changing it.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(CFGetRetainCount(s), 1);
    CFRelease(s);
}
