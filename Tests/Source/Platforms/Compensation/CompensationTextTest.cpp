// Matrix texts: the shared reader, the sample-side reader and the editor's
// writer, read back byte for byte.
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/UI/Platforms/Compensation/DeCompensator.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using CompDoubles = std::vector<double>;

std::vector<std::string> CompTestNames(SStringArray& names, SInt32 n)
{
    std::vector<std::string> out;
    for (SInt32 i = 0; i < n; ++i)
        out.push_back(Str(*names[i]));
    return out;
}

CompDoubles CompTestBlock(const double* block, size_t n)
{
    return block == nullptr ? CompDoubles{} : CompDoubles(block, block + n);
}

// Everything one read gives back, the blocks copied and freed.
struct CompTextResult {
    SInt16 code = 0;
    SInt32 rows = -1, cols = -1;
    std::string name, prefix, suffix;
    std::vector<std::string> rowNames, colNames;
    CompDoubles values, original, weights, origin, factors;
    bool hasOriginal = false, hasWeights = false, hasOrigin = false, hasFactors = false;
};

enum : unsigned {
    kCompWantValues = 1,
    kCompWantOriginal = 2,
    kCompWantWeights = 4,
    kCompWantOrigin = 8,
    kCompWantFactors = 16,
    kCompWantAll = 31,
};

CompTextResult ReadCompText(const std::string& text, unsigned wanted)
{
    SString t(text.c_str(), SInt32(text.size()));
    SStringArray rowNames, colNames;
    auto request = [&](unsigned bit) { return (wanted & bit) ? Compensation::Wanted() : nullptr; };
    double* values = request(kCompWantValues);
    double* original = request(kCompWantOriginal);
    double* weights = request(kCompWantWeights);
    double* origin = request(kCompWantOrigin);
    double* factors = request(kCompWantFactors);
    CompTextResult r;
    SString name, prefix, suffix;
    r.code = Compensation::ParseSpecification(t, rowNames, colNames, values, r.rows, r.cols, prefix, suffix, name,
                                              original, weights, origin, factors);
    r.name = Str(name);
    r.prefix = Str(prefix);
    r.suffix = Str(suffix);
    r.rowNames = CompTestNames(rowNames, r.rows);
    r.colNames = CompTestNames(colNames, r.cols);
    const size_t cells = size_t(r.rows) * size_t(r.cols);
    r.values = CompTestBlock(values, cells);
    r.hasOriginal = original != nullptr;
    r.original = CompTestBlock(original, cells);
    r.hasWeights = weights != nullptr;
    r.weights = CompTestBlock(weights, size_t(r.cols));
    r.hasOrigin = origin != nullptr;
    r.origin = CompTestBlock(origin, size_t(r.cols));
    r.hasFactors = factors != nullptr;
    r.factors = CompTestBlock(factors, size_t(r.rows) * size_t(r.rows));
    for (double* block : {values, original, weights, origin, factors})
        if (block != nullptr) SMemoryManager::MyDisposePtr(block);
    return r;
}

std::string WriteCompText(DeCompensator& editor, const char* name)
{
    SString n(name), text;
    editor.ConstructSpecification(n, text);
    return Str(text);
}

const char kCompSquareText[] = "M\r<\t>\rA\tB\r1\t0.1\r0.05\t1\r";
const char kCompSpectralText[] =
    "*M\r<\t>\rA\tB\rD1\tD2\tD3\r"
    "1\t0.2\t0.3\r0.1\t1\t0.4\r"
    "Weights\r1\t2\t3\r"
    "origin\r0.5\t0\t-1\r"
    "Original\r1\t0.25\r0.1\t1\r"
    "SpecEditFactors\r0\t0.01\r-0.02\t0\r"
    "AF\r9\t9\r"
    "BackgroundInfo\t90\r1\t2\r3\t4\r";

}  // namespace

