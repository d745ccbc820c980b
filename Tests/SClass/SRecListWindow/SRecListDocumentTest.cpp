#include "Tests/SClass/SRecListWindow/RecListTestDocument.h"

#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/UCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/HIViewSources/XChunkHandleStream.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string RecListBytes(Handle h)
{
    return std::string(*h, static_cast<size_t>(GetHandleSize(h)));
}

// One record in the editors' byte form.
std::string RecListRecord(UInt16 kind, UInt16 flags, const std::string& name, const std::string& payload)
{
    std::string body = Be16(kind) + Be16(flags) + name + "\t" + Be32(static_cast<UInt32>(payload.size())) + payload;
    return Be32(static_cast<UInt32>(body.size())) + body;
}

Handle RecListHandle(const std::string& records)
{
    std::string all = Be32(static_cast<UInt32>(records.size())) + records;
    Handle h = NewHandle(static_cast<Size>(all.size()));
    std::memcpy(*h, all.data(), all.size());
    return h;
}

struct HandleGuard {
    Handle h;
    ~HandleGuard() { if (h) DisposeHandle(h); }
};

}  // namespace

// The handle the workspace stores: a length word, then the records as the
// editors pack them, in name order.
TEST(RecListDocument, HandleBytesArePinned)
{
    RecListTestDocument doc;
    doc.AddRow("beta 2", 8202, 0);
    doc.AddRow("Alpha", 8201, kListInMenus, "xy");
    doc.AddRow("a\x01z", 8201, 0);
    HandleGuard data{doc.GetData()};
    // A control character sorts before letters and is written as a space.
    const std::string records = RecListRecord(8201, 0, "a z", "") + RecListRecord(8201, 2, "Alpha", "xy") +
                                RecListRecord(8202, 0, "beta 2", "");
    EXPECT_EQ(RecListBytes(data.h), Be32(static_cast<UInt32>(records.size())) + records);

    // Read back into a new document: the same rows and the same bytes.
    RecListTestDocument back;
    back.SetData(data.h);
    EXPECT_EQ(back.Names(), (std::vector<std::string>{"a z", "Alpha", "beta 2"}));
    HandleGuard again{back.GetData()};
    EXPECT_EQ(RecListBytes(again.h), RecListBytes(data.h));
    EXPECT_EQ(RecListTestDocument::PayloadText(*back.RowAt(1)), "xy");
}

TEST(RecListDocument, EmptyDocumentIsFourZeroBytes)
{
    RecListTestDocument doc;
    HandleGuard data{doc.GetData()};
    EXPECT_EQ(RecListBytes(data.h), std::string(4, '\0'));
    RecListTestDocument back;
    back.SetData(data.h);
    EXPECT_EQ(back.CountVisibleElements(), 0);
    EXPECT_EQ(back.unpacked, 0);
    Handle empty = NewHandle(0);
    back.SetData(empty);
    back.SetData(nullptr);
    DisposeHandle(empty);
    EXPECT_EQ(back.CountVisibleElements(), 0);
}

// A name present twice keeps the first record and is reported once; an
// unnamed record gets a unique name and the reading goes on.
TEST(RecListDocument, SetDataKeepsFirstOfANameAndNamesUnnamedRecords)
{
    RecListTestDocument doc;
    doc.AddRow("Untitled");
    HandleGuard data{RecListHandle(RecListRecord(1, 0, "Same", "first") + RecListRecord(2, 0, "SAME", "second") +
                                   RecListRecord(3, 0, "", "anon") + RecListRecord(4, 0, "Same", "third") +
                                   RecListRecord(5, 0, "Last", ""))};
    doc.SetData(data.h);
    EXPECT_EQ(doc.Names(), (std::vector<std::string>{"Last", "Same", "Untitled", "Untitled-1"}));
    EXPECT_EQ(RecListTestDocument::PayloadText(*doc.RowAt(1)), "first");
    EXPECT_EQ(RecListTestDocument::PayloadText(*doc.RowAt(3)), "anon");
    EXPECT_EQ(doc.skipped, (std::vector<SInt32>{2}));
}

