// A layout's stored forms: the handle written for saving and parsed back,
// damaged handles refused, single-record peeks and overwrites, and the
// "Layout" element.
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/ExternalTools.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Makes items through the drawing-object factory, so that the stream's own
// work is what is tested.
struct LsView : FLayoutView {
    using FLayoutView::FLayoutView;
    // Objects added to the view belong to it. A stream that also lists them must let go of them
    // without deleting.
    ~LsView() override { DeleteAllDrawObjects(); }
    FWorkspace* GetWorkspace() override { return workspace; }
    FWorkspace* workspace = nullptr;
    // A null from the factory is passed on to the stream unchanged, and an item joins the view
    // only when the caller asks for it.
    ObDraw* InstantiateFromStream(FLayoutStream& stream, bool addToView) override
    {
        ObDraw* item = ObDrawFoundry::InstantiateFromStream(stream, this);
        if (item != nullptr && addToView) AddDrawObject(item);
        return item;
    }
};

// Returns a copy, so the bytes stay usable after the handle is disposed of or handed to a stream.
std::string LsBytes(Handle h) { return std::string(*h, static_cast<size_t>(GetHandleSize(h))); }

// The caller owns the new handle until a stream takes it over. An empty string gives a handle of
// size zero.
Handle LsHandle(const std::string& bytes)
{
    Handle h = NewHandle(static_cast<Size>(bytes.size()));
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// Writes the value with its high byte first, whatever the machine's own order: 691 becomes 00 00
// 02 B3. The shifts work on an unsigned copy, so -5 comes out as FF FF FF FB.
void LsPutLong(std::string& bytes, size_t at, SInt32 v)
{
    const UInt32 u = static_cast<UInt32>(v);
    bytes[at] = char(u >> 24), bytes[at + 1] = char(u >> 16), bytes[at + 2] = char(u >> 8), bytes[at + 3] = char(u);
}

// Takes the raw memory of the record, so comparing two results also covers reserved bytes and
// whatever lies behind the end of a text.
std::string LsRecBytes(const LayoutInfoRec& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

// A record with every kind of field set away from its defaults, and noise
// in the bytes that are only carried.
LayoutInfoRec LsBusyRecord()
{
    LayoutInfoRec r{};
    // The defaults go in first, because they would overwrite the fields set below.
    QyntelPrefsObject::DefaultLayoutInfo(r);
    r.batchPanelsPerPage = -1;
    r.batchBodyHeight = 700;
    r.batchBodyWidth = 540;
    r.printColumns = 3;
    r.defaultColumns = 5;
    r.windowPosition = Rect{10, 20, 300, 400};
    r.reportType = 'Moov';
    for (size_t i = 0; i < sizeof r.reservedA; ++i) r.reservedA[i] = static_cast<UInt8>(0x11 * (i % 7));
    for (size_t i = 0; i < sizeof r.reservedB; ++i) r.reservedB[i] = static_cast<UInt8>(0xA0 + i);
    r.SetLayoutName(SString("Panel A"));
    // Byte 0 of the Pascal string is its length and is left alone, so the name still reads as
    // empty while the bytes behind it are filled. A save that copied only the text would lose
    // them.
    std::memset(r.groupName + 1, 'g', sizeof r.groupName - 1);   // bytes behind an empty text
    return r;
}

// A saved layout of the record, the preferences and the given items.
Handle LsSaved(const LayoutInfoRec& info, GenericPreferences& prefs, FWorkspace* ws, const std::vector<ObDraw*>& items)
{
    // The constructor writes the head, the record and the preferences, so the items have to follow
    // it. Detaching passes the handle to the caller before the stream is destroyed.
    FLayoutStream out(prefs, info, ws);
    for (ObDraw* item : items) item->PutSelf(&out, nullptr);
    return out.DetachDataHandle();
}

class FLayoutStreamFileTest : public ::testing::Test {
protected:
    void SetUp() override { view.workspace = &workspace; }
    // The double is shared by the tests, so its reports must not reach the next one.
    void TearDown() override { TheFailedCheckDouble().Reset(); }
    // Members are destroyed in reverse order, so the view goes before the workspace it points to.
    FWorkspace workspace;
    LsView view;
    GenericPreferences prefs;
};

// The layout's items and their bounds, in stream order.
std::vector<std::pair<UInt32, Rect>> LsItems(SLayoutStream& s)
{
    std::vector<std::pair<UInt32, Rect>> out;
    // The walk starts at the first item and ends behind the last one. A caller that wants to walk
    // again with NextItem has to call Reset first.
    s.Reset();
    ObDraw* item = nullptr;
    while (s.NextItem(item)) out.emplace_back(item->GetType(), item->GetBounds());
    return out;
}

// Reading and writing both look up the object that holds this preference instead of using the
// given one directly.
SInt32 LsFigures(Preferences& p) { return p.GetPreferenceSource(QY_SignificantFigures)->QY_SignificantFigures; }
void LsSetFigures(Preferences& p, SInt32 n) { p.SetPreferenceSource(QY_SignificantFigures)->QY_SignificantFigures = n; }

}  // namespace

// ---- saving and parsing ----------------------------------------------------------------------

TEST_F(FLayoutStreamFileTest, SavedLayoutParsesBackWithRecordPreferencesAndItems)
{
    LsSetFigures(prefs, 6);
    const LayoutInfoRec info = LsBusyRecord();
    ObRectangle rect;
    rect.SetBounds(Rect{10, 20, 110, 220});
    ObTextBox text;
    text.SetBounds(Rect{300, 40, 330, 240});
    text.SetText("a & <b>", 7);
    Handle h = LsSaved(info, prefs, &workspace, {&rect, &text});

    const std::string bytes = LsBytes(h);
    // The lead word is 2 and the next is 0x2B4, or 692, the size of the record. The record thus
    // starts at byte 8 and the preferences at byte 700.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\0\0\0\2\0\0\x02\xB4", 8));
    // The window rectangle sits 140 bytes into the record as four two-byte numbers, high byte
    // first: 10, 20, 300 and 400 are 000A, 0014, 012C and 0190.
    EXPECT_EQ(bytes.substr(8 + 140, 8), std::string("\x00\x0A\x00\x14\x01\x2C\x01\x90", 8));

    // A successful parse takes over the handle, so the test does not dispose of it.
    FLayoutStream in(h, &view, &workspace, 0, 0);
    LayoutInfoRec back{};
    in.GetLayoutInfo(back);
    EXPECT_EQ(LsRecBytes(back), LsRecBytes(info)) << "the record round-trips byte for byte";
    EXPECT_EQ(back.printColumns, 3);
    EXPECT_EQ(back.defaultColumns, 5);
    // The saved lead word is 2, but the parsed stream answers 125.
    EXPECT_EQ(in.SHandleStream::GetVersion(), 125);
    EXPECT_EQ(LsFigures(in), 6);

    const auto items = LsItems(in);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].first, UInt32('Trct'));
    EXPECT_TRUE(items[0].second == (Rect{10, 20, 110, 220}));
    EXPECT_EQ(items[1].first, UInt32('Ttxt'));
    ObDraw* second = nullptr;
    // LsItems left the walk at the end. After the reset, two steps lead to the second item and to
    // an index of 2.
    in.Reset();
    in.NextItem(second);
    in.NextItem(second);
    EXPECT_EQ(second->GetDrawView(), &view);
    EXPECT_EQ(StdOfSString(static_cast<ObTextBox*>(second)->GetText()), "a & <b>");
    // The result encloses both items: top and left are the smaller values, 10 and 20, bottom and
    // right the larger ones, 330 and 240.
    EXPECT_TRUE(in.GetItemsRect() == (Rect{10, 20, 330, 240}));
    EXPECT_EQ(in.GetItemIndex(), 2) << "the walk position is kept";
}