TEST(CompensationText, SectionWords)
{
    const std::pair<const char*, UInt8> cases[] = {
        {"AF", 1}, {" AF\t", 1}, {"af", 0}, {"AUTOFLUORESCENCE", 1}, {"Autofluorescence", 1},
        {"Original", 2}, {"ORIGINAL", 2}, {"Weights", 3}, {"weights", 3}, {"WEIGHTS ", 3},
        {"Weights:", 0}, {"Origin", 4}, {"SpecEditFactors", 5}, {"speceditfactors", 5},
        {"BackgroundInfo\t90", 0}, {"", 0}, {"Original values", 0},
    };
    for (const auto& [line, section] : cases) {
        SString s(line);
        EXPECT_EQ(Compensation::LookupCompensationAttribute(s), section) << line;
    }
}

TEST(CompensationText, ReadsEveryLayout)
{
    struct Case {
        const char* what;
        std::string text;
        unsigned wanted;
        SInt32 rows, cols;
        std::vector<std::string> rowNames, colNames;
        CompDoubles values;
        std::optional<CompDoubles> original, weights, origin, factors;   // nullopt: no block
    };
    const Case cases[] = {
        {"square", kCompSquareText, kCompWantAll, 2, 2, {"A", "B"}, {"A", "B"}, {1, 0.05, 0.1, 1}, {}, {}, {}, {}},
        {"spectral with every section", kCompSpectralText, kCompWantAll, 2, 3, {"A", "B"}, {"D1", "D2", "D3"},
         {1, 0.1, 0.2, 1, 0.3, 0.4}, CompDoubles{1, 0.1, 0.25, 1, 0, 0}, CompDoubles{1, 2, 3}, CompDoubles{0.5, 0, -1},
         CompDoubles{0, -0.02, 0.01, 0}},
        // A section nobody asked for is passed over with the line after it.
        {"spectral, only values and weights", kCompSpectralText, kCompWantValues | kCompWantWeights, 2, 3, {"A", "B"},
         {"D1", "D2", "D3"}, {1, 0.1, 0.2, 1, 0.3, 0.4}, {}, CompDoubles{1, 2, 3}, {}, {}},
        {"names only", kCompSpectralText, kCompWantOriginal | kCompWantWeights, 2, 3, {"A", "B"},
         {"D1", "D2", "D3"}, {},
         {}, {}, {}, {}},
        {"header with a colon is no section", "*M\r<\t>\rA\rD\r2\rWeights:\r5\r", kCompWantAll, 1, 1, {"A"}, {"D"},
         {2}, {}, {}, {}, {}},
        {"blanks around names", "  M \r <\t> \r A \tB \r1\t2\r3\t4\r", kCompWantValues, 2, 2, {" A", "B"},
         {" A", "B"}, {1, 3, 2, 4}, {}, {}, {}, {}},
        {"trailing empty tokens and other number forms", "M\rp\ts\rA\tB\r1e-3 x\t\t\r-2.5E+1\t.5 \r",
         kCompWantValues, 2, 2, {"A", "B"}, {"A", "B"}, {0.001, -25, 0, 0.5}, {}, {}, {}, {}},
        {"TAB before the CR of the names adds an empty name", "M\r<\t>\rA\t\r1\t2\r3\t4\r", kCompWantValues, 2, 2,
         {"A", ""}, {"A", ""}, {1, 3, 2, 4}, {}, {}, {}, {}},
        {"no final CR", "M\r<\t>\rA\r7", kCompWantValues, 1, 1, {"A"}, {"A"}, {7}, {}, {}, {}, {}},
        // CR ends lines; a line feed is part of the text after it.
        {"CR LF line ends", "*M\r\n<\t>\r\nA\tB\r\nC\tD\r\n1\t2\r\n3\t4\r\nWeights\r\n5\t6\r\n", kCompWantAll, 2, 2,
         {"\nA", "B"}, {"\nC", "D"}, {1, 3, 2, 4}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CompTextResult r = ReadCompText(c.text, c.wanted);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.rows, c.rows);
        EXPECT_EQ(r.cols, c.cols);
        EXPECT_EQ(r.rowNames, c.rowNames);
        EXPECT_EQ(r.colNames, c.colNames);
        EXPECT_EQ(r.values, c.values);
        EXPECT_EQ(r.hasOriginal, c.original.has_value());
        EXPECT_EQ(r.original, c.original.value_or(CompDoubles{}));
        EXPECT_EQ(r.hasWeights, c.weights.has_value());
        EXPECT_EQ(r.weights, c.weights.value_or(CompDoubles{}));
        EXPECT_EQ(r.hasOrigin, c.origin.has_value());
        EXPECT_EQ(r.origin, c.origin.value_or(CompDoubles{}));
        EXPECT_EQ(r.hasFactors, c.factors.has_value());
        EXPECT_EQ(r.factors, c.factors.value_or(CompDoubles{}));
    }
    const CompTextResult square = ReadCompText(kCompSquareText, kCompWantValues);
    EXPECT_EQ(square.name, "M");
    EXPECT_EQ(square.prefix, "<");
    EXPECT_EQ(square.suffix, ">");
    EXPECT_EQ(ReadCompText("  *S \r[ \t ]\rA\rD\r1\r", kCompWantValues).name, "*S");
    EXPECT_EQ(ReadCompText("  *S \r[ \t ]\rA\rD\r1\r", kCompWantValues).prefix, "[");
}

