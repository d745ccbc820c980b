// The sections a workspace carries for its lookup tables, column header,
// notebook and automatic compensation: binary bytes pinned, round trips in
// binary and XML, the format-version gates, and damaged input refused.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/UI/Platforms/Compensation/FAutoCompensation.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Sample/FLookupTableMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Documents/Workspace/VavArer.h"
#include "Source/UI/Workspace/Notebook/VavArerView.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<UInt8>;

// An in-memory stream that joins the handle stream's storage to the versioned reading and writing
// interface the sections use. Default-constructed, it collects what a section writes; the second
// constructor loads bytes for reading at a chosen format version. The tests pass -1 for data that
// carries no version.
class SectionStream : public LHandleStream, public SCommonStreamIO {
public:
    SectionStream() = default;
    // The copy is skipped for an empty vector, whose data() may be null. The helper that cuts a
    // section at byte 0 builds just such a stream. The bytes go into a fresh handle, so the stream
    // never points into the caller's vector.
    SectionStream(const Bytes& bytes, SInt32 version)
    {
        Handle h = NewHandle(static_cast<Size>(bytes.size()));
        if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
        SetDataHandle(h);
        SetVersion(version);
    }
    // Takes GetLength() bytes, not the handle's size, so any spare room in the handle would not
    // show up as written data. A stream without a handle gives an empty vector.
    Bytes Written() const
    {
        Handle h = GetDataHandle();
        if (h == nullptr) return {};
        return Bytes(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + GetLength());
    }
};

// Stops before the terminating zero, because the stored texts are preceded by a length and carry
// no terminator.
Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Lets expected bytes be spelled as a mix of number lists and Text() pieces. The parts are
// appended in order with nothing between them, so every length field has to be given by the
// caller.
Bytes JoinedBytes(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The parentheses matter: Bytes{n, 0} would be a list of two bytes, not n zeros.
Bytes Zeros(size_t n) { return Bytes(n, 0); }

// An element written out and parsed back, as a document reader sees it.
std::unique_ptr<SXMLElement> Reparsed(SXMLElement* element, std::string* text = nullptr)
{
    // Takes over the element the caller passes in, so a call such as Reparsed(m.StreamToXML())
    // leaks nothing. The returned element is a separate one, built only from the written text.
    std::unique_ptr<SXMLElement> owned(element);
    SString written;
    owned->StreamTo(written);
    if (text != nullptr) *text = Str(written);
    auto parsed = std::make_unique<SXMLElement>();
    // An EXPECT, since the ASSERT macros cannot be used in a function that returns a value. After
    // a failed parse the caller still gets an element, which may not hold the whole text.
    EXPECT_TRUE(parsed->StreamFrom(written));
    return parsed;
}

// Returns the parse result, so that a test can assert on it before it reads from the element.
bool Parse(SXMLElement& element, const std::string& text)
{
    SString s(text.c_str());
    return element.StreamFrom(s);
}

// Every proper prefix of a valid section is refused with an exception.
void ExpectEveryCutRefused(const Bytes& whole, SInt32 version, const std::function<void(SectionStream&)>& read,
                           const std::function<void()>& checkClean)
{
    // Runs from the empty stream up to one byte short of the whole. The 53 bytes of kOneTable give
    // cuts 0 to 52; the complete section is left to other tests.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SectionStream in(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)), version);
        EXPECT_THROW(read(in), LException) << "cut at " << cut;
        // Checked after each cut and not just at the end. The callers read into one object
        // throughout, so anything a refused read left behind would be found at the cut that caused
        // it.
        checkClean();
    }
}

// The handle's size is the only record of how many floats it holds, at four bytes each. The caller
// has to dispose of the handle.
Handle FloatHandle(std::vector<float> floats)
{
    Handle h = NewHandle(static_cast<Size>(floats.size() * sizeof(float)));
    std::memcpy(*h, floats.data(), floats.size() * sizeof(float));
    return h;
}

// The floats are x and y in turn: {0, 1, 4, 10000} means y = 1 at x = 0 and y = 10000 at x = 4.
// The result is the table's number, counted from 1, which Expanded takes as its table argument.
SInt32 AddTable(FLookupTableMgr& m, const char* name, std::vector<float> floats, Biexponential b = {})
{
    // Holds the handle only for this call; the block disposes of it when the function returns.
    StHandleBlock h(FloatHandle(std::move(floats)));
    return m.AddCalibrationTable(SString(name), reinterpret_cast<float**>(h.Get()), b);
}

// Copies the expanded table out of the manager's own array. An empty result means that
// GetLookupTable refused.
std::vector<double> Expanded(FLookupTableMgr& m, SInt32 table, SInt32 range, SInt32* strideOut = nullptr)
{
    double* values = nullptr;
    SInt32 stride = 0;
    if (!m.GetLookupTable(range, table, values, stride)) return {};
    if (strideOut != nullptr) *strideOut = stride;
    // One value for every stride steps, with both ends included. Range 4 with stride 1 gives 5
    // values; range 262144 with stride 64 gives 4097.
    return std::vector<double>(values, values + range / stride + 1);
}

class WorkspaceSectionsTest : public ::testing::Test {
protected:
    // Runs before each test, so the service doubles are in place before a test body creates its
    // first manager, notebook or workspace.
    void SetUp() override { InstallServiceDoubles(); }
};

// ---- lookup and calibration tables ---------------------------------------------------------

const Bytes kOneTable = {
    0, 0, 0, 1,                                   // one table
    0, 0, 0, 1, 'A',                              // its name
    0x3F, 0xF0, 0, 0, 0, 0, 0, 0,                 // decades 1
    0x40, 0x00, 0, 0, 0, 0, 0, 0,                 // negative decades 2
    0x40, 0x08, 0, 0, 0, 0, 0, 0,                 // width 3
    0, 0, 0, 16,                                  // four floats
    0, 0, 0, 0, 0x3F, 0x80, 0, 0, 0x40, 0x80, 0, 0, 0x46, 0x1C, 0x40, 0};   // 0, 1, 4, 10000

// Pins the written bytes first and then reads the pinned constant, not the fresh output. A
// matching mistake in writer and reader therefore cannot cancel out.
TEST_F(WorkspaceSectionsTest, CalibrationTablesHaveTheirBinaryBytesAndReadBack)
{
    FLookupTableMgr m;
    AddTable(m, "A", {0, 1, 4, 10000}, Biexponential{1, 2, 3});
    SectionStream out;
    m.WriteCalibrationTables(out);
    EXPECT_EQ(out.Written(), kOneTable);

    FLookupTableMgr back;
    // Puts a table in the way beforehand; if reading appended instead of replacing, the count
    // below would be 2.
    AddTable(back, "old", {0, 5});
    SectionStream in(kOneTable, -1);
    back.ReadCalibrationTables(in);
    ASSERT_EQ(back.GetCalTableCount(), 1);   // reading replaces the tables
    SString name;
    back.GetTableName(1, name);
    EXPECT_EQ(Str(name), "A");
    EXPECT_EQ(*back.GetTableFloats(1), (std::vector<float>{0, 1, 4, 10000}));
    const Biexponential b = back.GetCalibrationParameters(1);
    EXPECT_EQ(b.biexponentialDecades, 1);
    EXPECT_EQ(b.biexponentialNegDecades, 2);
    EXPECT_EQ(b.biexponentialWidth, 3);
}