TEST_F(FLayoutStreamFileTest, HeadRecordAndPreferencesAloneGiveNoItems)
{
    LayoutInfoRec info{};
    QyntelPrefsObject::DefaultLayoutInfo(info);
    Handle h = LsSaved(info, prefs, &workspace, {});
    FLayoutStream in(h, &view, &workspace, 0, 0);
    EXPECT_EQ(in.GetCount(), 0u);
    ObDraw* item = nullptr;
    EXPECT_FALSE(in.NextItem(item));
    // With no items there is nothing to enclose, and the rectangle is all zeros.
    EXPECT_TRUE(in.GetItemsRect() == (Rect{0, 0, 0, 0}));
    EXPECT_EQ(in.GetItemIndex(), 0);
}

TEST_F(FLayoutStreamFileTest, TrailingBytesBelongToNoItemAndItemsCanGoToTheView)
{
    LayoutInfoRec info{};
    QyntelPrefsObject::DefaultLayoutInfo(info);
    ObRectangle rect;
    rect.SetBounds(Rect{0, 0, 5, 5});
    Handle h = LsSaved(info, prefs, &workspace, {&rect});
    std::string bytes = LsBytes(h) + std::string(16, '\x7F');
    DisposeHandle(h);
    // The last argument tells the parser to stop 16 bytes before the end, so the filler is not
    // taken for an item. The 1 before it sends the parsed items to the view as well.
    FLayoutStream in(LsHandle(bytes), &view, &workspace, 1, 16);
    EXPECT_EQ(in.GetCount(), 1u);
    EXPECT_EQ(view.Objects().Count(), 1);
    // Stream and view hold the same pointer, and LsView deletes its objects. Passing false empties
    // the stream without deleting, which avoids a second delete.
    in.RemoveAll(false);   // the view owns them now
}

