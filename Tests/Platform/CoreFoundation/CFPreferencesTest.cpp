/*
 * Runs values through the CFPreferences calls and checks both what those calls hand back and the
 * plist file that results on disk. The tests share a fixture that sets up a new configuration root
 * for each of them, so expected paths are built from mRoot. A value that is set stays pending
 * until CFPreferencesAppSynchronize writes it; with nothing pending, the same call reads the file
 * back. The round-trip test therefore synchronizes twice before it copies a value, and the damage
 * test writes the file by hand and synchronizes to load it.
 */
#include "Platform/CoreFoundation/CoreFoundation.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Points the preferences folder at a fresh temporary folder for one test.
class PreferencesFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scoped folder must exist before its root is read. The assertion stops the test on an
        // empty root, with which the expected paths would start at the top of the file system.
        mConfig.emplace("qy-prefs");
        mRoot = mConfig->Root();
        ASSERT_FALSE(mRoot.empty());
    }
    void TearDown() override
    {
        mConfig.reset();
    }
    // directory_iterator throws when the folder is missing, so this is called after a synchronize
    // has created it. The order of the names is unspecified, which does not matter while one entry
    // is expected.
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(mRoot + "/Qyntel"))
            names.push_back(e.path().filename().string());
        return names;
    }

    std::string mRoot;
    // Optional, so that the folder is made in SetUp and given up in TearDown instead of living
    // exactly as long as the fixture object.
    std::optional<ScopedConfigHome> mConfig;
};

}  // namespace

TEST_F(PreferencesFolder, EveryValueKindRoundTripsThroughTheFile)
{
    CFStringRef app = CFSTR("Test Domain");
    EXPECT_EQ(QYCFPreferencesFileFor(app), mRoot + "/Qyntel/Test Domain.plist");

    SInt8 i8 = -8;
    SInt16 i16 = -1600;
    SInt32 i32 = 2000000000;
    SInt64 i64 = -9000000000000000000;
    // Neither 0.1f nor 1/3 has an exact short decimal form, so they come back equal only if the
    // file holds enough digits.
    float f32 = 0.1f;
    double f64 = 1.0 / 3.0;
    UInt8 bytes[] = {0, 1, 0xFE, 0xFF, '<'};
    // Text with markup characters, a CR, a control character, a lone surrogate half.
    UniChar chars[] = {'a', '<', '&', '>', 0x0D, 0x01, 0xD800, 0x00E9};
    // The count 8 is in UTF-16 units. An XML parser turns a raw CR into LF, XML 1.0 has no form
    // for 0x01, and a lone 0xD800 has no valid UTF-8, so plain escaped text could not carry this
    // string.
    CFStringRef text = CFStringCreateWithCharacters(nullptr, chars, 8);
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    // The array and this table hold separate references. The loop at the end of the test releases
    // the table's, including the one for text, which is why text has no release of its own.
    CFTypeRef values[] = {
        CFNumberCreate(nullptr, kCFNumberSInt8Type, &i8),
        CFNumberCreate(nullptr, kCFNumberSInt16Type, &i16),
        CFNumberCreate(nullptr, kCFNumberSInt32Type, &i32),
        CFNumberCreate(nullptr, kCFNumberSInt64Type, &i64),
        CFNumberCreate(nullptr, kCFNumberFloat32Type, &f32),
        CFNumberCreate(nullptr, kCFNumberFloat64Type, &f64),
        CFDataCreate(nullptr, bytes, sizeof bytes),
        text,
        kCFBooleanTrue,
        kCFBooleanFalse,
        CFURLCreateWithString(nullptr, CFSTR("http://h/a%20b"), nullptr),
    };
    for (CFTypeRef v : values)
        CFArrayAppendValue(array, v);
    CFDictionarySetValue(dict, CFSTR("Nested"), array);
    CFArrayRef emptyArray = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFDictionarySetValue(dict, CFSTR("Empty"), emptyArray);
    // The dictionary has retained the empty array by now, so it lives on until the dictionary lets
    // it go.
    CFRelease(emptyArray);

    CFPreferencesSetAppValue(CFSTR("Everything"), dict, app);
    CFPreferencesSetAppValue(CFSTR("Gone"), kCFBooleanTrue, app);
    // A null value removes the key. Set and removal both happen before the first synchronize, so
    // the key must be missing after the file is read back.
    CFPreferencesSetAppValue(CFSTR("Gone"), nullptr, app);
    ASSERT_TRUE(CFPreferencesAppSynchronize(app));
    // Nothing pending: this reads the file back.
    ASSERT_TRUE(CFPreferencesAppSynchronize(app));

    CFTypeRef back = CFPreferencesCopyAppValue(CFSTR("Everything"), app);
    ASSERT_EQ(CFGetTypeID(back), CFDictionaryGetTypeID());
    // The nested array belongs to the dictionary in back and is usable until back is released.
    auto backArray = static_cast<CFArrayRef>(
        CFDictionaryGetValue(static_cast<CFDictionaryRef>(back), CFSTR("Nested")));
    ASSERT_EQ(CFArrayGetCount(backArray), static_cast<CFIndex>(std::size(values)));
    for (CFIndex i = 0; i < CFArrayGetCount(backArray); ++i) {
        auto v = static_cast<CFTypeRef>(CFArrayGetValueAtIndex(backArray, i));
        EXPECT_TRUE(CFEqual(v, values[i])) << "value " << i;
        // CFEqual takes numbers of different types as equal, so an SInt8 of -8 read back as an
        // SInt64 would pass the check above. The stored type is therefore compared separately.
        if (CFGetTypeID(v) == CFNumberGetTypeID()) {
            EXPECT_EQ(CFNumberGetType(static_cast<CFNumberRef>(v)),
                      CFNumberGetType(static_cast<CFNumberRef>(values[i])));
        }
    }
    EXPECT_EQ(CFPreferencesCopyAppValue(CFSTR("Gone"), app), nullptr);
    CFRelease(back);

    // A change of the original after setting does not reach the store.
    CFArrayRemoveAllValues(array);
    // The nested array is now empty in the caller's dictionary, yet 11 items are still expected
    // from the store. That takes a copy that goes down into nested containers.
    back = CFPreferencesCopyAppValue(CFSTR("Everything"), app);
    backArray = static_cast<CFArrayRef>(
        CFDictionaryGetValue(static_cast<CFDictionaryRef>(back), CFSTR("Nested")));
    EXPECT_EQ(CFArrayGetCount(backArray), static_cast<CFIndex>(std::size(values)));
    CFRelease(back);
    CFRelease(dict);
    CFRelease(array);
    for (CFTypeRef v : values)
        CFRelease(v);
}

