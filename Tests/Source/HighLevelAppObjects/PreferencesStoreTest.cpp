// The application's preferences kept in the per-user store folder: what one
// application object writes the next one reads, and a damaged store is kept
// aside before it is replaced.
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include "Platform/CoreFoundation/CFPreferences.h"
#include "Platform/Framework/LListener.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "Source/Data/CoreFoundationInterface/CFConversion.h"
#include "Source/Data/CoreFoundationInterface/CFEnumeratedSettings.h"

#include <initializer_list>
#include <utility>

namespace {

// Reads the raw bytes, past the preferences calls and their cache. A file that cannot be opened
// gives an empty string, so a check that some text is absent also passes when there is no file.
std::string PrefsStoreFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each test gets its own store folder, so the store's cache of a domain
// (kept per file path) starts empty.
class PreferencesStoreTest : public ::testing::Test {
protected:
    // The config home has to be in place before the file path is asked for, because the path is
    // derived from it. fFile keeps this first path even when a test later points XDG_CONFIG_HOME
    // at another folder.
    void SetUp() override
    {
        fConfig.emplace("qy-prefs-store");
        fRoot = fConfig->Root();
        ASSERT_FALSE(fRoot.empty());
        fFile = QYCFPreferencesFileFor(kQYApp);
    }
    // The application object goes first, while the config home it was started under still exists.
    void TearDown() override
    {
        app.reset();
        fConfig.reset();
    }

    // The application's object as the application sets it up at start-up.
    GenericPreferences& StartApplication()
    {
        // Dropping the former object first makes a second call act like a restart of the
        // application. References returned by an earlier call are dead from here on.
        app.reset();
        app = std::make_unique<GenericPreferences>();
        app->AllPreferencesDefined();
        Preferences::SetApplicationWidePreferences(app.get());
        QyntelPrefsObject::DefineApplicationPreferences();
        gPrefsMgr = app.get();
        // This is the step that reads the store, so a test must have its store contents in place
        // before it calls StartApplication.
        app->SynchronizeToFile();
        app->AllPreferencesDefined();
        return *app;
    }

    // Puts the text on disk directly, replacing what was there. The folder is created first
    // because opening an output stream does not create it.
    void WriteStore(const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(fFile).parent_path());
        std::ofstream(fFile, std::ios::binary) << text;
    }

    // The application object is declared last and is therefore destroyed before the config home,
    // the same order TearDown uses.
    std::string fRoot, fFile;
    std::optional<ScopedConfigHome> fConfig;
    std::unique_ptr<GenericPreferences> app;
};

// The preferences are one XML document kept as the text value of a single plist key. Text placed
// between head and tail must therefore have its angle brackets escaped.
const char* const kPrefsStorePlistHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>QyntelPreferences</key>\n\t<string>";
const char* const kPrefsStorePlistTail = "</string>\n</dict>\n</plist>\n";

TEST_F(PreferencesStoreTest, StoreFileLivesInTheConfigFolder)
{
    EXPECT_EQ(fFile, fRoot + "/Qyntel/Qyntel Preferences.plist");
}