TEST_F(WorkspaceSectionsTest, CalibrationTablesFollowTheFormatVersion)
{
    // Before 110 no biexponential numbers; up to 63 every y is a logarithm.
    const Bytes noParameters = {0, 0, 0, 1, 0, 0, 0, 1, 'A', 0, 0, 0, 8,
                                0, 0, 0, 0, 0x40, 0, 0, 0};   // (0, 2)
    // The versions sit on both sides of each gate. The same stored 2 becomes 10^2 = 100 at version
    // 63 and stays 2 at 64. The three eight-byte numbers are absent at 109 and present at 110.
    struct Case {
        SInt32 version;
        Bytes bytes;
        float y;
        double decades;
    } cases[] = {
        {63, noParameters, 100, 0}, {64, noParameters, 2, 0}, {109, noParameters, 2, 0},
        {110, kOneTable, 1, 1},     {125, kOneTable, 1, 1},   {-1, kOneTable, 1, 1},
    };
    for (const Case& c : cases) {
        FLookupTableMgr m;
        SectionStream in(c.bytes, c.version);
        m.ReadCalibrationTables(in);
        ASSERT_EQ(m.GetCalTableCount(), 1) << c.version;
        EXPECT_FLOAT_EQ((*m.GetTableFloats(1))[1], c.y) << c.version;
        EXPECT_EQ(m.GetCalibrationParameters(1).biexponentialDecades, c.decades) << c.version;
        // The marker has to stand exactly at the end. A wrong gate would take too few or too many
        // bytes, and whatever follows in a longer stream would be read from the wrong place.
        EXPECT_EQ(in.GetMarker(), in.GetLength()) << c.version;
    }
}

TEST_F(WorkspaceSectionsTest, DamagedCalibrationTablesAreRefused)
{
    // The same manager serves all the cuts and all the damaged streams, so its count of 0 shows
    // that no refused read left a table behind.
    FLookupTableMgr m;
    ExpectEveryCutRefused(
        kOneTable, -1, [&m](SectionStream& in) { m.ReadCalibrationTables(in); },
        [&m] { EXPECT_EQ(m.GetCalTableCount(), 0); });

    const Bytes damaged[] = {
        {0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},                        // a count beyond the bytes
        {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0},              // a byte count of no whole float
        {0, 0, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xF0},           // a byte count beyond the bytes
    };
    for (const Bytes& bytes : damaged) {
        // Version 100 lies between the two gates: the byte count follows the name directly, with
        // no biexponential numbers between them. The short streams above are laid out for that
        // form, each with an empty name.
        SectionStream in(bytes, 100);
        EXPECT_THROW(m.ReadCalibrationTables(in), LException);
        EXPECT_EQ(m.GetCalTableCount(), 0);
    }
    // A count of 0 or below reads nothing more.
    SectionStream none({0xFF, 0xFF, 0xFF, 0xFF}, -1);
    m.ReadCalibrationTables(none);
    EXPECT_EQ(m.GetCalTableCount(), 0);
}

TEST_F(WorkspaceSectionsTest, CalibrationTablesRoundTripThroughXML)
{
    FLookupTableMgr m;
    // With no tables there is no element at all, not an empty one, so callers must expect null.
    EXPECT_EQ(m.SaveCalibrationTablesToXML(), nullptr);
    std::vector<float> many;
    for (int i = 0; i < 20; ++i) {
        many.push_back(static_cast<float>(i));
        // These products need many digits, which makes the content long enough to be broken over
        // several lines.
        many.push_back(1234.5678f * static_cast<float>(i));
    }
    AddTable(m, "Biex", {0, -100, 1024, 262144.12f}, Biexponential{4.5, 0.123456789, -10});
    AddTable(m, "Long", many);
    // The number of figures is a static of SString and so is shared by other number formatting.
    // The save must leave it as it was, which is checked right after the writing.
    const SInt32 figures = SString::fFloatingPointSigFigs;
    std::string text;
    std::unique_ptr<SXMLElement> parsed = Reparsed(m.SaveCalibrationTablesToXML(), &text);
    EXPECT_EQ(SString::fFloatingPointSigFigs, figures);
    EXPECT_NE(text.find("<Table name=\"Biex\" biexponentialDecades=\"4.5\" biexponentialNegDecades=\"0.12345679\" "
                        "biexponentialWidth=\"-10\">0,-100,1024,2.6214414e5</Table>"),
              std::string::npos)
        << text;
    // Long contents break after the value that passes 80 characters; the
    // comma follows the break.
    const size_t start = text.find("<Table name=\"Long\"");
    ASSERT_NE(start, std::string::npos);
    const std::string content = text.substr(text.find('>', start) + 1);
    const size_t cr = content.find('\r');
    ASSERT_NE(cr, std::string::npos);
    // Two bounds that belong together: the line as a whole is longer than 80 characters, but its
    // last comma stands at index 80 or less. So without its last value the line had not yet passed
    // 80.
    EXPECT_GT(cr, 80u);
    EXPECT_EQ(content[cr + 1], ',');
    EXPECT_LE(content.rfind(',', cr - 1), 80u);

    FLookupTableMgr back;
    back.GetCalibrationTablesFromXML(parsed.get());
    ASSERT_EQ(back.GetCalTableCount(), 2);
    // Eight significant figures.
    const std::vector<float>* first = back.GetTableFloats(1);
    ASSERT_EQ(first->size(), 4u);
    EXPECT_EQ((*first)[2], 1024);
    // Floats of this size are 0.03125 apart. The written 262144.14 is nearest to 262144.125, the
    // same float that 262144.12 becomes, and that lies within the 0.02 allowed.
    EXPECT_NEAR((*first)[3], 262144.12, 0.02);
    const std::vector<float>* second = back.GetTableFloats(2);
    ASSERT_EQ(second->size(), many.size());
    // The tolerance grows with the value, so the zeros in the list have to come back exactly.
    for (size_t k = 0; k < many.size(); ++k) EXPECT_NEAR((*second)[k], many[k], std::fabs(many[k]) * 1e-7);
    EXPECT_NEAR(back.GetCalibrationParameters(1).biexponentialNegDecades, 0.12345679, 1e-12);
    // A missing element is not an empty list: the two tables already there stay.
    back.GetCalibrationTablesFromXML(nullptr);
    EXPECT_EQ(back.GetCalTableCount(), 2);
}

