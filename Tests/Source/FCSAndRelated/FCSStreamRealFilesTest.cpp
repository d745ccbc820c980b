// The HEADER and TEXT of every real data file in the real test data folder,
// against the counts of its README and the keywords of its reference JSON.
#include "Source/Data/FCSAndRelated/FCSFileStream.h"

#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Tests/Source/FCSAndRelated/FCSRealFileSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "Tests/Support/TestHelpers.h"

namespace {

namespace fs = std::filesystem;
using namespace FCSRealFiles;

// ---- the files -------------------------------------------------------------------------------

struct RealFile {
    // Path below the fcs folder, with forward slashes. It is compared as text with the relative
    // paths found on disk, and the row's position ties it to its entry in kTextDigests.
    const char* name;
    // What Parse must return. When it is not 0, HeaderAndText checks the notice and leaves the
    // remaining columns of the row unused.
    SInt16 result;
    float version;
    SInt16 parameters;
    SInt32 events;
};

// From the folder's README; the FC500 file is read from its second data set
// (a CXP system). Broken files end with the reader's own code.
const RealFile kRealFiles[] = {
    {"0877408774.B08", 0, 2.0f, 8, 10000},
    {"compensation/060909.001", 0, 2.0f, 7, 10000},
    {"compensation/060909.002", 0, 2.0f, 7, 8805},
    {"compensation/060909.003", 0, 2.0f, 7, 7485},
    {"compensation/060909.004", 0, 2.0f, 7, 10000},
    {"compensation/060909.005", 0, 2.0f, 7, 10000},
    {"Data001.fcs", 0, 2.0f, 6, 20949},
    {"3FITC_4PE_004.fcs", 0, 2.0f, 4, 94569},
    {"data1.fcs", 0, 2.0f, 8, 13367},
    {"EY_2013-07-19_PBS_FCS_2.0_Custom_Without_Add_Well_A1.001.fcs", 0, 2.0f, 16, 10000},
    {"fcs1_cleaned.lmd", 0, 2.0f, 7, 50000},
    {"System_II_listmode_with_extra_info_in_bits_D10-D15.LMD", 0, 2.0f, 6, 10358},
    {"Beckman_Coulter_-_Cytomics_FC500.LMD", 0, 3.0f, 8, 27072},
    {"Partec_-_PAS.FCS", 0, 2.0f, 8, 33649},
    {"cyflow_cube_8.fcs", 0, 3.0f, 10, 725},
    {"FCS_3.0_Fortessa_PBS_Specimen_001_A1_A01.fcs", 0, 3.0f, 11, 11585},
    {"fake_large_fcs.fcs", 0, 3.0f, 11, 11585},
    {"HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs", 0, 3.0f, 11, 14945},
    {"index_sorted_example.fcs", 0, 3.0f, 13, 384},
    {"test_comp_example.fcs", 0, 3.0f, 18, 10703},
    {"variable_int_example.fcs", 0, 3.0f, 26, 2},
    {"data_start_offset_discrepancy_example.fcs", 4000, 3.0f, 26, 2},
    {"data_stop_offset_discrepancy_example.fcs", 4000, 3.0f, 26, 2},
    {"Beckman_Coulter_-_Cyan.fcs", 0, 3.0f, 12, 5789},
    {"Applied_Biosystems_-_Attune.fcs", 0, 3.0f, 26, 22188},
    {"Stratedigm_-_S1400.fcs", 0, 3.0f, 38, 10000},
    {"iCyt_-_Eclipse.lmd", 0, 3.0f, 18, 19330},
    {"Beckman_Coulter_-_MoFlo_Astrios_-_log_settings.fcs", 0, 3.0f, 68, 5826},
    {"Yeast_B1_B01.fcs", 0, 3.0f, 9, 1000},
    {"111.fcs", 0, 3.0f, 22, 10000},
    {"EY_2013-07-19_PBS_FCS_3.1_Well_A1.001.fcs", 0, 3.1f, 19, 10000},
    {"SG_2014-09-26_Duplicate_Names.fcs", 0, 3.1f, 9, 8129},
    {"sample_header.fcs", 4000, 3.1f, 27, 20000},
    {"B01_KC-A-W---91-US.fcs", 0, 3.1f, 14, 1589},
    {"G11.fcs", 0, 3.1f, 12, 5785},
    {"data_set_simple_line_100.fcs", 0, 3.1f, 2, 100},
    {"corrupted.fcs", 4000, 0.0f, 0, 0},
};

std::string FcsDir()
{
    // No data folder stays an empty string, so callers can tell it from a real path; adding the
    // suffix regardless would give "/fcs" at the root.
    std::string shared = RealDataDir();
    return shared.empty() ? std::string() : shared + "/fcs";
}

// GoogleTest builds a new fixture object for each row, so every file is parsed into a fresh
// sample. SetUp fills dir, and Open hands out a stream that holds a pointer to the fixture's
// sample, so the stream must not outlive the fixture.
class RealFilesTest : public ::testing::TestWithParam<RealFile> {
protected:
    void SetUp() override
    {
        dir = FcsDir();
        if (dir.empty() || !fs::is_directory(dir))
            QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    }