TEST_F(FLayoutStreamFileTest, OldWorkspacesGetDefaultPageFields)
{
    LayoutInfoRec info = LsBusyRecord();
    // Values unlike the defaults, so that a reset can be told from a record that was kept.
    info.singlePageBodyHeight = 12345;
    info.batchPanelArrangement = 7;
    struct Case {
        // The limit lies between 72 and 73: up to 72 the page fields are reset on parsing, from 73
        // on they are kept.
        SInt32 fileVersion;
        bool reset;
    } cases[] = {{72, true}, {40, true}, {73, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileVersion);
        workspace.SetFileVersion(c.fileVersion);
        Handle h = LsSaved(info, prefs, &workspace, {});
        FLayoutStream in(h, &view, &workspace, 0, 0);
        LayoutInfoRec back{};
        in.GetLayoutInfo(back);
        LayoutInfoRec expected = info;
        // The expected record is made with the product's own reset, so the test pins when the
        // reset happens and not which values it sets.
        if (c.reset) QyntelPrefsObject::InitializeLayoutRecordLayoutInfo(expected);
        EXPECT_EQ(LsRecBytes(back), LsRecBytes(expected));
    }
}

TEST_F(FLayoutStreamFileTest, EmptyHandleGivesDefaultPageFieldsAndNoItems)
{
    // A handle without any bytes is accepted as an empty layout, whereas one of four bytes is
    // refused as damaged.
    FLayoutStream in(NewHandle(0), &view, &workspace, 0, 0);
    LayoutInfoRec back{};
    in.GetLayoutInfo(back);
    // In the XML lists, 4 stands for "Center" and the 1 below for "Best".
    EXPECT_EQ(back.batchPanelArrangement, 4);
    EXPECT_EQ(back.batchPanelJustification, 1);
    EXPECT_EQ(in.GetCount(), 0u);
}

TEST_F(FLayoutStreamFileTest, DamagedHandlesRaiseBadDataAndStayTheCallers)
{
    LayoutInfoRec info{};
    QyntelPrefsObject::DefaultLayoutInfo(info);
    ObRectangle rect;
    rect.SetBounds(Rect{1, 2, 3, 4});
    // The same object is saved twice and gives two items, so a cut in the last one comes after
    // another has been read whole.
    Handle h = LsSaved(info, prefs, &workspace, {&rect, &rect});
    const std::string good = LsBytes(h);
    DisposeHandle(h);
    // 8 bytes of head and 692 of record lie before the length word of the preferences.
    const size_t prefsAt = 700;
    std::string wrongSize = good, longPrefs = good, negativePrefs = good;
    LsPutLong(wrongSize, 4, 691);
    // The preferences text starts at byte 704, so a length equal to the whole handle must run past
    // its end.
    LsPutLong(longPrefs, prefsAt, static_cast<SInt32>(good.size()));
    LsPutLong(negativePrefs, prefsAt, -5);

    // Each case breaks one boundary. A cut at 702, for example, leaves two of the four bytes of
    // the preferences length.
    struct Case {
        const char* what;
        std::string bytes;
        long trailing;
    } cases[] = {
        {"lead word only", good.substr(0, 4), 0},
        {"cut inside the record", good.substr(0, 300), 0},
        {"cut before the preferences length", good.substr(0, 702), 0},
        {"record size other than 692", wrongSize, 0},
        {"preferences length past the end", longPrefs, 0},
        {"negative preferences length", negativePrefs, 0},
        {"cut inside the last item", good.substr(0, good.size() - 3), 0},
        {"trailing count past the end", good, static_cast<long>(good.size())},
        {"negative trailing count", good, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle bad = LsHandle(c.bytes);
        try {
            // When the constructor throws, no stream object exists and its destructor does not
            // run. The handle therefore has to stay with the caller, intact.
            FLayoutStream in(bad, &view, &workspace, 0, c.trailing);
            ADD_FAILURE() << "damaged data parsed";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
        }
        ASSERT_EQ(GetHandleSize(bad), static_cast<Size>(c.bytes.size())) << "the handle is still there";
        EXPECT_EQ(LsBytes(bad), c.bytes);
        // This would free the handle twice if the failed parse had already disposed of it.
        DisposeHandle(bad);
        EXPECT_EQ(view.Objects().Count(), 0);
    }
}

TEST_F(FLayoutStreamFileTest, UnknownItemTagEndsParsingWithNilPAndFreesTheItemsMade)
{
    LayoutInfoRec info{};
    QyntelPrefsObject::DefaultLayoutInfo(info);
    ObRectangle rect;
    Handle h = LsSaved(info, prefs, &workspace, {&rect});
    // Forty bytes follow the tag, so that the tag itself and not a lack of data stops the parse.
    // The error code differs accordingly from the one for damaged data.
    std::string bytes = LsBytes(h) + "Zzzz" + std::string(40, '\0');
    DisposeHandle(h);
    Handle bad = LsHandle(bytes);
    try {
        FLayoutStream in(bad, &view, &workspace, 0, 0);
        ADD_FAILURE() << "an unknown item was read";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), ExceptionCode('nilP'));
    }
    EXPECT_EQ(LsBytes(bad), bytes);
    DisposeHandle(bad);
}

