// The XML reader: trees built from text, and the error rows of malformed
// input.
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Strings/SXMLDamage.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SBufferedFileStream.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r";

std::unique_ptr<LHandleStream> StreamOf(const std::string& text)
{
    auto s = std::make_unique<LHandleStream>();
    if (!text.empty())
        s->WriteBlock(text.data(), static_cast<SInt32>(text.size()));
    s->SetMarker(0, streamFrom_Start);
    return s;
}

struct Read {
    std::unique_ptr<SXMLElement> root = std::make_unique<SXMLElement>();
    SStringTable errors{0};
    std::vector<std::string> Rows(bool full = false)
    {
        std::vector<std::string> rows;
        for (SInt32 r = 0; r < errors.GetNRows(); ++r) {
            std::string row;
            for (SInt32 c = 0; c < (full ? 4 : 2); ++c) {
                const SString* cell = errors.GetCell(r, c);
                row += (c ? "|" : "") + (cell ? Str(*cell) : std::string());
            }
            rows.push_back(row);
        }
        return rows;
    }
};

Read ReadDocument(const std::string& text)
{
    Read r;
    auto s = StreamOf(text);
    r.root->CreateXMLTreeFromDocument(*s, r.errors, "Workspace", "");
    return r;
}

Read ReadFragment(const std::string& text)
{
    Read r;
    auto s = StreamOf(text);
    r.root->StreamFrom(*s, r.errors, kBlank);
    return r;
}

std::string Content(SXMLElement* e)
{
    return e ? Str(e->PeekContent()) : std::string("(none)");
}

std::string Attr(SXMLElement* e, const char* name)
{
    SString v;
    if (!e->GetAttributeValue(name, v))
        return "(none)";
    return Str(v);
}

}  // namespace

// Error rows of malformed or unusual input: context and message of each row.
struct ErrorCase {
    const char* label;
    const char* text;   // a fragment read from the stream's start
    std::vector<std::string> rows;
};

class SXMLReaderErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SXMLReaderErrors, RowsAreAsDesigned)
{
    const ErrorCase& c = GetParam();
    Read r = ReadFragment(c.text);
    EXPECT_EQ(r.Rows(), c.rows) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SXMLReaderErrors,
    ::testing::Values(
        ErrorCase{"empty element, slash after name", "<a/>\r", {}},
        ErrorCase{"empty element, slash after space", "<a />\r", {}},
        ErrorCase{"empty element after attribute", "<a b=\"1\"/>\r", {}},
        ErrorCase{"start tag and end tag, byte after", "<a></a>\r", {}},
        ErrorCase{"start tag and end tag at the very end", "<a></a>", {}},
        ErrorCase{"unquoted value ending at >", "<a x=1>t</a>\r",
                  {"a|Badly-formatted value.", "a|Badly-formatted value."}},
        ErrorCase{"unquoted value then attribute", "<a x=1 y=\"2\"/>\r", {"a|Badly-formatted value."}},
        ErrorCase{"attribute without value", "<a x>t</a>\r", {"a|Badly-formatted value."}},
        ErrorCase{"entity in upper case", "<a>&LT;</a>\r", {"a|Bad quoted character."}},
        ErrorCase{"bad entity in an attribute", "<a x=\"&bogus;\"/>\r", {"a|Bad quoted character."}},
        ErrorCase{"end tag of another element", "<a><b></c></a>\r",
                  {"/a|Badly-formatted content.", "/c|Badly-formatted elements.",
                   "b|Badly-formatted elements.", "a|Badly-formatted elements."}},
        ErrorCase{"text between children", "<a><b/>junk<c/></a>\r",
                  {"|Extra characters before tag start."}},
        ErrorCase{"text content never closed", "<a>text", {"a|Badly-formatted content."}},
        ErrorCase{"children never closed", "<a><b>x</b>", {"a|Badly-formatted elements."}},
        ErrorCase{"nothing at all", "  \r ", {"|Unexpected end of data."}},
        ErrorCase{"name never ended", "<abc", {"|Badly-formatted name."}},
        ErrorCase{"attribute name never ended", "<a bc", {"a|Badly-formatted attribute."}},
        ErrorCase{"value never closed", "<a x=\"1", {"a|Unexpected end of data."}},
        ErrorCase{"unnamed child is dropped", "<a>< /></a>\r", {"a|Badly-formatted name."}},
        ErrorCase{"slash not closing the tag", "<a x=\"1\"/ >\r", {"a|Badly-formatted value."}}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return "Case" + std::to_string(info.index); });