TEST_F(WorkspaceSectionsTest, CalibrationTableContentBreaksAlsoAfterItsLastValue)
{
    // Seven values of 11 characters pass 80 characters on each line; the
    // fourteenth, the last, passes them too and is followed by its break.
    FLookupTableMgr m;
    AddTable(m, "T", std::vector<float>(14, 12345678.0f));
    std::string text;
    std::unique_ptr<SXMLElement> parsed = Reparsed(m.SaveCalibrationTablesToXML(), &text);
    std::string seven;
    // Each value is 11 characters. Six with their commas make 71 and the seventh makes 83, so the
    // first break falls there. The second line starts with a comma and goes from 72 to 84,
    // breaking again after its seventh value.
    for (int i = 0; i < 7; ++i) seven += ",1.2345678e7";
    // substr(1) drops the leading comma, which only the first line lacks.
    EXPECT_EQ(text, "<CalibrationTables>\r <Table name=\"T\" biexponentialDecades=\"0\" biexponentialNegDecades=\"0\" "
                    "biexponentialWidth=\"0\">" +
                        seven.substr(1) + "\r" + seven + "\r</Table>\r</CalibrationTables>\r");
    FLookupTableMgr back;
    back.GetCalibrationTablesFromXML(parsed.get());
    EXPECT_EQ(*back.GetTableFloats(1), std::vector<float>(14, 12345678.0f));
}

TEST_F(WorkspaceSectionsTest, CalibrationTablesFromXMLTrimPiecesAndTakeAnyChild)
{
    SXMLElement element;
    ASSERT_TRUE(Parse(element, (
        "<CalibrationTables><Anything name=\"T\"> 0 ,\t1,2 , x</Anything></CalibrationTables>\r")));
    FLookupTableMgr m;
    m.GetCalibrationTablesFromXML(&element);
    ASSERT_EQ(m.GetCalTableCount(), 1);
    // The pieces are trimmed of spaces and tabs before they are read, and a piece that is no
    // number, here x, counts as 0. The child's tag plays no part; only its name attribute and its
    // content are used.
    EXPECT_EQ(*m.GetTableFloats(1), (std::vector<float>{0, 1, 2, 0}));
    // A biexponential attribute that is missing reads as 0.
    EXPECT_EQ(m.GetCalibrationParameters(1).biexponentialWidth, 0);
}

TEST_F(WorkspaceSectionsTest, TablesExpandLogarithmicallyBetweenValuesOfOneSign)
{
    // From 1 to 10000 over four steps each step multiplies by 10. From -1000 to -10 the magnitudes
    // do the same, giving -100 in the middle. When the signs differ or one end is 0, no logarithm
    // can span the two, so the middle is the plain average: 0 and 50.
    struct Case {
        std::vector<float> pairs;
        SInt32 range;
        std::vector<double> expected;
    } cases[] = {
        {{0, 1, 4, 10000}, 4, {1, 10, 100, 1000, 10000}},
        {{0, -100, 2, 100}, 2, {-100, 0, 100}},
        {{0, -1000, 2, -10}, 2, {-1000, -100, -10}},
        {{0, 0, 2, 100}, 2, {0, 50, 100}},
    };
    for (const Case& c : cases) {
        FLookupTableMgr m;
        const std::vector<double> got = Expanded(m, AddTable(m, "T", c.pairs), c.range);
        ASSERT_EQ(got.size(), c.expected.size());
        // The tolerance is relative, so an expected 0 has to be met exactly.
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.expected[k], std::fabs(c.expected[k]) * 1e-5);
    }
    FLookupTableMgr m;
    SInt32 stride = 0;
    // A large range is thinned out: every 64th position is kept, and 262144 / 64 + 1 = 4097 values
    // remain. Code that indexes such a table must divide by the stride first.
    EXPECT_EQ(Expanded(m, AddTable(m, "Big", {0, 1, 262144, 100000}), 262144, &stride).size(), 4097u);
    EXPECT_EQ(stride, 64);
}

TEST_F(WorkspaceSectionsTest, ATableReplacedByNameIsRewrittenWhereParametersHoldIt)
{
    FLookupTableMgr m;
    const SInt32 t = AddTable(m, "T", {0, 1, 2, 3});
    // This pointer is kept across the replacement below, as a parameter would keep it. Replacing
    // the table must rewrite the values in place; a new array would leave such holders with old or
    // freed memory.
    double* before = nullptr;
    SInt32 stride = 0;
    ASSERT_TRUE(m.GetLookupTable(2, t, before, stride));
    EXPECT_EQ(AddTable(m, "t", {0, 5, 2, 5}), t);   // names match without case
    EXPECT_EQ(m.GetCalTableCount(), 1);
    // The new pairs have y = 5 at both ends, so the expanded values are 5 there, seen through the
    // pointer fetched before the change.
    EXPECT_EQ(before[0], 5);
    EXPECT_EQ(before[2], 5);
    double* after = nullptr;
    ASSERT_TRUE(m.GetLookupTable(2, t, after, stride));
    EXPECT_EQ(after, before);
}

TEST_F(WorkspaceSectionsTest, CustomLookupTextDefinesTablesBlockByBlock)
{
    FLookupTableMgr m;
    // A zero count defines nothing; a block running past the end stops the
    // reading and keeps what was read.
    m.ReadCustomLookupText(SString("A\r3\r1\r10\r100\rNone\r0\rB\n2\n7\n8\rC\r5\r1\r2"));
    ASSERT_EQ(m.GetCalTableCount(), 2);
    // A block is a name line, a count line and that many value lines. The text gives only y; x is
    // the position counted from 0, so 1, 10, 100 become the pairs (0, 1), (1, 10), (2, 100).
    EXPECT_EQ(*m.GetTableFloats(1), (std::vector<float>{0, 1, 1, 10, 2, 100}));
    EXPECT_EQ(Expanded(m, 1, 2), (std::vector<double>{1, 10, 100}));
    EXPECT_EQ(*m.GetTableFloats(2), (std::vector<float>{0, 7, 1, 8}));

    // CR LF ends one line, like CR or LF alone.
    FLookupTableMgr crlf;
    // If CR and LF counted as two line ends, the line after D would be empty and read as a count
    // of 0, and the table would not be defined.
    crlf.ReadCustomLookupText(SString("D\r\n2\r\n5\r\n6\r\nE\n1\n\r\n"));
    ASSERT_EQ(crlf.GetCalTableCount(), 2);
    EXPECT_EQ(*crlf.GetTableFloats(1), (std::vector<float>{0, 5, 1, 6}));
    EXPECT_EQ(*crlf.GetTableFloats(2), (std::vector<float>{0, 0}));   // an empty line reads as 0

    // Defined again: the values replace the table, whose biexponential
    // numbers stay.
    AddTable(m, "A", {0, 1, 2, 3}, Biexponential{4.5, 1, -10});
    m.ReadCustomLookupText(SString("A\r2\r3\r4"));
    EXPECT_EQ(m.GetCalTableCount(), 2);
    EXPECT_EQ(*m.GetTableFloats(1), (std::vector<float>{0, 3, 1, 4}));
    EXPECT_EQ(m.GetCalibrationParameters(1).biexponentialDecades, 4.5);
    EXPECT_EQ(m.GetCalibrationParameters(1).biexponentialWidth, -10);
}