// A text that is not a whole matrix is refused: never a shifted matrix, and
// no block is left behind.
TEST(CompensationText, RefusesMalformedTexts)
{
    std::string many = "M\r<\t>\r";
    for (int i = 0; i < 257; ++i)
        many += (i ? "\tP" : "P") + std::to_string(i);
    many += "\r";
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"name only", "M\r"},
        {"no row names", "M\r<\t>\r"},
        {"LF line ends", "M\n<\t>\nA\tB\n1\t0.1\n0.05\t1\n"},
        {"spectral without column names", "*M\r<\t>\rA\tB\r"},
        {"short value line", "M\r<\t>\rA\tB\r1\r0.1\t0.05\t1\r"},
        {"long value line", "M\r<\t>\rA\tB\r1\t0.1\t0.05\r1\r"},
        {"empty token inside", "M\r<\t>\rA\tB\r1\t\t0.1\r0.05\t1\r"},
        {"leading empty token", "M\r<\t>\rA\tB\r\t1\t0.1\r0.05\t1\r"},
        {"text ends in the values", "M\r<\t>\rA\tB\r1\t0.1\r"},
        {"short weights", "*M\r<\t>\rA\rD1\tD2\r1\t2\rWeights\r1\r"},
        {"short original", "*M\r<\t>\rA\tB\rD1\tD2\r1\t2\r3\t4\rOriginal\r1\t2\r"},
        {"257 rows", many},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        const CompTextResult r = ReadCompText(text, kCompWantAll);
        EXPECT_EQ(r.code, kCompSpecMalformedErr);
        EXPECT_EQ(r.rows, 0);
        EXPECT_EQ(r.cols, 0);
        EXPECT_FALSE(r.hasOriginal || r.hasWeights || r.hasOrigin || r.hasFactors);
    }
    // Without a request for values the count limit still holds.
    EXPECT_EQ(ReadCompText(many, 0).code, kCompSpecMalformedErr);
}

// Every cut of a text and every delimiter put in place of one of its
// characters either reads as a whole matrix or is refused, and what reads
// goes through the editor to a text that reads again as the same shape.
TEST(CompensationText, DamagedTextsReadWholeOrNotAtAll)
{
    const std::string whole = kCompSpectralText;
    std::vector<std::string> texts;
    for (size_t n = 0; n <= whole.size(); ++n)
        texts.push_back(whole.substr(0, n));
    for (size_t i = 0; i < whole.size(); ++i)
        for (char c : {'\r', '\t', ' ', '\n', '*', 'x'}) {
            std::string t = whole;
            t[i] = c;
            texts.push_back(t);
        }
    int read = 0;
    for (const std::string& text : texts) {
        const CompTextResult r = ReadCompText(text, kCompWantAll);
        if (r.code != 0) {
            ASSERT_EQ(r.code, kCompSpecMalformedErr) << text;
            continue;
        }
        ++read;
        ASSERT_GT(r.rows, 0);
        ASSERT_GT(r.cols, 0);
        ASSERT_EQ(r.values.size(), size_t(r.rows) * size_t(r.cols));
        DeCompensator editor;
        SString t(text.c_str(), SInt32(text.size()));
        ASSERT_TRUE(editor.LoadMatrixText(t)) << text;
        const std::string written = WriteCompText(editor, r.name.c_str());
        const CompTextResult back = ReadCompText(written, kCompWantAll);
        ASSERT_EQ(back.code, 0) << text;
        EXPECT_EQ(back.rows, r.rows);
        EXPECT_EQ(back.cols, r.name.starts_with('*') ? r.cols : r.rows);
    }
    EXPECT_GT(read, 100);
}