// A root end tag may be the last byte of the data: with or without a line
// end after it the same tree is read; data cut off anywhere before it is
// still refused.
TEST(SXMLReader, EndTagAsTheLastByteCompletesTheRoot)
{
    struct Case {
        const char* text;
        const char* content;   // of the root
        int children;
        const char* firstChild;
    };
    const Case cases[] = {
        {"<a>x</a>", "x", 0, ""},
        {"<a>  x y  </a>", "x y", 0, ""},
        {"<a>a&amp;b</a>", "a&b", 0, ""},
        {"<a></a>", "", 0, ""},
        {"<a/>", "", 0, ""},
        {"<a k=\"v\"/>", "", 0, ""},
        {"<a><b/></a>", "", 1, "b"},
        {"<a><b>t</b><c k=\"1\">u</c></a>", "", 2, "b"},
        {"<a>\r <b><c>deep</c></b>\r</a>", "", 1, "b"},
        {"<a><b>t</b></a >", "", 1, "b"},
    };
    for (const Case& c : cases) {
        for (const char* tail : {"", "\r", "\n", "\r\n"}) {
            const std::string text = std::string(c.text) + tail;
            SCOPED_TRACE(text);
            Read r = ReadFragment(text);
            EXPECT_TRUE(r.Rows().empty()) << r.Rows()[0];
            EXPECT_EQ(Str(r.root->GetName()), "a");
            EXPECT_EQ(Content(r.root.get()), c.content);
            EXPECT_EQ(r.root->GetElementCount(), c.children);
            if (c.children > 0) {
                EXPECT_EQ(Str(r.root->GetElementAt(0)->GetName()), c.firstChild);
            }

            Read doc = ReadDocument(kDecl + text);
            EXPECT_TRUE(doc.Rows().empty()) << doc.Rows()[0];
            EXPECT_EQ(doc.root->GetElementCount(), c.children);
        }
        // Every proper prefix is refused with at least one row (a lone
        // empty element's own prefixes included).
        const std::string whole(c.text);
        for (size_t n = 1; n < whole.size(); ++n) {
            SCOPED_TRACE(whole.substr(0, n));
            EXPECT_GT(ReadFragment(whole.substr(0, n)).errors.GetNRows(), 0);
        }
    }

    SXMLElement e;
    SString whole("<p><q>1</q></p>");
    EXPECT_TRUE(e.StreamFrom(whole));
    EXPECT_EQ(Content(e.GetFirstElement("q")), "1");
    SString cut("<p><q>1</q></p");
    EXPECT_FALSE(e.StreamFrom(cut));
}

TEST(SXMLReader, ErrorRowCellsHoldContextMessageLineAndPosition)
{
    Read r = ReadDocument(kDecl + "<a>\r<b>&bad;</b>\r</a>\r");
    const SInt32 amp = static_cast<SInt32>(kDecl.size()) + 7;
    EXPECT_EQ(r.Rows(true), (std::vector<std::string>{"b|Bad quoted character.|2|" + std::to_string(amp)}));

    // LF is white space but no line end.
    Read lf = ReadDocument("<?xml version=\"1.0\"?>\n<a>\n<b>&bad;</b>\n</a>\n");
    ASSERT_EQ(lf.errors.GetNRows(), 1);
    EXPECT_EQ(Str(*lf.errors.GetCell(0, 2)), "0");
}

TEST(SXMLReader, DocumentWithoutDeclarationEndGivesOneRow)
{
    Read r = ReadDocument("<a>x</a>\r\r");
    EXPECT_EQ(r.Rows(true), (std::vector<std::string>{"|Not an XML document.|2|0"}));
    EXPECT_TRUE(r.root->GetName().IsEmpty());
    EXPECT_EQ(r.root->GetElementCount(), 0);

    EXPECT_EQ(ReadDocument(kDecl).Rows(), (std::vector<std::string>{"|Not an XML document."}));
    EXPECT_EQ(ReadDocument(kDecl + "<!DOCTYPE x").Rows(),
              (std::vector<std::string>{"|Not an XML document."}));
}

TEST(SXMLReader, EmptyStreamFailsWithTheStreamsError)
{
    Read r;
    LHandleStream s;
    EXPECT_THROW(r.root->CreateXMLTreeFromDocument(s, r.errors, "", ""), LException);
    EXPECT_EQ(r.errors.GetNRows(), 0);
}

TEST(SXMLReader, DocTypeAndCommentLinesAreSkipped)
{
    Read r = ReadDocument(kDecl + "<!DOCTYPE Workspace>\r<!-- saved -->\r<Workspace v=\"3.0\">\r <S>t</S>\r</Workspace>\r");
    EXPECT_TRUE(r.Rows().empty());
    EXPECT_EQ(Str(r.root->GetName()), "Workspace");
    EXPECT_EQ(Attr(r.root.get(), "v"), "3.0");
    EXPECT_EQ(Content(r.root->GetFirstElement("S")), "t");
}