TEST_F(WorkspaceSectionsTest, CustomLookupFileComesFromThePreferencesFolder)
{
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the later setenv may invalidate the pointer that getenv returned.
    const std::string saved = old != nullptr ? old : "";
    // The process number keeps test runs that happen at the same time out of each other's folder.
    // Anything left under that name is removed first, so the check without a file really starts
    // without one.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("qy-custom-lookup-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    FLookupTableMgr m;
    EXPECT_EQ(m.ReadCustomLookupTables(), noErr);   // no file: nothing, no error
    EXPECT_EQ(m.GetCalTableCount(), 0);
    {
        // An ofstream creates no folders and neither does this test, so the write relies on the
        // Qyntel folder having been made by the code that ran since setenv. The inner block closes
        // the file, which flushes it before the second read.
        std::ofstream file(root / "Qyntel" / "Qyntel CustomLookup.txt", std::ios::binary);
        file << "Comp-FL1-A\r2\r0.5\r2.5";
    }
    EXPECT_EQ(m.ReadCustomLookupTables(), noErr);
    EXPECT_EQ(m.GetCalibrationTableIndex(SString("Comp-FL1-A")), 1);
    EXPECT_EQ(*m.GetTableFloats(1), (std::vector<float>{0, 0.5f, 1, 2.5f}));
    // An unset variable and an empty one are different, so each is restored in its own way. The
    // checks above are all EXPECTs; a failing ASSERT would return early and leave the variable
    // changed for later tests.
    if (old != nullptr)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(root);
}

TEST_F(WorkspaceSectionsTest, UnusedTablesGoAndParametersAreRenumbered)
{
    FWorkspace w;
    auto* sample = new FSample(&w);
    new FSampleNode(sample, SString("S"), &w);
    GParameter* parameters[2];
    for (int i = 0; i < 2; ++i) {
        parameters[i] = new GParameter(SString(i == 0 ? "FL1-A" : "FL2-A"), SString(), sample);
        sample->AddParameter(parameters[i], false);
    }
    w.GetSampleMgr()->Add(sample);
    // The workspace is itself a lookup table manager, so AddTable works on it directly and numbers
    // these tables 1 to 3.
    for (const char* name : {"one", "two", "three"}) AddTable(w, name, {0, 1, 1024, 10000});
    parameters[0]->SetCalibrationTable(3, 1.0f, 4.0f);
    ASSERT_EQ(parameters[0]->GetCalibrationTable(), 3);

    // Only table 3 is in use. Removing 1 and 2 moves it to number 1, and the parameter's stored
    // number has to follow, or it would point past the end of the list.
    w.RemoveUnusedTables(w.GetSampleMgr());
    ASSERT_EQ(w.GetCalTableCount(), 1);
    SString name;
    w.GetTableName(1, name);
    EXPECT_EQ(Str(name), "three");
    EXPECT_EQ(parameters[0]->GetCalibrationTable(), 1);
    // A parameter without a table holds 0 and must not be renumbered.
    EXPECT_EQ(parameters[1]->GetCalibrationTable(), 0);
}

// ---- the column header bar -----------------------------------------------------------------

SVColumn SectionColumn(SInt16 tab, SInt16 width, SInt8 justification, UInt8 type, const char* heading)
{
    return ColumnOfType(type, heading, tab, width, justification);
}

// Turns each column into "tab/width/justification/type/heading", so that whole column sets compare
// as text and a failure shows its values. Columns count from 1, and GetColumn returning false ends
// the loop.
std::vector<std::string> Columns(const FSplitViewCMgr& m)
{
    std::vector<std::string> out;
    SVColumn c{};
    for (SInt32 i = 1; m.GetColumn(i, c); ++i)
        out.push_back(std::to_string(c.tabPosition) + "/" + std::to_string(c.columnWidth) + "/" +
                      std::to_string(c.justification) + "/" + std::to_string(c.columnType) + "/" +
                      std::string(reinterpret_cast<const char*>(c.heading + 1), c.heading[0]));
    // The heading is a Pascal string: its first byte is the length and the characters begin at
    // index 1.
    return out;
}

// Lays the records end to end in one handle. No count is passed, so the number of columns follows
// from the handle's size.
void SetColumns(FSplitViewCMgr& m, std::vector<SVColumn> columns)
{
    StHandleBlock h(static_cast<Size>(columns.size() * sizeof(SVColumn)));
    std::memcpy(*h.Get(), columns.data(), columns.size() * sizeof(SVColumn));
    m.SetColumnInfo(reinterpret_cast<SVColumn**>(h.Get()));
}

// The leading 70 is the byte count of the records, not the number of columns. One record is tab 57
// and width 177 in two bytes each, justification 0 and type 1 in one byte each, then 64 bytes of
// heading: the length 4, "Name" and 59 zeros. The heights 100 and 200 follow.
const Bytes kOneColumn = JoinedBytes({{0, 0, 0, 70, 0, 57, 0, 177, 0, 1}, {4}, Text("Name"), Zeros(59),
                              {0, 0, 0, 100, 0, 0, 0, 200}});

TEST_F(WorkspaceSectionsTest, ANewColumnBarHasTheDefaultColumns)
{
    FSplitViewCMgr m;
    // The columns join without gaps: 57 + 177 = 234, and 234 + 50 = 284. The image width checked
    // next is the right edge of the last one, 284 + 50 = 334.
    EXPECT_EQ(Columns(m), (std::vector<std::string>{"57/177/0/1/Name", "234/50/2/2/Statistic", "284/50/2/3/#Cells"}));
    EXPECT_EQ(m.GetImageWidth(), 334);
    EXPECT_EQ(m.GetBarOffset(), 3);
    StHandleBlock copy(reinterpret_cast<Handle>(m.GetColumnInfo()));
    EXPECT_EQ(GetHandleSize(copy.Get()), 3 * 70);
}

TEST_F(WorkspaceSectionsTest, ANewColumnBarTakesTheApplicationsColumnsAndSizes)
{
    GenericPreferences app;
    // Puts the test's preferences in the global for this scope and restores the old pointer on
    // every way out, a failed ASSERT included. It is declared after app and so destroyed before
    // it, which means the global never points to a dead object.
    struct StAppPrefs {
        // The member initializer runs before the constructor's body, so the old pointer is saved
        // before it is overwritten.
        GenericPreferences* saved = gPrefsMgr;
        explicit StAppPrefs(GenericPreferences* p) { gPrefsMgr = p; }
        ~StAppPrefs() { gPrefsMgr = saved; }
    } installed(&app);
    PreferencesRecord& r = app.OwnRecord();
    r.WS_GroupPaneHeight = 120;
    r.WS_SamplePaneHeight = 340;
    r.WS_WindowWidth = 800;
    const SVColumn keyword = SectionColumn(0, 90, 1, 5, "TUBE");
    Handle h = NewHandle(sizeof keyword);
    std::memcpy(*h, &keyword, sizeof keyword);
    r.WS_ColumnInformation.Reset(h);

    // The preferences are taken up when the manager is constructed, so the record has to be filled
    // before this line.
    FSplitViewCMgr m;
    EXPECT_EQ(Columns(m), (std::vector<std::string>{"0/90/1/5/TUBE"}));
    EXPECT_EQ(m.GetGroupListHeight(), 120);
    EXPECT_EQ(m.GetSampleListHeight(), 340);
    EXPECT_EQ(m.GetPendingWindowWidth(), 800);

    // A height of 0 leaves both heights as they were.
    r.WS_SamplePaneHeight = 0;
    // With no stored columns the manager falls back to its three default ones.
    r.WS_ColumnInformation.Reset();
    FSplitViewCMgr fallback;
    EXPECT_EQ(Columns(fallback).size(), 3u);
    // The group pane height is still 120 in the record. It is not taken because the sample pane
    // height is 0: the two are used together or not at all.
    EXPECT_EQ(fallback.GetGroupListHeight(), 0);
    EXPECT_EQ(fallback.GetSampleListHeight(), 0);
}

