// The HTML page writer: values escaped before tags are replaced, file names
// percent-encoded, the output folder and picture names made safe and kept
// inside the chosen folder, files made exclusively (never through a planted
// link), the counters, the errors returned, the table pieces, the foot and
// the movie embed. Then a batch with hostile names and the real System II
// file's TESTNAME exported and checked with xmllint and its XPath answers,
// and rendered by headless Chromium into
// <build>/screenshots/html-export.png, whose marker colour must cover the
// area the pictures drew.
#include "Source/Documents/LayoutEditor/HTMLGeneration/SHtml.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include "Platform/QuickTime/QTGraphicsExporters.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FilesAndStreams/SafeFileName.h"
#include "SClass/SMovie/SMovie.h"
#include "SClass/Strings/SStringAVTable.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Tests/Support/ExternalTools.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/SharedSampleFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Draws small pictures that hold a block of one known colour, sends them through the page writer
// into a scratch folder and reads back the files and the page text. The writer is driven in a
// fixed order: the output folder is made first, then StartPage, then pictures, tables or a movie,
// and EndPage before the page is read. The fixture clears the scratch folder in its set-up, so
// counters start from a known state and a folder listing shows what the test made. The last test
// also puts questions to outside tools and stops early where one is not installed.
constexpr RGBColor kHtmlMarker = {0xFFFF, 0x0000, 0xFFFF};
// Each picture: 100 x 80 with a marker block of 80 x 60.
constexpr SInt16 kHtmlPicWidth = 100, kHtmlPicHeight = 80;
// The order is top, left, bottom, right: the block is 90 - 10 = 80 wide and 70 - 10 = 60 high,
// which leaves a margin of 10 on all four sides of the picture.
constexpr Rect kHtmlMarkerRect = {10, 10, 70, 90};
// 4800 pixels for each picture. The count in the browser's screenshot rests on this number, so it
// has to change together with the rectangle.
constexpr int kHtmlMarkerArea = 80 * 60;

// Reads in binary, so carriage returns and zero bytes arrive unchanged. A file that cannot be
// opened gives an empty string and no error, so a search that expects to find nothing would pass
// on a missing file as well.
std::string HtmlTestFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Pictures titled as given (Mac Roman), each a marker block on white.
std::unique_ptr<PicList> HtmlTestPictures(const std::vector<std::string>& titles)
{
    auto list = std::make_unique<PicList>(Rect{0, 0, kHtmlPicHeight, kHtmlPicWidth}, "html", 'PLst');
    for (const std::string& title : titles) {
        Rect r{0, 0, kHtmlPicHeight, kHtmlPicWidth};
        auto pic = std::make_unique<Pic>(title.c_str());
        {
            // The inner braces end the recording before the picture is handed to the list.
            StPicOpen open(pic.get(), r);
            Rect block = kHtmlMarkerRect;
            sPicGraph.RGBForeColor(&kHtmlMarker);
            sPicGraph.PaintRect(&block);
        }
        // Ownership passes to the list here, so the picture must not be used through the unique
        // pointer afterwards.
        list->AddPic(pic.release(), r, 0x7FFFFFFF);
    }
    return list;
}

// A failed conversion is reported but does not end the test, since a fatal assertion cannot be
// used in a function that returns a value.
FSSpec HtmlTestSpec(const fs::path& path)
{
    FSSpec spec{};
    EXPECT_EQ(FSPathMakeFSSpec(path.string(), &spec), noErr) << path;
    return spec;
}