TEST(CompensationText, LargestMatrixIsRead)
{
    std::string text = "*M\r<\t>\r";
    auto line = [&](const char* stem, double v) {
        for (int i = 0; i < kMaxCompMatrixSide; ++i) {
            text += i ? "\t" : "";
            text += stem ? stem + std::to_string(i) : std::to_string(v + i);
        }
        text += "\r";
    };
    line("P", 0);
    line("D", 0);
    for (int r = 0; r < kMaxCompMatrixSide; ++r)
        line(nullptr, r * 1000);
    const CompTextResult r = ReadCompText(text, kCompWantValues);
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.rows, 256);
    ASSERT_EQ(r.cols, 256);
    EXPECT_EQ(r.colNames[255], "D255");
    // Row 200, column 7 is at 200 + 7 * 256.
    EXPECT_EQ(r.values[200 + 7 * 256], 200007.0);
}

TEST(CompensationText, NameArraysKeepEntriesBeyondTheCounts)
{
    SStringArray rowNames, colNames;
    for (int i = 0; i < 4; ++i) {
        rowNames[i]->Assign("old");
        colNames[i]->Assign("old");
    }
    SString text(kCompSquareText), name, prefix, suffix;
    double *values = nullptr, *original = nullptr, *weights = nullptr, *origin = nullptr, *factors = nullptr;
    SInt32 rows = 0, cols = 0;
    ASSERT_EQ(Compensation::ParseSpecification(text, rowNames, colNames, values, rows, cols, prefix, suffix, name,
                                               original, weights, origin, factors),
              0);
    EXPECT_EQ(CompTestNames(rowNames, 4), (std::vector<std::string>{"A", "B", "old", "old"}));
    EXPECT_EQ(CompTestNames(colNames, 4), (std::vector<std::string>{"A", "B", "old", "old"}));
    EXPECT_EQ(values, nullptr);
}

TEST(CompensationText, ItemsComeWithEveryBlock)
{
    SString text(kCompSpectralText), name;
    SStringArray rowNames, colNames;
    double *values = nullptr, *original = nullptr, *weights = nullptr, *origin = nullptr, *factors = nullptr;
    SInt32 rows = 0, cols = 0;
    Compensation::GetCompensationItems(text, rowNames, colNames, values, rows, cols, name, original, weights,
                                       origin, factors);
    EXPECT_EQ(Str(name), "*M");
    EXPECT_EQ(CompTestBlock(weights, 3), (CompDoubles{1, 2, 3}));
    EXPECT_EQ(CompTestBlock(factors, 4), (CompDoubles{0, -0.02, 0.01, 0}));
    for (double* block : {values, original, weights, origin, factors}) {
        EXPECT_NE(block, nullptr);
        SMemoryManager::MyDisposePtr(block);
    }
    SString bad("M\r<\t>\rA\tB\r1\r");
    values = original = weights = origin = factors = nullptr;
    Compensation::GetCompensationItems(bad, rowNames, colNames, values, rows, cols, name, original, weights,
                                       origin, factors);
    EXPECT_EQ(rows, 0);
    EXPECT_TRUE(values == nullptr && original == nullptr && weights == nullptr && origin == nullptr &&
                factors == nullptr);
}