TEST_F(WorkspaceSectionsTest, ColumnSetHasItsBinaryBytesAndFollowsTheFormatVersion)
{
    FSplitViewCMgr m;
    SetColumns(m, {SectionColumn(57, 177, 0, 1, "Name")});
    m.SetSizes(100, 200, 0);
    SectionStream out;
    m.Write(out);
    EXPECT_EQ(out.Written(), kOneColumn);

    // Heights come from format version 43 on; older streams end earlier.
    const Bytes recordsOnly(kOneColumn.begin(), kOneColumn.end() - 8);
    struct Case {
        SInt32 version;
        Bytes bytes;
        SInt32 group, sample;
    } cases[] = {{42, recordsOnly, 7, 9}, {43, kOneColumn, 100, 200}, {-1, kOneColumn, 100, 200}};
    for (const Case& c : cases) {
        FSplitViewCMgr back;
        // Sets heights that differ from the stored ones, so the version 42 case can show that
        // reading left them alone.
        back.SetSizes(7, 9, 0);
        SectionStream in(c.bytes, c.version);
        back.Read(in);
        EXPECT_EQ(Columns(back), std::vector<std::string>{"57/177/0/1/Name"}) << c.version;
        EXPECT_EQ(back.GetGroupListHeight(), c.group) << c.version;
        EXPECT_EQ(back.GetSampleListHeight(), c.sample) << c.version;
        EXPECT_EQ(in.GetMarker(), in.GetLength()) << c.version;
    }
}

TEST_F(WorkspaceSectionsTest, DamagedColumnSetsAreRefusedAndChangeNothing)
{
    FSplitViewCMgr m;
    const std::vector<std::string> defaults = Columns(m);
    // Cuts 74 to 81 contain the complete record and lack only part of the heights. The columns
    // must still be unchanged then, so they may be put in place only after everything has been
    // read.
    ExpectEveryCutRefused(
        kOneColumn, -1, [&m](SectionStream& in) { m.Read(in); },
        [&m, &defaults] { EXPECT_EQ(Columns(m), defaults); });
    // A byte count of no whole record.
    SectionStream odd(JoinedBytes({{0, 0, 0, 3, 1, 2, 3}, Zeros(8)}), -1);
    EXPECT_THROW(m.Read(odd), LException);
    EXPECT_EQ(Columns(m), defaults);
}

TEST_F(WorkspaceSectionsTest, ColumnSetRoundTripsThroughXML)
{
    FSplitViewCMgr m;
    SetColumns(m, {SectionColumn(57, 177, 0, 1, "Name"), SectionColumn(234, 60, 1, 5, "$FIL"), SectionColumn(294, 40, 2, 19, "Q")});
    m.SetSizes(120, 340, 0);
    std::string text;
    std::unique_ptr<SXMLElement> parsed = Reparsed(m.StreamToXML(), &text);
    // Finds the second return and compares the text before it: the opening tag and the first
    // column. Justification and type appear in XML as words, here Left for 0 and Name for 1.
    EXPECT_EQ(text.substr(0, text.find('\r', text.find('\r') + 1)),
              "<Columns groupListHeight=\"120\" sampleListHeight=\"340\">\r"
              " <Column name=\"Name\" width=\"177\" tabPosition=\"57\" justification=\"Left\" type=\"Name\" />");
    FSplitViewCMgr back;
    EXPECT_TRUE(back.StreamFromXML(parsed.get()));
    EXPECT_EQ(Columns(back), Columns(m));
    EXPECT_EQ(back.GetGroupListHeight(), 120);
    EXPECT_EQ(back.GetSampleListHeight(), 340);
    // Without an element the read reports false, and the columns read before stay.
    EXPECT_FALSE(back.StreamFromXML(nullptr));
    EXPECT_EQ(Columns(back), Columns(m));
}

TEST_F(WorkspaceSectionsTest, ColumnXMLFillsInWhatIsMissingOrUnknown)
{
    const std::string longName(70, 'x');
    SXMLElement element;
    ASSERT_TRUE(Parse(element, (
        ("<Columns sampleListHeight=\"5\"><Column name=\"" + longName +
         "\" justification=\"Sideways\" type=\"NoSuchType\"/><Other/><Column type=\"Keyword\" justification=\"Center\"/></Columns>\r")
            .c_str())));
    FSplitViewCMgr m;
    ASSERT_TRUE(m.StreamFromXML(&element));
    // The heading field is 64 bytes with its length byte, so a name of 70 characters is cut to 63.
    // An unknown justification becomes 0 and an unknown type 1, missing numbers become 0, and a
    // child that is not a Column is passed over.
    EXPECT_EQ(Columns(m), (std::vector<std::string>{"0/0/0/1/" + std::string(63, 'x'), "0/0/1/5/"}));
    EXPECT_EQ(m.GetGroupListHeight(), 0);
    EXPECT_EQ(m.GetSampleListHeight(), 5);
}

// ---- the notebook --------------------------------------------------------------------------

VavArerEntry* TextEntry(const char* text, const char* name)
{
    auto* e = new VavArerEntry(nullptr);
    e->SetType('Text');
    Handle h = NewHandle(static_cast<Size>(std::strlen(text)));
    std::memcpy(*h, text, std::strlen(text));
    e->SetData(h);
    e->SetValue(SString(kSB_AttrName), SString(name));
    return e;
}

std::string Data(const VavArerEntry* e)
{
    Handle h = e->GetData();
    return h == nullptr ? "<none>" : std::string(*h, static_cast<size_t>(GetHandleSize(h)));
}

std::string Attr(const VavArerEntry* e, const char* key)
{
    SString v;
    e->GetValue(SString(key), v);
    return Str(v);
}

// The entry's kind is four plain characters. Each text after it is preceded by its own four-byte
// length: 2 before "Hi", 4 before "Name" and 1 before "N".
const Bytes kOneTextEntry = JoinedBytes({{0, 0, 0, 1, 0, 0, 0, 1},   // version 1, one entry
                                 Text("Text"), {0, 0, 0, 2}, Text("Hi"),
                                 {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4}, Text("Name"), {0, 0, 0, 1}, Text("N")});