    std::unique_ptr<FCSFileStream> Open(const std::string& path)
    {
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        auto stream = std::make_unique<FCSFileStream>(spec, &sample);
        // Opens without parsing; the test calls Parse itself because the result code is part of
        // what it checks.
        stream->Open();
        return stream;
    }

    std::string dir;
    FSample sample;
};

// Runs once per row and takes one of two paths. A row with a nonzero result must leave a notice
// naming the file, and the test ends there. A row with result 0 must leave no notice, match the
// version and counts, and then pass the static file check as well.
TEST_P(RealFilesTest, HeaderAndText)
{
    const RealFile& f = GetParam();
    const std::string path = dir + "/" + f.name;
    ASSERT_TRUE(fs::exists(path)) << path;
    auto stream = Open(path);
    SInt16 result = stream->Parse(false, 0, false);
    ASSERT_EQ(result, f.result);
    if (result != 0) {
        // Must be an ASSERT: back() on an empty list is undefined.
        ASSERT_FALSE(TheNotificationDouble().notices.empty());
        // It names the file and why, in words.
        const std::string& notice = TheNotificationDouble().notices.back().message;
        const std::string named = "This file does not seem to be an FCS file.  File \"" + std::string(f.name) + "\": ";
        // Comparing just the first named.size() characters makes this a prefix test. For
        // corrupted.fcs the notice must begin with the fixed sentence and File "corrupted.fcs":
        // and may go on freely; the next check wants at least 11 more characters of explanation.
        EXPECT_EQ(notice.compare(0, named.size(), named), 0) << notice;
        EXPECT_GT(notice.size(), named.size() + 10) << notice;
        return;
    }
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    EXPECT_FLOAT_EQ(stream->GetFCSVersion(), f.version);
    EXPECT_EQ(stream->GetNParms(), f.parameters);
    EXPECT_EQ(stream->GetNEvents(), f.events);
    // Names never repeat within a file.
    std::set<std::string> names;
    // insert reports false in second when the name is already in the set, so a repeat fails at the
    // index of the later parameter.
    for (SInt16 i = 0; i < stream->GetNParms(); ++i)
        EXPECT_TRUE(names.insert(Str(stream->GetParm(i)->Name())).second) << i;

    // The file check agrees.
    FSSpec spec;
    FSPathMakeFSSpec(path, &spec);
    SString title;
    // A static call that works from the file spec rather than from the parsed stream, so it tests
    // a second route to the same verdict.
    EXPECT_TRUE(FCSFileStream::CheckFCSFile(spec, title));
    EXPECT_FALSE(title.IsEmpty());
    EXPECT_EQ(FCSFileStream::GetQyntelFileType(spec), kQyFileData);
}

INSTANTIATE_TEST_SUITE_P(SharedData, RealFilesTest, ::testing::ValuesIn(kRealFiles),
                         [](const ::testing::TestParamInfo<RealFile>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique. "compensation/060909.001" becomes
                             // "compensation_060909_001"; two files whose names differ only in
                             // punctuation would collide.
                             for (const char* p = info.param.name; *p; ++p)
                                 name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                             return name;
                         });

// ---- everything the TEXT leaves in the stream, pinned -----------------------------------

// The stream's own fields, which the reader keeps to itself.
class PinnedStream : public FCSFileStream {
public:
    using FCSFileStream::FCSFileStream;

