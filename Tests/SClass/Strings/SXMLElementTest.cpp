// The XML element tree: writer bytes, finders, read marks, attributes.
#include "SClass/Strings/SXMLElement.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"
// Some of these tests read what the program's own services answer, which
// the test main installs.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string HandleBytes(Handle h)
{
    return std::string(*h, static_cast<size_t>(GetHandleSize(h)));
}

// Reads a fragment; the element's attributes end up in its table.
std::unique_ptr<SXMLElement> ParseElementXML(const std::string& text)
{
    auto e = std::make_unique<SXMLElement>();
    // A byte after the root's end tag, as written documents have.
    std::string withEnd = text + "\r";
    SString s(withEnd.data(), static_cast<SInt32>(withEnd.size()));
    EXPECT_TRUE(e->StreamFrom(s)) << text;
    return e;
}

std::string Cell(SStringTable& t, SInt32 r, SInt32 c)
{
    const SString* s = t.GetCell(r, c);
    return s ? Str(*s) : std::string();
}

}  // namespace

TEST(SXMLElementWriter, DocumentBytesAreFixed)
{
    SXMLElement root(SStringSt("Workspace"), 3);
    root.AddAttribute("version", SStringSt("3.0"));
    root.AddAsElement("Note", SStringSt("a & <b> \"q\""));
    auto* empty = new SXMLElement(SStringSt("Empty"), "v", SStringSt("&<\">'"));
    root.AddElement(empty);
    auto* group = new SXMLElement(SStringSt("Group"), 1);
    group->AddElement(new SXMLElement(SStringSt("Leaf"), 0));
    root.AddElement(group);

    LHandleStream stream;
    root.CreateDocumentFromXMLTree(stream, XMLKey_Prologue, XMLKeyValue_DocType);
    EXPECT_EQ(HandleBytes(stream.GetDataHandle()),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r"
              "<!DOCTYPE Workspace>\r"
              "<Workspace version=\"3.0\">\r"
              " <Note>a &amp; &lt;b&gt; \"q\"</Note>\r"
              " <Empty v=\"&amp;&lt;&quot;&gt;&apos;\" />\r"
              " <Group>\r"
              "  <Leaf />\r"
              " </Group>\r"
              "</Workspace>\r");
    // The element keeps its unescaped text: writing twice writes the same.
    EXPECT_EQ(ElementText(*empty), "<Empty v=\"&amp;&lt;&quot;&gt;&apos;\" />\r");
}