// Numbers are C-locale text even when the process uses a decimal comma.
TEST(CompensationText, NumbersIgnoreTheProcessLocale)
{
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char* oldPath = std::getenv("LOCPATH");
    const std::string savedPath = oldPath ? oldPath : "";
    bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    if (!comma) {
        // Not installed: compile one privately when the system can.
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qy_comptext_locale";
        std::filesystem::create_directories(dir);
        const std::string make = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::filesystem::exists(dir / "de_DE.UTF-8") || std::system(make.c_str()) == 0) {
            setenv("LOCPATH", dir.c_str(), 1);
            comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        }
    }
    if (!comma) {
        if (oldPath) setenv("LOCPATH", savedPath.c_str(), 1); else unsetenv("LOCPATH");
        GTEST_SKIP() << "no locale with a decimal comma available";
    }
    const std::string decimalPoint = std::localeconv()->decimal_point;
    const CompTextResult r = ReadCompText("*M\r<\t>\rA\rD1\tD2\r0.25\t1,5\rWeights\r2.5\t1e-2\r", kCompWantAll);
    SString written;
    written.Assign(0.125, 4);
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (oldPath) setenv("LOCPATH", savedPath.c_str(), 1); else unsetenv("LOCPATH");
    EXPECT_EQ(decimalPoint, ",");
    EXPECT_EQ(r.values, (CompDoubles{0.25, 1}));   // "1,5" reads as 1 as "%lf" would in C
    EXPECT_EQ(r.weights, (CompDoubles{2.5, 0.01}));
    EXPECT_EQ(Str(written), "0.125");
}

// ---- the editor's writer ---------------------------------------------------------------------

TEST(CompensationText, EditorWritesSquareMatrix)
{
    DeCompensator editor;
    SString text("M\r<\t>\rA\tB\tC\r1\t0.1234567891\t0\r0.05\t1\t0.0002\r0\t0.3\t1\r");
    ASSERT_TRUE(editor.LoadMatrixText(text));
    SString cell;
    editor.GetCell(1, 2, cell);
    EXPECT_EQ(Str(cell), "12.35");
    editor.GetCell(2, 3, cell);
    EXPECT_EQ(Str(cell), "0");   // below 0.05 % shows as 0
    EXPECT_FALSE(editor.CompareMatrices());
    // Unchanged: values as loaded, no "Original".
    EXPECT_EQ(WriteCompText(editor, "M"),
              "M\r<\t>\rA\tB\tC\r1\t0.1234567891\t0\r0.05\t1\t2.e-4\r0\t0.3\t1\r");

    editor.SetCell(1, 3, SString("12.5"));
    editor.SetCell(3, 1, SString("3"));
    editor.SetCell(2, 2, SString("80"));   // the diagonal is 1 whatever the cell holds
    EXPECT_TRUE(editor.CompareMatrices());
    const std::string written = WriteCompText(editor, "M");
    EXPECT_EQ(written,
              "M\r<\t>\rA\tB\tC\r1\t0.1234567891\t0.125\r0.05\t1\t2.e-4\r0.03\t0.3\t1\r"
              "Original\r1\t0.1234567891\t0\r0.05\t1\t2.e-4\r0\t0.3\t1\r");

    // Read back, written again: the same bytes.
    SString again(written.c_str());
    DeCompensator second;
    ASSERT_TRUE(second.LoadMatrixText(again));
    EXPECT_TRUE(second.CompareMatrices());
    EXPECT_EQ(WriteCompText(second, "M"), written);
}