TEST_F(PreferencesStoreTest, WhatOneApplicationWritesTheNextReads)
{
    GenericPreferences& first = StartApplication();
    // Nothing is written before the first change.
    EXPECT_FALSE(std::filesystem::exists(fFile));

    // SetPreferenceSource returns the object whose record is to be changed for that id. The
    // address set next contains an ampersand on purpose: it must survive escaping in the inner
    // document and again in the plist around it.
    first.SetPreferenceSource(QY_SignificantFigures)->QY_SignificantFigures = 6;
    *first.SetPreferenceSource(QY_FavoriteURLs)->QY_FavoriteURLs[0] = SString("https://a.example/x?y=1&z=2");
    first.SetPreferenceSource(GW_GraphForeColor)->GW_GraphForeColor = RGBColor{1, 2, 3};
    first.AddDialogAnswer(8, 3, 2);
    first.SetPreferenceSource(QY_RecentItemNumber)->QY_RecentItemNumber = 4;
    // Naming one id still stores the whole document: the figures, address, colour and dialog
    // answer set above are read back below.
    first.Synchronize(QY_RecentItemNumber);
    ASSERT_TRUE(std::filesystem::exists(fFile));

    // The file is well-formed XML for any reader.
    // xmllint comes with scripts/setup (libxml2-utils).
    ASSERT_EQ(::access("/usr/bin/xmllint", X_OK), 0) << "xmllint missing: run scripts/setup";
    // The quotes are needed because the file name contains a space. Only the exit status counts,
    // so the tool's own messages are dropped.
    const std::string command = "/usr/bin/xmllint --noout '" + fFile + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << PrefsStoreFileText(fFile);

    // The next application reads the file itself, not the cache of the first.
    std::filesystem::rename(fFile, fFile + ".moved");
    StartApplication();  // empty store under the old path's cache
    app.reset();
    std::filesystem::rename(fFile + ".moved", fFile);
    // The store caches by file path. A copy under a second root has a path not used before, so the
    // values below can only come from the file.
    const std::string otherRoot = fRoot + "/other";
    std::filesystem::create_directories(otherRoot + "/Qyntel");
    std::filesystem::copy_file(fFile, otherRoot + "/Qyntel/Qyntel Preferences.plist");
    ::setenv("XDG_CONFIG_HOME", otherRoot.c_str(), 1);

    GenericPreferences& next = StartApplication();
    EXPECT_EQ(next.GetSigFigs(), 6);
    ASSERT_EQ(next.OwnRecord().QY_FavoriteURLs.GetCount(), 1);
    EXPECT_EQ(Str(*next.OwnRecord().QY_FavoriteURLs[0]), "https://a.example/x?y=1&z=2");
    // The colour was stored as 1, 2, 3, so its middle component, green, must read 2.
    EXPECT_EQ(next.OwnRecord().GW_GraphForeColor.green, 2);
    EXPECT_EQ(next.OwnRecord().QY_RecentItemNumber, 4);
    SInt32 answer = 0;
    // The first two arguments are the key given to AddDialogAnswer and the third receives the
    // stored answer, here 2.
    EXPECT_TRUE(next.GetPreviousDialogAnswer(8, 3, answer));
    EXPECT_EQ(answer, 2);
    // Reading writes the document straight back in the current form.
    EXPECT_TRUE(std::filesystem::exists(otherRoot + "/Qyntel/Qyntel Preferences.plist"));
}

TEST_F(PreferencesStoreTest, DocumentReadOnlyInPartIsKeptAside)
{
    // Significant figures come before the break; the rest is lost text.
    const std::string damaged = std::string(kPrefsStorePlistHead) +
                                "&lt;Preferences QY_SignificantFigures=\"5\"&gt;&lt;QY_FavoriteURLs&gt;&lt;Str" + kPrefsStorePlistTail;
    // The plist itself is complete, but the document inside it stops in the middle of a tag. The
    // attribute before the break can still be read, so the figures become 5 rather than the
    // default 3.
    WriteStore(damaged);

    GenericPreferences& p = StartApplication();
    EXPECT_EQ(p.GetSigFigs(), 5);
    ASSERT_TRUE(std::filesystem::exists(fFile + ".damaged"));
    // The copy aside must match byte for byte, which keeps the lost part available for recovery by
    // hand.
    EXPECT_EQ(PrefsStoreFileText(fFile + ".damaged"), damaged);
    // The store now holds the whole document again.
    EXPECT_NE(PrefsStoreFileText(fFile), damaged);
    // The rewritten document carries over the value that was rescued, not the default.
    EXPECT_NE(PrefsStoreFileText(fFile).find("QY_SignificantFigures=\"5\""), std::string::npos);
}

TEST_F(PreferencesStoreTest, UnreadableStoreFileIsKeptAsideAndEarlierCopiesStay)
{
    // This first write also creates the folder, which the plain stream below relies on. Its text
    // is replaced by the broken plist before the application starts.
    WriteStore("an older copy");
    // A copy kept aside at an earlier start stays as it is.
    std::ofstream(fFile + ".damaged", std::ios::binary) << "first";
    // The text ends inside a key name, so not even the outer plist can be parsed and no value is
    // rescued.
    const std::string broken = "<?xml version=\"1.0\"?><plist><dict><key>QyntelPref";
    WriteStore(broken);

    GenericPreferences& p = StartApplication();
    // With nothing readable, the default of 3 figures applies.
    EXPECT_EQ(p.GetSigFigs(), 3);
    EXPECT_EQ(PrefsStoreFileText(fFile + ".damaged"), "first");
    // Since the plain .damaged name is taken, the new copy gets the suffix -1 and the earlier one
    // keeps its text.
    EXPECT_EQ(PrefsStoreFileText(fFile + ".damaged-1"), broken);

    p.SetPreferenceSource(QY_SignificantFigures)->QY_SignificantFigures = 7;
    p.Synchronize(QY_SignificantFigures);
    EXPECT_NE(PrefsStoreFileText(fFile).find("QyntelPreferences"), std::string::npos);
    // An ordinary write after the recovery leaves the copies aside as they are.
    EXPECT_EQ(PrefsStoreFileText(fFile + ".damaged-1"), broken);
}

