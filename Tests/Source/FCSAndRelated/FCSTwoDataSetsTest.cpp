// List-mode files of 10-bit instruments hold their events twice: an FCS 2.0
// data set and, where $NEXTDATA points, an FCS 3.0 set of the same events.
// Whichever set a file is read from, every parameter read must be that
// set's own: its name, range, gain, amplification and values as its own
// TEXT describes them, its stain its own or, for a second set, that of the
// first set's parameter that holds the same signal. Each file is checked
// against its TEXTs read apart from the program (IndependentFCSReader).
#include "Source/Data/FCSAndRelated/FCSFileStream.h"

#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Sample/FSample.h"
#include "Tests/Source/FCSAndRelated/FCSRealFileSupport.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/IndependentFCSReader.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fcsread::IndependentFCS;
using fcsread::Leniency;

std::string Trimmed(std::string s)
{
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string Of(const IndependentFCS& set, size_t p, const char* letter)
{
    const std::string* value = set.Keyword(IndependentFCS::ParmKey(p, letter));
    return value ? *value : std::string();
}

bool Has(const IndependentFCS& set, size_t p, const char* letter)
{
    return set.Keyword(IndependentFCS::ParmKey(p, letter)) != nullptr;
}

// A name up to the first blank or hyphen after its first character.
std::string CutName(const std::string& name)
{
    const size_t cut = name.find_first_of(" -", 1);
    return cut == std::string::npos ? name : name.substr(0, cut);
}

// The data sets of a list-mode file: the first, and the second where the
// first names a system that writes one ($SYS "CXP..." or "BCI...") and
// its $NEXTDATA lies inside the file.
struct DataSets {
    IndependentFCS first, second;
    bool hasSecond = false;
};

DataSets ReadDataSets(const std::string& bytes)
{
    DataSets sets;
    sets.first = fcsread::ParseIndependentFCS(bytes, Leniency::kInstrumentQuirks);
    const std::string sys = sets.first.KeywordOr("$SYS", "");
    const long next = std::atol(sets.first.KeywordOr("$NEXTDATA", "0").c_str());
    if ((sys.rfind("CXP", 0) == 0 || sys.rfind("BCI", 0) == 0) && next > 0 && size_t(next) < bytes.size()) {
        sets.second = fcsread::ParseIndependentFCS(bytes.substr(size_t(next)), Leniency::kInstrumentQuirks);
        sets.hasSecond = true;
    }
    return sets;
}

// The first set's parameter that holds the signal of the second set's
// parameter p: the one at the same @PnADDRESS when exactly one is, else the
// first of the same cut name; -1 when none.
int SignalInFirstSet(const DataSets& sets, size_t p)
{
    auto address = [](const IndependentFCS& set, size_t q) {
        const std::string* a = set.Keyword("@P" + std::to_string(q + 1) + "ADDRESS");
        return a ? Trimmed(*a) : std::string();
    };
    const std::string mine = address(sets.second, p);
    if (!mine.empty()) {
        int found = -1, count = 0;
        for (size_t q = 0; q < sets.first.parameters; ++q)
            if (address(sets.first, q) == mine) found = int(q), ++count;
        if (count == 1) return found;
    }
    const std::string name = CutName(Trimmed(sets.second.names[p]));
    for (size_t q = 0; q < sets.first.parameters; ++q)
        if (CutName(Trimmed(Of(sets.first, q, "N"))) == name) return int(q);
    return -1;
}

// Decades and offset of a $PnE text ("f1,f2"; a log amplifier with offset 0 has 1).
void Amplifier(const std::string& text, double& decades, double& offset)
{
    decades = offset = 0.0;
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return;
    decades = std::atof(text.substr(0, comma).c_str());
    offset = std::atof(text.substr(comma + 1).c_str());
    if (decades != 0.0 && offset == 0.0) offset = 1.0;
}

std::vector<fs::path> ListModeFiles()
{
    std::vector<fs::path> files;
    const std::string dir = RealDataDir();
    for (const char* folder : {"fcs", "dna"}) {
        const fs::path at = fs::path(dir) / folder;
        if (dir.empty() || !fs::is_directory(at)) continue;
        for (const auto& entry : fs::directory_iterator(at)) {
            std::string ext = entry.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            if (entry.is_regular_file() && ext == ".lmd") files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

class FCSTwoDataSetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFCSWorkerFunctions();
        savedPool = gMPTaskController;
        files = ListModeFiles();
        if (files.empty()) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs and Tests/Data/dna");
        TheNotificationDouble().Reset();
    }
    void TearDown() override { gMPTaskController = savedPool; }

    std::vector<fs::path> files;
    MPTaskController* savedPool = nullptr;
};

TEST_F(FCSTwoDataSetsTest, EveryParameterIsItsOwnDataSets)
{
    // Wide values on a linear scale, so that a channel is the value cut.
    ScopedAppPreferences prefs;
    prefs.Set(DT_32BitConvertFlToLog)->DT_32BitConvertFlToLog = false;
    int secondSets = 0;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        const std::string bytes = FCSRealFiles::ReadFile(path);
        const DataSets sets = ReadDataSets(bytes);
        const IndependentFCS& own = sets.hasSecond ? sets.second : sets.first;
        // (The first set of 10-bit values in 16-bit words is read for its
        // keywords alone where the second set is the one read.)
        ASSERT_TRUE(own.Read()) << own.error;
        secondSets += sets.hasSecond ? 1 : 0;
        FSSpec spec;
        ASSERT_EQ(FSPathMakeFSSpec(path.string(), &spec), noErr);

        // The TEXT: what each parameter is, in the stream and its store.
        FCSFileStream text(spec, nullptr);
        text.Open();
        ASSERT_EQ(text.Parse(false, 0, false), 0);
        FFCSHeader* store = text.GetFCSHeader(false);
        SString corrected;
        store->GetKeywordValue("QY_CXPCorrection", corrected);
        EXPECT_EQ(Str(corrected), sets.hasSecond ? "Yes" : "");
        ASSERT_EQ(size_t(text.GetNParms()), own.parameters);
        std::vector<std::string> stains(own.parameters);
        for (size_t p = 0; p < own.parameters; ++p) {
            GParameter* parm = text.GetParm(SInt32(p));
            ASSERT_NE(parm, nullptr);
            SCOPED_TRACE(own.names[p]);
            const int signal = sets.hasSecond ? SignalInFirstSet(sets, p) : -1;
            const bool stained = signal >= 0 || Has(own, p, "S");
            stains[p] = signal >= 0 ? Of(sets.first, size_t(signal), "S") : Of(own, p, "S");
            EXPECT_EQ(Str(parm->Name()), own.names[p]);
            EXPECT_EQ(Trimmed(Str(parm->Stain())), Trimmed(stains[p]));
            EXPECT_EQ(text.GetParmBits(SInt32(p)), own.bits[p]);
            EXPECT_EQ(double(parm->GetDataRange(false)), own.ranges[p]);
            // A time parameter's gain follows its $TIMESTEP.
            if (!(parm->IsTime() && own.Keyword("$TIMESTEP"))) {
                EXPECT_FLOAT_EQ(parm->GetGain(), Has(own, p, "G") ? float(std::atof(Of(own, p, "G").c_str())) : 1.0f);
            }
            double decades = 0, offset = 0;
            Amplifier(Of(own, p, "E"), decades, offset);
            EXPECT_FLOAT_EQ(parm->GetDecades(), float(decades));
            EXPECT_DOUBLE_EQ(parm->GetLogOffset(), offset);
            // The store says of parameter p what its own TEXT says, nothing
            // of the other set's parameter of that number.
            for (const char* letter : {"N", "B", "R", "G", "E", "S"}) {
                SString value;
                const bool given = *letter == 'S' ? stained : Has(own, p, letter);
                const bool found = store->GetKeywordValue(SString(IndependentFCS::ParmKey(p, letter).c_str()), value);
                EXPECT_EQ(found, given) << letter;
                if (found && given) {
                    EXPECT_EQ(Str(value), FCSRealFiles::StripControl(*letter == 'S' ? stains[p] : Of(own, p, letter)))
                        << letter;
                }
            }
        }
        // No parameter beyond the set's own is described.
        SString beyond;
        EXPECT_FALSE(store->GetKeywordValue(SString(IndependentFCS::ParmKey(own.parameters, "N").c_str()), beyond));

        // The sample read from it: the same stain and keywords for each of
        // its parameters, and as channels its own values (masked to its own
        // range): on a linear scale cut by the same number of bits for every
        // event, on a log scale rising with them.
        FSample sample(spec, nullptr);
        ASSERT_EQ(sample.Reload(true), 0);
        ASSERT_EQ(size_t(sample.GetNRows()), own.events);
        for (size_t p = 0; p < own.parameters; ++p) {
            SCOPED_TRACE(own.names[p]);
            GParameter* parm = sample.GetParm(SInt16(p), false);
            ASSERT_NE(parm, nullptr);
            EXPECT_EQ(Str(parm->Name()), own.names[p]);
            EXPECT_EQ(Trimmed(Str(parm->Stain())), Trimmed(stains[p]));
            auto keyword = [&](const char* letter, SString& value) {
                return sample.GetKeywordValue(SString(IndependentFCS::ParmKey(p, letter).c_str()), value, true);
            };
            for (const char* letter : {"G", "E"}) {
                SString value;
                EXPECT_EQ(keyword(letter, value), Has(own, p, letter)) << letter;
            }
            SString stain;
            keyword("S", stain);
            EXPECT_EQ(Trimmed(Str(stain)), Trimmed(FCSRealFiles::StripControl(stains[p])));

            const UInt16* channels = parm->GetDataPtr();
            ASSERT_NE(channels, nullptr);
            const std::vector<double>& values = own.columns[p];
            if (parm->IsLog()) {
                // A log scale: the channels rise with the values.
                std::vector<size_t> order(own.events);
                for (size_t e = 0; e < order.size(); ++e) order[e] = e;
                std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
                size_t falls = 0;
                for (size_t i = 1; i < order.size(); ++i) {
                    const size_t a = order[i - 1], b = order[i];
                    falls += channels[b] < channels[a] || (values[a] == values[b] && channels[a] != channels[b]);
                }
                EXPECT_EQ(falls, 0u);
                continue;
            }
            int cut = -1;
            for (int k = 0; k < 32 && cut < 0; ++k) {
                bool all = true;
                for (size_t e = 0; e < own.events && all; ++e) all = UInt64(values[e]) >> k == channels[e];
                if (all) cut = k;
            }
            EXPECT_GE(cut, 0) << "event 0: value " << values[0] << ", channel " << channels[0];
        }
    }
    // The folder holds files of both kinds.
    EXPECT_GE(secondSets, 5);
    EXPECT_GE(int(files.size()) - secondSets, 3);
}

// A workspace saved before keeps what it stored: its sample of a file of
// two data sets is read again from the second set (its keywords say it was
// corrected so), and the keywords it holds, an earlier read's leftovers of
// the first set included, still describe its parameters.
TEST_F(FCSTwoDataSetsTest, StoredKeywordsOfAnEarlierReadStay)
{
    const fs::path path = fs::path(RealDataDir()) / "fcs" / "Beckman_Coulter_-_Cytomics_FC500.LMD";
    FSSpec spec;
    ASSERT_EQ(FSPathMakeFSSpec(path.string(), &spec), noErr);
    FSample fresh(spec, nullptr);
    ASSERT_EQ(fresh.Reload(true), 0);
    ASSERT_NE(fresh.GetFCSHeader(), nullptr);
    auto* stored = new FFCSHeader(*fresh.GetFCSHeader());
    stored->SetKeywordValue(SString("$P6S"), SString("FL2 Lin"));
    stored->SetKeywordValue(SString("$P3E"), SString(" 4.0,0.1024"));

    FSample again(spec, nullptr);
    again.SetFCSHeader(stored);   // the sample owns it
    ASSERT_EQ(again.Reload(true), 0);
    ASSERT_EQ(again.GetNRows(), fresh.GetNRows());
    SString value;
    ASSERT_TRUE(again.GetKeywordValue(SString("$P6S"), value, true));
    EXPECT_EQ(Str(value), "FL2 Lin");
    GParameter* fl4 = again.GetParm(5, false);
    GParameter* fl1 = again.GetParm(2, false);
    ASSERT_NE(fl4, nullptr);
    ASSERT_NE(fl1, nullptr);
    EXPECT_EQ(Str(fl4->Name()), "FL4");
    EXPECT_EQ(Str(fl4->Stain()), "FL2 Lin");
    EXPECT_FLOAT_EQ(fl1->GetDecades(), 4.0f);
    // The parameters are the second set's 32-bit ones.
    for (SInt16 p = 0; p < 8; ++p) {
        GParameter* mine = again.GetParm(p, false);
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(mine->GetDataLength(), 32) << p;
    }
}
