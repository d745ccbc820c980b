// The TEXT segments of the real FCS files in the real test data folder, read by
// the keyword header alone, against the independently computed reference
// keywords where they exist.
#include "Source/Data/FCSAndRelated/FFCSHeader.h"

#include "Source/Data/FCSAndRelated/FKeywordList.h"

#include "SClass/Strings/SString.h"
#include "Tests/Source/FCSAndRelated/FCSRealFileSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "Tests/Support/TestHelpers.h"

namespace fs = std::filesystem;
using namespace FCSRealFiles;

namespace {

// Offsets of the HEADER's TEXT fields (blank fields are 0).
bool HeaderTextRange(const std::string& file, size_t base, long& begin, long& end)
{
    // A HEADER is 58 bytes: ten for the version and padding, then six offset fields of eight
    // bytes. Testing the length first also keeps the substr calls below from throwing near the end
    // of the file.
    if (file.size() < base + 58 || file.compare(base, 3, "FCS") != 0)
        return false;
    // Each field is cut out before it is converted, so digits of two adjoining fields cannot run
    // together. A blank field gives 0 and is refused by the return below.
    begin = std::strtol(file.substr(base + 10, 8).c_str(), nullptr, 10);
    end = std::strtol(file.substr(base + 18, 8).c_str(), nullptr, 10);
    // The end offset names the last byte of the TEXT, not the one after it, and both offsets count
    // from base. So base + end must itself lie inside the file.
    return begin > 0 && end >= begin && base + static_cast<size_t>(end) < file.size();
}

// Moves base to the next data set by $NEXTDATA; false when there is none.
bool NextDataSet(FFCSHeader& header, const std::string& file, size_t& base)
{
    SString next;
    long nextData = 0;
    // A look-up without the third argument may put the header's entries into keyword order, so
    // callers take whatever depends on the present order before they come here.
    if (header.GetKeywordValue(SString("$NEXTDATA"), next))
        nextData = std::strtol(Str(next).c_str(), nullptr, 10);
    // A missing, zero or unreadable $NEXTDATA leaves 0 and ends the walk. As the step must be
    // positive, base grows with each success and cannot circle back.
    if (nextData <= 0 || base + static_cast<size_t>(nextData) >= file.size())
        return false;
    // $NEXTDATA counts from the start of the current data set, so it is added to base rather than
    // replacing it.
    base += static_cast<size_t>(nextData);
    return true;
}

std::unique_ptr<FFCSHeader> ParseText(const std::string& file, size_t base, long begin, long end)
{
    // Both ends are included, hence the + 1: begin 58 and end 157 give 100 bytes. Nothing is
    // checked here, so the range must already lie within the file.
    SString text(file.data() + base + begin, static_cast<SInt32>(end - begin + 1));
    return std::make_unique<FFCSHeader>(text);
}

// The keywords in the array's current order.
std::vector<std::string> Keys(const FFCSHeader& header)
{
    std::vector<std::string> out;
    SString key, value;
    // Entries are numbered from 1, so the loop runs up to and including the count.
    for (UInt32 i = 1; i <= header.GetCount(); ++i) {
        header.GetKeyVal(header.EntryAt(static_cast<ArrayIndexT>(i)), key, value);
        out.push_back(Str(key));
    }
    return out;
}

std::vector<fs::path> DataFiles(const fs::path& folder)
{
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // The reference folder holds the expected keywords rather than FCS data, so files directly
        // inside it are left out.
        if (!entry.is_regular_file() || entry.path().parent_path().filename() == "reference")
            continue;
        out.push_back(entry.path());
    }
    // Directory iteration has no specified order. Sorting feeds the headers to the keyword list in
    // the same order on each run, which its pinned digest relies on.
    std::sort(out.begin(), out.end());
    return out;
}


// FNV-1a over the bytes given, field after field.
struct HeaderDigest {
    UInt64 value = 0xCBF29CE484222325ull;
    void Add(const void* data, size_t n)
    {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        // FNV-1a takes the exclusive or before the multiplication, and the product wraps at 64
        // bits. Swapping the two steps would change each pinned digest.
        for (size_t i = 0; i < n; ++i)
            value = (value ^ p[i]) * 0x100000001B3ull;
    }
    // Smaller integers are widened to eight bytes before they are added. The bytes go in as they
    // lie in memory, so the machine's byte order is part of the result.
    void Add(UInt64 n) { Add(&n, sizeof n); }
    void Add(const std::string& s)
    {
        // The length goes first so that field boundaries count: without it "ab" then "c" would
        // give the same digest as "a" then "bc".
        Add(s.size());
        Add(s.data(), s.size());
    }
};