TEST_F(PreferencesStoreTest, WholeDocumentIsNotCopiedAside)
{
    GenericPreferences& p = StartApplication();
    p.SetPreferenceSource(QY_SignificantFigures)->QY_SignificantFigures = 4;
    p.Synchronize(QY_SignificantFigures);
    app.reset();
    // The intact file is moved to a root of its own for the same reason as before: under the old
    // path the cache could answer instead of the file.
    const std::string otherRoot = fRoot + "/again";
    std::filesystem::create_directories(otherRoot + "/Qyntel");
    std::filesystem::copy_file(fFile, otherRoot + "/Qyntel/Qyntel Preferences.plist");
    ::setenv("XDG_CONFIG_HOME", otherRoot.c_str(), 1);
    EXPECT_EQ(StartApplication().GetSigFigs(), 4);
    EXPECT_FALSE(std::filesystem::exists(otherRoot + "/Qyntel/Qyntel Preferences.plist.damaged"));
}

TEST_F(PreferencesStoreTest, ObjectsOutsideTheStoreNeverWrite)
{
    StartApplication();
    GenericPreferences workspace;
    // The workspace falls back on the application for ids it does not define, but the figures set
    // here stay in its own record. Neither form of Synchronize writes them, so no store file
    // appears.
    workspace.SetSource(app.get());
    workspace.SetPreferenceSource(QY_SignificantFigures)->QY_SignificantFigures = 5;
    workspace.Synchronize(QY_SignificantFigures);
    workspace.Synchronize();
    EXPECT_FALSE(std::filesystem::exists(fFile));
    // An application-wide id written through the workspace reaches the store.
    workspace.SetPreferenceSource(QY_RecentItemNumber)->QY_RecentItemNumber = 3;
    // The recent item number belongs to the application, so SetPreferenceSource led to the
    // application's record and this call passes through to the store.
    workspace.Synchronize(QY_RecentItemNumber);
    EXPECT_TRUE(std::filesystem::exists(fFile));
}

// ---- the older layout -----------------------------------------------------------------------

void SetOlderPref(const char* key, CFTypeRef value)
{
    // Takes over the caller's reference to value and releases it after the store has its own. A
    // null value removes the key. Callers must pass a reference they own, hence the CFRetain
    // around the shared boolean constants.
    CFStringRef k = MakeCFType(SString(key));
    CFPreferencesSetAppValue(k, value, kQYApp);
    CFRelease(k);
    if (value != nullptr) CFRelease(value);
}

bool OlderPrefPresent(const char* key)
{
    CFStringRef k = MakeCFType(SString(key));
    CFTypeRef v = CFPreferencesCopyAppValue(k, kQYApp);
    CFRelease(k);
    if (v != nullptr) CFRelease(v);
    // The reference is already released here; only the pointer is compared with null, and the
    // object is not touched.
    return v != nullptr;
}