// Comments, processing instructions, character references and character
// data are read as XML reads them, wherever XML allows them: each document
// reads into the tree of its plain form, without a row.
TEST(SXMLReader, MarkupOfXMLReadsAsItsPlainForm)
{
    const struct {
        const char* label;
        std::string text;
        std::string plain;
    } cases[] = {
        {"comment before the root", "<!-- saved by hand -->\r<a><b>x</b></a>\r", "<a><b>x</b></a>\r"},
        {"instruction before the root", "<?style href=\"a.css\"?>\r<a><b>x</b></a>\r", "<a><b>x</b></a>\r"},
        {"doctype, comment and instruction before the root", "<!DOCTYPE a>\r<!-- c -->\r<?p q?>\r<a/>\r", "<a/>\r"},
        {"comment after the root", "<a/>\r<!-- end -->\r<?p?>\r", "<a/>\r"},
        {"comment before a child", "<a>\r <!-- c -->\r <b k=\"1\">x</b>\r</a>\r", "<a>\r <b k=\"1\">x</b>\r</a>\r"},
        {"instruction between children", "<a><b>x</b><?p q?><c/></a>\r", "<a><b>x</b><c/></a>\r"},
        {"comment before the end tag", "<a><b/><!-- c --></a>\r", "<a><b/></a>\r"},
        {"comment holding markup", "<a><!-- <b> -> x > --><b>x</b></a>\r", "<a><b>x</b></a>\r"},
        {"comment as the whole content", "<a><b><!-- c --></b></a>\r", "<a><b/></a>\r"},
        {"comment opening the content", "<a><b><!-- c -->x</b></a>\r", "<a><b>x</b></a>\r"},
        {"comment inside the content", "<a><b>Lym<!-- c -->phocytes</b></a>\r", "<a><b>Lymphocytes</b></a>\r"},
        {"instruction inside the content", "<a><b>Lym<?p q?>phocytes</b></a>\r", "<a><b>Lymphocytes</b></a>\r"},
        {"decimal reference", "<a><b>&#76;ymphocytes</b></a>\r", "<a><b>Lymphocytes</b></a>\r"},
        {"hexadecimal references", "<a><b>&#x4C;ym&#x70;hocytes</b></a>\r", "<a><b>Lymphocytes</b></a>\r"},
        {"references in values", "<a n=\"&#76;&#x79;&#0060;\" m='&#x22;'/>\r", "<a n=\"Ly&lt;\" m=\"&quot;\"/>\r"},
        {"reference beyond ASCII", "<a>Caf&#233; &#x2022;</a>\r", "<a>Caf\x8E \xA5</a>\r"},
        {"reference of a tab and a line end", "<a><b>1&#9;2&#13;</b></a>\r", "<a><b>1\t2\r</b></a>\r"},
        {"reference of an end tag", "<a><b>&#60;/b></b></a>\r", "<a><b>&lt;/b&gt;</b></a>\r"},
        {"escaped end tag with a plain '>'", "<a><b>&lt;/b></b></a>\r", "<a><b>&lt;/b&gt;</b></a>\r"},
        {"character data", "<a><b><![CDATA[x < y & z]]></b></a>\r", "<a><b>x &lt; y &amp; z</b></a>\r"},
        {"character data amid text", "<a><b>1<![CDATA[<2>]]>3</b></a>\r", "<a><b>1&lt;2&gt;3</b></a>\r"},
        {"character data holding the end tag", "<a><b><![CDATA[</b>]]></b></a>\r", "<a><b>&lt;/b&gt;</b></a>\r"},
        {"character data keeps its spaces", "<a><b>x<![CDATA[  ]]></b></a>\r", "<a><b>x&#32;&#32;</b></a>\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Read marked = ReadDocument(kDecl + c.text);
        Read plain = ReadDocument(kDecl + c.plain);
        EXPECT_TRUE(marked.Rows().empty()) << marked.Rows()[0];
        ASSERT_TRUE(plain.Rows().empty()) << plain.Rows()[0];
        SString markedTree, plainTree;
        marked.root->StreamTo(markedTree);
        plain.root->StreamTo(plainTree);
        EXPECT_EQ(Str(markedTree), Str(plainTree));
        EXPECT_FALSE(plain.root->GetName().IsEmpty());
    }

    // A fragment too.
    SXMLElement e;
    SString fragment("<!-- c --><p a=\"&#x31;\"><q><![CDATA[<1>]]></q><!-- d --></p>");
    EXPECT_TRUE(e.StreamFrom(fragment));
    EXPECT_EQ(Attr(&e, "a"), "1");
    EXPECT_EQ(Content(e.GetFirstElement("q")), "<1>");
}

// A character reference that names no character, or one Mac Roman lacks,
// is a bad quoted character and stays as written.
TEST(SXMLReader, BadCharacterReferencesStayAsWritten)
{
    for (const char* reference : {"&#;", "&#x;", "&#65", "&#X41;", "&#x4G;", "&#0;", "&#8;", "&#xD800;", "&#xFFFE;",
                                  "&#x110000;", "&#99999999999999999999;", "&#x4E2D;"}) {
        SCOPED_TRACE(reference);
        Read r = ReadFragment(std::string("<a>x") + reference + "</a>\r");
        EXPECT_EQ(r.Rows(), (std::vector<std::string>{"a|Bad quoted character."}));
        EXPECT_EQ(Content(r.root.get()), std::string("x") + reference);
    }
}

// A document type that names an external file or declares entities is not
// read at all; entities other than the five of XML are never expanded.
TEST(SXMLReader, ExternalEntitiesAndEntityDeclarationsAreRefused)
{
    const std::string refused[] = {
        "<!DOCTYPE a SYSTEM \"file:///etc/passwd\">\r<a>&xxe;</a>\r",
        "<!DOCTYPE a PUBLIC \"-//Q//A//EN\" \"http://example.com/a.dtd\">\r<a/>\r",
        "<!DOCTYPE a [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>\r<a>&xxe;</a>\r",
        "<!DOCTYPE lolz [\r <!ENTITY lol \"lol\">\r <!ENTITY lol2 \"&lol;&lol;&lol;&lol;\">\r]>\r<lolz>&lol2;</lolz>\r",
        "<!-- c -->\r<!DOCTYPE a [ ]>\r<a/>\r",
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        Read r = ReadDocument(kDecl + text);
        EXPECT_EQ(r.Rows(), (std::vector<std::string>{"|Not an XML document."}));
        EXPECT_TRUE(r.root->GetName().IsEmpty());
        EXPECT_EQ(r.root->GetElementCount(), 0);
    }
    Read undeclared = ReadDocument(kDecl + "<a>&lol2;</a>\r");
    EXPECT_EQ(undeclared.Rows(), (std::vector<std::string>{"a|Bad quoted character."}));
    EXPECT_EQ(Content(undeclared.root.get()), "&lol2;");
}

TEST(SXMLReader, ExtraDataAfterTheRoot)
{
    Read r = ReadDocument(kDecl + "<a/>\rx");
    const std::string pos = std::to_string(kDecl.size() + 4);
    EXPECT_EQ(r.Rows(true), (std::vector<std::string>{"|Extra data after last tag.|2|" + pos}));
}

TEST(SXMLReader, ValuesEntitiesAndContent)
{
    Read r = ReadFragment("<r>\r <a x='say \"hi\"' y=\"it's\" z = \"a&amp;b&lt;\"/>\r"
                          " <b>  word  </b>\r <c>&lt;b&gt;</c>\r <d>x\r</d>\r"
                          " <e>a <i>b</i> c</e>\r <f>1< /f >\r <g\\ h/>\r</r>\r");
    EXPECT_TRUE(r.Rows().empty()) << r.Rows()[0];
    SXMLElement* a = r.root->GetFirstElement("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Attr(a, "x"), "say \"hi\"");
    EXPECT_EQ(Attr(a, "y"), "it's");
    EXPECT_EQ(Attr(a, "z"), "a&b<");
    EXPECT_EQ(Content(r.root->GetFirstElement("b")), "word");
    EXPECT_EQ(Content(r.root->GetFirstElement("c")), "<b>");
    // A CR before the end tag stays; markup inside text stays text.
    EXPECT_EQ(Content(r.root->GetFirstElement("d")), "x\r");
    EXPECT_EQ(Content(r.root->GetFirstElement("e")), "a <i>b</i> c");
    EXPECT_EQ(Content(r.root->GetFirstElement("f")), "1");
    // A terminator after a backslash belongs to the name.
    EXPECT_NE(r.root->GetFirstElement("g h"), nullptr);
    EXPECT_EQ(r.root->GetElementCount(), 7);
    EXPECT_EQ(r.root->GetDescendantCount(), 7);
}

TEST(SXMLReader, RepeatedAttributeKeepsOneRowWithTheLastSpelling)
{
    Read r = ReadFragment("<a Name=\"1\" NAME=\"2\"/>\r");
    ASSERT_EQ(r.root->GetAttributes().GetNRows(), 1);
    EXPECT_EQ(Str(*r.root->GetAttributes().GetCell(0, 0)), "NAME");
    EXPECT_EQ(Attr(r.root.get(), "name"), "2");
}

TEST(SXMLReader, WrongEndTagsNestAsChildren)
{
    Read r = ReadFragment("<a><b></c></a>\r");
    SXMLElement* b = r.root->GetElementAt(0);
    ASSERT_NE(b, nullptr);
    SXMLElement* c = b->GetElementAt(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Str(c->GetName()), "/c");
    ASSERT_NE(c->GetElementAt(0), nullptr);
    EXPECT_EQ(Str(c->GetElementAt(0)->GetName()), "/a");
}

TEST(SXMLReader, DeepNestingIsCutWithARow)
{
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "<e>";
    Read r = ReadFragment(text);
    ASSERT_GE(r.errors.GetNRows(), 1);
    EXPECT_EQ(r.Rows()[0], "e|Badly-formatted elements.");
    int depth = 0;
    for (SXMLElement* e = r.root.get(); e != nullptr; e = e->GetElementAt(0))
        ++depth;
    EXPECT_EQ(depth, kXMLMaxNestingDepth + 1);
}

TEST(SXMLReader, FragmentReadersReportSuccess)
{
    SXMLElement e;
    SString good("<p a=\"1\"><q/></p>\r");
    EXPECT_TRUE(e.StreamFrom(good));
    EXPECT_EQ(Attr(&e, "a"), "1");
    SString bad("<p a=1></p>\r");
    EXPECT_FALSE(e.StreamFrom(bad));

    Handle h = NewHandle(3);
    std::memcpy(*h, "<x>", 3);
    SXMLElement f;
    EXPECT_FALSE(f.StreamFrom(h));   // never closed
    EXPECT_EQ(GetHandleSize(h), 3);  // still the caller's
    DisposeHandle(h);
}

TEST(SXMLReader, StreamMarkerEndsAfterTheElement)
{
    auto s = StreamOf("<a/><b/>");
    SStringTable errors(0);
    SXMLElement a;
    a.StreamFrom(*s, errors, kBlank);
    EXPECT_EQ(s->GetMarker(), 4);
    SXMLElement b;
    b.StreamFrom(*s, errors, kBlank);
    EXPECT_EQ(Str(b.GetName()), "b");
}

TEST(SXMLReader, WrittenDocumentReadsBack)
{
    SXMLElement root(SStringSt("Workspace"), 2);
    root.AddAttribute("q", SStringSt("<\"&'>"));
    root.AddAsElement("Text", SStringSt("a&b <c> \"d\"\x8E"));
    auto* child = new SXMLElement(SStringSt("Child"), 1);
    child->AddElement(new SXMLElement(SStringSt("Leaf"), "n", SStringSt("v v")));
    root.AddElement(child);
    LHandleStream s;
    root.CreateDocumentFromXMLTree(s, XMLKey_Prologue, XMLKeyValue_DocType);
    s.SetMarker(0, streamFrom_Start);

    Read r;
    r.root->CreateXMLTreeFromDocument(s, r.errors, "Workspace", "");
    EXPECT_TRUE(r.Rows().empty());
    EXPECT_EQ(Attr(r.root.get(), "q"), "<\"&'>");
    EXPECT_EQ(Content(r.root->GetFirstElement("Text")), "a&b <c> \"d\"\x8E");
    SXMLElement* leaf = r.root->GetFirstElement("Child")->GetFirstElement("Leaf");
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(Attr(leaf, "n"), "v v");
    EXPECT_EQ(SXMLElement::fCurrentLineNumber, 8);
}

// A document of megabytes in a file is read where the file lies: tree, rows
// (with their lines and positions) and the marker after it are those of the
// same bytes in memory, also when the read starts inside a page and the data
// ends inside a value at the end of a page.
TEST(SXMLReader, LargeFileReadsAsTheSameBytesInMemory)
{
    std::string text = "junk" + kDecl + "<Workspace>\r";
    for (int i = 0; text.size() < (size_t(3) << 20); ++i)
        text += " <Row n=\"" + std::to_string(i) + "\" v=\"a&amp;b\">x &lt; y</Row>\r";
    text += " <Cut a=\"1";
    // The file ends at a page boundary: a read past the data would fault.
    text.append((4096 - text.size() % 4096) % 4096, '2');

    std::string folder = (std::filesystem::temp_directory_path() / "qy-xml-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/Large.xml";
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));

    FSSpec spec;
    FSPathMakeFSSpec(path, &spec);
    SBufferedFileStream file(spec);
    file.OpenDataFork(fsRdPerm);
    file.SetMarker(4, streamFrom_Start);
    Read fromFile;
    fromFile.root->CreateXMLTreeFromDocument(file, fromFile.errors, "Workspace", "");
    const SInt32 fileLines = SXMLElement::fCurrentLineNumber;
    const SInt32 fileMarker = file.GetMarker();
    file.CloseDataFork();

    auto memory = StreamOf(text);
    memory->SetMarker(4, streamFrom_Start);
    Read fromMemory;
    fromMemory.root->CreateXMLTreeFromDocument(*memory, fromMemory.errors, "Workspace", "");

    EXPECT_FALSE(fromFile.Rows().empty());
    EXPECT_EQ(fromFile.Rows(true), fromMemory.Rows(true));
    EXPECT_EQ(fileLines, SXMLElement::fCurrentLineNumber);
    EXPECT_EQ(fileMarker, memory->GetMarker());
    EXPECT_GT(fromFile.root->GetElementCount(), 50000);
    SString fileTree, memoryTree;
    fromFile.root->StreamTo(fileTree);
    fromMemory.root->StreamTo(memoryTree);
    EXPECT_TRUE(fileTree.IsEqual(memoryTree));
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

TEST(SXMLReader, DocumentReadShowsProgressFragmentsDoNot)
{
    SXMLElement fragment;
    SString text("<a><b/></a>\r");
    fragment.StreamFrom(text);
    EXPECT_TRUE(TheProgressDouble().ticks.empty());

    Read r = ReadDocument(kDecl + "<a><b/><c/></a>\r");
    EXPECT_TRUE(r.Rows().empty());
    const auto& titles = TheProgressDouble().titles;
    EXPECT_NE(std::find(titles.begin(), titles.end(), "XML: Reading File"), titles.end());
    EXPECT_FALSE(TheProgressDouble().ticks.empty());
    EXPECT_EQ(SXMLElement::streamingWatch, nullptr);
}

// Start tags read into names and attribute rows: plain names and values are
// taken from the data in place, anything with an entity, a backslash or
// odd spacing goes through the byte-by-byte reader; both must give the same
// rows, in order, with the last spelling of a repeated name.
struct StartTagCase {
    const char* label;
    const char* text;
    const char* name;
    std::vector<std::string> rows;   // name=value, in order
    std::vector<std::string> errors;
};

class SXMLReaderStartTags : public ::testing::TestWithParam<StartTagCase> {};

TEST_P(SXMLReaderStartTags, ReadAsDesigned)
{
    const StartTagCase& c = GetParam();
    Read r = ReadFragment(c.text);
    EXPECT_EQ(Str(r.root->GetName()), c.name) << c.label;
    std::vector<std::string> rows;
    SString name;
    SString value;
    for (SInt32 i = 0; r.root->GetAttributeValue(i, name, value); ++i)
        rows.push_back(Str(name) + "=" + Str(value));
    EXPECT_EQ(rows, c.rows) << c.label;
    EXPECT_EQ(r.Rows(), c.errors) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SXMLReaderStartTags,
    ::testing::Values(
        StartTagCase{"plain", "<a x=\"1\" y='2'/>\r", "a", {"x=1", "y=2"}, {}},
        StartTagCase{"name ended by >", "<ab>t</ab>\r", "ab", {}, {}},
        StartTagCase{"empty value", "<a x=\"\" y=\"\"/>\r", "a", {"x=", "y="}, {}},
        StartTagCase{"spaces and tabs around =", "<a x \t= \"1\"\ty\t=\t'2' />\r", "a", {"x=1", "y=2"}, {}},
        // Only spaces and tabs are trimmed from a name.
        StartTagCase{"line ends around =", "<a\rx\r=\r\"1\"\n/>\r", "a", {"x\r=1"}, {}},
        StartTagCase{"quote of the other kind inside", "<a x=\"it's\" y='say \"hi\"'/>\r", "a",
                     {"x=it's", "y=say \"hi\""}, {}},
        StartTagCase{"entity in a value", "<a x=\"a&amp;b\" y=\"c\"/>\r", "a", {"x=a&b", "y=c"}, {}},
        StartTagCase{"entity in a name", "<a x&lt;y=\"1\" z=\"2\"/>\r", "a", {"x<y=1", "z=2"}, {}},
        StartTagCase{"entity in the element name", "<a&amp;b x=\"1\"/>\r", "a&b", {"x=1"}, {}},
        StartTagCase{"backslash before = in a name", "<a x\\=y=\"1\"/>\r", "a", {"x=y=1"}, {}},
        StartTagCase{"backslash before a space in the element name", "<a\\ b x=\"1\"/>\r", "a b", {"x=1"}, {}},
        StartTagCase{"repeat in other case, plain", "<a Name=\"1\" k=\"2\" NAME=\"3\"/>\r", "a",
                     {"NAME=3", "k=2"}, {}},
        StartTagCase{"repeat whose first spelling had an entity", "<a n&amp;m=\"1\" k=\"&lt;\" N&amp;M=\"3\"/>\r",
                     "a", {"N&M=3", "k=<"}, {}},
        StartTagCase{"repeat taken from the data over a copy", "<a k=\"&lt;\" K=\"x\" j=\"&gt;\"/>\r", "a",
                     {"K=x", "j=>"}, {}},
        StartTagCase{"many rows, copied and in place",
                     "<a a1=\"&amp;1\" a2=\"2\" a3=\"&amp;3\" a4=\"4\" a5=\"&amp;5\" a6=\"6\" a7=\"&amp;7\" "
                     "a8=\"8\" a9=\"&amp;9\" a10=\"10\" a11=\"&amp;11\" a12=\"12\" A1=\"&lt;\" A2=\"&gt;\"/>\r",
                     "a",
                     {"A1=<", "A2=>", "a3=&3", "a4=4", "a5=&5", "a6=6", "a7=&7", "a8=8", "a9=&9", "a10=10",
                      "a11=&11", "a12=12"},
                     {}},
        // The pair is kept as read, but a name with a quote in it is told.
        StartTagCase{"name begins with =", "<a =\"1\" y=\"2\"/>\r", "a", {"=\"1\" y=2"},
                     {"a|Badly-formatted attribute."}},
        StartTagCase{"value never closed by its quote", "<a x=\"1/>", "a", {}, {"a|Unexpected end of data."}}),
    [](const ::testing::TestParamInfo<StartTagCase>& info) { return "Case" + std::to_string(info.index); });

// Typed values read from an element's read attributes in place and from
// the attribute table agree, for texts at every edge of the number and
// flag forms.
TEST(SXMLReader, TypedValuesReadInPlaceAsFromTheTable)
{
    const std::vector<std::string> texts = {
        "1", "0", "01", " 1", "1 ", "true", "", "12", " 12", "12x", "-7", "+5", "2147483647", "2147483648",
        "-2147483649", "99999999999999999999", "0x10", "Right", "right", "Center", "Left ",
        std::string(62, '7'), std::string(63, '7'), std::string(64, '7'), std::string(70, '1') + "x",
        "3.5", "1e3", "nan", "a&amp;b", "-", "-0", " -12 ", "\t7\r", "\n8\n", "123456789", "-123456789",
        "1234567890", "-1234567890", "0012", "- 1", "1 2", "--1", "\v5", "5\v", "&lt;5"};
    for (const std::string& text : texts) {
        const std::string tag = "<a v=\"" + text + "\"/>\r";
        Read inPlace = ReadFragment(tag);
        Read table = ReadFragment(tag);
        table.root->GetAttributes();   // the table replaces the read block
        for (Read* r : {&inPlace, &table}) {
            ASSERT_EQ(r->errors.GetNRows(), 0) << text;
        }
        auto both = [&](auto read) { return std::make_pair(read(*inPlace.root), read(*table.root)); };
        auto flag = both([](SXMLElement& e) {
            bool v = true;
            const bool found = e.Get("V", v);
            return std::make_pair(found, v);
        });
        EXPECT_EQ(flag.first, flag.second) << text;
        auto whole = both([](SXMLElement& e) {
            SInt32 v = -1;
            const bool found = e.Get("v", v);
            return std::make_pair(found, v);
        });
        EXPECT_EQ(whole.first, whole.second) << text;
        auto withDefault = both([](SXMLElement& e) {
            SInt32 v = -1;
            const bool found = e.Get("w", v, 42);
            return std::make_pair(found, v);
        });
        EXPECT_EQ(withDefault.first, withDefault.second) << text;
        auto listed = both([](SXMLElement& e) {
            return std::make_pair(e.MatchAttributeValueFromList("v", XMLValue_Justifications, 9),
                                  e.MatchAttributeValueFromList("none", XMLValue_Justifications, 9));
        });
        EXPECT_EQ(listed.first, listed.second) << text;
        auto strict = both([](SXMLElement& e) {
            SInt32 v = -1;
            double d = -1.0;
            int thrown = 0;
            try {
                GetWholeNumber(&e, "v", v, 5);
            } catch (const LException&) {
                thrown |= 1;
            }
            try {
                GetWholeNumber(&e, "v", d, 5.0);
            } catch (const LException&) {
                thrown |= 2;
            }
            const bool absent = !GetWholeNumber(&e, "none", v, 5);
            // Bits, not ==: a "-0" must stay a negative zero.
            return std::make_tuple(thrown, v, d != d ? UInt64{1} : std::bit_cast<UInt64>(d), absent);
        });
        EXPECT_EQ(strict.first, strict.second) << text;
        // Every look-up marks the attribute read in either store.
        SStringTable unread(0);
        inPlace.root->RecordUnreadElements(unread);
        EXPECT_EQ(unread.GetNRows(), 0) << text;
    }
}

// The line of an error row counts every CR before the furthest byte read,
// also when the reader stepped back; a read adds its lines to the count.
TEST(SXMLReader, ErrorLinesCountTheLinesReadSoFar)
{
    SXMLElement::fCurrentLineNumber = 0;
    Read r = ReadFragment("<a>\r <b x=\"1\"\r y=\"&bad;\" />\r\r <c>\r&zz;</c>\r</a>\r");
    ASSERT_EQ(r.errors.GetNRows(), 2);
    EXPECT_EQ(Str(*r.errors.GetCell(0, 2)), "2");
    EXPECT_EQ(Str(*r.errors.GetCell(1, 2)), "5");
    EXPECT_EQ(SXMLElement::fCurrentLineNumber, 6);
    Read again = ReadFragment("<a>\r&q;</a>\r");
    ASSERT_EQ(again.errors.GetNRows(), 1);
    EXPECT_EQ(Str(*again.errors.GetCell(0, 2)), "7");
    // The read ends after the end tag, before the last CR.
    EXPECT_EQ(SXMLElement::fCurrentLineNumber, 7);
}

// Look-ups in a read element find a name in any ASCII case and nothing for
// names that share only a length or a first byte with one there.
TEST(SXMLReader, LookUpsInAReadElementIgnoreOnlyASCIICase)
{
    Read r = ReadFragment("<a Name=\"1\" x=\"2\" @b=\"3\" \xC4z=\"5\" nodeName=\"6\"/>\r");
    ASSERT_EQ(r.errors.GetNRows(), 0);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"Name", "1"}, {"name", "1"}, {"NAME", "1"}, {"nAmE", "1"}, {"nam", "(none)"}, {"names", "(none)"},
        {"Nome", "(none)"}, {"x", "2"}, {"X", "2"}, {"y", "(none)"}, {"@b", "3"}, {"`b", "(none)"},
        {"@B", "3"}, {"\xC4z", "5"}, {"\xE4z", "(none)"}, {"\xC4Z", "5"}, {"nodename", "6"},
        {"NodeName", "6"}, {"", "(none)"}};
    for (const auto& [name, want] : cases)
        EXPECT_EQ(Attr(r.root.get(), name), want) << name;
}