TEST_F(FLayoutStreamFileTest, ParsingNeedsAViewAndAWorkspace)
{
    LayoutInfoRec info{};
    QyntelPrefsObject::DefaultLayoutInfo(info);
    Handle h = LsSaved(info, prefs, &workspace, {});
    const std::string bytes = LsBytes(h);
    DisposeHandle(h);
    struct Case {
        // The text of the failed check as the double reports it, which tells the two causes apart.
        const char* check;
        bool withView;
        bool withWorkspace;
    } cases[] = {{"inView", false, true}, {"fWorkspace", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check);
        // Reset in each pass, because exactly one report is expected per case.
        TheFailedCheckDouble().Reset();
        Handle data = LsHandle(bytes);
        // The throw leaves the handle with the test, which disposes of it below.
        EXPECT_THROW(FLayoutStream(data, c.withView ? &view : nullptr, c.withWorkspace ? &workspace : nullptr, 0, 0),
                     LException);
        ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
        EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, c.check);
        DisposeHandle(data);
    }
}

// ---- single-record operations ----------------------------------------------------------------

TEST_F(FLayoutStreamFileTest, PeekAndOverwriteTouchOnlyTheRecord)
{
    const LayoutInfoRec info = LsBusyRecord();
    ObRectangle rect;
    Handle h = LsSaved(info, prefs, &workspace, {&rect});
    const std::string before = LsBytes(h);

    LayoutInfoRec peeked{};
    // Peeking copies the record straight out of the handle. It needs neither view nor workspace
    // and leaves the handle with the caller.
    FLayoutStream::LayoutInfoPeek(h, peeked);
    EXPECT_EQ(LsRecBytes(peeked), LsRecBytes(info));

    LayoutInfoRec changed = info;
    changed.SetLayoutName(SString("Renamed"));
    changed.magnification = 150.0f;
    FLayoutStream::OverwriteInfoRec(h, &changed);
    const std::string after = LsBytes(h);
    ASSERT_EQ(after.size(), before.size());
    // Bytes 0 to 7 are the head, and from 700 on come the preferences and items. Only the 692
    // bytes between them may differ.
    EXPECT_EQ(after.substr(0, 8), before.substr(0, 8));
    EXPECT_EQ(after.substr(700), before.substr(700));
    FLayoutStream::LayoutInfoPeek(h, peeked);
    EXPECT_EQ(LsRecBytes(peeked), LsRecBytes(changed));
    DisposeHandle(h);

    LayoutInfoRec factory{};
    QyntelPrefsObject::DefaultLayoutInfo(factory);
    // A null handle is no error and gives the default record, unlike the short handles in the next
    // test.
    FLayoutStream::LayoutInfoPeek(nullptr, peeked);
    EXPECT_EQ(LsRecBytes(peeked), LsRecBytes(factory));
}

TEST_F(FLayoutStreamFileTest, PeekAndOverwriteRefuseHandlesWithoutAWholeRecord)
{
    // A whole record ends at byte 700, so 699 is the longest handle that must be refused.
    for (Size size : {Size(0), Size(8), Size(699)}) {
        SCOPED_TRACE(size);
        Handle h = LsHandle(std::string(static_cast<size_t>(size), '\5'));
        LayoutInfoRec r = LsBusyRecord();
        const LayoutInfoRec kept = r;
        try {
            FLayoutStream::LayoutInfoPeek(h, r);
            ADD_FAILURE() << "a short handle was read";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
        }
        // A refused peek must not have filled in part of the caller's record.
        EXPECT_EQ(LsRecBytes(r), LsRecBytes(kept));
        EXPECT_THROW(FLayoutStream::OverwriteInfoRec(h, &r), LException);
        // The refusal has to come before the first byte is written.
        EXPECT_EQ(LsBytes(h), std::string(static_cast<size_t>(size), '\5'));
        DisposeHandle(h);
    }
}

// ---- the Layout element -----------------------------------------------------------------------