TEST_F(PreferencesStoreTest, OlderLayoutIsConvertedAndItsKeysRemovedWithTheNextWrite)
{
    // Each value is stored under a key of its own, in the type the older layout used. The two
    // application and file format codes come in different forms, one as text and one as a number,
    // and both must end as an OSType.
    SetOlderPref("QY_SignificantFigures", MakeCFType(SInt32(6)));
    SetOlderPref("WS_AutoSave", CFRetain(MakeCFType(false)));
    SetOlderPref("QY_RecentItemNumber", MakeCFType(UInt32(4)));
    SetOlderPref("Gr_GraphicsFileFormat", MakeCFType(SString("PNGf")));
    SetOlderPref("TE_DefaultApplication", MakeCFType(UInt32('XCEL')));
    // Extra 4.5 with decades 0 is the known slip of two exchanged values, so reading swaps them:
    // decades becomes 4.5 and extra 0.
    SetOlderPref("DT_32BitFPExtra", MakeCFType(4.5f));
    SetOlderPref("DT_32BitFPDecades", MakeCFType(0.0f));
    SetOlderPref("QY_DisableSMP", CFRetain(MakeCFType(true)));
    SetOlderPref("QY_IgnorePnGKeyword", CFRetain(MakeCFType(true)));   // never part of that layout
    // Text that is no number cannot be converted, so the default 0.7 stays.
    SetOlderPref("QY_MemoryUtilization", MakeCFType(SString("not a number")));
    CFPreferencesAppSynchronize(kQYApp);

    GenericPreferences& p = StartApplication();
    const PreferencesRecord& r = p.OwnRecord();
    EXPECT_EQ(r.QY_SignificantFigures, 6);
    EXPECT_FALSE(r.WS_AutoSave);
    EXPECT_EQ(r.QY_RecentItemNumber, 4);
    EXPECT_EQ(r.Gr_GraphicsFileFormat, OSType('PNGf'));
    EXPECT_EQ(r.TE_DefaultApplication, OSType('XCEL'));
    EXPECT_FLOAT_EQ(r.DT_32BitFPDecades, 4.5f);
    EXPECT_FLOAT_EQ(r.DT_32BitFPExtra, 0.0f);
    // The stored value was true, yet it is not taken over. Its key is still removed with the
    // others at the next write.
    EXPECT_FALSE(r.QY_DisableSMP);
    EXPECT_FALSE(r.QY_IgnorePnGKeyword);
    EXPECT_FLOAT_EQ(r.QY_MemoryUtilization, 0.7f);
    // No layout record was stored, so these two counts must have been filled in with something
    // other than 0.
    EXPECT_NE(r.LE_DefaultViewInformation.defaultColumns, 0);
    EXPECT_NE(r.LE_DefaultViewInformation.batchPanelsPerPage, 0);
    // Compares the whole records, so the graph labels must match the axes in each text trait.
    EXPECT_EQ(std::memcmp(&r.LE_GraphLabelTraits, &r.LE_GraphAxesTraits, sizeof(TextTraitsRecord)), 0);

    // Nothing is written until the first change; then the old keys are gone.
    EXPECT_EQ(PrefsStoreFileText(fFile).find("QyntelPreferences"), std::string::npos);
    // One changed id is enough to write the new document and drop the converted keys in the same
    // step.
    p.Synchronize(QY_RecentItemNumber);
    const std::string stored = PrefsStoreFileText(fFile);
    EXPECT_NE(stored.find("QyntelPreferences"), std::string::npos);
    for (const char* gone : {"<key>QY_SignificantFigures</key>", "<key>QY_DisableSMP</key>", "<key>WS_AutoSave</key>"})
        EXPECT_EQ(stored.find(gone), std::string::npos) << gone;
    // A key outside the older layout is not the converter's to delete, so it survives the write.
    EXPECT_NE(stored.find("<key>QY_IgnorePnGKeyword</key>"), std::string::npos);
}

// A dictionary of text keys and values, as the older layout stored records.
CFMutableDictionaryRef OlderRecord(std::initializer_list<std::pair<const char*, CFTypeRef>> entries)
{
    CFMutableDictionaryRef d =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // The dictionary retains what it is given, so the references created for key and value are
    // released at once. The caller owns the returned dictionary and normally hands it on to
    // SetOlderPref or OlderList.
    for (const auto& [key, value] : entries) {
        CFStringRef k = MakeCFType(SString(key));
        CFDictionarySetValue(d, k, value);
        CFRelease(k);
        CFRelease(value);
    }
    return d;
}

// Keeps the order of the items and takes over their references, as OlderRecord does. The array
// then holds the only ones, and the caller owns the array.
CFMutableArrayRef OlderList(std::vector<CFTypeRef> items)
{
    CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (CFTypeRef item : items) {
        CFArrayAppendValue(a, item);
        CFRelease(item);
    }
    return a;
}

// Width and justification are the same for each column; only the tab position, value type and
// heading matter to the tests.
CFTypeRef OlderColumn(SInt16 tab, const char* type, const char* heading)
{
    return OlderRecord({{"Tab Position", MakeCFType(tab)},
                        {"Column Width", MakeCFType(SInt16(80))},
                        {"Justification", MakeCFType(SString("Right"))},
                        {"Value Type", MakeCFType(SString(type))},
                        {"Heading", MakeCFType(SString(heading))}});
}