TEST_F(WorkspaceSectionsTest, NotebookHasItsBinaryBytesAndReadsBackEveryKind)
{
    VavArer book;
    book.AddItem(TextEntry("Hi", "N"));
    SectionStream out;
    book.StreamTo(out);
    EXPECT_EQ(out.Written(), kOneTextEntry);

    auto* empty = new VavArerEntry(nullptr);   // no kind, no data
    book.AddItem(empty);
    auto* table = new VavArerEntry(nullptr);
    SXMLElement tableXML;
    ASSERT_TRUE(Parse(tableXML, (
        "<Entry type=\"Table\"><Attributes Name=\"T\"/><StringTable><StringArray><String>a</String>"
        "<String>b</String></StringArray></StringTable></Entry>\r")));
    ASSERT_TRUE(table->StreamFromXML(&tableXML));
    EXPECT_EQ(GetHandleSize(table->GetData()), 4096);   // a whole chunk
    book.AddItem(table);

    SectionStream all;
    book.StreamTo(all);
    VavArer back;
    // Attached before the reading so that it can count the notifications. It is declared after the
    // notebook and so destroyed first, while the notebook still exists.
    VavArerView view(&back, nullptr);
    SectionStream in(all.Written(), -1);
    back.StreamFrom(in);
    // Entries count from 0, unlike tables and columns, so index 3 is the first one refused below.
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(view.GetChangeCount(), 1);   // told once, after reading
    EXPECT_EQ(view.GetSelectedRow(), -1);
    VavArerEntry* e = nullptr;
    ASSERT_TRUE(back.GetItem(0, e));
    EXPECT_EQ(Data(e), "Hi");
    EXPECT_EQ(Attr(e, kSB_AttrName), "N");
    ASSERT_TRUE(back.GetItem(1, e));
    EXPECT_EQ(e->GetType(), kVavArerNoType);
    EXPECT_EQ(Data(e), "<none>");
    ASSERT_TRUE(back.GetItem(2, e));
    EXPECT_EQ(e->GetType(), static_cast<OSType>('Tabl'));
    EXPECT_EQ(Data(e), Data(table));
    // The 5 is the key "Name" plus its value "T", 4 + 1 characters.
    EXPECT_EQ(e->GetSize(), 4096 + 5);   // data plus the attribute texts
    EXPECT_FALSE(back.GetItem(3, e));
}

TEST_F(WorkspaceSectionsTest, NotebookVersionsAndCountsAreChecked)
{
    // Zero and negative counts are accepted as an empty notebook. The large count is 0x00100000,
    // 1048576 entries with no bytes behind them, and must be refused.
    struct Case {
        Bytes bytes;
        bool refused;
        SInt32 entries;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, true, 0},                 // version 0
        {{0, 0, 0, 2, 0, 0, 0, 0}, true, 0},                 // version 2
        {{0, 0, 0, 1, 0, 0, 0, 0}, false, 0},                // no entries
        {{0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}, false, 0},    // a negative count
        {{0, 0, 0, 1, 0, 0x10, 0, 0}, true, 0},              // more entries than bytes
        {kOneTextEntry, false, 1},
    };
    for (const Case& c : cases) {
        VavArer book;
        SectionStream in(c.bytes, -1);
        if (c.refused)
            EXPECT_THROW(book.StreamFrom(in), LException);
        else
            book.StreamFrom(in);
        EXPECT_EQ(book.GetCount(), c.entries);
        // The loading flag has to be down again even when the reading ended in an exception.
        EXPECT_FALSE(book.IsLoading());
    }
    VavArer book;
    ExpectEveryCutRefused(
        kOneTextEntry, -1, [&book](SectionStream& in) { book.StreamFrom(in); },
        [&book] { EXPECT_EQ(book.GetCount(), 0); });
}

TEST_F(WorkspaceSectionsTest, NotebookRoundTripsThroughXML)
{
    VavArer book;
    // The return at the end of this text would be lost if the reader trimmed the content or took
    // it for layout. The check below wants it back exactly.
    book.AddItem(TextEntry("Ends in a return\r", "First"));
    book.AddItem(new VavArerEntry(nullptr));
    VavArerEntry* last = TextEntry("plain", "Second");
    last->SetValue(SString(kSB_AttrNFrames), SString("3"));
    book.AddItem(last);
    std::string text;
    std::unique_ptr<SXMLElement> parsed = Reparsed(book.StreamToXML(), &text);
    EXPECT_NE(text.find("<Entry type=\"Text\">\r  <Attributes Name=\"First\" />\r  <QuotedString>"), std::string::npos)
        << text;
    EXPECT_NE(text.find("<Entry>\r  <Attributes />\r </Entry>"), std::string::npos) << text;
    // "#Frames" is no XML name: written as it is, the key made the whole
    // workspace document ill-formed for every other XML reader.
    EXPECT_NE(text.find("_x0023_Frames=\"3\""), std::string::npos) << text;
    EXPECT_EQ(text.find("#Frames"), std::string::npos) << text;

    VavArer back;
    EXPECT_FALSE(back.StreamFromXML(nullptr));
    ASSERT_TRUE(back.StreamFromXML(parsed.get()));
    ASSERT_EQ(back.GetCount(), 3);
    VavArerEntry* e = nullptr;
    back.GetItem(0, e);
    EXPECT_EQ(Data(e), "Ends in a return\r");
    back.GetItem(1, e);
    EXPECT_EQ(e->GetType(), kVavArerNoType);
    EXPECT_EQ(Data(e), "<none>");
    back.GetItem(2, e);
    EXPECT_EQ(Data(e), "plain");
    // The attribute has to come back under its original key, so the reader undoes the escaped form
    // checked above.
    EXPECT_EQ(Attr(e, kSB_AttrNFrames), "3");

    // An unknown type is kept without data.
    SXMLElement odd;
    ASSERT_TRUE(Parse(odd, ("<Entry type=\"text\"><Attributes Name=\"x\"/><String>y</String></Entry>\r")));
    VavArerEntry entry(nullptr);
    // Type names are matched with case: "text" is not "Text". The result is false and the entry
    // gets no kind, but its attributes have been read all the same.
    EXPECT_FALSE(entry.StreamFromXML(&odd));
    EXPECT_EQ(entry.GetType(), kVavArerNoType);
    EXPECT_EQ(Attr(&entry, kSB_AttrName), "x");
}

TEST_F(WorkspaceSectionsTest, NotebookPicturesAndPictureListsSurviveXML)
{
    pictest::World world(40, 40);
    // The frame is given as top, left, bottom, right, so the picture is 20 high and 30 wide, the
    // sizes checked at the end. The resolutions are fixed-point numbers: 0x00480000 is 72.
    OpenCPicParams params{Rect{0, 0, 20, 30}, 0x00480000, 0x00480000, -2, 0, 0};
    PicHandle picture = OpenCPicture(&params);
    Rect painted{2, 2, 10, 10};
    // Drawing between OpenCPicture and ClosePicture is recorded in the picture, so this call gives
    // it some content.
    PaintRect(&painted);
    ClosePicture();
    PicHandle copy = picture;
    // HandToHand replaces the handle in copy with a duplicate. The list and the notebook entry
    // thus hold separate pictures, and neither can dispose of the other's.
    ASSERT_EQ(HandToHand(reinterpret_cast<Handle*>(&copy)), noErr);
    PicList list(Rect{0, 0, 20, 30}, "tiles");
    list.Add(copy, Rect{0, 0, 20, 30});

    VavArer book;
    auto* pict = new VavArerEntry(nullptr);
    pict->SetType('PICT');
    pict->SetData(reinterpret_cast<Handle>(picture));
    book.AddItem(pict);
    auto* tiles = new VavArerEntry(nullptr);
    tiles->SetType('TPic');
    tiles->SetData(list.ConvertToHandle());
    book.AddItem(tiles);

    std::string text;
    std::unique_ptr<SXMLElement> parsed = Reparsed(book.StreamToXML(), &text);
    EXPECT_NE(text.find("<Entry type=\"Picture\">"), std::string::npos);
    EXPECT_NE(text.find("<Entry type=\"TiledPict\">"), std::string::npos);
    VavArer back;
    ASSERT_TRUE(back.StreamFromXML(parsed.get()));
    ASSERT_EQ(back.GetCount(), 2);
    VavArerEntry* e = nullptr;
    back.GetItem(0, e);
    ASSERT_EQ(e->GetType(), static_cast<OSType>('PICT'));
    ASSERT_NE(e->GetData(), nullptr);
    Rect bounds{};
    QDGetPictureBounds(reinterpret_cast<PicHandle>(e->GetData()), &bounds);
    EXPECT_EQ(bounds.bottom - bounds.top, 20);
    EXPECT_EQ(bounds.right - bounds.left, 30);
    back.GetItem(1, e);
    ASSERT_EQ(e->GetType(), static_cast<OSType>('TPic'));
    ASSERT_NE(e->GetData(), nullptr);
    PicList again(e->GetData());
    EXPECT_EQ(again.GetCount(), 1u);
}