namespace {

std::unique_ptr<SXMLElement> LsElement() { return std::make_unique<SXMLElement>(SString("Layout"), 0); }

std::string LsAttr(SXMLElement& e, const char* name)
{
    SString v;
    e.ConvertAttributes();   // written attributes are text until then
    // The marker keeps an attribute that was not written apart from one written as an empty text.
    return e.GetAttributeValue(name, v) ? StdOfSString(v) : std::string("(absent)");
}

// The element as a document and read back from it.
std::unique_ptr<SXMLElement> LsThroughDocument(SXMLElement& e, std::string& document)
{
    LHandleStream out;
    e.CreateDocumentFromXMLTree(out, XMLKey_Prologue, "Qyntel_Layout");
    Handle h = out.GetDataHandle();
    // The stream still owns the handle from GetDataHandle, so its bytes are copied and the reader
    // gets a handle of its own.
    document = LsBytes(h);
    LHandleStream in(LsHandle(document));
    SStringTable errors;
    return std::make_unique<SXMLElement>(in, errors, "Qyntel_Layout", "not a layout");
}

}  // namespace

TEST(FLayoutStreamXMLTest, RecordAttributesFollowTheirDefaults)
{
    LayoutInfoRec r{};
    QyntelPrefsObject::DefaultLayoutInfo(r);
    auto e = LsElement();
    // Without a stream only the record's attributes are written, hence no "Preferences" element
    // below.
    FLayoutStream::StreamRecToXML(nullptr, r, e.get());
    // What is left out is the value the reader assumes for an absent attribute, not the record's
    // default. A fresh record has 75, which is written; 100 is dropped further down, and reading a
    // bare element gives 100.
    EXPECT_EQ(LsAttr(*e, "magnification"), "75");
    EXPECT_EQ(LsAttr(*e, "windowPosition"), "(absent)");
    // A cleared flag is written as "0" and a set one is left out, so an absent "batchable" means
    // yes.
    EXPECT_EQ(LsAttr(*e, "batchable"), "0");
    EXPECT_EQ(LsAttr(*e, "tileAcross"), "(absent)");
    EXPECT_EQ(LsAttr(*e, "printAcross"), "(absent)");
    EXPECT_EQ(LsAttr(*e, "batchPanelArrangement"), "Center");
    EXPECT_EQ(LsAttr(*e, "pageBreaks"), "Show");
    EXPECT_EQ(LsAttr(*e, "reportType"), "Default");
    EXPECT_EQ(LsAttr(*e, "iterator"), "*IterateByNth*");
    EXPECT_EQ(e->GetFirstElement("Preferences"), nullptr);

    r.magnification = 100.0f;
    r.windowPosition = Rect{10, 20, 300, 400};
    r.layoutFlags |= kLayoutPrintDown | kLayoutBatchResult;
    auto f = LsElement();
    FLayoutStream::StreamRecToXML(nullptr, r, f.get());
    EXPECT_EQ(LsAttr(*f, "magnification"), "(absent)");
    EXPECT_EQ(LsAttr(*f, "windowPosition"), "10,20,300,400");
    EXPECT_EQ(LsAttr(*f, "batchable"), "(absent)");
    // The flag and the attribute have opposite senses: printing down is written as "printAcross"
    // 0.
    EXPECT_EQ(LsAttr(*f, "printAcross"), "0");
}