TEST_F(PreferencesStoreTest, OlderValuesStoredByNameOrAsRecordsAreConvertedAndRemoved)
{
    // A freshly constructed record supplies the factory values to compare with.
    PreferencesRecord factory;
    // Values other than the factory ones, in the forms the older layout wrote.
    SetOlderPref("QY_DefaultTaskWindowPosition", TaskWindowPosToCFType(3));
    SetOlderPref("Gr_GraphicsCompression", CompressionQualityToCFType(1));
    SetOlderPref("GW_SubsetsGraphType", SubsetGraphTypeToCFType(3));
    SetOlderPref("GW_DefaultGraphType", GraphTypeToCFType(kCFGraphTypes[1]));
    SetOlderPref("GW_DefaultGraphFlags", GraphFlagsToCFType(0x0003));
    SetOlderPref("PR_FooterPictPosition", PositionToCFType(2));
    SetOlderPref("PR_HeaderPictJustification", JustificationToCFType(2));
    SetOlderPref("LE_LegendPosition", LegendPositionToCFType(4));
    SetOlderPref("LE_DefaultBatchOutput", BatchOutputToCFType(static_cast<SInt32>(kCFReportCodes[3])));
    SetOlderPref("GW_DefaultWindowSize", GWSizeToCFType(2));
    SetOlderPref("TE_DefaultStatistic", TEStatToCFType(1));
    // Starts from the factory layout and changes two fields, so both can be told from values that
    // were never converted.
    LayoutInfoRec layout = factory.LE_DefaultViewInformation;
    layout.defaultColumns = 6;
    layout.printColumns = 3;
    SetOlderPref("LE_DefaultViewInformation", MakeCFType(layout));
    std::vector<CFTypeRef> blues;
    // The list needs exactly one entry for each legend colour; a list one short is refused as a
    // whole in the next test.
    for (int i = 0; i < kNumberOfLegendColors; ++i) blues.push_back(OlderRecord({{"Name", MakeCFType(SString("Blue"))}}));
    SetOlderPref("LE_LegendColors", OlderList(blues));
    SetOlderPref("WS_ColumnInformation", OlderList({OlderColumn(0, "Name", "Sample"), OlderColumn(90, "Count", "#")}));
    // Of these two entries the IconRegion one is dropped, which leaves the Keyword entry at index
    // 0.
    SetOlderPref("WS_SortCriteria", OlderList({OlderColumn(0, "IconRegion", ""), OlderColumn(0, "Keyword", "$DATE")}));
    CFPreferencesAppSynchronize(kQYApp);

    GenericPreferences& p = StartApplication();
    const PreferencesRecord& r = p.OwnRecord();
    // Holding the factory value beside the expected one guards against a case that would pass
    // without any conversion: 3 proves nothing if the factory value is 3 as well.
    struct Row {
        const char* key;
        SInt32 got, factoryValue, expected;
    } rows[] = {
        {"QY_DefaultTaskWindowPosition", r.QY_DefaultTaskWindowPosition, factory.QY_DefaultTaskWindowPosition, 3},
        {"Gr_GraphicsCompression", r.Gr_GraphicsCompression, factory.Gr_GraphicsCompression, 1},
        {"GW_SubsetsGraphType", r.GW_SubsetsGraphType, factory.GW_SubsetsGraphType, 3},
        {"GW_DefaultGraphType", r.GW_DefaultGraphType, factory.GW_DefaultGraphType, kCFGraphTypes[1]},
        {"GW_DefaultGraphFlags", r.GW_DefaultGraphFlags, factory.GW_DefaultGraphFlags, 3},
        {"PR_FooterPictPosition", r.PR_FooterPictPosition, factory.PR_FooterPictPosition, 2},
        {"PR_HeaderPictJustification", r.PR_HeaderPictJustification, factory.PR_HeaderPictJustification, 2},
        {"LE_LegendPosition", r.LE_LegendPosition, factory.LE_LegendPosition, 4},
        {"LE_DefaultBatchOutput", r.LE_DefaultBatchOutput, factory.LE_DefaultBatchOutput,
         static_cast<SInt32>(kCFReportCodes[3])},
        {"GW_DefaultWindowSize", r.GW_DefaultWindowSize, factory.GW_DefaultWindowSize, 2},
        {"TE_DefaultStatistic", r.TE_DefaultStatistic, factory.TE_DefaultStatistic, 1},
        {"LE_DefaultViewInformation", r.LE_DefaultViewInformation.defaultColumns,
         factory.LE_DefaultViewInformation.defaultColumns, 6},
    };
    for (const Row& row : rows) {
        EXPECT_NE(row.expected, row.factoryValue) << row.key << ": the case must change something";
        EXPECT_EQ(row.got, row.expected) << row.key;
    }
    EXPECT_EQ(r.LE_DefaultViewInformation.printColumns, 3);
    // Colours are stored by name, and Blue stands for full blue, the largest value of a 16-bit
    // component.
    for (const RGBColor& c : r.LE_LegendColors) EXPECT_EQ(c.blue, 65535);
    ASSERT_NE(r.WS_ColumnInformation.Get(), nullptr);
    // The columns lie one after another in a single memory handle, so its size gives their number:
    // two records here.
    ASSERT_EQ(GetHandleSize(r.WS_ColumnInformation.Get()), static_cast<Size>(2 * sizeof(SVColumn)));
    const auto* columns = reinterpret_cast<const SVColumn*>(*r.WS_ColumnInformation.Get());
    EXPECT_EQ(columns[1].tabPosition, 90);
    // The heading is a Pascal string: its first byte holds the length and the text starts at the
    // second.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(columns[0].heading + 1), columns[0].heading[0]), "Sample");
    // The sort list loses its entries without a value type.
    ASSERT_EQ(r.WS_SortCriteria.GetCount(), 1);
    EXPECT_EQ(r.WS_SortCriteria[0].columnType, 5);

    p.Synchronize(QY_RecentItemNumber);
    const std::string stored = PrefsStoreFileText(fFile);
    for (const char* gone : {"<key>GW_DefaultGraphFlags</key>", "<key>LE_LegendColors</key>", "<key>WS_SortCriteria</key>",
                             "<key>LE_DefaultViewInformation</key>"})
        EXPECT_EQ(stored.find(gone), std::string::npos) << gone;
}