// What a parse leaves: each entry's raw keyword, raw value and sequence
// number in the array's order, the order flag, the separator and the
// written length estimate.
void AddHeader(HeaderDigest& digest, const FFCSHeader& header)
{
    digest.Add(header.GetCount());
    for (UInt32 i = 1; i <= header.GetCount(); ++i) {
        const KeyValueIndex entry = header.EntryAt(static_cast<ArrayIndexT>(i));
        // Read straight from the text and not through GetKeyVal, because values handed to callers
        // lose their bytes below 32 and a change in those would go unnoticed.
        digest.Add(std::string(header.TextData() + entry.keyStart, static_cast<size_t>(entry.keyLength)));
        digest.Add(std::string(header.TextData() + entry.valueStart, static_cast<size_t>(entry.valueLength)));
        digest.Add(entry.sequence);
    }
    digest.Add(header.IsSorted() ? 1u : 0u);
    // Going through unsigned char keeps a separator above 127 from being sign-extended where char
    // is signed.
    digest.Add(static_cast<UInt64>(static_cast<unsigned char>(header.GetSeparator())));
    digest.Add(static_cast<UInt64>(header.TextLengthEstimate()));
}

std::string Hex(UInt64 n)
{
    // Sixteen digits and the closing NUL fit in 20 bytes. The zero padding gives each digest the
    // same width as the pinned strings.
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(n));
    return buffer;
}

}  // namespace

TEST(FFCSHeaderFilesTest, EveryDataSetTextReadsAndWritesBackTheSame)
{
    std::string shared = RealDataDir();
    if (shared.empty())
        QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    fs::path folder = fs::path(shared) / "fcs";
    int dataSets = 0;
    for (const fs::path& path : DataFiles(folder)) {
        std::string file = ReadFile(path);
        size_t base = 0;
        // At most eight data sets are read from a file. The loop usually ends sooner, when no
        // valid HEADER or no further $NEXTDATA is found.
        for (int set = 0; set < 8; ++set) {
            long begin = 0, end = 0;
            if (!HeaderTextRange(file, base, begin, end))
                break;
            SCOPED_TRACE(path.filename().string() + " data set " + std::to_string(set));
            ++dataSets;
            auto header = ParseText(file, base, begin, end);
            // The first byte of a TEXT is its delimiter. This equality could not hold for a NUL
            // delimiter, which the parse turns into byte one.
            EXPECT_EQ(header->GetSeparator(), file[base + begin]);
            // The header's own sort orders as the comparator does.
            FFCSHeader byComparator(*header);
            // The qualified call runs the array's own sort through the comparator instead of the
            // header's Sort. The copy was taken before either sort, so both start from the same
            // order.
            byComparator.LArray::Sort();
            header->Sort();
            EXPECT_EQ(Keys(*header), Keys(byComparator));
            SString par, tot;
            EXPECT_TRUE(header->GetKeywordValue(SString("$PAR"), par));
            EXPECT_GT(std::atoi(Str(par).c_str()), 0);
            EXPECT_TRUE(header->GetKeywordValue(SString("$TOT"), tot));

            // The written TEXT reads back to the same pairs in the same order
            // (an empty value is written as one space).
            SString written;
            // The pairs are collected only after this call. The sort above left the array in
            // keyword order, while the comparison below expects the order in which the TEXT was
            // written.
            header->GetHeader(written);
            std::vector<std::pair<std::string, std::string>> before, after;
            SString key, value;
            for (UInt32 i = 1; i <= header->GetCount(); ++i) {
                header->GetKeyVal(header->EntryAt(static_cast<ArrayIndexT>(i)), key, value);
                // Written as nothing, an empty value would put two delimiters side by side, which
                // read as one escaped delimiter: /A//B/1/ gives the single keyword A/B.
                before.emplace_back(Str(key), value.IsEmpty() ? std::string(" ") : Str(value));
            }
            FFCSHeader again(written);
            for (UInt32 i = 1; i <= again.GetCount(); ++i) {
                again.GetKeyVal(again.EntryAt(static_cast<ArrayIndexT>(i)), key, value);
                after.emplace_back(Str(key), Str(value));
            }
            EXPECT_EQ(after, before);

            if (!NextDataSet(*header, file, base))
                break;
        }
    }
    // Guards against passing without having read anything, for instance when the folder holds few
    // or no files.
    EXPECT_GE(dataSets, 30);
}