    // Writes one "what=value" line per group of fields. The labels, their order and the spacing
    // all go into the digest, so changing any of them changes every entry of kTextDigests even
    // when the reader behaves the same.
    void Describe(std::string& out) const
    {
        auto add = [&out](const std::string& what, const std::string& value) {
            out += what + "=" + value + "\n";
        };
        add("title", Str(fTitle));
        add("fil", Str(fFileName));
        add("smno", Str(fSampleNumber));
        add("cells", Str(fCells));
        add("kind", std::to_string(fSpecialKind) + " " + std::to_string(fByteOrder) + " " +
                        std::to_string(fDataType) + " " + std::to_string(fMode) + " " +
                        std::to_string(fFCSVersion));
        add("offsets", std::to_string(fTextBegin) + " " + std::to_string(fTextEnd) + " " +
                           std::to_string(fDataBegin) + " " + std::to_string(fDataEnd) + " " +
                           std::to_string(fAnalysisBegin) + " " + std::to_string(fAnalysisEnd) + " " +
                           std::to_string(fDataSetStart));
        add("counts", std::to_string(fNEvents) + " " + std::to_string(fNParms) + " " +
                          std::to_string(fParValue));
        add("byteorder", Str(fUnknownByteOrder));
        add("reason", Str(fFailureReason));
    }
};

// 64-bit FNV-1a: a digest short enough for a table.
UInt64 Digest(const std::string& s)
{
    UInt64 h = 0xcbf29ce484222325ull;
    // Going through unsigned char matters: a signed byte above 127 would be sign-extended and flip
    // the upper bits of h, making the digest depend on the platform. The multiplication wraps
    // modulo 2 to the 64th, which is well defined for unsigned types.
    for (unsigned char c : s)
        h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// Per file (the table above, same order): the digest of what a TEXT-only
// read leaves: the stream's fields, each parameter's description, the store
// written back as a TEXT in file order, the notices, and the file check's
// title. Taken from the reader as it was before its keyword handlers read
// keywords in place; any change to what a keyword does shows here.
const UInt64 kTextDigests[] = {
    0xb540566283fbb2a9ull,   // 0877408774.B08
    0x66c6428bd26e2387ull,   // compensation/060909.001
    0x086c464130c20177ull,   // compensation/060909.002
    0xa9915153d86484fdull,   // compensation/060909.003
    0x92c89497d0b51a7cull,   // compensation/060909.004
    0x7ee227d680d2d585ull,   // compensation/060909.005
    0x6d68bb5961ec3df9ull,   // Data001.fcs
    0xa1dcd12d8b1347f1ull,   // 3FITC_4PE_004.fcs
    0xdde65f19b42be9cdull,   // data1.fcs
    0xf0a3c93618b7a07aull,   // EY_2013-07-19_PBS_FCS_2.0_Custom_Without_Add_Well_A1.001.fcs
    0x2f22d80e596f3410ull,   // fcs1_cleaned.lmd
    0x6fb6bf3af8102417ull,   // System_II_listmode_with_extra_info_in_bits_D10-D15.LMD
    0x082ef307a6fb18d3ull,   // Beckman_Coulter_-_Cytomics_FC500.LMD
    0xc44c649d7149c4b3ull,   // Partec_-_PAS.FCS
    0x2d561ff44a65442full,   // cyflow_cube_8.fcs
    0x941634209f423e16ull,   // FCS_3.0_Fortessa_PBS_Specimen_001_A1_A01.fcs
    0x941634209f423e16ull,   // fake_large_fcs.fcs
    0xe49880411bb2e96dull,   // HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs
    0x5d5b9880a582b4a5ull,   // index_sorted_example.fcs
    0xd3b69671683ccaf4ull,   // test_comp_example.fcs
    0xbd0159eb71d827f2ull,   // variable_int_example.fcs
    0x6ce6076d276cf237ull,   // data_start_offset_discrepancy_example.fcs
    0xfa9bfa09f53fefb1ull,   // data_stop_offset_discrepancy_example.fcs
    0xed6c586ee2cf038bull,   // Beckman_Coulter_-_Cyan.fcs
    0xc6207bc13bdd0be2ull,   // Applied_Biosystems_-_Attune.fcs
    0x2ccce03111ca16e2ull,   // Stratedigm_-_S1400.fcs
    0x9c78680979697593ull,   // iCyt_-_Eclipse.lmd
    0x902d7916bb52ddcbull,   // Beckman_Coulter_-_MoFlo_Astrios_-_log_settings.fcs
    0xc3d9c016ec75bc71ull,   // Yeast_B1_B01.fcs
    0x80004073afaf8859ull,   // 111.fcs
    0x2039f3ddc63a8739ull,   // EY_2013-07-19_PBS_FCS_3.1_Well_A1.001.fcs
    0x1385a4153815726eull,   // SG_2014-09-26_Duplicate_Names.fcs
    0x266d0430e272ec78ull,   // sample_header.fcs
    0x223d9a861aa2547bull,   // B01_KC-A-W---91-US.fcs
    0xca85d7648edfecf0ull,   // G11.fcs
    0xf4020f713dd3f873ull,   // data_set_simple_line_100.fcs
    0xf42ab55d64e01848ull,   // corrupted.fcs
};
// Catches a row added to one table and not the other. It can't see a changed order, which would
// show up as mismatches in the digest test, since both tables are read with the same index.
static_assert(std::size(kTextDigests) == std::size(kRealFiles));

// Reads one file from scratch and turns everything observable into text: result, stream fields,
// parameters, store, notices and file check, in that order. A file that fails to parse is
// described in the same way, so failing rows have digests too.
std::string DescribeRead(const std::string& path)
{
    // The notice list is shared by all tests, so notices of the file before would otherwise end up
    // in this description.
    TheNotificationDouble().Reset();
    FSSpec spec;
    FSPathMakeFSSpec(path, &spec);
    FSample sample;
    // Declared after sample, hence destroyed before it; the stream holds a pointer to the sample.
    PinnedStream stream(spec, &sample);
    stream.Open();
    // Parse has to run before Describe and the loops below, which report what it left behind.
    std::string out = "result=" + std::to_string(stream.Parse(false, 0, false)) + "\n";
    stream.Describe(out);
    for (SInt16 i = 0; i < stream.GetNParms(); ++i) {
        GParameter* parm = stream.GetParm(i);
        char numbers[200];
        // Nine significant digits are enough to tell any two floats apart, and seventeen any two
        // doubles, so even a change in the last bit reaches the digest.
        std::snprintf(numbers, sizeof numbers, "%.9g %.9g %d %u %d %d %.17g %.9g", parm->GetGain(),
                      parm->GetFileGain(), parm->GetDataLength(), parm->GetDataRange(false),
                      stream.GetParmBits(i), parm->IsLog() ? 1 : 0, parm->GetLogOffset(),
                      parm->GetDecades());
        out += "parm " + std::to_string(i) + " " + Str(parm->Name()) + "|" + Str(parm->Stain()) + "|" +
               numbers + "\n";
    }
    // Without a store the line is left out altogether, which also gives a different digest.
    if (FFCSHeader* store = stream.GetFCSHeader(false)) {
        SString text;
        store->GetHeader(text);
        out += "store " + std::to_string(store->GetCount()) + " " + Str(text) + "\n";
    }
    // Collected before CheckFCSFile runs, so these are the notices of the read and not of the
    // check.
    for (const auto& notice : TheNotificationDouble().notices)
        out += "notice " + notice.message + "\n";
    SString title, reason;
    const bool ok = FCSFileStream::CheckFCSFile(spec, title, &reason);
    out += "check " + std::to_string(ok) + " " + Str(title) + "|" + Str(reason) + "\n";
    // Leaves the shared list empty for whoever comes next: HeaderAndText expects no notices and
    // doesn't clear the list itself.
    TheNotificationDouble().Reset();
    return out;
}

TEST(RealFilesText, WhatTheTextLeavesIsPinned)
{
    std::string dir = FcsDir();
    if (dir.empty() || !fs::is_directory(dir))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    // Being set is enough, whatever the value. The lines come out in the form of the kTextDigests
    // rows, ready to replace them, and the comparison below still runs.
    const bool print = std::getenv("QY_PRINT_TEXT_DIGESTS") != nullptr;
    for (size_t i = 0; i < std::size(kRealFiles); ++i) {
        const std::string description = DescribeRead(dir + "/" + kRealFiles[i].name);
        if (print)
            std::printf("    0x%016llxull,   // %s\n", static_cast<unsigned long long>(Digest(description)),
                        kRealFiles[i].name);
        // An EXPECT, so one mismatch doesn't hide those of later files. The full description is
        // printed because a digest alone doesn't tell which field changed.
        EXPECT_EQ(Digest(description), kTextDigests[i]) << kRealFiles[i].name << "\n" << description;
    }
}

// Every file of the folder is in the table above, so none goes untested.
TEST(RealFilesFolder, EveryDataFileIsListed)
{
    std::string dir = FcsDir();
    if (dir.empty() || !fs::is_directory(dir))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    // Holds the names exactly as written in the table, to be looked up by relative path below.
    std::set<std::string> listed;
    for (const RealFile& f : kRealFiles)
        listed.insert(f.name);
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        std::string rel = fs::relative(entry.path(), dir).string();
        // rfind with position 0 can match only at the start, so this is a prefix test: the whole
        // reference folder is skipped, but not a file that merely has the word further on in its
        // path.
        if (rel.rfind("reference/", 0) == 0 || rel == "README.md")
            continue;
        FSSpec spec;
        FSPathMakeFSSpec(entry.path().string(), &spec);
        SInt16 kind = FCSFileStream::GetQyntelFileType(spec);
        // Either sign is enough to require a row. The name test covers a file the type check
        // doesn't recognise, and the type check covers names without a lower-case ".fcs", such as
        // "Partec_-_PAS.FCS" or "compensation/060909.001".
        if (kind == kQyFileData || rel.find(".fcs") != std::string::npos) {
            EXPECT_TRUE(listed.count(rel)) << rel << " is not in the table";
        } else {
            // A file that needs no row must be of unknown type; one recognised as some other kind
            // fails here instead of passing unnoticed.
            EXPECT_EQ(kind, kQyFileUnknown) << rel;
        }
    }
}

// The keywords of the files with reference values, as the reference reader
// parsed them.
TEST(RealFilesReference, KeywordsAndParametersEqualTheReference)
{
    std::string dir = FcsDir();
    if (dir.empty() || !fs::is_directory(dir + "/reference"))
        QY_FAIL_OR_SKIP_MISSING("no FCS reference values");
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(dir + "/reference")) {
        std::string jsonName = entry.path().filename().string();
        // The length test comes first because size() - 5 would wrap around for a shorter name.
        // Requiring 6 also rules out a file called just ".json".
        if (jsonName.size() < 6 || jsonName.substr(jsonName.size() - 5) != ".json" ||
            jsonName == "compensation_spillover.json")
            continue;
        SCOPED_TRACE(jsonName);
        // Kept in a named variable because JsonReader refers to the text without copying it.
        std::string jsonText = ReadFile(entry.path());
        Json root;
        ASSERT_TRUE(JsonReader(jsonText).Read(root));
        const std::string dataFile = root.Find("file")->text;
        const Json* sets = root.Find("datasets");
        ASSERT_NE(sets, nullptr);
        ASSERT_FALSE(sets->items.empty());

        FSSpec spec;
        FSPathMakeFSSpec(dir + "/" + dataFile, &spec);
        FSample sample;
        FCSFileStream stream(spec, &sample);
        stream.Open();
        TheNotificationDouble().Reset();
        ASSERT_EQ(stream.Parse(false, 0, false), 0);
        FFCSHeader* store = stream.GetFCSHeader(false);

        // CXP files are read from their second data set; the pairs of the
        // second replace those of the first.
        const bool secondSet = sets->items.size() > 1;
        // With two sets listed this is items[1], the set the stream is expected to have read; with
        // one it is items[0].
        const Json& set = secondSet ? sets->items[1] : sets->items[0];
        const Json* keywords = set.Find("keywords");
        ASSERT_NE(keywords, nullptr);
        if (!secondSet) {
            // Plus the step as read, kept when the time parameter was rescaled.
            SString asRead;
            // The extra entry is not among the reference keywords. With 30 of those and the step
            // kept, the store must count 31.
            const size_t added = store->GetKeywordValue("QY_$TIMESTEP", asRead) ? 1 : 0;
            EXPECT_EQ(store->GetCount(), keywords->members.size() + added);
        }
        // Looks up the reference keywords one by one, which can't reveal surplus entries in the
        // store; for files with one data set the count above does that.
        for (const auto& [key, value] : keywords->members) {
            SString got;
            EXPECT_TRUE(store->GetKeywordValue(SString(key.data(), static_cast<SInt32>(key.size())), got))
                << key;
            if (key == "$TIMESTEP") {
                continue;   // rescaled for the time parameter; the text as read is kept apart
            }
            // Only the reference side is stripped, so a control character left in the stored value
            // makes this fail.
            EXPECT_EQ(Str(got), StripControl(value.text)) << key;
        }
        SString timestep;
        // Compares the step only if the stream kept it under the second name; otherwise just the
        // presence of $TIMESTEP has been checked, in the loop above.
        if (keywords->Find("$TIMESTEP") && store->GetKeywordValue("QY_$TIMESTEP", timestep)) {
            EXPECT_EQ(Str(timestep), StripControl(keywords->Find("$TIMESTEP")->text));
        }

        const Json* parameters = set.Find("parameters");
        ASSERT_NE(parameters, nullptr);
        // Fatal because the loop below asks the stream for as many parameters as the reference
        // lists.
        ASSERT_EQ(stream.GetNParms(), static_cast<SInt16>(parameters->items.size()));
        for (size_t i = 0; i < parameters->items.size(); ++i) {
            const Json& p = parameters->items[i];
            GParameter* parm = stream.GetParm(static_cast<SInt32>(i));
            EXPECT_EQ(Str(parm->Name()), StripControl(p.Find("N")->text)) << i;
            // Json keeps numbers as written in text, so a width given as 16 or as "16" reads the
            // same here.
            EXPECT_EQ(stream.GetParmBits(static_cast<SInt32>(i)), std::stoi(p.Find("B")->text)) << i;
            const Json* stain = p.Find("S");
            // A JSON null has the text "null", so without the check on kind a missing stain would
            // be compared with that word.
            if (stain && stain->kind == Json::kString) {
                EXPECT_EQ(Str(parm->Stain()), StripControl(stain->text)) << i;
            }
        }
        if (secondSet) {
            // Stains come from the first data set by the short name.
            EXPECT_EQ(Str(stream.GetParm(0)->Stain()), "FS Lin");
            EXPECT_EQ(Str(stream.GetParm(2)->Stain()), "CD3-FITC");
            EXPECT_EQ(Str(stream.GetParm(3)->Stain()), "CD4-PE");
            SString corrected;
            store->GetKeywordValue("QY_CXPCorrection", corrected);
            EXPECT_EQ(Str(corrected), "Yes");
        }
        ++checked;
    }
    // Guards against passing on nothing: with an empty reference folder the loop body would never
    // run and no check could fail.
    EXPECT_GE(checked, 5);
}

}  // namespace