// A structure is taken over completely or not at all; a partly usable one must not mix with the
// factory values.
TEST_F(PreferencesStoreTest, OlderStructuresThatDoNotConvertWholeLeaveTheFactoryValues)
{
    PreferencesRecord factory;
    std::vector<CFTypeRef> reds;
    for (int i = 0; i < kNumberOfLegendColors - 1; ++i) reds.push_back(OlderRecord({{"Name", MakeCFType(SString("Red"))}}));
    SetOlderPref("LE_LegendColors", OlderList(reds));   // one short
    // This column has a heading but no tab position, so the whole list is refused and the handle
    // stays null.
    SetOlderPref("WS_ColumnInformation", OlderList({OlderRecord({{"Heading", MakeCFType(SString("no tab"))}})}));
    SetOlderPref("GW_DefaultGraphType", MakeCFType(SInt32(5)));   // a number, not a name
    // The flags are expected as the structure GraphFlagsToCFType builds, so plain text is refused.
    SetOlderPref("GW_DefaultGraphFlags", MakeCFType(SString("flags")));
    CFPreferencesAppSynchronize(kQYApp);

    const PreferencesRecord& r = StartApplication().OwnRecord();
    EXPECT_EQ(std::memcmp(r.LE_LegendColors, factory.LE_LegendColors, sizeof factory.LE_LegendColors), 0);
    EXPECT_EQ(r.WS_ColumnInformation.Get(), nullptr);
    EXPECT_EQ(r.GW_DefaultGraphType, factory.GW_DefaultGraphType);
    EXPECT_EQ(r.GW_DefaultGraphFlags, factory.GW_DefaultGraphFlags);
}

TEST_F(PreferencesStoreTest, OlderFPValuesOtherThanTheKnownSlipStayAsRead)
{
    SetOlderPref("DT_32BitFPExtra", MakeCFType(4.5f));
    // Decades is 2 rather than 0, so this is not the slip of exchanged values and both numbers
    // stay where they are.
    SetOlderPref("DT_32BitFPDecades", MakeCFType(2.0f));
    GenericPreferences& p = StartApplication();
    EXPECT_FLOAT_EQ(p.OwnRecord().DT_32BitFPExtra, 4.5f);
    EXPECT_FLOAT_EQ(p.OwnRecord().DT_32BitFPDecades, 2.0f);
}

