// Damaged copies of the real data files, made here byte for byte: a second
// data set whose TEXT does not hold together, descriptions that do not fit
// their DATA segment, and byte orders that name no order.
#include "Source/Data/FCSAndRelated/FCSFileStream.h"

#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/FCSAndRelated/FCSRealFileSupport.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace DamagedCopies {

const char* const kInconsistent = "This FCS file has inconsistent header information";
const char* const kNotFCS = "This file does not seem to be an FCS file.";
const char* const kNotEnoughEvents = "This file appears to be corrupt; there are not enough events";
const char* const kByteOrder = "This FCS file's byte order ($BYTEORD \"";

// What one read left.
struct Outcome {
    SInt16 result = 0;
    SInt16 parameters = 0;
    SInt32 events = 0;
    std::vector<std::vector<UInt16>> channels;
    std::vector<std::string> notices;
    std::string reason;
    std::string corrected;   // QY_CXPCorrection
    // Each parameter as read: name, stain, bits, range, gain, decades, offset.
    std::vector<std::string> described;
};

std::string Describe(GParameter* p, SInt32 bits)
{
    if (p == nullptr) return "(none)";
    std::ostringstream out;
    out << Str(p->Name()) << " | " << Str(p->Stain()) << " | " << bits << " bits | range " << p->GetDataRange(false)
        << " | gain " << p->GetGain() << " | decades " << p->GetDecades() << " | offset " << p->GetLogOffset();
    return out.str();
}

// The keyword key of the TEXT at textBegin renamed to one of the same
// length, so that no offset moves.
void RenameKey(std::string& file, size_t textBegin, const std::string& key, const std::string& renamed)
{
    ASSERT_EQ(key.size(), renamed.size());
    const char d = file[textBegin];
    const size_t at = file.find(d + key + d, textBegin);
    ASSERT_NE(at, std::string::npos) << key;
    file.replace(at + 1, key.size(), renamed);
}

size_t TextBeginAt(const std::string& file, size_t dataSet)
{
    return dataSet + std::stoul(file.substr(dataSet + 10, 8));
}

// The value of key in the TEXT at textBegin replaced by one of the same
// length, so that no offset moves.
void SetValue(std::string& file, size_t textBegin, const std::string& key, const std::string& value)
{
    const char d = file[textBegin];
    const std::string needle = d + key + d;
    size_t at = file.find(needle, textBegin);
    ASSERT_NE(at, std::string::npos) << key;
    at += needle.size();
    ASSERT_EQ(file.find(d, at) - at, value.size()) << key;
    file.replace(at, value.size(), value);
}

// The delimiter that ends key's value in the TEXT at textBegin.
size_t DelimiterAfter(const std::string& file, size_t textBegin, const std::string& key)
{
    const char d = file[textBegin];
    const size_t at = file.find(d + key + d, textBegin);
    return at == std::string::npos ? at : file.find(d, at + key.size() + 2);
}