TEST(FLayoutStreamXMLTest, OutOfRangeListValuesAreResetOrWrittenAsTheirDefault)
{
    struct Case {
        // The cases step just over the limits. Arrangement 8 and justification 4 are kept, while
        // 9, 5 and negative values fall back to 4 and 1. A page break value of 6 is written as
        // "Show", whereas 0 has a list text of its own, a single space.
        SInt32 arrangement, justification, pageBreaks;
        SInt32 arrangementAfter, justificationAfter;
        const char* arrangementText;
        const char* justificationText;
        const char* pageBreaksText;
    } cases[] = {
        {9, 5, 6, 4, 1, "Center", "Best", "Show"},
        {-1, -3, 0, 4, 1, "Center", "Best", " "},
        {8, 4, 5, 8, 4, "BottomRight", "FillPage", "ScaleToTile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrangement);
        LayoutInfoRec r{};
        QyntelPrefsObject::DefaultLayoutInfo(r);
        r.batchPanelArrangement = c.arrangement;
        r.batchPanelJustification = c.justification;
        r.pageBreaks = c.pageBreaks;
        auto e = LsElement();
        FLayoutStream::StreamRecToXML(nullptr, r, e.get());
        // The writer corrects these two fields in the record passed to it, so the caller's copy
        // changes as well.
        EXPECT_EQ(r.batchPanelArrangement, c.arrangementAfter);
        EXPECT_EQ(r.batchPanelJustification, c.justificationAfter);
        EXPECT_EQ(LsAttr(*e, "batchPanelArrangement"), c.arrangementText);
        EXPECT_EQ(LsAttr(*e, "batchPanelJustification"), c.justificationText);
        EXPECT_EQ(LsAttr(*e, "pageBreaks"), c.pageBreaksText);
    }
}

TEST(FLayoutStreamXMLTest, ReadingTakesDefaultsListValuesWithoutCaseAndCutsLongTexts)
{
    struct Case {
        const char* attribute;
        const char* value;
    };
    // Reads an element with just the given attributes into a record that has defaults and some
    // flags already set.
    auto read = [](std::vector<Case> attrs) {
        auto e = LsElement();
        for (const Case& a : attrs) e->AddAttribute(a.attribute, SString(a.value));
        e->ConvertAttributes();
        LayoutInfoRec r{};
        QyntelPrefsObject::DefaultLayoutInfo(r);
        // These bits are set beforehand to show that reading changes only the flags that have an
        // attribute.
        r.layoutFlags = kLayoutBatchable | kLayoutUnusedBit2 | 0x400;
        FLayoutStream::StreamRecFromXML(nullptr, e.get(), r);
        return r;
    };
    LayoutInfoRec bare = read({});
    EXPECT_EQ(bare.recordTag, OSType('Info'));
    EXPECT_FLOAT_EQ(bare.magnification, 100.0f);
    EXPECT_EQ(bare.layoutFlags, 0x1u | 0x2u | 0x4u | 0x8u | 0x40u | 0x400u) << "batchable absent sets bit 3; bits not in XML kept";
    EXPECT_EQ(bare.windowPosition.bottom, 0);

    struct Report {
        const char* value;
        UInt32 code;
    } reports[] = {{"html", 'Html'}, {"NEWLAYOUT", 'Layo'}, {"View", 'Tile'}, {"movie", 'Moov'},
                   {"Print", 'Prin'}, {"Default", 0}, {"Fax", 0}};
    // Names match without regard to case. An unknown name such as "Fax" gives 0, the same as
    // "Default".
    for (const Report& c : reports) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(read({{"reportType", c.value}}).reportType, c.code);
    }

    const std::string longName(100, 'n');
    LayoutInfoRec cut = read({{"layoutName", longName.c_str()},
                              {"batchPanelArrangement", "bottomleft"},
                              {"printAcross", "0"},
                              {"batchable", "0"},
                              {"windowPosition", "1,2,3,4"}});
    // The name field holds at most 63 characters, so the last 37 of the 100 are dropped.
    EXPECT_EQ(StdOfSString(cut.GetLayoutName()), longName.substr(0, 63));
    EXPECT_EQ(cut.batchPanelArrangement, 6);
    // "printAcross" 0 sets the print-down bit and "batchable" 0 clears the batch-result bit, so
    // just the first remains.
    EXPECT_EQ(cut.layoutFlags & (kLayoutPrintDown | kLayoutBatchResult), UInt32(kLayoutPrintDown));
    EXPECT_EQ(cut.windowPosition.right, 4);
}

