/*
 * Tests that the notebook survives a trip through a workspace's two file forms, binary and XML.
 * Each test fills a source workspace with a text and a table, writes it to a stream, checks the
 * written form, puts it into a scratch file and reads that into a second workspace. The two are
 * then compared by a readable summary of the entries and by the notebook's own bytes, so a loss in
 * either direction shows. The place of the notebook window travels with the workspace and is
 * checked along with the entries.
 */
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Utilities/FFileStream.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/VavArer.h"
#include "Source/UI/Workspace/Notebook/VavArerView.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

class NotebookInWorkspaceTest : public ::testing::Test {
protected:
    // Adds the entry directly, without the name dialog, so Name is its only attribute. No date or
    // time gets in, and the bytes of the file can be written out in full below.
    static void AddNotebookText(FWorkspace& ws, const char* name, const std::string& text)
    {
        auto* e = new VavArerEntry(&ws);
        e->SetType('Text');
        Handle h = NewHandle(static_cast<Size>(text.size()));
        std::memcpy(*h, text.data(), text.size());
        e->SetData(h);
        e->SetValue(SString(kSB_AttrName), SString(name));
        // The notebook takes the entry over; it is not deleted here.
        ws.GetVavArer()->AddItem(e);
    }
    // Two entries: a text ending in a return and a table; the window placed.
    static void FillNotebook(FWorkspace& ws)
    {
        AddNotebookText(ws, "N", "Hi\r");
        // One row with two cells, "a" and "b", which is what the counts 1 and 2 at the start of
        // the table's chunk stand for.
        const std::string xml = "<Entry type=\"Table\"><Attributes Name=\"T\" Comments=\"c\"/><StringTable><StringArray>"
                                "<String>a</String><String>b</String></StringArray></StringTable></Entry>\r";
        auto* e = new VavArerEntry(&ws);
        // A failed ASSERT leaves only this function and not the test that called it, and it needs
        // a function that returns void.
        ASSERT_TRUE(ParseNotebookXML(xml, *e));
        ws.GetVavArer()->AddItem(e);
        ws.GetVavArerView()->SetWindowInfo(Rect{50, 700, 450, 1200}, 230);
    }
    static bool ParseNotebookXML(const std::string& xml, VavArerEntry& entry)
    {
        SXMLElement element;
        SString text(xml.c_str());
        if (!element.StreamFrom(text)) return false;
        return entry.StreamFromXML(&element);
    }
    // One piece for each entry: name, comments and size. The text entry gives "N//8;", from 3
    // bytes of data, 4 for "Name" and 1 for "N". The table gives "T/c/4110;", from 4096 + 5 for
    // its name + 9 for its comment.
    static std::string Entries(FWorkspace& ws)
    {
        std::string out;
        VavArerEntry* e = nullptr;
        for (SInt32 i = 0; ws.GetVavArer()->GetItem(i, e); ++i) {
            SString name, comments;
            e->GetValue(SString(kSB_AttrName), name);
            e->GetValue(SString(kSB_AttrComments), comments);
            out += Str(name) + "/" + Str(comments) + "/" + std::to_string(e->GetSize()) + ";";
        }
        return out;
    }
    // The notebook alone, without the window's place, which the workspace writes in front of it.
    static std::string NotebookBytes(FWorkspace& ws)
    {
        CommonHandleStream s;
        ws.GetVavArer()->StreamTo(s);
        return StreamString(s);
    }
    ScratchFolder folder;
};