TEST(FFCSHeaderFilesTest, KeywordsEqualTheReferenceValues)
{
    std::string shared = RealDataDir();
    if (shared.empty())
        QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    fs::path folder = fs::path(shared) / "fcs";
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(folder / "reference")) {
        std::string name = entry.path().filename().string();
        // Reference files are named after their data file with .json added, so a.fcs.json belongs
        // to a.fcs. Spillover files are passed over.
        if (name.size() < 5 || name.substr(name.size() - 5) != ".json" || name.find("spillover") != std::string::npos)
            continue;
        fs::path dataPath = folder / name.substr(0, name.size() - 5);
        if (!fs::exists(dataPath))
            continue;
        SCOPED_TRACE(name);
        Json root;
        ASSERT_TRUE(JsonReader(ReadFile(entry.path())).Read(root));
        const Json* sets = root.Find("datasets");
        ASSERT_NE(sets, nullptr);
        std::string file = ReadFile(dataPath);
        for (const Json& set : sets->items) {
            // The reference supplies the base and the TEXT offsets itself, so this test depends
            // neither on HeaderTextRange nor on $NEXTDATA.
            size_t base = static_cast<size_t>(set.Find("offset_in_file")->number);
            const Json* offsets = set.Find("header_offsets");
            long begin = static_cast<long>(offsets->items[0].number);
            long end = static_cast<long>(offsets->items[1].number);
            auto header = ParseText(file, base, begin, end);
            EXPECT_EQ(static_cast<unsigned char>(header->GetSeparator()), set.Find("delimiter_byte")->number);
            const Json* keywords = set.Find("keywords");
            ASSERT_NE(keywords, nullptr);
            // The loop below asks only for keywords the reference knows, so an extra keyword in
            // the header would show up here alone.
            EXPECT_EQ(header->GetCount(), keywords->members.size());
            for (const auto& [key, value] : keywords->members) {
                SString got;
                EXPECT_TRUE(header->GetKeywordValue(SString(key.data(), static_cast<SInt32>(key.size())), got)) << key;
                // Look-ups drop bytes below 32 from a value, so the reference text goes through
                // StripControl before the two are compared.
                EXPECT_EQ(Str(got), StripControl(value.text)) << key;
            }
            ++compared;
        }
    }
    // Counts data sets, not files. Since absent data files are skipped silently above, this is
    // what notices when one has gone.
    EXPECT_EQ(compared, 6);
}

TEST(FFCSHeaderFilesTest, EmptyValuesAsDoubledDelimitersFollowStrictEscaping)
{
    std::string shared = RealDataDir();
    if (shared.empty())
        QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    std::string file = ReadFile(fs::path(shared) / "fcs" / "0877408774.B08");
    long begin = 0, end = 0;
    ASSERT_TRUE(HeaderTextRange(file, 0, begin, end));
    auto header = ParseText(file, 0, begin, end);
    // "\$P3S\\$P4S\\$P6N\FL1-A\" reads as one keyword holding delimiters.
    SString value;
    EXPECT_TRUE(header->GetKeywordValue(SString("$P3S\\$P4S\\$P6N"), value));
    EXPECT_EQ(Str(value), "FL1-A");
    // The TEXT ends in a doubled delimiter: its last keyword has no value.
    EXPECT_TRUE(header->GetKeywordValue(SString("&10Analysis Doc.\\"), value));
    EXPECT_TRUE(value.IsEmpty());
    // Joined keywords count as one entry here. A reader that took doubled delimiters for empty
    // values would arrive at another count.
    EXPECT_EQ(header->GetCount(), 139u);
}

