// The layout editor's records: their packed bytes, damaged lists, the binary
// and XML forms, layouts copied between workspaces through the clipboard and
// the commands' enabled states.
#include "Platform/Framework/UScrap.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Most significant byte first, as the packed lists store each size: 22 becomes 00 00 00 16. The
// casts keep just the low byte of each shifted value.
std::string LeTestBig32(UInt32 v)
{
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

// One packed record: length, type, flags, name, tab, layout data, log.
std::string LeTestRecord(const std::string& name, const std::string& data, SInt16 type = 51, UInt16 flags = 0,
                         const std::string* log = nullptr)
{
    // The body is built first because the length word in front counts everything after itself.
    // "Alpha" with data "abcd" and no log gives 2 + 2 + 5 + 1 + 4 + 4 + 4 = 22.
    std::string body;
    body += static_cast<char>(type >> 8);
    body += static_cast<char>(type);
    body += static_cast<char>(flags >> 8);
    body += static_cast<char>(flags);
    body += name;
    body += '\t';
    body += LeTestBig32(static_cast<UInt32>(data.size())) + data;
    // A missing log is the size word 0xFFFFFFFF with no bytes after it, which differs from an
    // empty log, whose size word would be 0.
    body += log != nullptr ? LeTestBig32(static_cast<UInt32>(log->size())) + *log : LeTestBig32(0xFFFFFFFF);
    return LeTestBig32(static_cast<UInt32>(body.size())) + body;
}

// Joins already packed records under one total. The total leaves out its own four bytes, and an
// empty string gives a valid list of total 0.
std::string LeTestList(const std::string& records)
{
    return LeTestBig32(static_cast<UInt32>(records.size())) + records;
}

// The caller owns the handle and must dispose of it. The copy is skipped for an empty string, so a
// zero-size block is never written to.
Handle LeTestHandle(const std::string& bytes)
{
    Handle h = NewHandle(static_cast<Size>(bytes.size()));
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// Takes over the handle and disposes of it after copying, so pass only one that the caller owns,
// such as the result of GetData or DetachDataHandle, and do not use it again.
std::string LeTestBytes(Handle h)
{
    std::string s(*h, static_cast<size_t>(GetHandleSize(h)));
    DisposeHandle(h);
    return s;
}

// The handle is disposed of as soon as SetData returns, so what the tests read from the editor
// afterwards must not depend on it.
void LeTestSetData(FLayoutEditor& editor, const std::string& bytes)
{
    Handle h = LeTestHandle(bytes);
    editor.SetData(h);
    DisposeHandle(h);
}

// Collects the names in row order, counting rows from 0. Names are copied by their length, so
// bytes that would end a C string do not shorten them.
std::vector<std::string> LeTestNames(FLayoutEditor& editor)
{
    std::vector<std::string> names;
    for (SInt32 row = 0; row < editor.CountVisibleElements(); ++row) {
        SString name = editor.GetNthName(row);
        names.emplace_back(name.Data(), static_cast<size_t>(name.Length()));
    }
    return names;
}

// Looks for the text as a part of every notice recorded since the last Reset, so a test that loops
// over cases must reset the double in each pass or an earlier case's notice would still match.
bool LeTestNoticeContains(const char* text)
{
    for (const auto& notice : TheNotificationDouble().notices)
        if (notice.message.find(text) != std::string::npos) return true;
    return false;
}

// The doubles are shared by all tests in the program, so each test starts by clearing recorded
// notices and answers, usage counts and clipboard contents. Tests that loop over cases repeat the
// resets they need.
class FLayoutEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheNotificationDouble().Reset();
        TheTaskApplicationDouble().Reset();
        TheClipboardDouble().Reset();
    }
};