TEST(SXMLElementWriter, NoDocTypeLineWithoutDocTypeAndMacRomanBytesPassThrough)
{
    SXMLElement root(SStringSt("R"), 0);
    root.SetContent(SStringSt("\x8E\xA5"));
    LHandleStream stream;
    root.CreateDocumentFromXMLTree(stream, XMLKey_Prologue, "");
    EXPECT_EQ(HandleBytes(stream.GetDataHandle()),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r<R>\x8E\xA5</R>\r");
}

TEST(SXMLElementWriter, AttributeTextAndTableForms)
{
    // Before the table has a row, pairs go to the text, twice if added twice.
    SXMLElement e(SStringSt("E"), 0);
    e.AddAttribute("a", SStringSt("1"));
    e.AddAttribute("a", SStringSt("2"));
    EXPECT_EQ(ElementText(e), "<E a=\"1\" a=\"2\" />\r");

    // A read element writes its table; a name added in another case takes the
    // row (and the new spelling).
    auto r = ParseElementXML("<E b=\"x\" c=\"y\"/>");
    r->AddAttribute("B", SStringSt("z<"));
    EXPECT_EQ(ElementText(*r), "<E B=\"z&lt;\" c=\"y\" />\r");
}

TEST(SXMLElementWriter, DefaultsAreLeftOutUnlessAsked)
{
    SXMLElement e(SStringSt("E"), 0);
    e.AddAttribute("same", SStringSt("d"), "d");
    e.AddAttribute("other", SStringSt("x"), "d");
    EXPECT_EQ(ElementText(e), "<E other=\"x\" />\r");

    kStreamDefaultValues = true;
    SXMLElement f(SStringSt("E"), 0);
    f.AddAttribute("same", SStringSt("d"), "d");
    kStreamDefaultValues = false;
    EXPECT_EQ(ElementText(f), "<E same=\"d\" />\r");
}

TEST(SXMLElementWriter, HandleFormIsTheSameText)
{
    SXMLElement e(SStringSt("E"), 0);
    e.AddAsElement("C", SStringSt("t"));
    Handle h = nullptr;
    e.StreamTo(h);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(HandleBytes(h), "<E>\r <C>t</C>\r</E>\r");
    DisposeHandle(h);
}

TEST(SXMLElementTree, DescendantCountsReplaceWrapAndDelete)
{
    SXMLElement root(SStringSt("R"), 0);
    auto* a = new SXMLElement(SStringSt("A"), 0);
    a->AddElement(new SXMLElement(SStringSt("X"), 0));
    a->AddElement(new SXMLElement(SStringSt("Y"), 0));
    EXPECT_EQ(root.AddElement(a), 3);
    EXPECT_EQ(root.AddElement(nullptr), 0);
    root.AddElement(new SXMLElement(SStringSt("b"), 0));
    EXPECT_EQ(root.GetDescendantCount(), 4);

    // Replace removes every child of the name in any case.
    root.ReplaceElement(new SXMLElement(SStringSt("a"), 0));
    EXPECT_EQ(root.GetElementCount(), 2);
    EXPECT_EQ(root.GetDescendantCount(), 2);
    EXPECT_EQ(Str(root.GetElementAt(0)->GetName()), "b");

    SXMLElement* b = root.GetElementAt(0);
    root.DeleteElement(b);
    EXPECT_EQ(root.GetElementCount(), 1);
    std::unique_ptr<SXMLElement> wrapped(b->Wrap("W"));
    EXPECT_EQ(ElementText(*wrapped), "<W>\r <b />\r</W>\r");
    EXPECT_EQ(SXMLElement::Unwrap(wrapped.get(), "B"), b);
    EXPECT_EQ(SXMLElement::Unwrap(nullptr, "B"), nullptr);
}

TEST(SXMLElementTree, ContentAndChildrenTogetherFailTheCheck)
{
    TheFailedCheckDouble().reports.clear();
    SXMLElement e(SStringSt("E"), 0);
    e.SetContent(SStringSt("t"));
    auto child = std::make_unique<SXMLElement>(SStringSt("C"), 0);
    try {
        e.AddElement(child.get());
        FAIL() << "no exception";
    } catch (const LException& ex) {
        EXPECT_EQ(ex.GetErrorCode(), 9932);
    }
    SXMLElement f(SStringSt("F"), 0);
    EXPECT_THROW(f.AddElement(new SXMLElement()), LException);   // unnamed child (leaks by design)
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 2u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "fContent.IsEmpty()");
    EXPECT_EQ(TheFailedCheckDouble().reports[1].expression, "!inElement->fName.IsEmpty()");
}

TEST(SXMLElementFinders, CaseRulesOfTheFinders)
{
    auto r = ParseElementXML("<R><Sample/><sample/><Other/><Sample/></R>");
    EXPECT_EQ(r->GetFirstElement("SAMPLE"), r->GetElementAt(0));
    EXPECT_EQ(r->CountElements("Sample"), 2);
    EXPECT_EQ(r->CountElements("SAMPLE"), 0);

    // After the first (caseless) hit, only exact names follow; skipped
    // children keep their read mark as it was.
    SXMLElement* cursor = nullptr;
    EXPECT_EQ(r->GetNextElement("sample", cursor), r->GetElementAt(0));
    EXPECT_EQ(r->GetNextElement("sample", cursor), r->GetElementAt(1));
    EXPECT_EQ(r->GetNextElement("sample", cursor), nullptr);
    EXPECT_FALSE(r->GetElementAt(2)->IsRead());

    static const char* const kA = "Other";
    static const char* const kB = "Sample";
    static const char* const* const list[] = {&kA, &kB, &XMLTerminator};
    r->SetAllUnRead();
    EXPECT_EQ(r->GetFirstElement(list), r->GetElementAt(0));
    SXMLElement* out = nullptr;
    r->SetAllUnRead();
    EXPECT_EQ(r->GetNextUnreadElement(list, out), r->GetElementAt(0));
    EXPECT_EQ(r->GetNextUnreadElement(list, out), r->GetElementAt(2));
}