TEST(CompensationText, EditorWritesSpectralMatrix)
{
    const char* loaded = "*S\r<\t>\rP1\tP2\rD1\tD2\tD3\r1\t0.25\t0.125\r0.5\t1\t0.0625\r"
                         "Weights\r1\t2\t0.5\rOrigin\r10\t-20\t0\r";
    DeCompensator editor;
    SString text(loaded);
    ASSERT_TRUE(editor.LoadMatrixText(text));
    EXPECT_FALSE(editor.CompareMatrices());
    EXPECT_EQ(WriteCompText(editor, "*S"), loaded);

    // 10 % more of probe 2 taken out of probe 1: row 1 gains 0.1 x row 2.
    editor.SetCell(1, 2, SString("10"));
    const std::string written = WriteCompText(editor, "*S");
    EXPECT_EQ(written, "*S\r<\t>\rP1\tP2\rD1\tD2\tD3\r1.05\t0.35\t0.13125\r0.5\t1\t0.0625\r"
                       "Weights\r1\t2\t0.5\rOrigin\r10\t-20\t0\r"
                       "Original\r1\t0.25\r0.5\t1\r"
                       "SpecEditFactors\r0\t0.1\r0\t0\r");
    const CompTextResult r = ReadCompText(written, kCompWantAll);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.values, (CompDoubles{1.05, 0.5, 0.35, 1, 0.13125, 0.0625}));
    EXPECT_EQ(r.original, (CompDoubles{1, 0.5, 0.25, 1, 0, 0}));
    EXPECT_EQ(r.factors, (CompDoubles{0, 0, 0.1, 0}));

    // Loaded again, the factors show in the table and the text is the same.
    SString again(written.c_str());
    DeCompensator second;
    ASSERT_TRUE(second.LoadMatrixText(again));
    SString cell;
    second.GetCell(1, 2, cell);
    EXPECT_EQ(Str(cell), "10");
    EXPECT_EQ(WriteCompText(second, "*S"), written);
}

// Names never break the layout, and the first character of the name keeps
// saying how the text is read.
TEST(CompensationText, EditorKeepsTheLayoutWhateverTheNames)
{
    DeCompensator square;
    SString text("M\r<\t>\rA\tB\r1\t0.1\r0.05\t1\r");
    ASSERT_TRUE(square.LoadMatrixText(text));
    square.SetCell(1, 0, SString("FITC\tA"));
    square.SetCell(2, 0, SString("PE\nA\r"));
    EXPECT_EQ(WriteCompText(square, "*my\rfile"), "#my file\r<\t>\rFITC A\tPE A \r1\t0.1\r0.05\t1\r");

    DeCompensator spectral;
    SString spec("*S\r<\t>\rP\rD\r1\r");
    ASSERT_TRUE(spectral.LoadMatrixText(spec));
    EXPECT_EQ(WriteCompText(spectral, "saved.txt"), "*saved.txt\r<\t>\rP\rD\r1\r");
    EXPECT_EQ(WriteCompText(square, " \t*X "), "#X\r<\t>\rFITC A\tPE A \r1\t0.1\r0.05\t1\r");

    DeCompensator refused;
    SString bad("M\r<\t>\rA\tB\r1\r");
    EXPECT_FALSE(refused.LoadMatrixText(bad));
    EXPECT_EQ(refused.GetRows(), 0);
}

// ---- the sample-side reader ------------------------------------------------------------------

namespace {

class SampleCompSpecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheNotificationDouble().Reset();
        kBadCompNotified = false;
        for (const char* name : {"FSC-A", "FITC-A", "PE-A", "<PE-A>"})
            sample.AddParameter(new GParameter(SString(name), SString(), &sample), false);
        sample.GetParmNoLoad(3)->SetKind(kParmCompensated);
    }
    void TearDown() override { kBadCompNotified = false; }

    SInt16 Parse(const char* text)
    {
        SString t(text), prefix, suffix;
        SStringArray rowNames, colNames;
        double *values = nullptr, *weights = nullptr, *origin = nullptr;
        SInt32 rows = 0, cols = 0;
        return sample.ParseCompensationSpec(t, rowNames, colNames, values, rows, cols, prefix, suffix, 3, weights,
                                            origin);
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (SInt16 i = 0; i < sample.GetNParms(); ++i)
            out.push_back(Str(sample.GetParmNoLoad(i)->Name()));
        return out;
    }

    FSample sample;
};

}  // namespace