// Undoes percent encoding byte by byte, so "a%20b" gives "a b". A percent sign with fewer than two
// characters after it is kept as text; two characters that do not start a hexadecimal number make
// stoi throw.
std::string HtmlPercentDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(char(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            // Skips the two digits; the loop's own step passes the percent sign.
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string HtmlXPath(const fs::path& page, const std::string& expression)
{
    std::string out;
    exttools::RunTool({"xmllint", "--html", "--xpath", expression, page.string()}, out);
    // Drops the one line end that the tool prints after its answer. Other white space stays, which
    // the comparison of the heading with its surrounding blanks relies on.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

class SHtmlTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        mRoot = exttools::OutputDir("html-export-test");
        // Folders left by an earlier run would raise the counters in the names and make the
        // expected ones wrong.
        fs::remove_all(mRoot);
        fs::create_directories(mRoot / "parent");
        // The output goes one level below the root, so a name that climbs out with ".." lands in
        // the root, where the tests can look for it.
        mParent = mRoot / "parent";
    }
    // A writer whose output folder is made in the parent.
    std::unique_ptr<SHtml> Writer(const char* name, OSType format = 'PNGf')
    {
        // The writer may change the folder name or add a counter, so callers take the real path
        // from GetTargetPath and do not build it from name.
        auto html = std::make_unique<SHtml>();
        html->SetOutputFormat(format);
        SString folder(name);
        EXPECT_EQ(html->MakeTargetDirectory(HtmlTestSpec(mParent), &folder), noErr);
        return html;
    }
    // Lists the direct entries of the folder by name, without descending. A symbolic link appears
    // under its own name even when its target does not exist.
    std::set<std::string> Entries(const fs::path& folder) const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
        return names;
    }

    fs::path mRoot, mParent;
};

TEST(SHtmlText, ValuesAreEscapedBeforeTagsAreReplacedAndNamesPercentEncoded)
{
    // In the last row the Mac Roman bytes 9F and B5 become the Unicode numbers 252 and 181. The
    // second row is a value that looks like a tag itself.
    const struct {
        const char* value;   // Mac Roman
        const char* html;
    } cases[] = {
        {"plain", "plain"},
        {"<@date>", "&lt;@date&gt;"},
        {"A & B", "A &amp; B"},
        {"\"q\" 'a'", "&quot;q&quot; &#39;a&#39;"},
        {"<script>x</script>", "&lt;script&gt;x&lt;/script&gt;"},
        {"Z\x9Frich \xB5", "Z&#252;rich &#181;"},
    };
    for (const auto& c : cases) {
        SAttribValueSet attributes;
        attributes.AddAttribute("Title", c.value);
        // This attribute is the trap for the second row: if the title were put in unescaped and
        // the tags were searched again, the value would turn into "never".
        attributes.AddAttribute("date", "never");
        // The date tag a value brings along stays text.
        EXPECT_EQ(SHtml::ReplaceAttributes("<t><@Title></t><@Title>", &attributes),
                  "<t>" + std::string(c.html) + "</t>" + c.html)
            << c.value;
    }
    EXPECT_EQ(SHtml::PercentEncode("a b/<c>&\"d\"%.png"), "a%20b%2F%3Cc%3E%26%22d%22%25.png");
    // The two UTF-8 bytes of the accented letter are encoded one at a time, while letters, digits
    // and the four marks - _ . ~ stay as they are.
    EXPECT_EQ(SHtml::PercentEncode("Z\xC3\xBC-_.~1"), "Z%C3%BC-_.~1");
    // An empty name is skipped; a tag without an attribute stays.
    SAttribValueSet partial;
    // The set does hold an entry under the empty name, yet the empty tag is not replaced by its
    // "x".
    partial.AddAttribute("", "x");
    EXPECT_EQ(SHtml::ReplaceAttributes("<@version> <@>", &partial), "<@version> <@>");
}