TEST(SXMLElementFinders, NextUnreadByNameWrapsAroundForUnreadChildren)
{
    auto r = ParseElementXML("<R><a>1</a><b/><a>2</a><a>3</a></R>");
    SXMLElement* out = nullptr;
    SString text;
    EXPECT_TRUE(r->GetAsElement("a", text));
    EXPECT_EQ(Str(text), "1");
    EXPECT_EQ(r->GetNextUnreadElement("a", out), r->GetElementAt(2));
    EXPECT_EQ(r->GetNextUnreadElement("a", out), r->GetElementAt(3));
    EXPECT_EQ(r->GetNextUnreadElement("a", out), nullptr);
    EXPECT_EQ(out, nullptr);

    // A child marked unread again is found from the front.
    r->GetElementAt(0)->SetAllUnRead();
    EXPECT_EQ(r->GetNextUnreadElement("a", out), r->GetElementAt(0));

    // Stepping all children reports the marks they had.
    r->SetAllUnRead();
    r->GetElementAt(1)->SetAllRead();
    SXMLElement* cursor = nullptr;
    bool wasRead = true;
    int unread = 0;
    while (r->GetNextElement(cursor, &wasRead))
        unread += wasRead ? 0 : 1;
    EXPECT_EQ(unread, 3);
    cursor = nullptr;
    r->SetAllUnRead();
    r->GetElementAt(0)->SetAllRead();
    EXPECT_EQ(r->GetNextUnreadElement(cursor), r->GetElementAt(1));
}

TEST(SXMLElementAttributes, LookupsMarksAndLists)
{
    auto e = ParseElementXML("<E Name=\"n\" kind=\"Center\" flag=\"1\"/>");
    SString v;
    EXPECT_TRUE(e->GetAttributeValue("name", v));
    EXPECT_EQ(Str(v), "n");
    EXPECT_FALSE(e->GetAttributeValue("missing", v, "dflt"));
    EXPECT_EQ(Str(v), "dflt");

    static const char* const kL = "left";
    static const char* const kC = "center";
    static const char* const* const list[] = {&kL, &kC, &XMLTerminator};
    EXPECT_EQ(e->MatchAttributeValueFromList("kind", list, 7), 1);
    EXPECT_EQ(e->MatchAttributeValueFromList("flag", list, 7), 7);
    EXPECT_EQ(e->MatchAttributeValueFromList("missing", list, 7), 7);

    SString n, val;
    EXPECT_TRUE(e->GetAttributeValue(2, n, val));
    EXPECT_EQ(Str(n) + "=" + Str(val), "flag=1");
    EXPECT_FALSE(e->GetAttributeValue(3, n, val));
    EXPECT_TRUE(n.IsEmpty() && val.IsEmpty());
}

// Read attributes keep their order, decoded values and read marks through
// every later use: writing, the table made on request, and changes.
TEST(SXMLElementAttributes, ReadAttributesSurviveWritingTheTableAndChanges)
{
    auto e = ParseElementXML("<E a=\"1\" B=\"x &amp; &lt;y&gt;\" c=\"\"/>");
    EXPECT_EQ(ElementText(*e), "<E a=\"1\" B=\"x &amp; &lt;y&gt;\" c=\"\" />\r");

    SString v;
    ASSERT_TRUE(e->GetAttributeValue("b", v));
    EXPECT_EQ(Str(v), "x & <y>");
    SStringArray unread(0);
    e->GetAttributes().GetUnaccessedAttributes(unread, nullptr);
    ASSERT_EQ(unread.GetCount(), 2);
    EXPECT_EQ(Str(*unread[0]) + Str(*unread[1]), "ac");

    auto f = ParseElementXML("<F a=\"1\" b=\"2\" c=\"3\"/>");
    f->AddAttribute("B", SStringSt("two"));      // takes the row of "b"
    f->AddAttribute("a", SStringSt("0"), "0");   // equal to the default: removed
    EXPECT_EQ(ElementText(*f), "<F B=\"two\" c=\"3\" />\r");
    f->SetAllRead();
    SStringTable table(0);
    f->RecordUnreadElements(table);
    EXPECT_EQ(table.GetNRows(), 0);
}

TEST(SXMLElementAttributes, ConvertDecodesEachEntityOnce)
{
    SXMLElement e(SStringSt("E"), 0);
    e.AddAttribute("a", SStringSt("&lt;"));           // stored as &amp;lt;
    e.AddAttribute("b", SStringSt("x\"y'<>&"));
    auto* child = new SXMLElement(SStringSt("C"), "c", SStringSt("1"));
    e.AddElement(child);
    e.ConvertAttributes();
    EXPECT_TRUE(e.GetAttributeText().IsEmpty());
    SString v;
    ASSERT_TRUE(e.GetAttributeValue("a", v));
    EXPECT_EQ(Str(v), "&lt;");
    ASSERT_TRUE(e.GetAttributeValue("b", v));
    EXPECT_EQ(Str(v), "x\"y'<>&");
    ASSERT_TRUE(child->GetAttributeValue("c", v));
    EXPECT_EQ(Str(v), "1");
}