// Damaged handles: a length word that disagrees with the size is a failed
// check; a record that claims more than is left ends the reading with the
// records before it kept.
TEST(RecListDocument, DamagedHandles)
{
    TheFailedCheckDouble().Reset();
    RecListTestDocument doc;
    std::string bad = Be32(10) + RecListRecord(1, 0, "A", "");
    Handle h = NewHandle(static_cast<Size>(bad.size()));
    std::memcpy(*h, bad.data(), bad.size());
    EXPECT_EQ(CodeOf([&] { doc.SetData(h); }), kAssertionFailedException);
    DisposeHandle(h);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "hanSize == totalFileLen + sizeof(long)");
    EXPECT_EQ(doc.CountVisibleElements(), 0);
    TheFailedCheckDouble().Reset();

    std::string overlong = RecListRecord(1, 0, "Kept", "") + Be32(500) + Be16(1) + Be16(0) + "Lost\t";
    HandleGuard cut{RecListHandle(overlong)};
    doc.SetData(cut.h);
    EXPECT_EQ(doc.Names(), (std::vector<std::string>{"Kept"}));
}

// Generated names are unique against the rows and against each other; the
// rows themselves stay unnamed.
TEST(RecListDocument, GetDataNamesUnnamedRowsUniquely)
{
    RecListTestDocument doc;
    doc.AddRow("Untitled");
    doc.AddRow("untitled-1");
    for (int i = 0; i < 2; ++i) {
        DataListElement e;
        SListData::InitRecordBuffer(e);
        doc.InsertItemsAt(1, 1, &e);
    }
    HandleGuard data{doc.GetData()};
    RecListTestDocument back;
    back.SetData(data.h);
    EXPECT_EQ(back.Names(), (std::vector<std::string>{"Untitled", "untitled-1", "Untitled-2", "Untitled-3"}));
    EXPECT_TRUE(back.skipped.empty());
    EXPECT_EQ(doc.GetNthName(0).Length(), 0);
    EXPECT_EQ(doc.GetNthName(1).Length(), 0);
}

TEST(RecListDocument, EnsureUniqueAndDuplicateNames)
{
    struct Case {
        std::vector<const char*> rows;
        const char* name;
        bool strict;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "Gate", true, "Gate"},
        {{"Gate"}, "Gate", false, "Gate"},          // one row bears it: it may keep it
        {{"Gate"}, "Gate", true, "Gate-1"},
        {{"Gate", "Gate-1"}, "gate", true, "gate-2"},  // case ignored, case kept
        {{"Gate-4"}, "Gate-4", true, "Gate-5"},
        {{"x1"}, "x01", true, "x01"},              // equal only by the number's value
    };
    for (const Case& c : cases) {
        RecListTestDocument doc;
        for (const char* r : c.rows) doc.AddRow(r);
        SString name(c.name);
        SInt32 row = doc.EnsureUnique(name, c.strict);
        EXPECT_EQ(Str(name), c.expected) << c.name;
        bool found = false;
        EXPECT_EQ(row, doc.Find(name, found)) << c.name;
    }

    RecListTestDocument doc;
    doc.AddRow("N");
    doc.AddRow("N copy");
    SString to;
    doc.MakeDuplicateRowName(SString("N"), to);
    EXPECT_EQ(Str(to), "N copy-1");
    doc.MakeDuplicateRowName(SString("N copy"), to);
    EXPECT_EQ(Str(to), "N copy-1");
    doc.MakeDuplicateRowName(SString("M"), to);
    EXPECT_EQ(Str(to), "M copy");
}

TEST(RecListDocument, MenusListFlaggedRecords)
{
    RecListTestDocument doc;
    doc.AddRow("Zeta", 0, kListInMenus);
    doc.AddRow("alpha", 0, kListInMenus);
    doc.AddRow("Hidden", 0, 0);
    doc.AddRow("Mid 10", 0, kListInMenus);
    doc.AddRow("Mid 9", 0, 0);
    MenuRef menu = NewMenu(300, reinterpret_cast<ConstStr255Param>("\4Test"));
    for (const char* item : {"\5Title", "\1-", "\3Old", "\4Old2"})
        AppendMenu(menu, reinterpret_cast<ConstStr255Param>(item));
    EXPECT_EQ(doc.FillMenu(menu), 5);
    std::vector<std::string> items;
    for (SInt32 i = 1; i <= CountMenuItems(menu); ++i) {
        Str255 text;
        GetMenuItemText(menu, static_cast<MenuItemIndex>(i), text);
        items.push_back(PStr(text));
    }
    EXPECT_EQ(items, (std::vector<std::string>{"Title", "-", "alpha", "Mid 10", "Zeta"}));
    DisposeMenu(menu);
    EXPECT_EQ(doc.FillMenu(nullptr), 0);

    SString name;
    EXPECT_TRUE(doc.NthPopupItem(1, name));
    EXPECT_EQ(Str(name), "Mid 10");
    EXPECT_FALSE(doc.NthPopupItem(3, name));
}