TEST_F(PreferencesStoreTest, DocumentWinsOverOlderKeysWhichStayUntouched)
{
    GenericPreferences& first = StartApplication();
    first.OwnRecord().QY_SignificantFigures = 5;
    // The record was changed directly, so this call only serves to write the document, which then
    // holds 5.
    first.Synchronize(QY_RecentItemNumber);
    // The same file now holds the document with 5 and an older key with 7; the document has to
    // win.
    SetOlderPref("QY_SignificantFigures", MakeCFType(SInt32(7)));
    CFPreferencesAppSynchronize(kQYApp);
    app.reset();
    const std::string otherRoot = fRoot + "/both";
    std::filesystem::create_directories(otherRoot + "/Qyntel");
    std::filesystem::copy_file(fFile, otherRoot + "/Qyntel/Qyntel Preferences.plist");
    ::setenv("XDG_CONFIG_HOME", otherRoot.c_str(), 1);
    EXPECT_EQ(StartApplication().GetSigFigs(), 5);
    // The lookup goes to the second root by now. The older key is still there because no
    // conversion took place.
    EXPECT_TRUE(OlderPrefPresent("QY_SignificantFigures"));
}

// ---- preference sets ---------------------------------------------------------------------------

class PrefSetMessageCounter : public LListener {
public:
    // Keeps the messages in order of arrival, so a test can check both which ones came and how
    // many.
    void ListenToMessage(MessageT message, void*) override { messages.push_back(message); }
    std::vector<MessageT> messages;
};

bool PrefSetStored(const SString& name)
{
    // A set is stored under a key of its own, the prefix followed by its name, apart from the list
    // of names in the record.
    SString key(kPrefSetPrefix);
    key.Append(name);
    CFStringRef cfKey = MakeCFType(key);
    CFTypeRef v = CFPreferencesCopyAppValue(cfKey, kQYApp);
    CFRelease(cfKey);
    if (v != nullptr) CFRelease(v);
    return v != nullptr;
}

TEST_F(PreferencesStoreTest, SwitchingToASetKeepsPersonalSettingsAndAnnouncesOnce)
{
    GenericPreferences& p = StartApplication();
    PreferencesRecord& r = p.OwnRecord();
    r.QY_SignificantFigures = 6;
    // The members of Rect run top, left, bottom, right, so bottom is 3. That value is checked
    // after the switch.
    r.CW_WindowRect = Rect{1, 2, 3, 4};
    r.CW_ShowMatrix = true;
    r.DV_MinimumEvents = 10;
    *r.QY_FavoriteURLs[0] = SString("https://set.example/");
    // The set takes the values as they are now, with 6 figures; the changes made below must not
    // reach it.
    p.SavePreferenceSet(SString("Lab"), p);
    EXPECT_TRUE(PrefSetStored(SString("Lab")));
    ASSERT_EQ(r.QY_PreferenceSets.GetCount(), 1);

    // The person's own values change after the set was saved.
    r.QY_SignificantFigures = 3;
    r.CW_WindowRect = Rect{0, 0, 0, 0};
    r.CW_ShowMatrix = false;
    r.DV_MinimumEvents = 99;
    *r.QY_FavoriteURLs[0] = SString("https://mine.example/");
    // The answer and the recent item are added after saving, so the set knows neither. They must
    // still be present after the switch.
    p.AddDialogAnswer(137, 14, 1);
    SString recent("https://host.example/w.wsp");
    p.AddToRecentItems(recent);

    PrefSetMessageCounter listener;
    p.AddListener(&listener);
    // Menu commands map to sets by their distance from the first one. With a single set only
    // distance 0 is valid; one above or below is refused without a message.
    EXPECT_FALSE(p.SwitchToPreferenceSet(QyntelAppPreferences::kFirstPreferenceSetCommand + 1));
    EXPECT_FALSE(p.SwitchToPreferenceSet(QyntelAppPreferences::kFirstPreferenceSetCommand - 1));
    EXPECT_TRUE(listener.messages.empty());
    EXPECT_TRUE(p.SwitchToPreferenceSet(QyntelAppPreferences::kFirstPreferenceSetCommand));
    // Many values change at once, yet the listener must hear of it a single time.
    EXPECT_EQ(listener.messages, std::vector<MessageT>{msg_PreferencesChanged});
    // The listener is local to this test while the application object lives until TearDown, so it
    // is detached here.
    p.RemoveListener(&listener);

    EXPECT_EQ(p.GetSigFigs(), 6);
    EXPECT_EQ(r.CW_WindowRect.bottom, 3);   // switches with the set
    EXPECT_FALSE(r.CW_ShowMatrix);          // kept
    EXPECT_EQ(r.DV_MinimumEvents, 99);
    EXPECT_EQ(Str(*r.QY_FavoriteURLs[0]), "https://mine.example/");
    EXPECT_EQ(r.QY_RecentWorkspaces.GetCount(), 1);
    EXPECT_EQ(r.QY_PreferenceSets.GetCount(), 1);
    SInt32 answer = 0;
    EXPECT_TRUE(p.GetPreviousDialogAnswer(137, 14, answer));

    // The stored document already holds the kept values.
    const std::string stored = PrefsStoreFileText(fFile);
    // The switch itself has written the document, with no Synchronize here: the kept 99 stands
    // beside the 6 taken from the set.
    EXPECT_NE(stored.find("DV_MinimumEvents=\"99\""), std::string::npos);
    EXPECT_NE(stored.find("QY_SignificantFigures=\"6\""), std::string::npos);
}