TEST(SXMLElementReadMarks, RecordUnreadElementsListsWhatNobodyUsed)
{
    auto root = ParseElementXML("<Workspace isTemplate=\"0\" curGroup=\"g\" version=\"3\">"
                      "<Samples count=\"2\"><Sample name=\"s1\">x</Sample></Samples>"
                      "<Groups name=\"all\"/></Workspace>");
    SStringTable table(0);
    root->RecordUnreadElements(table);
    // The ignore list hides two root attributes; every child of the root is
    // listed with its "name" attribute.
    ASSERT_EQ(table.GetNRows(), 3);
    EXPECT_EQ(Cell(table, 0, 2) + "/" + Cell(table, 0, 3), "Workspace/version");
    EXPECT_EQ(Cell(table, 1, 3), "Samples");
    EXPECT_EQ(Cell(table, 1, 4), "");
    EXPECT_EQ(Cell(table, 2, 3), "Groups");
    EXPECT_EQ(Cell(table, 2, 4), "Name=all");

    // A reader used the root and "Samples" but not the rest of it.
    SStringTable second(0);
    root->SetAllUnRead();
    root->SetAllRead();
    root->SetAllUnRead(1, false, false);   // root and its children unread again
    SXMLElement* samples = root->GetFirstElement("Samples");
    root->GetFirstElement("Groups");
    root->RecordUnreadElements(second);
    ASSERT_EQ(second.GetNRows(), 1);   // only the unread content below Samples
    EXPECT_EQ(Cell(second, 0, 0) + "|" + Cell(second, 0, 1) + "|" + Cell(second, 0, 2) + "|" +
                  Cell(second, 0, 3),
              "Workspace|Samples|Sample|Content");
    (void)samples;

    // After everything was read nothing is listed.
    SStringTable third(0);
    root->SetAllRead();
    SStringSt content;
    root->GetFirstElement("Samples")->GetFirstElement("Sample")->GetContent(content);
    root->RecordUnreadElements(third);
    EXPECT_EQ(third.GetNRows(), 0);
}

// Elements share large pooled blocks: across several blocks, with slots
// freed and taken again in between, no two live elements overlap.
TEST(SXMLElementMisc, PooledElementsKeepTheirOwnStorage)
{
    constexpr int kCount = 20000;   // more than one block holds
    std::vector<std::unique_ptr<SXMLElement>> elements;
    auto nameOf = [](int i) { return "e" + std::to_string(i); };
    for (int i = 0; i < kCount; ++i)
        elements.emplace_back(new SXMLElement(SStringSt(nameOf(i).c_str()), 0));
    for (int i = 0; i < kCount; i += 2)
        elements[static_cast<size_t>(i)].reset();
    for (int i = 0; i < kCount; i += 2)
        elements[static_cast<size_t>(i)].reset(new SXMLElement(SStringSt(nameOf(i).c_str()), 0));
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(Str(elements[static_cast<size_t>(i)]->GetName()), nameOf(i));
    elements.clear();
    auto again = std::make_unique<SXMLElement>(SStringSt("after"), 0);
    EXPECT_EQ(Str(again->GetName()), "after");
}

TEST(SXMLElementMisc, VersionTypes)
{
    EXPECT_EQ(GetXMLVersionType(SStringSt("3.0")), 3);
    EXPECT_EQ(GetXMLVersionType(SStringSt("2.0")), 2);
    EXPECT_EQ(GetXMLVersionType(SStringSt("1.0")), 1);
    EXPECT_EQ(GetXMLVersionType(SStringSt("3.00")), 4);
    // A reader handed no document's version reads what is written today.
    EXPECT_EQ(SXMLReadContext().version, GetXMLVersionType(SStringSt(kXMLCurrentValue)));
}

TEST(SXMLElementMisc, DestroyingANonQuietTreeReportsProgress)
{
    {
        SXMLElement root(SStringSt("R"), 0);
        for (int i = 0; i < 4; ++i)
            root.AddElement(new SXMLElement(SStringSt("C"), 0));
        LHandleStream s;
        root.CreateDocumentFromXMLTree(s, XMLKey_Prologue, "");   // clears quiet
    }
    EXPECT_FALSE(TheProgressDouble().ticks.empty());
    EXPECT_NE(std::find(TheProgressDouble().titles.begin(), TheProgressDouble().titles.end(),
                        "XML: Cleaning Up..."),
              TheProgressDouble().titles.end());
}