TEST_F(SHtmlTest, TheOutputFolderIsOneSafeNameInsideTheParentWithACounterOnExistingNames)
{
    fs::create_directories(mParent / "Layout 3");
    fs::create_directories(mParent / "Layout 3-1");
    // The rows run in order and the folders stay behind, so the counters build up. The names "..",
    // "" and null all fall back to the same default, and therefore get no counter, -1 and -2.
    // "Layout 3" skips to -2 because both earlier names were made above.
    const struct {
        const char* name;   // null: none given
        const char* folder;
    } cases[] = {
        {"Layout 3", "Layout 3-2"},
        {"../x/y", "..-x-y"},
        {"a:b", "a-b"},
        {"..", "qyntel-html"},
        {"", "qyntel-html-1"},
        {nullptr, "qyntel-html-2"},
    };
    for (const auto& c : cases) {
        SHtml html;
        SString name(c.name != nullptr ? c.name : "");
        ASSERT_EQ(html.MakeTargetDirectory(HtmlTestSpec(mParent), c.name != nullptr ? &name : nullptr), noErr)
            << c.folder;
        // Compares the whole path, so a right name in the wrong folder would fail too.
        EXPECT_EQ(html.GetTargetPath(), (mParent / c.folder).string());
        EXPECT_TRUE(fs::is_directory(mParent / c.folder)) << c.folder;
        EXPECT_NE(html.GetDirID(), 0);
    }
    // Taken as a path, "../x/y" would have created this folder next to the parent.
    EXPECT_FALSE(fs::exists(mRoot / "x"));
    // A parent that is no folder ends the search with its error.
    std::ofstream(mRoot / "file") << "x";
    SHtml html;
    SString name("n");
    EXPECT_NE(html.MakeTargetDirectory(HtmlTestSpec(mRoot / "file"), &name), noErr);
    // The directory ID stays 0 when no folder was made, whereas each successful row above gave
    // another value.
    EXPECT_EQ(html.GetDirID(), 0);
    // Cancelling the chooser makes nothing.
    TheFileDialogDouble().answerPaths.Push(std::string());
    // An empty path in the dialog double stands for a cancelled choice, and the writer reports it
    // as -1.
    EXPECT_EQ(html.GetTargetDirectory(&name), -1);
}

TEST_F(SHtmlTest, PicturesAreNamedFromSafeTitlesWithCountersAndNeverWrittenThroughALink)
{
    auto html = Writer("Pictures");
    // Asked of the writer, since the link has to be planted in the very folder the pictures will
    // go to.
    const fs::path folder = html->GetTargetPath();
    // A link planted where the first picture would go, pointing outside.
    fs::create_symlink(mRoot / "outside.png", folder / "CD41.png");
    ASSERT_EQ(html->StartPage("T", "L", "W"), noErr);
    // The counter follows the cleaned title directly: "CD4" plus 1 is CD41, which the link
    // occupies, so the two pictures become CD42 and CD43. The path-like title turns into
    // "..-up-CD8" plus 1, and the empty one is the bare counter.
    auto list = HtmlTestPictures({"CD4", "CD4", "../up/CD8", ""});
    ASSERT_EQ(html->FormatPicList(*list), noErr);
    html->EndPage();
    // The link's target does not exist, so a write that followed the link would have created it
    // here.
    EXPECT_FALSE(fs::exists(mRoot / "outside.png"));
    // CD41.png in this set is the link itself, still in place and not replaced by a picture.
    EXPECT_EQ(Entries(folder), (std::set<std::string>{"CD41.png", "CD42.png", "CD43.png", "..-up-CD81.png", "1.png",
                                                      "index.html"}));
    const std::string page = HtmlTestFile(folder / "index.html");
    const size_t second = page.find("<IMG src = \"CD42.png\"");
    const size_t third = page.find("<IMG src = \"CD43.png\"");
    ASSERT_NE(second, std::string::npos) << page;
    // The pictures appear on the page in the order of the list, not merely somewhere in it.
    EXPECT_LT(second, third);
    EXPECT_NE(page.find("src = \"..-up-CD81.png\""), std::string::npos) << page;
    EXPECT_EQ(page.find("CD41.png"), std::string::npos) << page;
}