TEST_F(NotebookInWorkspaceTest, TheBinaryFormCarriesTheWindowPlaceAndTheEntriesByteForByte)
{
    FWorkspace source;
    FillNotebook(source);
    CommonHandleStream out;
    source.WriteWorkspaceFile(out, false);
    const std::string file = StreamString(out);
    // Bounds (top, left, bottom, right), the list pane's size, then the
    // notebook: version 1, two entries.
    const std::string place = Be16(50) + Be16(700) + Be16(450) + Be16(1200) + Be32(230);
    // The type, the length of the data and the data, then the attributes in the shape of a table:
    // one row of two cells, each cell a length followed by its bytes.
    const std::string textEntry = std::string("Text") + Be32(3) + "Hi\r" + Be32(1) + Be32(2) + Be32(4) + "Name" +
                                  Be32(1) + "N";
    const std::string head = place + Be32(1) + Be32(2) + textEntry + std::string("Tabl") + Be32(4096);
    const size_t at = file.find(head);
    // An ASSERT, because the position serves as an offset in the lines below.
    ASSERT_NE(at, std::string::npos);
    // The table's chunk: its form, then zeros to 4096.
    const std::string chunk = file.substr(at + head.size(), 4096);
    // With cells laid out as in the attributes above, the form takes 4 + 4 + 5 + 5 = 18 bytes, so
    // from byte 24 on there must be nothing but zeros.
    EXPECT_EQ(chunk.substr(0, 8), Be32(1) + Be32(2));
    EXPECT_EQ(chunk.find_first_not_of('\0', 24), std::string::npos);
    EXPECT_EQ(file.substr(at + place.size(), NotebookBytes(source).size()), NotebookBytes(source));

    // Both temporary streams close at the end of their statements, so the files are complete
    // before the workspace opens them.
    std::ofstream(folder.File("w.qn"), std::ios::binary) << file;
    std::ofstream(folder.File("none.txt")) << "not a workspace";
    auto copy = std::make_unique<FWorkspace>(static_cast<LCommander*>(nullptr));
    FSSpec none = folder.Spec("none.txt");
    // This file holds no workspace, so the entries compared below can have come only from w.qn.
    copy->FinishCreateSelf(&none, kWorkspaceAppFile, kNoUndoRedoAction);
    auto* stream = new FFileStream(folder.Spec("w.qn"));
    copy->SetFileStream(stream);
    // The stream has to be set and its data fork opened before ReadWorkspace, which reads from it.
    stream->OpenDataFork(fsRdPerm);
    copy->ReadWorkspace();
    EXPECT_EQ(Entries(*copy), Entries(source));
    EXPECT_EQ(NotebookBytes(*copy), NotebookBytes(source));
    Rect bounds{};
    SInt32 pane = 0;
    copy->GetVavArerView()->GetWindowInfo(bounds, pane);
    EXPECT_EQ((std::vector<SInt16>{bounds.top, bounds.left, bounds.bottom, bounds.right}),
              (std::vector<SInt16>{50, 700, 450, 1200}));
    EXPECT_EQ(pane, 230);
    // Reading fills the notebook and places its window, and none of that may count as a change by
    // the user.
    EXPECT_FALSE(copy->IsModified());
}

TEST_F(NotebookInWorkspaceTest, TheXMLFormReadsBackTheSameEntries)
{
    FWorkspace source;
    FillNotebook(source);
    CommonHandleStream out;
    source.SaveAsXML(static_cast<SCommonStreamIO&>(out));
    const std::string text = StreamString(out);
    // The four numbers are in Rect order: top, left, bottom, right.
    EXPECT_NE(text.find("VavArerRect=\"50,700,450,1200\""), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("VavArerPaneSize=\"230\""), std::string::npos);
    const std::string notebook =
        "<VavArer>\r  <Entry type=\"Text\">\r   <Attributes Name=\"N\" />\r   <QuotedString>\"Hi\r\"</QuotedString>\r  "
        "</Entry>\r  <Entry type=\"Table\">\r   <Attributes Name=\"T\" Comments=\"c\" />\r   <StringTable>\r    "
        "<StringArray>\r     <String>a</String>\r     <String>b</String>\r    </StringArray>\r   </StringTable>\r  "
        "</Entry>\r </VavArer>";
    EXPECT_NE(text.find(notebook), std::string::npos) << text.substr(text.find("<VavArer"), 600);

    std::ofstream(folder.File("w.xml"), std::ios::binary) << text;
    FSSpec spec = folder.Spec("w.xml");
    FWorkspace copy;
    copy.ReadXML(&spec);
    EXPECT_EQ(Entries(copy), Entries(source));
    // The XML holds only the table's cells and none of the zeros after them. Equal bytes show that
    // reading fills the chunk up to 4096 again, and that the return at the end of the quoted text
    // was kept.
    EXPECT_EQ(NotebookBytes(copy), NotebookBytes(source));
}

}  // namespace