bool Shown(const Outcome& o, const char* prefix)
{
    for (const std::string& n : o.notices)
        if (n.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace DamagedCopies

using namespace DamagedCopies;

class FCSDamagedRealFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFCSWorkerFunctions();
        savedPool = gMPTaskController;
        const std::string shared = RealDataDir();
        dir = shared.empty() ? std::string() : shared + "/fcs";
        if (dir.empty() || !std::filesystem::is_directory(dir)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    }
    void TearDown() override { gMPTaskController = savedPool; }

    std::string Original(const char* name) { return FCSRealFiles::ReadFile(dir + "/" + name); }

    FSSpec Write(const std::string& bytes)
    {
        const std::string path = folder.File("copy.fcs");
        WriteFileBytes(path, BytesOf(bytes));
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        return spec;
    }

    // The whole read, events included.
    Outcome Read(const std::string& bytes)
    {
        TheNotificationDouble().Reset();
        FSSpec spec = Write(bytes);
        FCSFileStream stream(spec, nullptr);
        stream.Open();
        Outcome o;
        o.result = stream.Parse(true, 0, false);
        o.parameters = stream.GetNParms();
        o.events = stream.GetNEvents();
        o.reason = Str(stream.GetFailureReason());
        for (SInt32 k = 0; o.result == 0 && k < o.parameters; ++k) {
            GParameter* p = stream.GetParm(k);
            const UInt16* data = p ? p->GetDataPtr() : nullptr;
            o.channels.emplace_back(data, data ? data + o.events : data);
            o.described.push_back(Describe(p, stream.GetParmBits(k)));
        }
        SString corrected;
        if (FFCSHeader* store = stream.GetFCSHeader(false))
            store->GetKeywordValue("QY_CXPCorrection", corrected);
        o.corrected = Str(corrected);
        stream.Close();
        for (const auto& n : TheNotificationDouble().notices) o.notices.push_back(n.message);
        return o;
    }

    // The whole read, the second data set of CXP files left aside when alone.
    Outcome ReadFirstSet(const std::string& bytes, bool alone = true)
    {
        ScopedAppPreferences prefs;
        prefs.Set(DT_IgnoreCXPFCS3)->DT_IgnoreCXPFCS3 = alone;
        return Read(bytes);
    }

    std::string dir;
    ScratchFolder folder;
    MPTaskController* savedPool = nullptr;
};

// The FC500 file holds its events twice: 10-bit in the first data set and
// 20-bit in the second. A second set that does not hold together must not be
// read, and above all its DATA must not be decoded with the first set's
// description: the first set is read, whole, with the inconsistency notice.
TEST_F(FCSDamagedRealFilesTest, DamagedSecondDataSetOfACXPFileReadsTheFirstSet)
{
    const std::string original = Original("Beckman_Coulter_-_Cytomics_FC500.LMD");
    ASSERT_FALSE(original.empty());
    const size_t second = 272906;
    ASSERT_EQ(original.compare(second, 3, "FCS"), 0);
    const size_t text = TextBeginAt(original, second);

    const Outcome firstSet = ReadFirstSet(original);
    ASSERT_EQ(firstSet.result, 0);
    ASSERT_EQ(firstSet.parameters, 4);
    ASSERT_EQ(firstSet.events, 27072);

    const Outcome sound = Read(original);
    ASSERT_EQ(sound.result, 0);
    EXPECT_EQ(sound.parameters, 8);
    EXPECT_EQ(sound.corrected, "Yes");
    EXPECT_TRUE(sound.notices.empty());

    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    const Case cases[] = {
        {"its first delimiter", [&](std::string& f) { f[text] = '|'; }},
        {"a delimiter inside it", [&](std::string& f) { f[DelimiterAfter(f, text, "$TOT")] = 'X'; }},
        {"$PAR naming a parameter it does not describe", [&](std::string& f) { SetValue(f, text, "$PAR", "9"); }},
        {"a keyword's name", [&](std::string& f) { f[f.find("$P8B", text) + 3] = 'C'; }},
        {"$TOT fewer than the DATA holds", [&](std::string& f) { SetValue(f, text, "$TOT", "17072"); }},
        {"$TOT more than the DATA holds", [&](std::string& f) { SetValue(f, text, "$TOT", "97072"); }},
        {"a width", [&](std::string& f) { SetValue(f, text, "$P1B", "16"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = original;
        c.damage(damaged);
        const Outcome o = Read(damaged);
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.parameters, 4);
        EXPECT_EQ(o.events, 27072);
        EXPECT_TRUE(o.channels == firstSet.channels);
        EXPECT_EQ(o.corrected, "");
        EXPECT_TRUE(Shown(o, kInconsistent));
    }
}

// The second data set of the FC500 file is read with its own keywords or
// not at all: the first set's pairs stay in the keyword store, and its byte
// order, its log amplifiers or its ranges must never describe the second
// set's parameters of the same numbers. A keyword the second TEXT leaves out
// that the reader can do without is read as absent (a byte order from the
// values, a linear amplifier), exactly as the undamaged set reads; one it
// needs ($PAR, $TOT, and $PnB and $PnR of each parameter) keeps the second
// set from being read, and the notice names the file and the keyword.
TEST_F(FCSDamagedRealFilesTest, SecondTextIsReadWithItsOwnKeywordsOrNotAtAll)
{
    const std::string original = Original("Beckman_Coulter_-_Cytomics_FC500.LMD");
    ASSERT_FALSE(original.empty());
    const size_t second = 272906;   // its $NEXTDATA
    ASSERT_EQ(original.compare(second, 3, "FCS"), 0);
    const size_t text = TextBeginAt(original, second);

    const Outcome firstSet = ReadFirstSet(original);
    ASSERT_EQ(firstSet.result, 0);
    ASSERT_EQ(firstSet.parameters, 4);
    const Outcome sound = Read(original);
    ASSERT_EQ(sound.result, 0);
    ASSERT_EQ(sound.parameters, 8);
    ASSERT_TRUE(sound.notices.empty());

    auto rename = [text](const char* key, const char* renamed) {
        return [=](std::string& f) { RenameKey(f, text, key, renamed); };
    };
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* missing;   // null: read as the undamaged second set
    };
    const Case cases[] = {
        {"no $BYTEORD", rename("$BYTEORD", "$BYTEORX"), nullptr},
        {"no $BYTEORD, the first set's most significant byte first",
         [&](std::string& f) {
             RenameKey(f, text, "$BYTEORD", "$BYTEORX");
             SetValue(f, TextBeginAt(f, 0), "$BYTEORD", "2,1");
         },
         nullptr},
        {"no $P3E, the first set's parameter 3 on a log amplifier", rename("$P3E", "$P3X"), nullptr},
        {"no $DATATYPE", rename("$DATATYPE", "$DATATYPX"), nullptr},
        {"no $P8R", rename("$P8R", "$P8X"), "$P8R"},
        {"$P5R damaged into $P1R", rename("$P5R", "$P1R"), "$P5R"},
        {"no $P8B", rename("$P8B", "$P8C"), "$P8B"},
        {"no $TOT", rename("$TOT", "$TOX"), "$TOT"},
        {"no $PAR", rename("$PAR", "$PAX"), "$PAR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = original;
        c.damage(damaged);
        ASSERT_NE(damaged, original);
        const Outcome o = Read(damaged);
        ASSERT_EQ(o.result, 0) << o.reason;
        for (const std::string& n : o.notices) EXPECT_NE(n.find("File \"copy.fcs\""), std::string::npos) << n;
        if (c.missing == nullptr) {
            EXPECT_EQ(o.corrected, "Yes");
            EXPECT_EQ(o.described, sound.described);
            EXPECT_TRUE(o.channels == sound.channels);
            continue;
        }
        // The first set, whole, as it reads alone.
        EXPECT_EQ(o.corrected, "");
        EXPECT_EQ(o.described, firstSet.described);
        EXPECT_TRUE(o.channels == firstSet.channels);
        ASSERT_EQ(o.notices.size(), 1u);
        EXPECT_EQ(o.notices[0].rfind(kInconsistent, 0), 0u) << o.notices[0];
        EXPECT_NE(o.notices[0].find("second data set"), std::string::npos) << o.notices[0];
        EXPECT_NE(o.notices[0].find(std::string("gives no ") + c.missing + " ("), std::string::npos) << o.notices[0];
    }
}

// $TOT events of the described width against the DATA segment: far fewer
// than the segment holds is a description that does not fit (refused, with
// the reason for the file check); a few padding bytes are read; more than
// the segment holds is read as far as it goes.
TEST_F(FCSDamagedRealFilesTest, DescriptionThatDoesNotFitItsDataSegment)
{
    struct Case {
        const char* what;
        const char* file;
        const char* key;
        const char* value;
        SInt16 result;
        SInt32 events;            // read when the result is 0, else described
        const char* notice;       // null: none
    };
    const Case cases[] = {
        {"undamaged", "Data001.fcs", "$TOT", "20949", 0, 20949, nullptr},
        {"$TOT a tiny part of the DATA", "Data001.fcs", "$TOT", "00949", kFCSErrBadStructure, 949, kNotFCS},
        {"a width one byte short", "Data001.fcs", "$P1B", "08", kFCSErrBadStructure, 20949, kNotFCS},
        {"floats, $TOT a tenth", "Yeast_B1_B01.fcs", "$TOT", "0100", kFCSErrBadStructure, 100, kNotFCS},
        {"floats, ten events of padding", "Yeast_B1_B01.fcs", "$TOT", "0990", 0, 990, nullptr},
        {"$TOT beyond the DATA", "Data001.fcs", "$TOT", "30949", 0, 20949, kNotEnoughEvents},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string original = Original(c.file);
        ASSERT_FALSE(original.empty());
        std::string damaged = original;
        SetValue(damaged, TextBeginAt(damaged, 0), c.key, c.value);
        const Outcome o = Read(damaged);
        EXPECT_EQ(o.result, c.result);
        if (c.notice == nullptr) {
            EXPECT_TRUE(o.notices.empty());
        } else {
            EXPECT_TRUE(Shown(o, c.notice));
        }
        // Whatever is told names the file it is about.
        for (const std::string& n : o.notices) {
            EXPECT_NE(n.find("File \"copy.fcs\""), std::string::npos) << n;
        }
        if (c.result == 0) {
            EXPECT_EQ(o.events, c.events);
            // The events read are the file's first ones, unchanged.
            const Outcome whole = Read(original);
            ASSERT_EQ(o.channels.size(), whole.channels.size());
            for (size_t k = 0; k < o.channels.size(); ++k) {
                EXPECT_TRUE(std::equal(o.channels[k].begin(), o.channels[k].end(), whole.channels[k].begin())) << k;
            }
            continue;
        }
        EXPECT_NE(o.reason.find("describes " + std::to_string(c.events) + " events"), std::string::npos)
            << o.reason;
        // Adding the file names it and gives the same reason.
        FSSpec spec = Write(damaged);
        SString title, reason;
        EXPECT_FALSE(FCSFileStream::CheckFCSFile(spec, title, &reason));
        EXPECT_EQ(Str(reason), o.reason);
    }
}

// Texts that name no byte order are read most significant byte first, as
// before, now with a notice; texts that name one give none.
TEST_F(FCSDamagedRealFilesTest, ByteOrderThatNamesNoOrderIsNoticed)
{
    struct Case {
        const char* file;         // its own $BYTEORD: "4,3,2,1" or "1,2,3,4"
        const char* value;        // as long as the file's own
        bool notice;
        const char* readAs;       // the order the values are read in
    };
    const Case cases[] = {
        {"Data001.fcs", "4,3,2,1", false, "4,3,2,1"},
        {"Data001.fcs", "4 3 2 1", false, "4,3,2,1"},
        {"Data001.fcs", "9,9,9,9", true, "4,3,2,1"},
        {"Data001.fcs", "2,1,4,3", true, "4,3,2,1"},
        {"Data001.fcs", "       ", true, "4,3,2,1"},
        {"3FITC_4PE_004.fcs", "1,2,3,4", false, "1,2,3,4"},
        {"3FITC_4PE_004.fcs", "1,2,3 4", true, "4,3,2,1"},
        {"3FITC_4PE_004.fcs", "1 2 3 4", false, "1,2,3,4"},
        {"3FITC_4PE_004.fcs", "9,9,9,9", true, "4,3,2,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " \"" + c.value + "\"");
        const std::string original = Original(c.file);
        ASSERT_FALSE(original.empty());
        std::string damaged = original;
        SetValue(damaged, TextBeginAt(damaged, 0), "$BYTEORD", c.value);
        const Outcome o = Read(damaged);
        ASSERT_EQ(o.result, 0);
        EXPECT_EQ(Shown(o, kByteOrder), c.notice);
        if (c.notice) {
            EXPECT_EQ(o.notices.size(), 1u);
            EXPECT_EQ(o.notices[0].rfind(std::string(kByteOrder) + c.value + "\")", 0), 0u) << o.notices[0];
        }
        std::string named = original;
        SetValue(named, TextBeginAt(named, 0), "$BYTEORD", c.readAs);
        const Outcome expected = Read(named);
        ASSERT_EQ(expected.result, 0);
        EXPECT_TRUE(o.channels == expected.channels);
    }
    // The two orders do differ on these files.
    std::string swapped = Original("3FITC_4PE_004.fcs");
    const Outcome little = Read(swapped);
    SetValue(swapped, TextBeginAt(swapped, 0), "$BYTEORD", "4,3,2,1");
    EXPECT_FALSE(Read(swapped).channels == little.channels);
}

// No file of the folder that reads today meets the new checks.
TEST_F(FCSDamagedRealFilesTest, UndamagedFilesGiveNeitherNotice)
{
    int read = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const std::string bytes = FCSRealFiles::ReadFile(entry.path());
        if (bytes.compare(0, 3, "FCS") != 0) continue;
        SCOPED_TRACE(entry.path().filename().string());
        const Outcome o = Read(bytes);
        EXPECT_NE(o.result, kFCSErrBadStructure) << o.reason;
        EXPECT_FALSE(Shown(o, kByteOrder));
        EXPECT_FALSE(Shown(o, kInconsistent));
        read += o.result == 0 ? 1 : 0;
    }
    EXPECT_GE(read, 30);
}

// A first TEXT whose keywords do not add up is never read as another layout:
// it is refused with the reason (the file check gives the same one), or read
// as its DATA holds it with a notice saying what does not fit.
TEST_F(FCSDamagedRealFilesTest, FirstTextThatDoesNotAddUpIsRefusedOrTold)
{
    const char* const fc500 = "Beckman_Coulter_-_Cytomics_FC500.LMD";
    const char* const fortessa = "FCS_3.0_Fortessa_PBS_Specimen_001_A1_A01.fcs";
    const char* const data001 = "Data001.fcs";
    const char* const kUnpaired = "its TEXT segment ends with a keyword that has no value";
    auto at = [](std::string& f, const char* key) { return DelimiterAfter(f, TextBeginAt(f, 0), key); };
    auto set = [](std::string& f, const char* key, const char* value) { SetValue(f, TextBeginAt(f, 0), key, value); };
    enum Expect { kRefused, kReadWithNotice, kReadQuietly };
    struct Case {
        const char* what;
        const char* file;
        std::function<void(std::string&)> damage;
        Expect expect;
        const char* said;          // in the reason (refused) or the notice (read)
        bool firstSetOnly = false; // read: as the file's first data set alone
    };
    const Case cases[] = {
        {"a delimiter lost among the parameter keywords", fc500, [&](std::string& f) { f[at(f, "$P2N")] = 'X'; },
         kRefused, "gives no $PAR"},
        {"a delimiter lost among the first parameter's keywords", fortessa,
         [&](std::string& f) { f[at(f, "$P1N")] = 'X'; }, kRefused, "B (the bits of each value) for parameter"},
        {"a delimiter lost after $PAR", fc500, [&](std::string& f) { f[at(f, "$SYS")] = 'X'; }, kReadWithNotice,
         kUnpaired, true},
        {"a delimiter added in a free keyword's value", fortessa,
         [&](std::string& f) { f[f.find("FACSDiva", TextBeginAt(f, 0))] = '\x0c'; }, kRefused,
         "B (the bits of each value) for parameter"},
        {"$PAR naming a parameter it does not describe", fortessa, [&](std::string& f) { set(f, "$PAR", "12"); },
         kRefused, "describes 12 parameters but gives no $P12N"},
        {"$PAR not a number", fortessa, [&](std::string& f) { set(f, "$PAR", "XI"); }, kRefused,
         "$PAR \"XI\" is not a number of parameters"},
        // The second data set describes itself: a first one that does not add
        // up is not what is read.
        {"$PAR of the first set's TEXT damaged", fc500, [&](std::string& f) { set(f, "$PAR", "X"); }, kReadQuietly,
         nullptr},
        {"$PAR one short of the parameters described and held", fortessa,
         [&](std::string& f) { set(f, "$PAR", "10"); }, kReadWithNotice,
         "its $PAR gives 10 parameters, but its TEXT describes 11"},
        {"a width one bit short, making the values bit-packed", data001, [&](std::string& f) { set(f, "$P1B", "15"); },
         kRefused, "describes 20949 events in 248770 bytes"},
        {"$NEXTDATA leading nowhere", fc500, [&](std::string& f) { set(f, "$NEXTDATA", "272907"); }, kReadWithNotice,
         "its $NEXTDATA (272907) leads to no second data set", true},
        // Odd but consistent: an FCS 2.0 TEXT may leave $TOT out.
        {"$TOT absent from an FCS 2.0 TEXT", data001,
         [&](std::string& f) { f[f.find("$TOT", TextBeginAt(f, 0)) + 3] = 'X'; }, kReadQuietly, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string original = Original(c.file);
        ASSERT_FALSE(original.empty());
        std::string damaged = original;
        c.damage(damaged);
        ASSERT_NE(damaged, original);
        const Outcome o = Read(damaged);
        for (const std::string& n : o.notices) EXPECT_NE(n.find("File \"copy.fcs\""), std::string::npos) << n;
        if (c.expect == kRefused) {
            EXPECT_EQ(o.result, kFCSErrBadStructure);
            EXPECT_NE(o.reason.find(c.said), std::string::npos) << o.reason;
            EXPECT_TRUE(Shown(o, kNotFCS));
            FSSpec spec = Write(damaged);
            SString title, reason;
            EXPECT_FALSE(FCSFileStream::CheckFCSFile(spec, title, &reason));
            EXPECT_EQ(Str(reason), o.reason);
            continue;
        }
        ASSERT_EQ(o.result, 0) << o.reason;
        const Outcome expected = ReadFirstSet(original, c.firstSetOnly);
        EXPECT_EQ(o.parameters, expected.parameters);
        EXPECT_EQ(o.events, expected.events);
        EXPECT_TRUE(o.channels == expected.channels);
        if (c.expect == kReadQuietly) {
            EXPECT_TRUE(o.notices.empty());
        } else {
            ASSERT_EQ(o.notices.size(), 1u);
            EXPECT_EQ(o.notices[0].rfind(kInconsistent, 0), 0u) << o.notices[0];
            EXPECT_NE(o.notices[0].find(c.said), std::string::npos) << o.notices[0];
        }
    }
}