// Every format the web-format preference offers that the program can
// write reaches the page, under that format's suffix.
TEST_F(SHtmlTest, PicturesAreWrittenInEveryWebFormatWithItsSuffix)
{
    struct Case {
        OSType format;
        const char* file;
        // Starts that contain zero bytes are built with an explicit length, because a plain
        // literal would be cut at the first zero and check less than it shows.
        std::string start;   // the file's first bytes
    } cases[] = {
        {'svg ', "CD41.svg", "<?xml"},
        {'PICT', "CD41.pic", std::string(508, '\0')},
        {'JPEG', "CD41.jpg", "\xFF\xD8"},
        {'PNGf', "CD41.png", "\x89PNG"},
        {'TIFF', "CD41.tif", "II"},
        {'BMPf', "CD41.bmp", "BM"},
        {'PDF ', "CD41.pdf", "%PDF-"},
        {'8BPS', "CD41.psd", std::string("8BPS\0\1", 6)},
        {'.SGI', "CD41.sgi", std::string("\x01\xDA\0\1\0\3", 6)},
        {'qtif', "CD41.qt", std::string("\0\0\0\x5Eidsc", 8)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        // The output folder takes the name of the expected file, which gives each format a folder
        // of its own and explains the doubled names in the paths read after the loop.
        auto html = Writer(k.file, k.format);
        const fs::path folder = html->GetTargetPath();
        ASSERT_EQ(html->StartPage("T", "L", "W"), noErr);
        auto list = HtmlTestPictures({"CD4"});
        EXPECT_EQ(html->FormatPicList(*list), noErr);
        html->EndPage();
        ASSERT_TRUE(fs::exists(folder / k.file));
        const std::string bytes = HtmlTestFile(folder / k.file);
        // Compares just the leading bytes. A file shorter than the expected start compares as
        // unequal, so a cut-off file fails without reading past its end.
        EXPECT_EQ(bytes.compare(0, k.start.size(), k.start), 0);
        EXPECT_NE(HtmlTestFile(folder / "index.html").find(std::string("src = \"") + k.file + "\""), std::string::npos);
    }
    const std::string svg = HtmlTestFile(mParent / "CD41.svg" / "CD41.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    // A PICT file: the picture's own byte count after the header, then its data.
    const std::string pict = HtmlTestFile(mParent / "CD41.pic" / "CD41.pic");
    // Fatal, because the four bytes read next must exist.
    ASSERT_GT(pict.size(), 512u);
    // Puts together the big-endian count in the last four bytes of the 512-byte header. The cast
    // to UInt8 keeps a byte of 0x80 or more from being sign-extended and spoiling the higher bits.
    // Bytes 00 00 01 2C would give 300, which calls for a file of 812 bytes.
    const UInt32 count = (UInt32(UInt8(pict[508])) << 24) | (UInt32(UInt8(pict[509])) << 16) |
                         (UInt32(UInt8(pict[510])) << 8) | UInt32(UInt8(pict[511]));
    EXPECT_EQ(count, pict.size() - 512);
}

TEST_F(SHtmlTest, ErrorsOfThePageAndOfSavingAreReturnedAndNothingIsWritten)
{
    {
        auto html = Writer("Existing");
        // The page's name is taken before the page is started, and the text lets the test see
        // whether the file was overwritten.
        std::ofstream(fs::path(html->GetTargetPath()) / "index.html") << "kept";
        EXPECT_EQ(html->StartPage("T", "L", "W"), dupFNErr);
        EXPECT_FALSE(html->IsPageOpen());
        html->EndPage();   // writes nothing, does not fail
        EXPECT_EQ(HtmlTestFile(fs::path(html->GetTargetPath()) / "index.html"), "kept");
    }
    {
        // A link named index.html is not followed.
        auto html = Writer("Linked");
        // The link points to a file that does not exist, so following it would create the victim
        // and the check below would find it.
        fs::create_symlink(mRoot / "victim.html", fs::path(html->GetTargetPath()) / "index.html");
        EXPECT_NE(html->StartPage("T", "L", "W"), noErr);
        EXPECT_FALSE(fs::exists(mRoot / "victim.html"));
    }
    {
        // A format without a writer: the save fails and the list stops there.
        auto html = Writer("Unsaved", 'ZZZZ');
        ASSERT_EQ(html->StartPage("T", "L", "W"), noErr);
        auto list = HtmlTestPictures({"A", "B"});
        EXPECT_NE(html->FormatPicList(*list), noErr);
        // A null picture gives an error code, and the page can still be ended normally afterwards.
        EXPECT_EQ(html->IncludePic(nullptr), -1);
        html->EndPage();
        // The page is the sole entry, so the failed save left no partial picture file behind.
        EXPECT_EQ(Entries(html->GetTargetPath()), std::set<std::string>{"index.html"});
        EXPECT_EQ(HtmlTestFile(fs::path(html->GetTargetPath()) / "index.html").find("<IMG"), std::string::npos);
    }
}

TEST_F(SHtmlTest, TablePiecesFootAndMovieEmbedAreWrittenAsTheTemplatesSay)
{
    auto html = Writer("Pieces");
    ASSERT_EQ(html->StartPage("T", "L", "W"), noErr);
    html->StartTable();
    html->StartRow();
    // A null handle gives an empty cell, not a missing one; the expected table text shows it as
    // two carriage returns between the tags.
    html->AddCell(nullptr);
    // The handle holds three bytes and no terminating zero, so the cell's text has to be measured
    // by the size of the handle.
    Handle cell = NewHandle(3);
    std::memcpy(*cell, "abc", 3);
    html->AddCell(cell);
    // The handle still belongs to the test after AddCell. Its text is looked for in the page
    // later, when the handle is already gone.
    DisposeHandle(cell);
    html->EndRow();
    html->EndTable();
    EXPECT_EQ(html->IncludeMovie(nullptr), SHtml::kNoMovieErr);
    // A file's content joins the page; a missing one is passed over.
    std::ofstream(mRoot / "snippet.txt") << "<b>kept as is</b>";
    // The spec is made while the file exists and is used again after the file was removed, which
    // is how the missing file reaches AddFile.
    FSSpec snippet = HtmlTestSpec(mRoot / "snippet.txt");
    html->AddFile(snippet);
    fs::remove(mRoot / "snippet.txt");
    html->AddFile(snippet);

    auto list = HtmlTestPictures({"f1", "f2"});
    // The movie is given the writer's directory ID, which puts its file into the output folder
    // next to the page, where its size is checked below.
    SMovie movie(*list, html->GetDirID());
    ASSERT_EQ(html->IncludeMovie(&movie), noErr);
    SAttribValueSet foot;
    // No version is supplied, so the version tag in the foot has to come through unchanged while
    // the date is filled in.
    foot.AddAttribute("date", "today");
    html->EndPage(&foot);

    const std::string page = HtmlTestFile(fs::path(html->GetTargetPath()) / "index.html");
    const std::string table = "<P><TABLE BORDER=1>\r <TR>\r <TD>\r\r</TD>\r <TD>\rabc\r</TD>\r\r</TR>\r\r</TABLE></P>\r";
    // Rule, table, snippet and embed must follow one another without a gap. This checks the order
    // of the calls and also that the second AddFile, with its file gone, added nothing.
    EXPECT_NE(page.find("<hr><p>\r" + table + "<b>kept as is</b><P><EMBED"), std::string::npos) << page;
    // The embed is taller than the picture by the height of the movie controller, while its width
    // is the picture's own.
    const std::string embed = "<P><EMBED SRC=\"qyntel-movie1\"\rPLUGINSPAGE=\"\" WIDTH=" + std::to_string(kHtmlPicWidth) +
                              " HEIGHT=" + std::to_string(kHtmlPicHeight + SHtml::kMovieControllerHeight) +
                              "\rCONTROLLER=TRUE LOOP=TRUE AUTOPLAY=FALSE></EMBED>\r</P>\r";
    EXPECT_NE(page.find(embed), std::string::npos) << page;
    EXPECT_TRUE(fs::file_size(fs::path(html->GetTargetPath()) / "qyntel-movie1") > 0);
    // The first cell of the foot is empty; a missing version keeps its tag.
    EXPECT_NE(page.find("<TD WIDTH=110 HEIGHT=92>\r      </TD><TD WIDTH=293 HEIGHT=92>"), std::string::npos) << page;
    EXPECT_NE(page.find("ver. <@version><BR>\r         today\r"), std::string::npos) << page;
    EXPECT_EQ(page.find("ALIGN=bottom>\r      </TD>"), std::string::npos);
}

// ---- against something real -------------------------------------------------------------------------

TEST_F(SHtmlTest, AHostileBatchAndTheSystemIIFileExportToAPageThatXmllintAndChromiumRead)
{
    if (!exttools::HasTool("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    // Mac Roman titles: iteration values as keyword values and sample names.
    std::vector<std::string> titles = {"<script>alert(1)</script>", "A & B", "\"quoted\" 'single'", "../x/y",
                                       "Z\x9Frich \xB5m", "<@date>"};
    FWorkspace workspace;
    FSampleNode* node = nullptr;
    // The result is null when the shared file is not there; the test then goes on with the six
    // invented titles.
    FSample* systemII = LoadSharedSampleFile("System_II_listmode_with_extra_info_in_bits_D10-D15.LMD", workspace, node);
    if (systemII != nullptr) {
        SString testName;
        ASSERT_TRUE(systemII->GetKeywordValue(SString("TESTNAME"), testName, false));
        // The keyword's value must contain a slash, or this title would no longer test how path
        // separators in real data are handled.
        ASSERT_GE(testName.Find('/'), 0);
        titles.emplace_back(testName.Data(), size_t(testName.Length()));
    } else {
        std::cout << "[ note ] the System II file is absent; hostile names only\n";
    }
    // This one string serves as the folder name, as a page argument and as part of the title, so
    // it must pass through both file-name cleaning and HTML escaping.
    const std::string layoutName = "../x/y <script>&\"'";
    const std::string workspaceName = "W\x9F<b>rk & co";
    const std::string title = workspaceName + " - " + layoutName;
    // Taken before the writer makes its folder, so that the comparison after the export shows
    // exactly what was added.
    const std::set<std::string> before = Entries(mParent);

    auto html = Writer(layoutName.c_str());
    const fs::path folder = html->GetTargetPath();
    EXPECT_EQ(folder.parent_path(), mParent);
    ASSERT_EQ(html->StartPage(title.c_str(), layoutName.c_str(), workspaceName.c_str()), noErr);
    auto list = HtmlTestPictures(titles);
    ASSERT_EQ(html->FormatPicList(*list), noErr);
    SAttribValueSet foot;
    foot.AddAttribute("version", "<1.0>");
    // The date's value is the date tag itself, so replacing tags inside values that were already
    // put in would go round on itself.
    foot.AddAttribute("date", "<@date>");
    html->EndPage(&foot);

    // Nothing outside the folder: the parent gained only it, the root nothing.
    std::set<std::string> after = Entries(mParent);
    after.erase(folder.filename().string());
    EXPECT_EQ(after, before);
    // This has to be checked before the browser runs, because its profile folder is created in the
    // same root.
    EXPECT_EQ(Entries(mRoot), std::set<std::string>{"parent"});
    const fs::path page = folder / "index.html";

    // xmllint: nothing beyond the "</P>" after the foot's table.
    const exttools::ToolRun lint =
        exttools::RunTool({"xmllint", "--html", "--noout", page.string()}, exttools::ToolOutput::kStdoutAndStderr);
    std::istringstream lines(lint.output);
    std::string line;
    int errors = 0;
    while (std::getline(lines, line)) {
        // The tool also prints the source line and a marker beneath each message; only lines that
        // carry a message are counted.
        if (line.find("parser error") == std::string::npos && line.find("parser warning") == std::string::npos)
            continue;
        ++errors;
        EXPECT_NE(line.find("Unexpected end tag : p"), std::string::npos) << line;
    }
    EXPECT_LE(errors, 1) << lint.output;

    // The titles are held in Mac Roman while the tool answers in UTF-8, so the expected text is
    // converted before comparing.
    const std::string titleUTF8 = MacRomanToUTF8(title);
    EXPECT_EQ(HtmlXPath(page, "string(//title)"), titleUTF8);
    EXPECT_EQ(HtmlXPath(page, "string(//h2)"), " " + titleUTF8 + " ");
    // Zero script elements means that the script tags in the titles and the layout name reached
    // the page as text.
    EXPECT_EQ(HtmlXPath(page, "count(//script)"), "0");
    EXPECT_EQ(HtmlXPath(page, "count(//img)"), std::to_string(titles.size()));
    std::set<std::string> named;
    for (size_t k = 1; k <= titles.size(); ++k) {
        // In XPath the index starts at 1, hence titles[k - 1] below. It counts img elements within
        // one parent, so this lookup works as long as the pictures on the page are siblings.
        const std::string src = HtmlXPath(page, "string(//img[" + std::to_string(k) + "]/@src)");
        const std::string file = HtmlPercentDecode(src);
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << src;
        // A decoded name that contained a slash would differ from its own last part, so this shows
        // that the page points to files directly in the folder.
        EXPECT_EQ(fs::path(file).filename().string(), file) << src;
        std::string stem;
        ASSERT_TRUE(MakeSafeFileNameMacRoman(SString(titles[k - 1].c_str()), stem)) << titles[k - 1];
        // The titles are distinct after cleaning, so each gets the counter 1; "../x/y" is expected
        // as "..-x-y1.png".
        EXPECT_EQ(file, stem + "1.png") << titles[k - 1];
        named.insert(file);
    }
    // A set drops duplicates, so equal sizes prove that no two pictures share a file.
    EXPECT_EQ(named.size(), titles.size());

    // Chromium renders the page; every picture's marker must show.
    if (!exttools::HasTool("chromium")) GTEST_SKIP() << "chromium is not on the PATH";
    const fs::path shot = exttools::OutputDir("screenshots") / "html-export.png";
    const fs::path profile = mRoot / "chromium-profile";
    // Removes the image of an earlier run, so that the file found below must come from this one.
    fs::remove(shot);
    const auto start = std::chrono::steady_clock::now();
    const exttools::ToolRun run = exttools::RunTool(
        {"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile.string(),
         "--hide-scrollbars", "--window-size=1200,900", "--screenshot=" + shot.string(), "file://" + page.string()},
        exttools::ToolOutput::kStdoutAndStderr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "[ note ] chromium rendered the page in " << seconds << " s\n";
    RecordProperty("chromium_seconds", std::to_string(seconds));
    fs::remove_all(profile);
    ASSERT_TRUE(fs::exists(shot)) << run.output;
    QTReadBackImage image;
    ASSERT_TRUE(QTReadImageFile(shot.string().c_str(), image));
    EXPECT_EQ(image.format, "png");
    EXPECT_EQ(image.width, 1200);
    EXPECT_EQ(image.height, 900);
    int marker = 0;
    for (const UInt32 p : image.pixels)
        if (((p >> 16) & 0xFF) > 240 && ((p >> 8) & 0xFF) < 16 && (p & 0xFF) > 240) ++marker;
    // Six titles give 6 * 4800 = 28800 marker pixels, and the System II name raises that to 33600.
    // The pictures must fit into the 1200 x 900 window, since the count covers just what the
    // screenshot shows.
    const int drawn = int(titles.size()) * kHtmlMarkerArea;
    // The five percent leave room for blended edges. One missing picture would take away at least
    // a seventh of the area, far more than that.
    EXPECT_GE(marker, drawn * 95 / 100) << "marker pixels " << marker << " of " << drawn;
    // The upper limit catches pictures that are shown enlarged or more than once.
    EXPECT_LE(marker, drawn * 105 / 100) << "marker pixels " << marker << " of " << drawn;
}

}  // namespace