// Placement while no window exists is kept as given (the workspace reads
// it before the editors' windows come); the file form swaps every field.
TEST(RecListDocument, PlacementWithoutWindowsIsKept)
{
    RecListTestDocument doc;
    SRecListPersistanceRec rec{{10, 20, 110, 220}, {30, 40, 130, 240}, SRecListDocument::kEditStateSet | 2};
    doc.SetSRecListPersistanceRec(rec, false);
    SRecListPersistanceRec back{};
    doc.GetSRecListPersistanceRec(back);
    EXPECT_EQ(std::memcmp(&rec, &back, sizeof rec), 0);
    EXPECT_EQ(doc.GetEditState(), SRecListDocument::kEditorChosen);
}

TEST(RecListDocument, StCurRecordSaverReloadsOrClears)
{
    RecListTestDocument doc;
    doc.AddRow("A", 3);
    doc.AddRow("B", 4);
    doc.GetRecord(1);
    {
        StCurRecordSaver saver(&doc);
        doc.GetRecord(0);
        EXPECT_EQ(doc.CurRecord().kind, 3);
    }
    EXPECT_EQ(doc.CurRecord().kind, 4);
    DataListElement e = doc.CurRecord();
    SetListElementName(e, SString("nowhere"));
    doc.ClearRecordBuffer();
    {
        StCurRecordSaver saver(&doc);
        doc.GetRecord(0);
    }
    EXPECT_EQ(doc.CurRecord().name[0], 0);
}

// Text export writes the column headers, then each row through the hook;
// the base's hooks give one CR. Import reads nothing from a short handle.
TEST(RecListDocument, ExportWithTheBaseHooks)
{
    RecListTestDocument doc;
    doc.AddRow("A", 0, kListSelected);
    doc.AddRow("B", 0, kListSelected);
    HandleGuard text{doc.Export()};
    EXPECT_EQ(RecListBytes(text.h), "\r");
    EXPECT_FALSE(doc.AnySelected());
    doc.SetSelected(1);
    HandleGuard shortText{NewHandle(4)};
    doc.Import(shortText.h);
    EXPECT_TRUE(doc.TestSelected(1));
}

// The workspace stores a document's handle as one block (its size, then
// its bytes) through the table editor, and hands the same bytes back.
TEST(RecListDocument, WorkspaceBlockCarriesTheHandleAsIs)
{
    RecListTestDocument doc;
    doc.AddRow("CD4 table", 8201, kListInMenus, "payload");
    doc.AddRow("CD8 table", 8202, 0);
    HandleGuard data{doc.GetData()};
    FTableEditor table(nullptr, nullptr);
    table.SetData(data.h);
    XChunkHandleStream stream;
    table.Write(stream);
    const SInt32 written = stream.GetMarker();
    EXPECT_EQ(written, 4 + GetHandleSize(data.h));
    EXPECT_EQ(std::string(*stream.GetDataHandle(), 4), Be32(static_cast<UInt32>(GetHandleSize(data.h))));
    stream.SetMarker(0, streamFrom_Start);
    FTableEditor back(nullptr, nullptr);
    back.Read(stream);
    HandleGuard kept{back.GetData()};
    EXPECT_EQ(RecListBytes(kept.h), RecListBytes(data.h));
    RecListTestDocument again;
    again.SetData(kept.h);
    EXPECT_EQ(again.Names(), doc.Names());
    EXPECT_EQ(RecListTestDocument::PayloadText(*again.RowAt(0)), "payload");
}