// Damage that reads as a tree all the same is told: a damaged end tag or a
// stray '<' in text, an attribute name left by a lost quote, a value that
// runs over a tag, a control byte in a name. What was read is kept as
// before (the caller decides); well-formed mixed text stays silent.
TEST(SXMLReader, DamageThatStillMakesATreeIsTold)
{
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> rows;
        const char* child;     // a child of the root to look at, or ""
        const char* content;   // its content as read
    } cases[] = {
        {"end tag of the element damaged", "<r><s>FSC-H</Strin\x07>\r <s>SSC-H</s></r>\r",
         {"s|Badly-formatted content."}, "s", "FSC-H</Strin\x07>\r <s>SSC-H"},
        {"end tag nobody opened", "<r><s>a</b>c</s></r>\r", {"s|Badly-formatted content."}, "s", "a</b>c"},
        {"start tag never closed", "<r><s>a <i>b</s></r>\r", {"s|Badly-formatted content."}, "s", "a <i>b"},
        {"'<' that starts no tag", "<r><s>1 < 2</s></r>\r", {"s|Badly-formatted content."}, "s", "1 < 2"},
        {"empty tag", "<r><s>a<>b</s></r>\r", {"s|Badly-formatted content."}, "s", "a<>b"},
        {"two faults, one row", "<r><s>a</b></c></s></r>\r", {"s|Badly-formatted content."}, "s", "a</b></c>"},
        // The comment is no text.
        {"mixed text that pairs up", "<r><s>a <i>b</i> <br/> <!-- c --> d</s></r>\r", {}, "s",
         "a <i>b</i> <br/>  d"},
        {"escaped markup", "<r><s>&lt;/b&gt; &lt;</s></r>\r", {}, "s", "</b> <"},
        {"quote lost before the next attribute", "<r><s x=\"1 y=\"2\" z=\"3\"/></r>\r",
         {"s|Badly-formatted attribute."}, "", ""},
        // The value takes the next start tag in, and the rest still parses.
        {"value running over a tag", "<r><s x=\"1/>\r<t y=\"2\" z=\"3\"/></r>\r",
         {"s|Badly-formatted value.", "s|Badly-formatted attribute."}, "", ""},
        {"control byte in an attribute name", "<r><s x=\"1\" \x07=\"2\"/></r>\r", {"s|Badly-formatted attribute."},
         "", ""},
        {"control byte in an element name", "<r><s\x07t/></r>\r", {"s\x07t|Badly-formatted name."}, "", ""},
        {"quote in an element name", "<r><s\"t/></r>\r", {"s\"t|Badly-formatted name."}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Read r = ReadFragment(c.text);
        EXPECT_EQ(r.Rows(), c.rows);
        if (*c.child != 0) {
            EXPECT_EQ(Content(r.root->GetFirstElement(c.child)), c.content);
        }
        // A document does the same.
        EXPECT_EQ(ReadDocument(kDecl + c.text).Rows(), c.rows);
    }

    // The row says where: the line of the damaged tag and its '<'.
    const std::string text = kDecl + "<r>\r <s>FSC-H</Strin\x07>\r <s>SSC-H</s>\r</r>\r";
    Read r = ReadDocument(text);
    EXPECT_EQ(r.Rows(true), (std::vector<std::string>{"s|Badly-formatted content.|2|" +
                                                      std::to_string(text.find("</Strin"))}));
}