TEST_F(FLayoutEditorTest, TwoLayoutsPackToThePinnedRecordList)
{
    const std::string log = "milestones";
    // The 13 fixed bytes are type 2, flags 2, tab 1 and two size words of 4. Alpha's length is 5 +
    // 4 + 13 = 22 (0x16) and Beta's is 4 + 0 + 10 + 13 = 27. With a length word for each, the
    // total is 26 + 31 = 57 (0x39).
    const std::string bytes = LeTestList(LeTestRecord("Alpha", "abcd", 51, 1) + LeTestRecord("Beta", "", 52, 0, &log));
    // Pinned: 4-byte total, then each record's length counts name + data +
    // log + 13 bytes.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\0\0\0\x39\0\0\0\x16", 8));
    FLayoutEditor editor;
    LeTestSetData(editor, bytes);
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(LeTestNames(editor), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(LeTestBytes(editor.GetData()), bytes);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

// The record list after the editor's binary section is written and read back.
std::string LeTestThroughSection(FLayoutEditor& editor)
{
    CommonHandleStream section;
    editor.Write(section);
    // Writing leaves the marker at the end, so without this the second editor would find nothing
    // to read. The version is set by hand because Read depends on it.
    section.SetMarker(0, streamFrom_Start);
    section.SetVersion(125);
    FLayoutEditor reread;
    reread.Read(section);
    return LeTestBytes(reread.GetData());
}

// A page holding one graph item at (10, 20, 110, 220), as a layout stream.
std::string LeTestGraphPage(FLayoutView& view, FWorkspace* workspace)
{
    // The item is never added to the view: the list below holds a bare pointer to it, and this
    // unique_ptr remains the owner that deletes it on return.
    auto item = std::make_unique<FLayoutItem>(&view, workspace);
    item->SetBounds(Rect{10, 20, 110, 220});
    LArray list(sizeof(ObDraw*));
    ObDraw* p = item.get();
    list.AddItem(&p, sizeof p);
    // Stream IDs are recorded before PutSelf, so the item is written with its ID already settled.
    // AddItem above takes the address of the pointer, since the list's elements are pointers.
    ObDrawView::RecordStreamIDs(&list);
    GenericPreferences prefs;
    LayoutInfoRec info{};
    QyntelPrefsObject::DefaultLayoutInfo(info);
    FLayoutStream out(prefs, info, workspace);
    item->PutSelf(&out, nullptr);
    return LeTestBytes(out.DetachDataHandle());
}

TEST_F(FLayoutEditorTest, ARecordListWithAGraphItemIsPinnedAndReopensWithIt)
{
    auto workspace = std::make_unique<FWorkspace>();
    FLayoutEditor& editor = *workspace->GetLayoutEditor();
    FLayoutView view;
    editor.SetLayoutView(&view);
    const std::string page = LeTestGraphPage(view, workspace.get());
    const std::string bytes = LeTestList(LeTestRecord("Alpha", page, 51, 1) + LeTestRecord("Beta", ""));
    // Pinned: total; the first record's length, type 51, flags 1, name, tab;
    // its data's size, then the stream's lead word 2 and record size 692.
    const UInt32 alpha = UInt32(2 + 2 + 5 + 1 + 4 + page.size() + 4);
    // Offsets in the list: total at 0, Alpha's length at 4, type and flags at 8, name at 12, tab
    // at 17, data size at 18 and the page itself from 22.
    EXPECT_EQ(bytes.substr(0, 4), LeTestBig32(UInt32(bytes.size() - 4)));
    EXPECT_EQ(bytes.substr(4, 4), LeTestBig32(alpha));
    EXPECT_EQ(bytes.substr(8, 10), std::string("\0\x33\0\x01" "Alpha\t", 10));
    EXPECT_EQ(bytes.substr(18, 4), LeTestBig32(UInt32(page.size())));
    EXPECT_EQ(bytes.substr(22, 8), std::string("\0\0\0\x02\0\0\x02\xB4", 8));
    // Beta starts after the total, Alpha's length word and Alpha's body, so at 4 + 4 + alpha. Its
    // own length is 17, the 13 fixed bytes plus a name of 4.
    EXPECT_EQ(bytes.substr(8 + alpha, 4), LeTestBig32(2 + 2 + 4 + 1 + 4 + 4));
    // The tag must occur exactly once, as the page holds one graph item; a second hit would mean
    // that the item was written twice.
    const size_t tag = page.find("T2dg");
    ASSERT_NE(tag, std::string::npos);
    EXPECT_EQ(page.find("T2dg", tag + 1), std::string::npos);

    // Through the editor and the binary section, byte for byte.
    LeTestSetData(editor, bytes);
    EXPECT_EQ(LeTestNames(editor), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(LeTestBytes(editor.GetData()), bytes);
    EXPECT_EQ(LeTestThroughSection(editor), bytes);

    // Shown, the page has its graph item where it was.
    editor.GetRecord(0);
    // GetRecord makes the row current and WriteFields puts its data on the view, so the two are
    // needed in this order. The view's objects are then counted from 1, while the editor's rows
    // start at 0.
    editor.WriteFields(false);
    ASSERT_EQ(view.Objects().Count(), 1);
    auto* shown = dynamic_cast<FLayoutItem*>(view.Objects().At(1));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->GetBounds() == (Rect{10, 20, 110, 220}));
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    // The page's objects go while the view and workspace they were built with still exist. The
    // editor then drops the view, which is destroyed before the workspace.
    view.DeleteAllDrawObjects();
    editor.SetLayoutView(nullptr);
}

TEST_F(FLayoutEditorTest, GraphItemsGoToAndFromXMLEvenBeforeThePageKnowsItsEditor)
{
    auto workspace = std::make_unique<FWorkspace>();
    FLayoutEditor& editor = *workspace->GetLayoutEditor();
    FLayoutView linked;
    editor.SetLayoutView(&linked);
    // Row 0 is the source for both cases. Each pass appends a row made from its XML, so the row
    // number returned grows while the export keeps reading row 0.
    LeTestSetData(editor, LeTestList(LeTestRecord("Graphs", LeTestGraphPage(linked, workspace.get()))));

    // A page not yet given its editor (as the window's while it is built).
    struct Case {
        const char* name;
        bool pageLinked;
    } cases[] = {{"page linked", true}, {"page without its editor", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FLayoutView page;
        editor.SetLayoutView(&page);
        // The order matters: SetLayoutView first tells the editor about the page, then just the
        // page's side of the link is cleared. The editor can still reach a page that cannot reach
        // it back.
        if (!k.pageLinked) page.SetLayoutEditor(nullptr);
        std::unique_ptr<SXMLElement> layout(editor.GetSingleLayoutAsXML(0));
        ASSERT_NE(layout, nullptr);
        SString text;
        layout->StreamTo(text);
        EXPECT_NE(Str(text).find("LayoutGraph"), std::string::npos) << Str(text);
        const SInt32 row = editor.MakeRecordFromXML(layout.get());
        ASSERT_GE(row, 0);
        DataListElement record;
        editor.GetRecord(row, record);
        ASSERT_NE(record.payload, nullptr);
        // The payload is copied as raw bytes and not disposed of here, unlike the handles passed
        // to LeTestBytes. Searching the new record shows that the graph survived the way back from
        // XML, not just the export.
        const std::string bytes(*record.payload, size_t(GetHandleSize(record.payload)));
        EXPECT_NE(bytes.find("T2dg"), std::string::npos) << "the graph item was dropped";
        // This pass's page is about to be destroyed, so the editor must not keep pointing to it.
        editor.SetLayoutView(nullptr);
    }
}

TEST_F(FLayoutEditorTest, DamagedRecordsAreErasedWithOneNotice)
{
    const std::string good = LeTestRecord("Good", "data");
    std::string noTab = LeTestRecord("NoTab", "x");
    // Index 13 is past the length word (4), type and flags (4) and the five letters of the name.
    noTab[4 + 4 + 5] = 'Q';  // the tab after the name
    std::string dataTooLong = LeTestRecord("Long", "abcd");
    // For the four-letter name the tab is at 12 and the data size takes 13 to 16. Index 16 is its
    // low byte, so the size goes from 4 to 127 while just 4 data bytes exist.
    dataTooLong[4 + 4 + 5 + 3] = 0x7F;  // the data size now exceeds the record
    std::string negativeData = LeTestRecord("Neg", "abcd");
    // With a name of three letters the data size starts at index 12. The value written is -16 when
    // read as signed, so a check against the upper limit alone could let it through.
    negativeData.replace(4 + 4 + 4, 4, LeTestBig32(0xFFFFFFF0));
    std::string recordTooLong = LeTestRecord("Over", "ab");
    // Replaces the record's own length with 4096, far beyond the bytes the list holds.
    recordTooLong.replace(0, 4, LeTestBig32(0x1000));
    // Rows before the damage are kept and everything from it on is lost: good followed by a bad
    // record leaves "Good", but a bad record followed by good leaves nothing, as the next start
    // can no longer be trusted. A wrong total alone raises the notice yet keeps the row. The last
    // case has a body of just the two type bytes.
    const struct {
        const char* what;
        std::string list;
        std::vector<std::string> rows;
        bool notice;
    } cases[] = {
        {"intact", LeTestList(good), {"Good"}, false},
        {"name without a tab", LeTestList(noTab), {}, true},
        {"data longer than the record", LeTestList(good + dataTooLong), {"Good"}, true},
        {"negative data size", LeTestList(negativeData + good), {}, true},
        {"record longer than the list", LeTestList(good + recordTooLong), {"Good"}, true},
        {"length word disagrees", LeTestBig32(0x400) + good, {"Good"}, true},
        {"too short for a record", LeTestList(std::string("\0\0\0\x02\0\x33", 6)), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().Reset();
        TheTaskApplicationDouble().Reset();
        // A new editor for each case is essential, because one editor gives the corruption notice
        // only once.
        FLayoutEditor editor;
        LeTestSetData(editor, c.list);
        EXPECT_EQ(LeTestNames(editor), c.rows);
        EXPECT_EQ(LeTestNoticeContains("corrupted Layouts that were erased"), c.notice);
        // Each damaged list adds 1000 to this usage entry and an intact one adds nothing; the
        // reset at the top of the pass keeps the cases from adding up.
        EXPECT_EQ(TheTaskApplicationDouble().usage[72], c.notice ? 1000.0f : 0.0f);
    }
}

TEST_F(FLayoutEditorTest, TheCorruptionNoticeComesOncePerEditor)
{
    std::string noTab = LeTestRecord("NoTab", "x");
    noTab[4 + 4 + 5] = 'Q';
    FLayoutEditor editor;
    LeTestSetData(editor, LeTestList(noTab));
    LeTestSetData(editor, LeTestList(noTab));
    // The second damaged list gives no new notice but is still counted, so usage reaches 2 x 1000.
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheTaskApplicationDouble().usage[72], 2000.0f);
}

TEST_F(FLayoutEditorTest, LongNamesAndBadLogsAreReadAsBefore)
{
    // Both names are 70 characters, over the limit of 63. One with a space is cut back to its
    // first space, here to 5 characters, even though "Short name" would fit; one without is cut at
    // 63.
    const std::string spaced = "Short name" + std::string(60, 'x');
    const std::string solid(70, 'y');
    std::string badLog = LeTestRecord("Logged", "abcd");
    // The last four bytes are the log's size word. It now promises 256 bytes where none follow;
    // unlike a bad data size, this costs just the log, so the layout stays and no notice is given.
    badLog.replace(badLog.size() - 4, 4, LeTestBig32(0x100));  // log longer than the record
    const struct {
        const char* what;
        std::string record;
        std::string name;
    } cases[] = {
        {"cut at the first space", LeTestRecord(spaced, "d"), "Short"},
        {"cut after 63 characters", LeTestRecord(solid, "d"), std::string(63, 'y')},
        {"a log that does not fit is dropped", badLog, "Logged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().Reset();
        FLayoutEditor editor;
        LeTestSetData(editor, LeTestList(c.record));
        EXPECT_EQ(LeTestNames(editor), std::vector<std::string>{c.name});
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
    }
}

TEST_F(FLayoutEditorTest, BinarySectionRoundTripsAndOldStreamsDropLayouts)
{
    const std::string list = LeTestList(LeTestRecord("One", "1234") + LeTestRecord("Two", "56"));
    FLayoutEditor source;
    LeTestSetData(source, list);
    // 21 is the lowest positive version tried that still carries layouts, next to the 20 refused
    // below, and -1 must be read like a current one.
    for (SInt32 version : {125, 21, -1}) {
        SCOPED_TRACE(version);
        CommonHandleStream stream;
        source.Write(stream);
        stream.SetMarker(0, streamFrom_Start);
        stream.SetVersion(version);
        FLayoutEditor copy;
        copy.Read(stream);
        // The whole section must be consumed; a marker stopping short would make whatever is read
        // next from the stream start in the wrong place.
        EXPECT_EQ(stream.GetMarker(), stream.GetLength());
        EXPECT_EQ(LeTestBytes(copy.GetData()), list);
    }
    CommonHandleStream old;
    source.Write(old);
    old.SetMarker(0, streamFrom_Start);
    old.SetVersion(20);
    FLayoutEditor skipped;
    // The bytes are the same as in the passes above, so the version alone makes the editor drop
    // the layouts and tell the user.
    skipped.Read(old);
    EXPECT_EQ(skipped.CountVisibleElements(), 0);
    EXPECT_TRUE(LeTestNoticeContains("prior to Qyntel version 2.7"));
}

// "Layout" elements with names and texts that XML must escape.
const char* const kHostileNames[] = {"Quote \" and & amp", "<tag> less", "Caf\x8e \xa5 bullet", "Tab\there"};

// Builds the smallest layout element, a name with no page content, which is enough for
// MakeRecordFromXML to add a row. The caller owns it.
std::unique_ptr<SXMLElement> LeTestLayoutElement(const char* name)
{
    auto layout = std::make_unique<SXMLElement>(SStringSt(XMLElem_LE_Layout), 1);
    layout->AddAttribute(XMLAttr_LE_Name, SString(name));
    return layout;
}

TEST_F(FLayoutEditorTest, XMLRoundTripKeepsHostileNamesAndPassesXmllint)
{
    auto workspace = std::make_unique<FWorkspace>();
    auto other = std::make_unique<FWorkspace>();
    FLayoutEditor& editor = *workspace->GetLayoutEditor();
    for (const char* name : kHostileNames) {
        auto layout = LeTestLayoutElement(name);
        ASSERT_GE(editor.MakeRecordFromXML(layout.get()), 0);
    }
    std::unique_ptr<SXMLElement> element(editor.StreamToXML());
    ASSERT_NE(element, nullptr);
    SString text;
    element->StreamTo(text);
    const std::string xml(text.Data(), static_cast<size_t>(text.Length()));
    const std::string path = ::testing::TempDir() + "layout-editor.xml";
    {
        // The inner block closes the file, so its contents are on disk before xmllint opens it.
        // The declared encoding accepts any single byte, where a lone 0x8E would be invalid UTF-8.
        std::ofstream out(path, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" << xml;
    }
    // This test needs xmllint on the PATH: the shell also returns a nonzero status when it cannot
    // find the tool, and its error text is discarded.
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()), 0) << xml;

    auto read = std::make_unique<SXMLElement>();
    // The way back uses the text in memory, not the file, so it has no XML declaration in front.
    ASSERT_TRUE(read->StreamFrom(text));
    FLayoutEditor& copy = *other->GetLayoutEditor();
    EXPECT_TRUE(copy.StreamFromXML(read.get(), SXMLReadContext()));
    // Names are compared with the first editor's rows and not with kHostileNames, since a tab in a
    // name does not survive in the packed record.
    EXPECT_EQ(LeTestNames(copy), LeTestNames(editor));
    // Every layout's data comes back byte for byte.
    EXPECT_EQ(LeTestBytes(copy.GetData()), LeTestBytes(editor.GetData()));
}

// A stored layout this build cannot parse: an item kind nobody makes.
const std::string kLeTestUnreadablePage = std::string("\0\0\0\x02Zzz?", 8) + std::string(40, '\x01');

TEST_F(FLayoutEditorTest, AnUnreadableLayoutKeepsItsBytesThroughSaveCopyAndDelete)
{
    auto workspace = std::make_unique<FWorkspace>();
    FLayoutEditor& editor = *workspace->GetLayoutEditor();
    FLayoutView view;
    editor.SetLayoutView(&view);
    LeTestSetData(editor, LeTestList(LeTestRecord("Broken", kLeTestUnreadablePage)));
    auto good = LeTestLayoutElement("Good");
    editor.MakeRecordFromXML(good.get());
    ASSERT_EQ(LeTestNames(editor), (std::vector<std::string>{"Broken", "Good"}));
    // The packed list before anything is shown or saved is the reference for every later
    // comparison. The check below makes sure that it really holds the unreadable bytes.
    const std::string stored = LeTestBytes(editor.GetData());
    ASSERT_NE(stored.find(kLeTestUnreadablePage), std::string::npos);

    // Shown: one notice, an empty page that is never written back.
    editor.GetRecord(0);
    editor.WriteFields(false);
    EXPECT_TRUE(view.IsPageUnreadable());
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    // ReadFields takes the shown page back into the current record. For an unreadable page it must
    // leave the record alone, or the empty page on screen would replace the stored bytes.
    editor.ReadFields();
    EXPECT_EQ(LeTestBytes(editor.GetData()), stored);

    // Saved: the binary section as stored; the document still saves, the
    // other layout whole, the unreadable one by its name.
    EXPECT_EQ(LeTestThroughSection(editor), stored);
    std::unique_ptr<SXMLElement> document;
    // Export has to parse the page, so a failure there must not escape as an exception and stop
    // the other layouts from being saved.
    ASSERT_NO_THROW(document.reset(editor.StreamToXML()));
    SString text;
    document->StreamTo(text);
    const std::string xml = Str(text);
    EXPECT_NE(xml.find("Broken"), std::string::npos) << xml;
    EXPECT_NE(xml.find("Good"), std::string::npos) << xml;

    // Copied to the clipboard as a layout of that name.
    editor.SetSelected(0);
    ASSERT_NO_THROW(editor.ObeyCommand('CpLy', nullptr));
    ASSERT_EQ(TheClipboardDouble().flavors.count(kLayoutScrapFlavor), 1u);
    EXPECT_NE(TheClipboardDouble().flavors[kLayoutScrapFlavor].find("Broken"), std::string::npos);

    // Deleted: the other layout's record stays byte for byte.
    const std::string goodRecord = stored.substr(4 + LeTestRecord("Broken", kLeTestUnreadablePage).size());
    // The removal asks for confirmation during the command, so the answer must be waiting
    // beforehand. Row 0, "Broken", is still the selected row from the copy above.
    TheNotificationDouble().confirmAnswers.Push('Conf');
    editor.ObeyCommand('Remv', nullptr);
    EXPECT_EQ(LeTestNames(editor), std::vector<std::string>{"Good"});
    // The expected list is repacked around the untouched record, because the total in front
    // shrinks with the removed one.
    EXPECT_EQ(LeTestBytes(editor.GetData()), LeTestList(goodRecord));
    editor.SetLayoutView(nullptr);
}

TEST_F(FLayoutEditorTest, LongNamesFromXMLAreCutToTheFieldAndStayDistinct)
{
    const std::string stem(63, 'n');
    // Covers a single cut name, two that become equal when cut, one of exactly 63 characters that
    // needs no cut followed by one that collides with it, and several collisions in a row.
    const std::vector<std::string> cases[] = {
        {stem + "tail"},
        {stem + "A", stem + "B"},   // alike in their first 63 characters
        {stem, stem + "B"},
        {stem + "A", stem + "B", stem + "C", stem + "D"},
    };
    for (const auto& names : cases) {
        SCOPED_TRACE(names.size());
        FLayoutEditor editor;
        for (const std::string& name : names) {
            auto layout = LeTestLayoutElement(name.c_str());
            editor.MakeRecordFromXML(layout.get());
        }
        std::vector<std::string> rows = LeTestNames(editor);
        ASSERT_EQ(rows.size(), names.size());
        EXPECT_NE(std::find(rows.begin(), rows.end(), stem), rows.end()) << "the first keeps its cut name";
        // A name changed to be distinct must still fit, so whatever tells it apart has to replace
        // characters of the cut name rather than be added after the 63.
        for (const std::string& row : rows) EXPECT_LE(row.size(), 63u) << row;
        // std::unique only detects neighbours, so the names are sorted first; it returns the end
        // when no two are equal.
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(std::unique(rows.begin(), rows.end()), rows.end()) << "two rows share a name";
        // Every row is found again under its own name.
        for (SInt32 row = 0; row < editor.CountVisibleElements(); ++row) {
            bool found = false;
            // Find must give back the same row number, which would fail if two rows shared a name
            // or if the lookup cut names differently from the way they are stored.
            EXPECT_EQ(editor.Find(editor.GetNthName(row), found), row);
            EXPECT_TRUE(found);
        }
    }
}

TEST_F(FLayoutEditorTest, ATabInANameIsWrittenAsASpace)
{
    FLayoutEditor editor;
    auto layout = LeTestLayoutElement("a\tb");
    editor.MakeRecordFromXML(layout.get());
    const std::string bytes = LeTestBytes(editor.GetData());
    // A tab ends the name in a packed record, so one inside the name would cut it to "a" and shift
    // every field after it. The match covers the replaced space and the real tab behind the name.
    EXPECT_NE(bytes.find("a b\t"), std::string::npos);
    FLayoutEditor copy;
    LeTestSetData(copy, bytes);
    EXPECT_EQ(LeTestNames(copy), std::vector<std::string>{"a b"});
}

TEST_F(FLayoutEditorTest, ALayoutCopiedInOneWorkspacePastesIntoAnother)
{
    auto first = std::make_unique<FWorkspace>();
    auto second = std::make_unique<FWorkspace>();
    FLayoutEditor* from = first->GetLayoutEditor();
    FLayoutEditor* to = second->GetLayoutEditor();
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    auto layout = LeTestLayoutElement("Shared <page>");
    const SInt32 row = from->MakeRecordFromXML(layout.get());
    from->SetSelected(row);

    // Starts as true, the opposite of the expected answer, so a status call that sets nothing
    // fails the first check.
    Boolean enabled = true, usesMark = false;
    UInt16 mark = 0;
    Str255 name{};
    to->FindCommandStatus('PsLy', enabled, usesMark, mark, name);
    EXPECT_FALSE(enabled) << "nothing to paste yet";
    // The clipboard is the only link between the two workspaces: the copy leaves XML text there,
    // and the paste builds the other editor's row from it.
    from->ObeyCommand('CpLy', nullptr);
    ASSERT_EQ(TheClipboardDouble().flavors.count(kLayoutScrapFlavor), 1u);
    EXPECT_NE(TheClipboardDouble().flavors[kLayoutScrapFlavor].find("<LayoutScrap"), std::string::npos);
    to->FindCommandStatus('PsLy', enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);
    to->ObeyCommand('PsLy', nullptr);
    EXPECT_EQ(LeTestNames(*to), std::vector<std::string>{"Shared <page>"});
    // A second paste is a second layout, under its own name.
    to->ObeyCommand('PsLy', nullptr);
    EXPECT_EQ(to->CountVisibleElements(), 2);
    // Text that is no layout copy adds nothing.
    TheClipboardDouble().flavors[kLayoutScrapFlavor] = "<Workspace/>";
    // The flavor is still present, and presence alone enables the command, so the paste itself
    // must check the content and refuse it.
    to->ObeyCommand('PsLy', nullptr);
    EXPECT_EQ(to->CountVisibleElements(), 2);
}

TEST_F(FLayoutEditorTest, CommandsAreEnabledAsThePageAllows)
{
    FLayoutEditor editor;
    FLayoutView view;
    editor.SetLayoutView(&view);
    // None of these cases has a selection or a stored layout, just an empty page. The paste
    // command appears twice because it alone depends on the clipboard here.
    const struct {
        CommandT command;
        bool clipboardHasLayout;
        bool enabled;
    } cases[] = {
        {8, false, true},       {9, false, true},       {2018, false, true},   {'CpLy', false, true},
        {'Optn', false, true},  {'bigr', false, true},  {'smlr', false, true}, {13, false, true},
        {12, false, false},     {5511, false, false},   {'Clck', false, false}, {'OpOr', false, false},
        {'PCPl', false, false}, {'PCNN', false, false}, {'YByY', false, false}, {'CMTb', false, false},
        {'PsLy', false, false}, {'PsLy', true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.command));
        TheClipboardDouble().Reset();
        // One byte that is no layout is enough: the status goes by the flavor being there and does
        // not parse it.
        if (c.clipboardHasLayout) UScrap::SetData(kLayoutScrapFlavor, "x", 1, true);
        // Both results start opposite to what is expected, so a command that the editor leaves
        // unanswered cannot pass by chance.
        Boolean enabled = !c.enabled, usesMark = true;
        UInt16 mark = 0;
        Str255 name{};
        editor.FindCommandStatus(c.command, enabled, usesMark, mark, name);
        EXPECT_EQ(enabled != 0, c.enabled);
        EXPECT_FALSE(usesMark);
        if (c.command == 13) {
            // A Str255 keeps its length in byte 0 and its characters from byte 1, with no
            // terminating zero to rely on.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Copy");
        }
    }
    editor.SetLayoutView(nullptr);
}

TEST_F(FLayoutEditorTest, FileNamesSuggestedForSavingStayOnePathComponent)
{
    FLayoutEditor editor;
    // The first name has both separators and leading dots, the second just a leading dot, and the
    // third a separator in the middle, so each rule is tried alone and together.
    for (const char* name : {"../../etc/passwd", ".hidden", "a/b:c"}) {
        SCOPED_TRACE(name);
        auto layout = LeTestLayoutElement(name);
        const SInt32 row = editor.MakeRecordFromXML(layout.get());
        // Clears the selection left by the previous pass, so the suggestion can come only from the
        // row just added.
        editor.SelectNone();
        editor.SetSelected(row);
        SString suggested;
        editor.SuggestFileName(suggested);
        const std::string s(suggested.Data(), static_cast<size_t>(suggested.Length()));
        EXPECT_EQ(s.find('/'), std::string::npos) << s;
        EXPECT_NE(s.front(), '.') << s;
        EXPECT_FALSE(s.empty());
    }
}

// A page whose graphs are still computing while the test says so.
class LeTestComputingView : public FLayoutView {
public:
    // Replaces the real check of the page's objects with a flag, so a test can start and end the
    // computing state without any graphs or tasks of their own.
    bool AnyObjectsComputing() override { return computing; }
    bool computing = false;
};

TEST_F(FLayoutEditorTest, RemovingWhileGraphsComputeWaitsForTheTask)
{
    std::unique_ptr<TaskManager> tasks;
    // Made only if no global manager exists, as the rest of the test works through gTaskManager.
    // Being declared first, it outlives the editors and views of every pass.
    if (gTaskManager == nullptr) tasks = std::make_unique<TaskManager>();
    const struct {
        const char* what;
        bool computing;
        UInt32 answer;
        SInt32 rowsLeft;
    } cases[] = {
        {"idle page asks at once", false, 'Conf', 1},
        {"computing page asks when the task runs", true, 'Conf', 1},
        {"cancel keeps the layout", true, 'Canc', 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().Reset();
        FLayoutEditor editor;
        LeTestComputingView view;
        view.computing = c.computing;
        editor.SetLayoutView(&view);
        LeTestSetData(editor, LeTestList(LeTestRecord("One", "1") + LeTestRecord("Two", "2")));
        editor.SetSelected(0);
        // On an idle page the question comes inside the command, so its answer is queued first. On
        // a computing page it is queued later, just before the task runs.
        if (!c.computing) TheNotificationDouble().confirmAnswers.Push(c.answer);
        editor.ObeyCommand('Remv', nullptr);
        if (c.computing) {
            EXPECT_TRUE(TheNotificationDouble().confirmations.empty()) << "nothing asked before the task";
            EXPECT_EQ(editor.CountVisibleElements(), 2);
            // While the removal waits, the editor forces placeholders. The check after the branch
            // requires this to be lifted again, even when the user cancels.
            EXPECT_TRUE(editor.GetForcePlaceholders());
            ASSERT_EQ(gTaskManager->QueuedTasks().size(), 1u);
            // The page must count as idle before the tasks run, so that the waiting removal can go
            // ahead and ask.
            view.computing = false;
            TheNotificationDouble().confirmAnswers.Push(c.answer);
            gTaskManager->DoTasks(false);
        }
        // Either way the user is asked exactly once, and the empty queue below shows that the
        // waiting task does not queue itself again.
        EXPECT_EQ(TheNotificationDouble().confirmations.size(), 1u);
        EXPECT_EQ(editor.CountVisibleElements(), c.rowsLeft);
        EXPECT_FALSE(editor.GetForcePlaceholders());
        EXPECT_TRUE(gTaskManager->QueuedTasks().empty());
        editor.SetLayoutView(nullptr);
    }
}

}  // namespace