TEST_F(WorkspaceSectionsTest, NotebookListEditsTellTheWindow)
{
    VavArer book;
    VavArerView view(&book, nullptr);
    EXPECT_EQ(book.GetView(), &view);
    book.AddItem(TextEntry("a", "A"));
    book.AddItem(TextEntry("b", "B"));
    book.AddItem(TextEntry("c", "C"));
    // Adding an entry selects it, so after three additions row 2 is selected.
    EXPECT_EQ(view.GetSelectedRow(), 2);
    // The order goes from a, b, c to c, a, b, and deleting row 1 then removes a, which leaves
    // "cb".
    book.MoveItem(2, 0);
    book.DeleteItem(1);
    book.DeleteItem(7);   // outside: nothing
    std::string order;
    VavArerEntry* e = nullptr;
    for (SInt32 i = 0; book.GetItem(i, e); ++i) order += Data(e);
    EXPECT_EQ(order, "cb");
    // Three additions, one move and one deletion make five notifications. The deletion outside the
    // list must not tell the window anything.
    EXPECT_EQ(view.GetChangeCount(), 3 + 2);
}

TEST_F(WorkspaceSectionsTest, NotebookWindowKeepsItsPlaceWithoutAWindow)
{
    VavArer book;
    auto* view = new VavArerView(&book, nullptr);   // the notebook owns it
    view->SetWindowName(SString("Experiment"));
    EXPECT_EQ(Str(view->GetWindowTitle()), "Experiment VavArer");
    Rect r{};
    SInt32 pane = 0;
    // The place is stored although the view has no window, and GetWindowInfo gives it back
    // unchanged.
    view->SetWindowInfo(Rect{40, 10, 500, 700}, 250);
    view->GetWindowInfo(r, pane);
    EXPECT_EQ((std::vector<SInt16>{r.top, r.left, r.bottom, r.right}), (std::vector<SInt16>{40, 10, 500, 700}));
    EXPECT_EQ(pane, 250);
    // No width and no pane size: both stay.
    view->SetWindowInfo(Rect{1, 5, 2, 5}, 0);
    view->GetWindowInfo(r, pane);
    EXPECT_EQ(r.right, 700);
    EXPECT_EQ(pane, 250);
    EXPECT_TRUE(view->IsPlaced());
}

// ---- automatic compensation scripts --------------------------------------------------------

const char* const kScript = "<Script name=\"S\" overrideCompensation=\"0\"/>";

// The text's length goes into the last byte of its four-byte field, so this works only for scripts
// under 256 bytes. kScript has 43.
Bytes OneScriptBytes()
{
    const Bytes text = Text(kScript);
    return JoinedBytes({{0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1}, Text("S"),
                {0, 0, 0, static_cast<UInt8>(text.size())}, text});
}

// Gives each script as "name=text", counting from 0 until GetScript returns false.
std::vector<std::string> Scripts(const FAutoCompensation& a)
{
    std::vector<std::string> out;
    SString name, text;
    for (SInt32 i = 0; a.GetScript(i, name, text); ++i) out.push_back(Str(name) + "=" + Str(text));
    return out;
}

TEST_F(WorkspaceSectionsTest, ScriptsHaveTheirBinaryBytesAndFollowTheFormatVersion)
{
    FAutoCompensation a(nullptr);
    a.SetScript(SString("S"), SString(kScript));
    SectionStream out;
    a.Write(out);
    EXPECT_EQ(out.Written(), OneScriptBytes());

    // Streams of format version 94 and older have no scripts.
    struct Case {
        SInt32 version;
        size_t scripts;
        bool consumed;
    } cases[] = {{94, 0, false}, {95, 1, true}, {-1, 1, true}};
    for (const Case& c : cases) {
        FAutoCompensation back(nullptr);
        // A script that is already there shows that Read clears the list at every version: at 94
        // it takes nothing from the stream and still ends with no scripts.
        back.SetScript(SString("old"), SString());
        SectionStream in(OneScriptBytes(), c.version);
        back.Read(in);
        EXPECT_EQ(Scripts(back).size(), c.scripts) << c.version;
        EXPECT_EQ(in.GetMarker() == in.GetLength(), c.consumed) << c.version;
    }
    FAutoCompensation back(nullptr);
    ExpectEveryCutRefused(
        OneScriptBytes(), -1, [&back](SectionStream& in) { back.Read(in); },
        [&back] { EXPECT_EQ(back.GetScriptCount(), 0); });
}

TEST_F(WorkspaceSectionsTest, ScriptsRoundTripThroughXML)
{
    FAutoCompensation a(nullptr);
    a.SetScript(SString("S"), SString("<Script name=\"S\" overrideCompensation=\"1\"><MatchingCriteria "
                                      "primaryKeyword=\"QY_ParentDirectory\"/><ParameterDefinition "
                                      "parameterName=\"FL1-A\" searchKeyword=\"TUBE\" searchValue=\"1\"/></Script>"));
    a.SetScript(SString("New"), SString());   // not written by the editor yet
    std::string text;
    std::unique_ptr<SXMLElement> parsed = Reparsed(a.StreamToXML(), &text);
    EXPECT_NE(text.find("<AutoCompensationScripts>\r <Script name=\"S\" overrideCompensation=\"1\">\r  "
                        "<MatchingCriteria primaryKeyword=\"QY_ParentDirectory\" />"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<Script name=\"New\" />"), std::string::npos) << text;

    FAutoCompensation back(nullptr);
    // A result of 0 is an error code meaning success, and a missing element counts as success too.
    EXPECT_EQ(back.StreamFromXML(nullptr), 0);
    EXPECT_EQ(back.StreamFromXML(parsed.get()), 0);
    ASSERT_EQ(back.GetScriptCount(), 2);
    SString name, script;
    back.GetScript(0, name, script);
    EXPECT_EQ(Str(name), "S");
    // The stored text is the element itself, and it reads back the same.
    SXMLElement again;
    ASSERT_TRUE(again.StreamFrom(script));
    SString once, twice;
    // The stored script text need not match the document in spaces and line breaks. Writing both
    // elements out again brings them to one layout, so only their content is compared.
    parsed->GetElementAt(0)->StreamTo(once);
    again.StreamTo(twice);
    EXPECT_EQ(Str(once), Str(twice));
    back.GetScript(1, name, script);
    EXPECT_EQ(Str(name), "New");
}