TEST_F(SampleCompSpecTest, MakesTheMissingCompensatedParameters)
{
    sample.AddEventNumParm(true);
    const std::string eventName = Names().back();
    ASSERT_EQ(Parse("M\r<\t>\rFITC-A\tPE-A\r1\t0.1\r0.2\t1\r"), 0);
    std::vector<std::string> expected = {"FSC-A", "FITC-A", "PE-A", "<PE-A>", "<FITC-A>", eventName};
    EXPECT_EQ(Names(), expected);
    GParameter* made = sample.GetParmNoLoad(4);
    EXPECT_EQ(made->GetKind(), kParmCompensated);
    EXPECT_TRUE(made->IsCompensated());
    // Once made, a second read makes nothing.
    ASSERT_EQ(Parse("M\r<\t>\rFITC-A\tPE-A\r1\t0.1\r0.2\t1\r"), 0);
    EXPECT_EQ(Names(), expected);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(SampleCompSpecTest, MissingParameterMakesNothingAndTellsOnce)
{
    sample.AddEventNumParm(true);
    const std::vector<std::string> before = Names();
    EXPECT_EQ(Parse("M\r[\t]\rFITC-A\tAPC-A\r1\t0.1\r0.2\t1\r"), kCompSpecMissingParmErr);
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(Parse("M\r[\t]\rAPC-A\r1\r"), kCompSpecMissingParmErr);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    SString descriptor;
    sample.GetDescriptor(descriptor);
    EXPECT_EQ(TheNotificationDouble().notices[0].message,
              "Sample " + Str(descriptor) +
                  " has a compensation specification referring to a missing parameter (APC-A) and will not be "
                  "compensated.");
    // A text that is no matrix is passed on as such.
    EXPECT_EQ(Parse("M\r[\t]\r"), kCompSpecMalformedErr);
    EXPECT_EQ(Names(), before);
}

namespace {

// A workspace that records which lookup tables were asked for.
class LookupRecordingWorkspace : public FWorkspace {
public:
    bool AssignCustomLookup(GParameter*, GParameter* parameter, const SString& prefix) override
    {
        asked.push_back(Str(parameter->Name()) + " " + Str(prefix));
        return false;
    }
    std::vector<std::string> asked;
};

}  // namespace

// Tables of a keyword-defined matrix are looked for under the matrix name
// extended by the keyword text's hash first.
TEST(SampleCompSpecLookup, KeywordMatrixTablesCarryTheHash)
{
    TaskManager manager;
    LookupRecordingWorkspace workspace;
    const char* spill = "2,FITC-A,PE-A,1,0.1,0,1";
    FSample* withKeyword = wssample::NewBareSample(workspace, "k", wssample::HeaderKeywords{{"$SPILLOVER", spill}});
    FSample* assigned = wssample::NewBareSample(workspace, "a", wssample::HeaderKeywords{{"$SPILLOVER", spill}});
    FSample* plain = wssample::NewBareSample(workspace, "p");
    for (FSample* s : {withKeyword, assigned, plain})
        s->AddParameter(new GParameter(SString("FITC-A"), SString(), s), false);
    UInt32 hash = 0;
    ASSERT_TRUE(withKeyword->GetMatrixHashValue(hash));

    const struct {
        FSample* sample;
        SInt32 matrixID;
        std::vector<std::string> asked;
    } cases[] = {
        {withKeyword, -1, {"<FITC-A> M:" + std::to_string(hash), "<FITC-A> M"}},
        {assigned, 3, {"<FITC-A> M"}},   // a workspace matrix on a sample with keywords
        {plain, -1, {"<FITC-A> M"}},
    };
    for (const auto& c : cases) {
        workspace.asked.clear();
        SString text("M\r<\t>\rFITC-A\r1\r"), prefix, suffix;
        SStringArray rowNames, colNames;
        double *values = nullptr, *weights = nullptr, *origin = nullptr;
        SInt32 rows = 0, cols = 0;
        ASSERT_EQ(c.sample->ParseCompensationSpec(text, rowNames, colNames, values, rows, cols, prefix, suffix,
                                                  c.matrixID, weights, origin),
                  0);
        EXPECT_EQ(workspace.asked, c.asked);
        EXPECT_NE(c.sample->FindParmIndex(SString("<FITC-A>")), -1);
    }
    SString text("M\r<\t>\rFITC-A\r1\r"), prefix, suffix;
    SStringArray rowNames, colNames;
    double *values = nullptr, *weights = nullptr, *origin = nullptr;
    SInt32 rows = 0, cols = 0;
    workspace.asked.clear();
    ASSERT_EQ(withKeyword->ParseCompensationSpec(text, rowNames, colNames, values, rows, cols, prefix, suffix, 3,
                                                 weights, origin),
              0);
    EXPECT_TRUE(workspace.asked.empty());   // the parameter is there already
    delete withKeyword;
    delete assigned;
    delete plain;
}

namespace {

// A spillover matrix written by another program: a line of quoted column
// names, then per row a quoted name and its values, separated by spaces.
struct ForeignCompMatrix {
    std::vector<std::string> names;
    std::vector<CompDoubles> rows;
};

bool ReadForeignCompMatrix(const std::string& path, ForeignCompMatrix& m)
{
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return false;
    std::istringstream head(line);
    std::string word;
    while (head >> std::quoted(word))
        m.names.push_back(word);
    while (std::getline(in, line)) {
        std::istringstream row(line);
        if (!(row >> std::quoted(word))) continue;
        CompDoubles values;
        std::string number;
        while (row >> number)
            values.push_back(std::strtod(number.c_str(), nullptr));
        m.rows.push_back(values);
    }
    return !m.names.empty() && m.rows.size() == m.names.size();
}

std::string ShortestCompNumber(double v)
{
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

}  // namespace

// Matrices computed elsewhere from real controls keep every digit through the
// editor's writer and the reader.
TEST(CompensationText, ForeignMatricesKeepTheirDigits)
{
    const std::string data = RealDataDir();
    if (data.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    int edited = 0;
    for (const char* file : {"compref1", "compref2", "compref3"}) {
        SCOPED_TRACE(file);
        ForeignCompMatrix m;
        ASSERT_TRUE(ReadForeignCompMatrix(data + "/fcs/compensation/" + file, m));
        const size_t n = m.names.size();
        std::string text = "Reference\r<\t>\r";
        for (size_t i = 0; i < n; ++i)
            text += m.names[i] + (i + 1 < n ? "\t" : "\r");
        for (const CompDoubles& row : m.rows) {
            ASSERT_EQ(row.size(), n);
            for (size_t k = 0; k < n; ++k)
                text += ShortestCompNumber(row[k]) + (k + 1 < n ? "\t" : "\r");
        }
        const CompTextResult read = ReadCompText(text, kCompWantValues);
        ASSERT_EQ(read.code, 0);
        ASSERT_EQ(read.rows, SInt32(n));
        for (size_t r = 0; r < n; ++r)
            for (size_t c = 0; c < n; ++c)
                EXPECT_EQ(read.values[r + c * n], m.rows[r][c]);

        // The editor writes a square matrix's diagonal as 1; a file whose
        // rows are in another order than its columns is no such matrix.
        bool unitDiagonal = true;
        for (size_t i = 0; i < n; ++i)
            unitDiagonal = unitDiagonal && m.rows[i][i] == 1;
        if (!unitDiagonal) continue;
        ++edited;
        DeCompensator editor;
        SString t(text.c_str());
        ASSERT_TRUE(editor.LoadMatrixText(t));
        const std::string written = WriteCompText(editor, "Reference");
        EXPECT_EQ(written.find("Original"), std::string::npos);
        const CompTextResult back = ReadCompText(written, kCompWantValues);
        ASSERT_EQ(back.code, 0);
        for (size_t r = 0; r < n; ++r)
            for (size_t c = 0; c < n; ++c)
                EXPECT_NEAR(back.values[r + c * n], m.rows[r][c], 1e-15 * std::fabs(m.rows[r][c]))
                    << m.names[r] << " into " << m.names[c];
        DeCompensator second;
        SString again(written.c_str());
        ASSERT_TRUE(second.LoadMatrixText(again));
        EXPECT_EQ(WriteCompText(second, "Reference"), written);
    }
    EXPECT_GE(edited, 1);
}