TEST(FLayoutStreamXMLTest, HostileNamesMakeAWellFormedDocumentAndReadBackEqual)
{
    FWorkspace workspace;
    LsView view;
    view.workspace = &workspace;
    GenericPreferences prefs;
    LayoutInfoRec r = LsBusyRecord();
    // The texts mix markup characters, both kinds of quotes and bytes above 127. The sequence
    // "]]>" in the group name may not stand unescaped in XML text.
    r.SetLayoutName(SString("Tube \"A\" & <B> \x8A\x9F"));   // Mac Roman a-umlaut, u-umlaut
    r.SetIterator(SString("$CYT'<>&\""));
    r.SetDiscriminator(SString("K&1+K<2"));
    r.SetIterationValue(SString("\xA5 value \xD0"));
    r.SetGroupName(SString("Group ]]> & more"));

    FLayoutStream source(prefs, r, &workspace);
    auto* note = new ObTextBox;
    note->SetBounds(Rect{5, 5, 40, 200});
    note->SetText("x < y & \"z\"", 11);
    // The stream takes over the item made with new, so the test does not delete it.
    source.AppendItem(note);
    auto element = LsElement();
    source.StreamToXML(element.get());

    std::string document;
    auto back = LsThroughDocument(*element, document);
    const auto path = exttools::WriteOutputFile(exttools::OutputDir("layout_stream") / "hostile_layout.xml",
                                                document.data(), document.size());
    // The outside check for well-formed XML runs only where the tool is installed. The comparison
    // after reading back runs either way.
    if (exttools::HasTool("xmllint")) {
        const auto lint = exttools::RunTool({exttools::FindTool("xmllint"), "--noout", path.string()},
                                            exttools::ToolOutput::kStdoutAndStderr);
        EXPECT_EQ(lint.exitCode, 0) << lint.output;
    }

    FLayoutStream rebuilt(prefs, &workspace);
    rebuilt.StreamFromXML(back.get(), &view, SXMLReadContext());
    LayoutInfoRec read{};
    rebuilt.GetLayoutInfo(read);
    // Walks through the five text getters as member pointers and compares what was read with what
    // was written.
    for (auto get : {&LayoutInfoRec::GetLayoutName, &LayoutInfoRec::GetIterator, &LayoutInfoRec::GetDiscriminator,
                     &LayoutInfoRec::GetIterationValue, &LayoutInfoRec::GetGroupName})
        EXPECT_EQ(StdOfSString((read.*get)()), StdOfSString((r.*get)()));
    EXPECT_EQ(read.windowPosition.right, 400);
    EXPECT_EQ(read.reportType, UInt32('Moov'));
    EXPECT_EQ(read.printColumns, 3);
    EXPECT_EQ(read.defaultColumns, 5);
    EXPECT_EQ(read.layoutFlags & kLayoutBatchable, 0u) << "bit 6 comes from the fresh stream, not the element";
    ASSERT_EQ(rebuilt.GetCount(), 1u);
    ObDraw* item = nullptr;
    ASSERT_TRUE(rebuilt.NextItem(item));
    EXPECT_EQ(StdOfSString(static_cast<ObTextBox*>(item)->GetText()), "x < y & \"z\"");
}