TEST_F(PreferencesStoreTest, SavingUnderAnExistingNameReplacesAndDeletingRemoves)
{
    GenericPreferences& p = StartApplication();
    p.OwnRecord().QY_SignificantFigures = 5;
    p.SavePreferenceSet(SString("A"), p);
    p.SavePreferenceSet(SString("B"), p);
    p.OwnRecord().QY_SignificantFigures = 7;
    p.SavePreferenceSet(SString("A"), p);
    // Saving A again replaces its values in place. The list still holds two names, and A keeps
    // index 0 and with it the first menu command.
    ASSERT_EQ(p.OwnRecord().QY_PreferenceSets.GetCount(), 2);
    EXPECT_EQ(Str(*p.OwnRecord().QY_PreferenceSets[0]), "A");

    p.OwnRecord().QY_SignificantFigures = 3;
    EXPECT_TRUE(p.SwitchToPreferenceSet(QyntelAppPreferences::kFirstPreferenceSetCommand));
    // The first command leads to A, whose second saving held 7; the 5 of the first saving is gone.
    EXPECT_EQ(p.GetSigFigs(), 7);

    p.DeletePreferenceSet(SString("A"));
    EXPECT_FALSE(PrefSetStored(SString("A")));
    EXPECT_TRUE(PrefSetStored(SString("B")));
    ASSERT_EQ(p.OwnRecord().QY_PreferenceSets.GetCount(), 1);
    // B moves up to index 0, so the menu command that used to select A now selects B.
    EXPECT_EQ(Str(*p.OwnRecord().QY_PreferenceSets[0]), "B");
    // The deletion reaches the file at once, without a separate Synchronize.
    EXPECT_EQ(PrefsStoreFileText(fFile).find("PreferenceSetA"), std::string::npos);
}

TEST_F(PreferencesStoreTest, ASetWithoutAStoredValueLeavesValuesUndefinedButInPlace)
{
    GenericPreferences& p = StartApplication();
    // A dialog's working copy follows the application.
    GenericPreferences copy;
    copy.CopyPreferencesFrom(p, false);
    copy.SetSource(&p);
    // The copy now has a value of its own, 6, while the application it follows still has 3.
    copy.SetPreferenceSource(QY_SignificantFigures)->QY_SignificantFigures = 6;
    SString key("PreferenceSetMissing");
    // The key has no stored value. The switch marks the figures as undefined but does not clear
    // the 6 in the record.
    copy.SwitchToPreferences(key);
    EXPECT_FALSE(copy.DefinesPreference(QY_SignificantFigures));
    EXPECT_EQ(copy.OwnRecord().QY_SignificantFigures, 6);
    // Reading goes by what is defined, so the copy's own 6 is passed over and the application's 3
    // is returned.
    EXPECT_EQ(copy.GetSigFigs(), 3);
    EXPECT_EQ(copy.OwnRecord().Gr_GraphicsFileFormat, 0u);   // codes read as none
}

}  // namespace