TEST_F(PreferencesFolder, WritesReplaceTheFileWholeAndLeaveNoTemporaries)
{
    CFStringRef app = CFSTR("Atomic");
    std::string path = QYCFPreferencesFileFor(app);
    SInt32 n = 1;
    CFNumberRef one = CFNumberCreate(nullptr, kCFNumberSInt32Type, &n);
    CFPreferencesSetAppValue(CFSTR("N"), one, app);
    ASSERT_TRUE(CFPreferencesAppSynchronize(app));
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    // The file may be read and written by its owner and by nobody else.
    EXPECT_EQ(before.st_mode & 0777, 0600u);

    // A further key gives the second synchronize something to write; without a pending change it
    // would read the file and leave the inode as it was.
    CFPreferencesSetAppValue(CFSTR("M"), one, app);
    ASSERT_TRUE(CFPreferencesAppSynchronize(app));
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed over the old
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Atomic.plist"});

    // The target cannot be replaced: failure is reported, nothing is left
    // behind, and the change is still pending for a later try.
    fs::remove(path);
    // A plain file cannot be renamed over a directory, and the file inside also keeps the
    // directory from being removed as an empty one. The single entry expected below is this
    // directory, so a leftover temporary would show as a second name.
    fs::create_directory(path);
    std::ofstream(path + "/keep") << "x";
    CFPreferencesSetAppValue(CFSTR("K"), one, app);
    EXPECT_FALSE(CFPreferencesAppSynchronize(app));
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Atomic.plist"});
    fs::remove_all(path);
    // K is not set again here. Finding it in the file shows that the failed attempt kept the
    // change pending.
    EXPECT_TRUE(CFPreferencesAppSynchronize(app));
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<key>K</key>"), std::string::npos);
    CFRelease(one);
}

TEST_F(PreferencesFolder, DamagedOrHostileFilesReadAsEmpty)
{
    CFStringRef app = CFSTR("Damaged");
    std::string path = QYCFPreferencesFileFor(app);
    // No synchronize has made the folder yet, and an ofstream on a missing folder fails without a
    // word, so the damaged bodies would not reach the reader.
    fs::create_directories(fs::path(path).parent_path());
    // 100000 opening tags of 7 characters make 700000 bytes of nesting, enough to exhaust the
    // stack of a reader that recurses without a limit.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<array>";
    // The first body holds a complete value for A before it breaks off. A null result thus means
    // that the file is dropped whole, not kept up to the fault.
    const std::string bodies[] = {
        "<plist><dict><key>A</key><integer>1</integer>",  // cut short
        "<plist><dict><key>A</key><integer>x</integer></dict></plist>",
        "<plist><dict><key>A</key><string>&bogus;</string></dict></plist>",
        "<plist><dict><key>A</key>" + deep,
        "\xFF\xFE garbage",
    };
    for (const std::string& body : bodies) {
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // the synchronize reads them.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << body;
        EXPECT_TRUE(CFPreferencesAppSynchronize(app));
        EXPECT_EQ(CFPreferencesCopyAppValue(CFSTR("A"), app), nullptr);
    }
    // The same domain must recover once the file is well formed, with a comment, a version and a
    // size attribute accepted on the way.
    std::ofstream(path, std::ios::trunc)
        << "<?xml version=\"1.0\"?>\n<!-- written by hand -->\n<plist version=\"1.0\"><dict>"
           "<key>A</key><integer size=\"16\">-5</integer><key>B</key><true/></dict></plist>\n";
    EXPECT_TRUE(CFPreferencesAppSynchronize(app));
    Boolean valid = false;
    EXPECT_EQ(CFPreferencesGetAppIntegerValue(CFSTR("A"), app, &valid), -5);
    EXPECT_TRUE(valid);
    EXPECT_TRUE(CFPreferencesGetAppBooleanValue(CFSTR("B"), app, &valid));
}

TEST_F(PreferencesFolder, DomainNamesStayInsideTheFolder)
{
    CFStringRef sneaky = CFStr("../../etc/passwd");
    std::string path = QYCFPreferencesFileFor(sneaky);
    // With its separators kept, the name would put the parent at etc, outside the preferences
    // folder. The test leaves open how the separators are replaced.
    EXPECT_EQ(fs::path(path).parent_path().string(), mRoot + "/Qyntel");
    CFStringRef dots = CFStr("..");
    EXPECT_EQ(fs::path(QYCFPreferencesFileFor(dots)).parent_path().string(), mRoot + "/Qyntel");
    CFRelease(sneaky);
    CFRelease(dots);
}