// Pins, for each real file, what parsing its TEXT segments leaves (entries,
// order, flags; a copy of each header; the header after its sort), and the
// workspace's keyword list gathered from all of them, so that a faster parse
// cannot change a byte of it.
TEST(FFCSHeaderFilesTest, ParsedHeadersAndTheKeywordListAreAsPinned)
{
    std::string shared = RealDataDir();
    if (shared.empty())
        QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    // The keys are bare file names, apart from "keyword list", which holds the digest of the
    // gathered list. Files in which no data set is found have no entry.
    const std::map<std::string, std::string> pinned = {
        {"060909.001", "83b086e4722621d6"},
        {"060909.002", "3d85d48534d80cfc"},
        {"060909.003", "e3b2ca85fdb88323"},
        {"060909.004", "b6dbcdb5e8c646a2"},
        {"060909.005", "c3d45907a6e21137"},
        {"0877408774.B08", "899a7b4063c84cb4"},
        {"111.fcs", "c4d1cdafb08aac83"},
        {"3FITC_4PE_004.fcs", "cb689e7998730b8b"},
        {"Applied_Biosystems_-_Attune.fcs", "d69074ae5840a41e"},
        {"B01_KC-A-W---91-US.fcs", "320ee06f91d25de6"},
        {"Beckman_Coulter_-_Cyan.fcs", "d02e9c79c7b744ed"},
        {"Beckman_Coulter_-_Cytomics_FC500.LMD", "e12097aed4b8da13"},
        {"Beckman_Coulter_-_MoFlo_Astrios_-_log_settings.fcs", "73e4ba5658472e4c"},
        {"Data001.fcs", "a7c349454e1366cb"},
        {"EY_2013-07-19_PBS_FCS_2.0_Custom_Without_Add_Well_A1.001.fcs", "5ebe78c5da3581a8"},
        {"EY_2013-07-19_PBS_FCS_3.1_Well_A1.001.fcs", "a5a3496ee6b3031c"},
        {"FCS_3.0_Fortessa_PBS_Specimen_001_A1_A01.fcs", "50d4ae623544537e"},
        {"G11.fcs", "e5d86cac0e4df8e3"},
        {"HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs", "e8fa079fbe382b94"},
        {"Partec_-_PAS.FCS", "4b6a96488a963e5c"},
        {"SG_2014-09-26_Duplicate_Names.fcs", "38a3f8d9c0ff26ee"},
        {"Stratedigm_-_S1400.fcs", "5e3d151c0e8e4515"},
        {"System_II_listmode_with_extra_info_in_bits_D10-D15.LMD", "26852efc1a3b4236"},
        {"Yeast_B1_B01.fcs", "1b623145ce544615"},
        {"cyflow_cube_8.fcs", "57916bcfc2763568"},
        {"data1.fcs", "7018a2425aca0444"},
        {"data_set_simple_line_100.fcs", "afa15a6c04191ba3"},
        {"data_start_offset_discrepancy_example.fcs", "218b33858bf8064e"},
        {"data_stop_offset_discrepancy_example.fcs", "218b33858bf8064e"},
        {"fake_large_fcs.fcs", "50d4ae623544537e"},
        {"fcs1_cleaned.lmd", "4b4b62d151993cf5"},
        {"iCyt_-_Eclipse.lmd", "30aaf3f2181e1c03"},
        {"index_sorted_example.fcs", "d36d2946120c5bb7"},
        {"keyword list", "e06156de6c3f0a76"},
        {"sample_header.fcs", "d06ce77133f2b178"},
        {"test_comp_example.fcs", "94d8d43c7f83015b"},
        {"variable_int_example.fcs", "218b33858bf8064e"},
    };
    fs::path folder = fs::path(shared) / "fcs";
    FKeywordList list;
    std::map<std::string, std::string> found;
    for (const fs::path& path : DataFiles(folder)) {
        std::string file = ReadFile(path);
        // One digest runs through all data sets of a file, so their order and number are pinned as
        // well.
        HeaderDigest digest;
        size_t base = 0;
        int sets = 0;
        for (int set = 0; set < 8; ++set) {
            long begin = 0, end = 0;
            if (!HeaderTextRange(file, base, begin, end))
                break;
            ++sets;
            auto header = ParseText(file, base, begin, end);
            AddHeader(digest, *header);
            // Copied before the sort, so that the digest shows what copying does to a freshly
            // parsed header.
            FFCSHeader copy(*header);
            AddHeader(digest, copy);
            // The copy lives only until the end of this pass, whereas the list is read after all
            // files are done.
            list.AddHeader(&copy);
            header->Sort();
            AddHeader(digest, *header);
            if (!NextDataSet(*header, file, base))
                break;
        }
        if (sets > 0)
            found[path.filename().string()] = Hex(digest.value);
    }
    HeaderDigest names;
    SString name;
    unsigned char numeric = 0;
    // The list is indexed from 0, unlike a header's entries, and GetKeyword returning false ends
    // the loop.
    for (SInt32 i = 0; list.GetKeyword(i, name, numeric, nullptr); ++i) {
        names.Add(Str(name));
        names.Add(numeric);
    }
    found["keyword list"] = Hex(names.value);
    // A file without a pinned digest is compared with an empty string, so it fails and the message
    // shows the digest found.
    for (const auto& [file, digest] : found)
        EXPECT_EQ(digest, pinned.count(file) ? pinned.at(file) : std::string()) << file;
    // The loop above visits only what was found. Equal sizes make sure that no pinned file was
    // missing from the folder.
    EXPECT_EQ(found.size(), pinned.size());
}