// ---- what the workspace's unread-item report sees ------------------------------------------

std::vector<std::string> UnreadItems(SXMLElement& element)
{
    SStringTable table;
    // Lists what has not been looked at so far in this very element. The section must therefore
    // have been read from the same object, not from a second parse of the text.
    element.RecordUnreadElements(table);
    std::vector<std::string> out;
    for (SInt32 r = 0; r < table.GetNRows(); ++r) {
        std::string row;
        // Joins up to four cells of a row with slashes and skips cells that do not exist, so a
        // failure prints what was left unread.
        for (SInt32 c = 0; c < 4; ++c)
            if (const SString* cell = table.GetCell(r, c)) row += Str(*cell) + "/";
        out.push_back(row);
    }
    return out;
}

TEST_F(WorkspaceSectionsTest, SectionsReadFromXMLLeaveNothingUnread)
{
    pictest::World world(40, 40);
    struct Case {
        const char* name;
        // Each writer returns an element after its local manager is gone, so the element may not
        // refer to the manager's data. Reparsed then takes ownership of it.
        std::function<SXMLElement*()> write;
        std::function<void(SXMLElement*)> read;
    } cases[] = {
        {"columns",
         [] {
             FSplitViewCMgr m;
             return m.StreamToXML();
         },
         [](SXMLElement* e) {
             FSplitViewCMgr m;
             m.StreamFromXML(e);
         }},
        {"calibration tables",
         [] {
             FLookupTableMgr m;
             AddTable(m, "T", {0, 1, 1024, 10000}, Biexponential{4.5, 1, -10});
             return m.SaveCalibrationTablesToXML();
         },
         [](SXMLElement* e) {
             FLookupTableMgr m;
             m.GetCalibrationTablesFromXML(e);
         }},
        {"notebook",
         [] {
             VavArer book;
             book.AddItem(TextEntry(" quoted ", "T"));
             auto* table = new VavArerEntry(nullptr);
             table->SetType('Tabl');
             SStringTable rows;
             *(*rows[0])[0] = SString("a");
             *(*rows[0])[1] = SString("b");
             LHandleStream stream;
             rows.StreamTo(stream);
             // Detaching moves the handle from the stream to the entry. Otherwise the stream would
             // dispose of it at the end of this function while the entry still used it.
             table->SetData(stream.DetachDataHandle());
             table->SetValue(SString(kSB_AttrNFrames), SString("3"));
             book.AddItem(table);
             OpenCPicParams params{Rect{0, 0, 20, 30}, 0x00480000, 0x00480000, -2, 0, 0};
             PicHandle picture = OpenCPicture(&params);
             Rect painted{2, 2, 10, 10};
             PaintRect(&painted);
             ClosePicture();
             auto* pict = new VavArerEntry(nullptr);
             pict->SetType('PICT');
             pict->SetData(reinterpret_cast<Handle>(picture));
             book.AddItem(pict);
             return book.StreamToXML();
         },
         [](SXMLElement* e) {
             VavArer book;
             book.StreamFromXML(e);
         }},
        {"scripts",
         [] {
             FAutoCompensation a(nullptr);
             a.SetScript(SString("S"), SString("<Script name=\"S\" overrideCompensation=\"1\"><ParameterDefinition "
                                               "parameterName=\"FL1-A\"/></Script>"));
             return a.StreamToXML();
         },
         [](SXMLElement* e) {
             FAutoCompensation a(nullptr);
             a.StreamFromXML(e);
         }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SXMLElement> parsed = Reparsed(c.write());
        // Read from the same parsed element that the next line examines. Each section must look at
        // every attribute and child it writes, or the workspace would report its own output as
        // unknown.
        c.read(parsed.get());
        EXPECT_EQ(UnreadItems(*parsed), std::vector<std::string>()) << c.name;
    }
}

// ---- compensation matrices -----------------------------------------------------------------

TEST_F(WorkspaceSectionsTest, MatricesOfAStreamOfUnknownVersionReadInTheCurrentForm)
{
    FCalcDimMgr m;
    bool notified = false;
    // The text is 26 characters: 2 for the name line, 4 for the delimiter line, 8 for the
    // parameter line and 6 for each of the two rows. This is the 26 in the bytes checked below.
    m.Add(SString("A\r<\t>\rFL1\tFL2\r1\t0.1\r0.2\t1\r"), notified);
    m.Add(SString("B\r"), notified);
    m.SetUsageFlag(1, false);
    m.SetHideUnused(true);
    SectionStream out;
    m.Write(out);
    const Bytes written = out.Written();
    ASSERT_GT(written.size(), 9u);
    // The count of 2, then the hide-unused byte, then the length of the first matrix's text.
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 9), (Bytes{0, 0, 0, 2, 1, 0, 0, 0, 26}));

    // Undo snapshots and in-memory copies carry no version (-1): the form
    // the writer makes, flags included.
    for (const SInt32 version : {-1, 125}) {
        SectionStream in(written, version);
        FCalcDimMgr back;
        back.Read(in);
        EXPECT_EQ(in.GetMarker(), in.GetLength()) << version;
        ASSERT_EQ(back.GetCount(), 2) << version;
        EXPECT_TRUE(back.GetHideUnused()) << version;
        // The flags are kept for each matrix, counted from 1: the one cleared stays cleared, and
        // the second, never touched, stays set.
        EXPECT_FALSE(back.GetUsageFlag(1)) << version;
        EXPECT_TRUE(back.GetUsageFlag(2)) << version;
        SString name;
        back.GetName(2, name);
        EXPECT_EQ(Str(name), "B") << version;
    }
}

}  // namespace

namespace {

// A stored list longer than a workspace may hold is refused as damage; it
// never reaches the failed-check service.
TEST_F(WorkspaceSectionsTest, MatricesBeyondTheLimitAreRefusedAsDamage)
{
    // Count, hide byte, then each matrix: its text's length, text, usage byte.
    const UInt32 count = kMAXCOMPS + 2;
    // The count is stored with its highest byte first, and the last 0 is the hide byte.
    Bytes bytes{UInt8(count >> 24), UInt8(count >> 16), UInt8(count >> 8), UInt8(count), 0};
    // Seven bytes for each matrix, as many as the count promises. The stream is complete and well
    // formed, so its length alone is what must get it refused.
    for (UInt32 i = 0; i < count; ++i) bytes.insert(bytes.end(), {0, 0, 0, 2, 'M', '\r', 1});
    SectionStream in(bytes, 125);
    FCalcDimMgr back;
    // Written as try and catch because the error code matters and not just the exception's type.
    // Reading without an exception is reported as a failure together with the number of matrices
    // read.
    try {
        back.Read(in);
        ADD_FAILURE() << "read " << back.GetCount() << " matrices";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
    }
}

}  // namespace