TEST(FLayoutStreamXMLTest, LayoutBuiltFromXMLParsesBackToTheSameRecordAndItems)
{
    FWorkspace workspace;
    LsView view;
    view.workspace = &workspace;
    GenericPreferences prefs;
    LsSetFigures(prefs, 7);
    LayoutInfoRec r = LsBusyRecord();
    FLayoutStream source(prefs, r, &workspace);
    // Three different rectangles, so that a changed order of items would be noticed.
    const Rect bounds[] = {{0, 0, 10, 10}, {50, 60, 70, 80}, {5, 100, 25, 140}};
    for (const Rect& b : bounds) {
        auto* rect = new ObRectangle;
        rect->SetBounds(b);
        source.AppendItem(rect);
    }
    auto element = LsElement();
    source.StreamToXML(element.get());

    std::string document;
    auto read = LsThroughDocument(*element, document);
    // These preferences lack the 7 set above, so finding it at the end proves that it travelled
    // through the XML.
    GenericPreferences plain;
    FLayoutStream rebuilt(plain, &workspace);
    rebuilt.StreamFromXML(read.get(), &view, SXMLReadContext());
    Handle h = rebuilt.DetachDataHandle();
    // 0x7D is 125. A layout saved directly starts with 2 instead, and the parser accepts both.
    EXPECT_EQ(LsBytes(h).substr(0, 4), std::string("\0\0\0\x7D", 4)) << "lead word 125 from XML";

    FLayoutStream parsed(h, &view, &workspace, 0, 0);
    LayoutInfoRec back{};
    parsed.GetLayoutInfo(back);
    LayoutInfoRec expected = r;
    // Not carried in XML: the reserved bytes, and the batch-layout bit of the fresh stream.
    std::memset(expected.reservedA, 0, sizeof expected.reservedA);
    std::memset(expected.reservedB, 0, sizeof expected.reservedB);
    expected.layoutFlags &= ~UInt32(kLayoutBatchable);
    // The byte comparison stops where the iterator field begins. The layout name is compared as
    // text.
    EXPECT_EQ(std::memcmp(&back, &expected, offsetof(LayoutInfoRec, iterator)), 0);
    EXPECT_EQ(StdOfSString(back.GetLayoutName()), "Panel A");
    EXPECT_EQ(LsFigures(parsed), 7);
    const auto items = LsItems(parsed);
    ASSERT_EQ(items.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(items[i].second == bounds[i]) << i;
}

TEST(FLayoutStreamXMLTest, RebuildingLeavesNothingOfWhatTheStreamHeldBefore)
{
    FWorkspace workspace;
    LsView view;
    view.workspace = &workspace;
    GenericPreferences prefs;
    FLayoutStream rebuilt(prefs, &workspace);
    // Puts 200 bytes into the stream that the rebuild has to throw away.
    for (int i = 0; i < 50; ++i) rebuilt.PutLong(SInt32('Junk'));
    auto element = LsElement();   // no preferences, no items
    rebuilt.StreamFromXML(element.get(), &view, SXMLReadContext());
    SString text;
    rebuilt.StorePreferences(text, false);
    // The exact length shows that nothing is left over: 8 bytes of head, 692 of record, 4 for the
    // length word and then the preferences text.
    EXPECT_EQ(rebuilt.GetLength(), 8 + 692 + 4 + text.Length());
    Handle h = rebuilt.DetachDataHandle();
    FLayoutStream parsed(h, &view, &workspace, 0, 0);
    // Leftover bytes behind the preferences would be parsed as items or refused.
    EXPECT_EQ(parsed.GetCount(), 0u);
}

TEST(FLayoutStreamXMLTest, WhatFollowsAStreamsPreferencesFallsBackWhenTheStreamGoes)
{
    GenericPreferences prefs;
    auto stream = std::make_unique<FLayoutStream>(prefs, nullptr);
    PrefsAdherent follower(stream.get());
    ASSERT_EQ(follower.GetPrefsSource(), stream.get());
    // The follower outlives its source. It must switch to the application's preferences and not
    // keep a pointer to the destroyed stream.
    stream.reset();
    EXPECT_EQ(follower.GetPrefsSource(), PreferencesService::Get().AppPreferences());
}

TEST_F(FLayoutStreamFileTest, GraphItemsWithAnnotationsRoundTripInBothForms)
{
    LayoutInfoRec info = LsBusyRecord();
    // This vector owns the items. The list and the raw vector below hold plain pointers, which
    // stay valid when the unique_ptr is moved.
    std::vector<std::unique_ptr<FLayoutItem>> graphs;
    LArray list(sizeof(ObDraw*));
    for (SInt16 i = 0; i < 3; ++i) {
        auto item = std::make_unique<FLayoutItem>(&view, &workspace);
        // Tops are 150 apart and heights 130, giving 10 to 140, 160 to 290 and 310 to 440, so the
        // items do not overlap.
        item->SetBounds(Rect{SInt16(10 + 150 * i), 10, SInt16(140 + 150 * i), 200});
        SString note(("tube " + std::to_string(i) + " & <x>").c_str());
        item->SetAnnotation(note);
        ObDraw* p = item.get();
        list.AddItem(&p, sizeof p);
        graphs.push_back(std::move(item));
    }
    // The IDs are recorded over the whole list before the first item is written.
    ObDrawView::RecordStreamIDs(&list);
    std::vector<ObDraw*> raw;
    for (auto& g : graphs) raw.push_back(g.get());
    Handle h = LsSaved(info, prefs, &workspace, raw);

    FLayoutStream parsed(h, &view, &workspace, 0, 0);
    const auto items = LsItems(parsed);
    ASSERT_EQ(items.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].first, UInt32('T2dg'));
        EXPECT_TRUE(items[i].second == graphs[i]->GetBounds());
    }
    auto element = LsElement();
    // The XML is made from the parsed stream and not from the original items, so an annotation has
    // to survive both forms in a row.
    parsed.StreamToXML(element.get());
    std::string document;
    auto read = LsThroughDocument(*element, document);
    FLayoutStream rebuilt(prefs, &workspace);
    rebuilt.StreamFromXML(read.get(), &view, SXMLReadContext());
    // The loop below ends when NextItem gives no more, so without this check too few items would
    // pass unnoticed.
    ASSERT_EQ(rebuilt.GetCount(), 3u);
    rebuilt.Reset();
    ObDraw* item = nullptr;
    for (size_t i = 0; rebuilt.NextItem(item); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(item->GetType(), UInt32('T2dg'));
        SString note;
        static_cast<FLayoutItem*>(item)->GetAnnotation(note);
        EXPECT_EQ(StdOfSString(note), "tube " + std::to_string(i) + " & <x>");
    }
}

TEST(FLayoutStreamXMLTest, ReportTypesMapToTheirListIndexAndBack)
{
    // The last case does not come back to its start: an unknown code maps to index 0, and index 0
    // maps to code 0.
    struct Case {
        UInt32 code;
        UInt32 index;
        UInt32 back;
    } cases[] = {{0, 0, 0},           {'Layo', 1, 'Layo'}, {'Tile', 2, 'Tile'}, {'Html', 3, 'Html'},
                 {'Moov', 4, 'Moov'}, {'Prin', 5, 'Prin'}, {'Fax ', 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(FLayoutStream::ReportTypeToXMLIndex(c.code), c.index);
        EXPECT_EQ(FLayoutStream::XMLIndexToReportType(c.index), c.back);
    }
    // Index 5 is the last valid one. The value after it and the largest possible one both give 0.
    EXPECT_EQ(FLayoutStream::XMLIndexToReportType(6), 0u);
    EXPECT_EQ(FLayoutStream::XMLIndexToReportType(0xFFFFFFFFu), 0u);
}
