/*
 * Checks how FCS data files and their keyword TEXT are read, by feeding small made-up files to the
 * streams and comparing the outcome. The usual path is an FCSFixture turned into bytes by
 * BuildFCS, written to a scratch folder, opened as an FCSFileStream and parsed; result code,
 * parameters, keyword store and notices are then compared. Later tests cover the system's text
 * data files, file kinds, relocation and streams over memory. Notices, preferences, failed-check
 * reports and the relocation service are shared between cases, so tests clear or restore them
 * where an earlier case could colour a later one.
 */
#include "Source/Data/FCSAndRelated/FCSStream.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/FCSAndRelated/FCSHandleStream.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/SampleInfo.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Drops the found-or-not result of GetKeywordValue, so a missing keyword and one with an empty
// value look alike here. Tests that must tell the two apart call GetKeywordValue themselves.
std::string Value(FFCSHeader* store, const char* key)
{
    SString v;
    store->GetKeywordValue(key, v);
    return Str(v);
}

// gtest makes a new object of this class for each test, so folder and preferences start afresh
// each time. The helpers build on one another: ParseFixture calls Write, then OpenStream, then
// Parse.
class FCSStreamTest : public ::testing::Test {
protected:
    // gtest calls this even when a failed ASSERT has left the test body early, so a preference
    // changed by one test does not reach the next.
    void TearDown() override { prefs.Restore(); }

    // The caller names a preference twice: its id goes in here, and the field of the same name is
    // then written in the record returned.
    PreferencesRecord* Prefs(UInt32 id) { return prefs.Set(id); }

    // The default name means a second call in one test replaces the first file. Files that must
    // exist side by side need names of their own, and a test may reopen the last one as
    // folder.File("t.fcs").
    std::string Write(const std::string& bytes, const std::string& name = "t.fcs")
    {
        std::string path = folder.File(name);
        WriteFileBytes(path, BytesOf(bytes));
        return path;
    }

    // Opens the file but parses nothing, so a test can call ReadFCSHeader alone or choose its own
    // arguments for Parse. The sample goes in as a plain pointer and stays the test's own; it is
    // needed only where stored keywords are to be held against the file's.
    std::unique_ptr<FCSFileStream> OpenStream(const std::string& path, FSample* sample = nullptr)
    {
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        auto stream = std::make_unique<FCSFileStream>(spec, sample);
        stream->Open();
        return stream;
    }

    // Parse without events.
    SInt16 ParseFixture(const FCSFixture& f, std::unique_ptr<FCSFileStream>& stream,
                        FSample* sample = nullptr)
    {
        // The right side runs first: the new file is written and opened while the caller's former
        // stream still exists, and the assignment then destroys that one. A store or parameter
        // pointer taken from the former stream must not be used after this call.
        stream = OpenStream(Write(BuildFCS(f)), sample);
        // The first argument says whether events are read too. Without them a file needs no DATA,
        // so the keyword tests can leave it out; tests about the events call Parse(true, 0, false)
        // themselves.
        return stream->Parse(false, 0, false);
    }

    // Copies the messages in the order they were given, so back() is the latest one.
    std::vector<std::string> NoticeTexts()
    {
        std::vector<std::string> out;
        for (const auto& n : TheNotificationDouble().notices)
            out.push_back(n.message);
        return out;
    }
    ::testing::AssertionResult NoticeStartsWith(const std::string& prefix)
    {
        // Gathers the notices that did not match, so that a failure lists what was shown instead.
        // Notices from earlier in the test count as well, which is why loops reset the double
        // before each case.
        std::string shown;
        for (const auto& n : TheNotificationDouble().notices) {
            // Searching backwards from position 0 can match only at the start of the message, so
            // this tests for a prefix without scanning the rest.
            if (n.message.rfind(prefix, 0) == 0)
                return ::testing::AssertionSuccess();
            shown += "[" + n.message + "] ";
        }
        return ::testing::AssertionFailure() << "notices shown: " << shown;
    }

    ScratchFolder folder;
    ScopedAppPreferences prefs;
};

// Compared as a prefix, so the notice may go on after this sentence.
const char* const kNotFCS = "This file does not seem to be an FCS file.";

// ---- HEADER ----------------------------------------------------------------------------------

TEST_F(FCSStreamTest, HeaderVersionsAndPrefix)
{
    // Two refusals are told apart: 4000 when the file does not begin with FCS in either case, 4001
    // when it does but the version is not accepted, here 3.3, 0.9 and x.y. A blank before the
    // number is allowed, as in "FCS 2.5". Each version text is padded to ten characters, and value
    // is compared only where the result is 0.
    struct Case {
        const char* version;
        SInt16 result;
        float value;
    } cases[] = {
        {"FCS3.2    ", 0, 3.2f}, {"FCS3.1    ", 0, 3.1f}, {"fcs3.0    ", 0, 3.0f},
        {"FCS2.0    ", 0, 2.0f}, {"FCS1.0    ", 0, 1.0f}, {"FCS 2.5   ", 0, 2.5f},
        {"FCS3.3    ", 4001, 0}, {"FCS0.9    ", 4001, 0}, {"FCSx.y    ", 4001, 0},
        {"XYZ3.0    ", 4000, 0}, {"FC3.0     ", 4000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        FCSFixture f;
        f.version = c.version;
        f.keywords = ListModeKeywords(1, 1);
        // One parameter, one event and 16 bits make two bytes, so the DATA agrees with the
        // keywords.
        f.data = std::string(2, '\0');
        auto stream = OpenStream(Write(BuildFCS(f)));
        // Only the HEADER is read, so the result cannot come from the TEXT or the DATA.
        EXPECT_EQ(stream->ReadFCSHeader(0), c.result);
        if (c.result == 0) {
            EXPECT_FLOAT_EQ(stream->GetFCSVersion(), c.value);
        }
    }
}

// Offsets count from the first byte of the file, and an end names the last byte of its segment. An
// empty segment therefore ends one before it begins, which is accepted, while an end 5 below the
// begin is refused.
TEST_F(FCSStreamTest, HeaderOffsetRules)
{
    FCSFixture base;
    base.keywords = ListModeKeywords(1, 2);
    base.data = std::string(4, '\1');
    const long size = static_cast<long>(BuildFCS(base).size());
    // The 4 bytes of DATA close the file, so they run from size - 4 to size - 1. An end of size,
    // one byte too far, is still accepted; size + 1 is refused.
    const long dataBegin = size - 4;
    // In the offset fields -1 keeps what BuildFCS works out and -2 leaves the field blank; other
    // numbers are written as given. That is why the negative offset is tried with -5.
    struct Case {
        const char* what;
        long textBegin, textEnd, dataBegin, dataEnd;
        SInt16 result;
    } cases[] = {
        {"as written", -1, -1, -1, -1, 0},
        {"TEXT begin after its end", 100, 90, -1, -1, 4000},
        {"TEXT end beyond the file", -1, size + 5, -1, -1, 4000},
        {"DATA end below its begin", -1, -1, dataBegin, dataBegin - 5, 4000},
        {"DATA empty (begin = end + 1)", -1, -1, dataBegin, dataBegin - 1, 0},
        {"DATA of one byte (end = begin)", -1, -1, dataBegin, dataBegin, 0},
        {"negative offset", -1, -1, -5, -1, 4000},
        {"DATA end beyond the file", -1, -1, -1, size + 1, 4000},
        {"DATA end one past the last byte", -1, -1, -1, size, 0},
        {"DATA fields blank", -1, -1, -2, -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Works on a copy, so the offsets of one case do not stay behind for the next.
        FCSFixture f = base;
        f.textBegin = c.textBegin;
        f.textEnd = c.textEnd;
        f.dataBegin = c.dataBegin;
        f.dataEnd = c.dataEnd;
        auto stream = OpenStream(Write(BuildFCS(f)));
        EXPECT_EQ(stream->ReadFCSHeader(0), c.result);
    }
}

// Tries an empty file, one of three bytes and one that stops in the middle of the HEADER. The last
// has a readable version, yet the result is still 4000 and not 4001, because the HEADER is not
// whole.
TEST_F(FCSStreamTest, ShortOrEmptyFilesAreNotFCS)
{
    for (std::string bytes : {std::string(), std::string("FCS"), std::string("FCS3.0      58     100")}) {
        SCOPED_TRACE(bytes);
        auto stream = OpenStream(Write(bytes));
        EXPECT_EQ(stream->Parse(false, 0, false), 4000);
        // Notices pile up over the three cases, so the latest is the one to look at.
        EXPECT_EQ(NoticeTexts().back().rfind(kNotFCS, 0), 0u);
    }
}

// ---- DATA offsets from HEADER and keywords -------------------------------------------------------

TEST_F(FCSStreamTest, LargeFileOffsetsComeFromKeywordsOnlyWhereTheHeaderHasZero)
{
    // Two parameters, three events and 2 bytes a value make the 12 bytes of DATA. With
    // dataKeywords set, the TEXT also gives the offsets in $BEGINDATA and $ENDDATA.
    FCSFixture f;
    f.keywords = ListModeKeywords(2, 3);
    f.data = std::string(12, '\2');
    f.dataKeywords = true;
    // The gap makes room for the last case, whose DATA begins 2 bytes early. Without it that begin
    // could fall inside the TEXT, which is refused.
    f.gap = 7;
    const std::string whole = BuildFCS(f);
    const long trueBegin = static_cast<long>(whole.size()) - 12;
    const long trueEnd = static_cast<long>(whole.size()) - 1;

    // Each end is settled by itself: a HEADER field that is 0 or blank takes its keyword's number,
    // any other field stands. The last case moves both HEADER offsets back by 2, so a reader that
    // preferred the keywords would give trueBegin instead of trueBegin - 2.
    struct Case {
        const char* what;
        long headerBegin, headerEnd;
        long begin, end;
    } cases[] = {
        {"both blank", -2, -2, trueBegin, trueEnd},
        {"both 0", 0, 0, trueBegin, trueEnd},
        {"only the end 0 (this system's writer)", -1, 0, trueBegin, trueEnd},
        {"only the begin 0", 0, -1, trueBegin, trueEnd},
        {"HEADER given: keywords ignored", trueBegin - 2, trueEnd - 2, trueBegin - 2, trueEnd - 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FCSFixture g = f;
        g.dataBegin = c.headerBegin;
        g.dataEnd = c.headerEnd;
        std::unique_ptr<FCSFileStream> stream;
        ASSERT_EQ(ParseFixture(g, stream), 0);
        SInt32 tb, te, db, de;
        // Fills all four by reference; the first two are the TEXT's and are not compared here.
        stream->GetSectionPtrs(tb, te, db, de);
        EXPECT_EQ(db, c.begin);
        EXPECT_EQ(de, c.end);
    }
}

// These files are parsed with their events, which need a DATA segment that lies within the file
// and outside HEADER and TEXT. The fixed fields of the HEADER take the first 58 bytes, so a begin
// of 10 falls inside it, and 70 falls inside the TEXT.
TEST_F(FCSStreamTest, DataOffsetsThatCannotBeTrustedRefuseTheFile)
{
    FCSFixture f;
    f.keywords = ListModeKeywords(1, 2);
    f.data = std::string(4, '\3');
    // Measured without the extra keywords. The two cases that use size add none, so size - 1 is
    // the last byte of their files.
    const long size = static_cast<long>(BuildFCS(f).size());
    struct Case {
        const char* what;
        KeywordPairs extra;
        long headerBegin, headerEnd;
    } cases[] = {
        {"keyword end beyond the file", {{"$BEGINDATA", "100"}, {"$ENDDATA", "99999999"}}, 0, 0},
        {"DATA inside the TEXT", {}, 70, size - 1},
        {"DATA inside the HEADER", {}, 10, size - 1},
        {"negative keyword offset", {{"$BEGINDATA", "-5"}, {"$ENDDATA", "3"}}, 0, 0},
        {"no DATA offsets anywhere", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FCSFixture g = f;
        for (const auto& p : c.extra)
            g.keywords.push_back(p);
        g.dataBegin = c.headerBegin;
        g.dataEnd = c.headerEnd;
        auto stream = OpenStream(Write(BuildFCS(g)));
        // Without this the notice of the case before would satisfy the check below.
        TheNotificationDouble().Reset();
        EXPECT_EQ(stream->Parse(true, 0, false), 4000);
        EXPECT_TRUE(NoticeStartsWith(kNotFCS));
    }
}

// The keywords claim 2000000000 events of 4 bytes, far more than the file holds. That count still
// fits a signed 32-bit number, so it is the length of the DATA that cuts it: 40 / 4 = 10 events.
TEST_F(FCSStreamTest, EventCountBeyondTheDataIsCutBeforeMemoryIsTaken)
{
    FCSFixture f;
    f.keywords = ListModeKeywords(2, 2000000000);
    f.data = std::string(40, '\0');   // room for 10 events of 2 x 16 bits
    std::unique_ptr<FCSFileStream> stream;
    stream = OpenStream(Write(BuildFCS(f)));
    // The result code is left open here; the test holds the reader to the reduced count and to the
    // notice.
    stream->Parse(true, 0, false);
    EXPECT_EQ(stream->GetNEvents(), 10);
    EXPECT_TRUE(NoticeStartsWith("This file appears to be corrupt"));
}

// ---- TEXT ----------------------------------------------------------------------------------

TEST_F(FCSStreamTest, TextQuirksOfRealWriters)
{
    // The text goes into the file as it stands, so each case brings its own delimiter as its first
    // byte. Within a token a doubled delimiter stands for one, so a||b reads as a|b.
    struct Case {
        const char* what;
        std::string text;
        const char* key;
        const char* value;
    } cases[] = {
        {"escaped delimiter", "|$PAR|1|$P1N|a||b|$TOT|0|", "$P1N", "a|b"},
        {"no final delimiter", "/$PAR/1/$TOT/0/$P1N/FSC", "$P1N", "FSC"},
        {"repeated keyword: last wins", "/$PAR/1/$P1N/one/$TOT/0/$P1N/two/", "$P1N", "two"},
        {"blank padding after the last delimiter", "/$PAR/1/$TOT/0/$P1N/FSC/    ", "$P1N", "FSC"},
        {"form feed delimiter", "\f$PAR\f1\f$TOT\f0\f$P1N\fFSC\f", "$P1N", "FSC"},
        {"keyword with leading spaces is kept as written", "/$PAR/1/$TOT/0/  MYKEY/v/", "  MYKEY", "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FCSFixture f;
        f.rawText = c.text;
        // No DATA is given anywhere. Parsing without events accepts that, whereas the same lack is
        // refused with 4000 when events are asked for.
        f.dataBegin = 0;
        f.dataEnd = 0;
        std::unique_ptr<FCSFileStream> stream;
        ASSERT_EQ(ParseFixture(f, stream), 0);
        // The store stays the stream's, so it is used only while that stream lives.
        FFCSHeader* store = stream->GetFCSHeader(false);
        EXPECT_EQ(Value(store, c.key), c.value);
    }
}

TEST_F(FCSStreamTest, NulDelimiterParsesLikeAnyOther)
{
    FCSFixture f;
    // The length is passed because the string would otherwise stop at its first byte, which is
    // NUL. The literal is split before the digits 1 and 0, as "\01" and "\00" would each be a
    // single octal escape. The count of 25 takes in the NUL that closes the literal.
    f.rawText = std::string("\0$PAR\0" "1\0$P1N\0a\1b\0$TOT\0" "0\0", 25);
    f.dataBegin = f.dataEnd = 0;
    std::unique_ptr<FCSFileStream> stream;
    ASSERT_EQ(ParseFixture(f, stream), 0);
    EXPECT_EQ(stream->GetNParms(), 1);
    // Byte 1 became 2, which the store drops when the value is fetched.
    EXPECT_EQ(Str(stream->GetParm(0)->Name()), "ab");
    EXPECT_EQ(stream->GetNEvents(), 0);
    // $PAR, $P1N and $TOT: the extra NUL at the end adds no keyword.
    EXPECT_EQ(stream->GetFCSHeader(false)->GetCount(), 3u);
}

TEST_F(FCSStreamTest, EmptyValueAsDoubledDelimiterDoesNotBreakTheFollowingPairs)
{
    // "$P1S" has an empty value written as two delimiters: the pair reads as
    // one value holding a delimiter, and parsing goes on in step.
    FCSFixture f;
    // With escaping off, the empty value leaves two delimiters side by side, which are the same
    // bytes as one escaped delimiter. The reader cannot tell the two apart.
    f.escape = false;
    f.keywords = {{"$PAR", "1"}, {"$P1N", "FSC"}, {"$P1S", ""}, {"$TOT", "0"}};
    f.dataBegin = f.dataEnd = 0;
    std::unique_ptr<FCSFileStream> stream;
    ASSERT_EQ(ParseFixture(f, stream), 0);
    EXPECT_EQ(stream->GetNParms(), 1);
    EXPECT_EQ(Str(stream->GetParm(0)->Name()), "FSC");
}

// What keywords do, in the forms writers really use (case, blanks, signs,
// control bytes, numbers that are no plain digits): the result, and where
// given what the TEXT leaves (events, parameters, type, mode and order,
// analysis offsets, title, each parameter), taken from the reader before its
// handlers read keywords in place.
// What the keywords set up in a stream: counts, kinds, title and each
// parameter's description.
static std::string DescribeStream(FCSStream& s)
{
    // Builds one line: events, parameters, then data type, mode and byte order as three digits run
    // together, the analysis offsets and the title in brackets. So "7 2 222 0-0 [a.fcs]" is 7
    // events, 2 parameters and the codes 2, 2 and 2. It also describes a stream whose parse was
    // refused.
    std::string out = std::to_string(s.GetNEvents()) + " " + std::to_string(s.GetNParms()) + " " +
                      std::to_string(s.GetDataType()) + std::to_string(s.GetMode()) +
                      std::to_string(s.GetByteOrder()) + " " + std::to_string(s.GetAnalysisBegin()) + "-" +
                      std::to_string(s.GetAnalysisEnd());
    SString title;
    s.GetTitle(title);
    out += " [" + Str(title) + "]";
    for (SInt16 i = 0; i < s.GetNParms(); ++i) {
        GParameter* p = s.GetParm(i);
        // Holds gain, range, bits, logarithmic offset and decades, in that order. The last two
        // stand the other way round in $PnE: "4,1" is shown as 1,4. %g drops trailing zeros, so a
        // gain of 2.000 is shown as 2, and snprintf cuts a text that is too long instead of
        // writing past the array.
        char numbers[80];
        // A parameter without $PnB has no range to ask for.
        std::snprintf(numbers, sizeof numbers, "%g,%u,%d,%g,%g", p->GetGain(),
                      p->GetDataLength() > 0 ? p->GetDataRange(false) : 0u, s.GetParmBits(i),
                      p->GetLogOffset(), p->GetDecades());
        out += " " + Str(p->Name()) + "|" + Str(p->Stain()) + "|" + numbers;
    }
    return out;
}

// Each row names just the keywords it needs, so what is left at its default shows as well: no $PAR
// gives no parameters, no $PnN gives the name P and the number, and no title keyword gives
// "Untitled Sample".
TEST_F(FCSStreamTest, KeywordEffects)
{
    // Numbers are read leniently: " 2" is 2, "+5" is 5, a range of 1500.9 is 1500, a $PAR of 2.9
    // is 2, and a $TOT beyond 32 bits stops at 2147483647. A gain of 0 or below falls back to 1.
    // "#P2HI" 512 with a range of 1024 gives the gain 2.
    struct Case {
        const char* what;
        // Control bytes inside a token are dropped, so "1\x02" "2" counts as 12. Such literals are
        // split because a hex escape takes in every hex digit that follows it: "\x01AR" would
        // swallow the A.
        KeywordPairs keywords;
        SInt16 result;
        // Null means the description is not compared. It may be given for a refused file too, as
        // with " I" for $DATATYPE, to fix what the stream holds after the refusal.
        const char* left = nullptr;
        char delimiter = '/';
    } cases[] = {
        {"$ENCRYPT none", {{"$ENCRYPT", "none"}}, 0},
        {"$ENCRYPT DES", {{"$ENCRYPT", "DES"}}, 4006},
        {"$BYTEORD PDP-11", {{"$BYTEORD", "3,4,1,2"}}, 4012},
        {"$BYTEORD PDP-11 short form", {{"$BYTEORD", "3412"}}, 4012},
        {"$DATATYPE unknown", {{"$DATATYPE", "Q"}}, 4002},
        {"$MODE unknown", {{"$MODE", "X"}}, 4002},
        {"$PAR negative", {{"$PAR", "-3"}}, 4002},
        {"$PAR beyond any instrument", {{"$PAR", "99999999"}}, 4002},
        {"$TOT negative", {{"$TOT", "-1"}}, 4002},
        {"standard keywords of any case", {{"$par", "2"}, {"$Tot", "7"}, {"$datatype", "f"}, {"$mode", "l"},
                                           {"$byteord", "1,2,3,4"}, {"$fil", "a.fcs"}}, 0,
         "7 2 222 0-0 [a.fcs] P1||1,262144,32,0,0 P2||1,262144,32,0,0"},
        {"numbers with blanks and signs", {{"$PAR", " 2"}, {"$TOT", "+5"}, {"$P1B", " 16"}, {"$P1R", "1500.9"},
                                           {"$P2R", " 1024 "}, {"$P2B", "08"}, {"$P1G", "+2"}, {"$P2G", "0"}}, 0,
         "5 2 020 0-0 [Untitled Sample] P1||2,1500,16,0,0 P2||1,1024,8,0,0"},
        {"control bytes inside keywords and values", {{"$P\x01" "AR", "2"}, {"$TOT", "1\x02" "2"},
                                                      {"$P1\x1F" "N", "F\x03SC"}, {"$P2S", "\tCD4\r\n"},
                                                      {"#TI\x05TLE", "T\x01itle"}}, 0,
         "12 2 020 0-0 [Title] FSC||1,0,0,0,0 P2|CD4|1,0,0,0,0"},
        {"parameter keywords of odd forms", {{"$PAR", "2"}, {"$P1", "x"}, {"$P1NX", "y"}, {"$P2E", "4,1"},
                                             {"$P2n", "lower"}, {"$P01N", "Lead"}, {"$P2Q", "z"}}, 0,
         "0 2 020 0-0 [Untitled Sample] Lead||1,0,0,0,0 P2||1,0,0,1,4"},
        {"gate, region and unknown standard keywords", {{"$PAR", "1"}, {"$G1E", "x"}, {"$R1I", "y"}, {"$GATING", "g"},
                                                        {"$PK", "1"}, {"$X", "2"}, {"$", "3"}}, 0,
         "0 1 020 0-0 [Untitled Sample] P1||1,0,0,0,0"},
        {"gains written as reals", {{"$PAR", "3"}, {"$P1G", "2.000"}, {"$P2G", "0.0"}, {"$P3G", "3."}}, 0,
         "0 3 020 0-0 [Untitled Sample] P1||2,0,0,0,0 P2||1,0,0,0,0 P3||3,0,0,0,0"},
        {"gains, amplifiers and byte order as texts", {{"$PAR", "3"}, {"$BYTEORD", "4,3,2,1"}, {"$P1G", "0.01"},
                                                       {"$P2G", "0.01"}, {"$P3G", "-2.5"}, {"$P1E", "0,0"},
                                                       {"$P2E", "2,0.5"}, {"$P3E", "0,1"}}, 0,
         "0 3 021 0-0 [Untitled Sample] P1||0.01,0,0,0,0 P2||0.01,0,0,0.5,2 P3||1,0,0,1,0"},
        {"titles of any case", {{"sample id", "S1"}, {"#Title", " "}}, 0,
         "0 0 020 0-0 [S1]"},
        {"high and low keywords", {{"$PAR", "2"}, {"$P2B", "16"}, {"$P2R", "1024"}, {"#P2HI", " 512"},
                                   {"#P1Lo", "2.5"}, {"#P3", "9"}, {"#PXHI", "9"}}, 0,
         "0 2 020 0-0 [Untitled Sample] P1||1,0,0,2.5,0 P2||2,1024,16,0,0"},
        {"offsets of a keyword with blanks", {{"$PAR", "1"}, {"$BEGINANALYSIS", " 12"}, {"$ENDANALYSIS", "x"}}, 0,
         "0 1 020 12-0 [Untitled Sample] P1||1,0,0,0,0"},
        {"$ENCRYPT of another case", {{"$Encrypt", "NoNe"}}, 0,
         "0 0 020 0-0 [Untitled Sample]"},
        {"$TOT beyond 32 bits", {{"$TOT", "99999999999"}}, 0,
         "2147483647 0 020 0-0 [Untitled Sample]"},
        {"$PAR of a real", {{"$PAR", "2.9"}}, 0,
         "0 2 020 0-0 [Untitled Sample] P1||1,0,0,0,0 P2||1,0,0,0,0"},
        {"$DATATYPE blank", {{"$DATATYPE", " I"}}, 4002,
         "0 0 020 0-0 [Untitled Sample]"},
        // A control byte as the delimiter: only those between tokens are no
        // part of a value; a doubled one inside a value is dropped like any.
        {"a form feed as the delimiter", {{"$PAR", "2"}, {"$TOT", "3"}, {"$P1N", "FSC"}, {"$P2S", "CD4"}}, 0,
         "3 2 020 0-0 [Untitled Sample] FSC||1,0,0,0,0 P2|CD4|1,0,0,0,0", '\f'},
        {"a form feed inside a value", {{"$PAR", "1"}, {"$P1N", "F\fSC"}}, 0,
         "0 1 020 0-0 [Untitled Sample] FSC||1,0,0,0,0", '\f'},
        {"other control bytes with a form feed as the delimiter", {{"$PAR", "2"}, {"$P1N", "F\tSC"}, {"$P2S", "CD\r4"}}, 0,
         "0 2 020 0-0 [Untitled Sample] FSC||1,0,0,0,0 P2|CD4|1,0,0,0,0", '\f'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FCSFixture f;
        f.keywords = c.keywords;
        // The delimiter can itself be a control byte. With a form feed the separators must still
        // split the tokens, while a form feed within a value is doubled by the fixture and then
        // dropped, so "F\fSC" gives FSC.
        f.delimiter = c.delimiter;
        f.dataBegin = f.dataEnd = 0;
        std::unique_ptr<FCSFileStream> stream;
        TheNotificationDouble().Reset();
        EXPECT_EQ(ParseFixture(f, stream), c.result);
        if (c.result != 0) {
            EXPECT_TRUE(NoticeStartsWith(kNotFCS));
        }
        if (c.left != nullptr) {
            EXPECT_EQ(DescribeStream(*stream), c.left);
        }
        // The same file again, its keywords now met before.
        std::unique_ptr<FCSFileStream> again;
        // The same bytes go to the same path while the first stream is still open. Result and
        // description must not change because the reader has already seen these keywords.
        EXPECT_EQ(ParseFixture(f, again), c.result);
        if (c.left != nullptr) {
            EXPECT_EQ(DescribeStream(*again), c.left);
        }
    }
}

// Guards against values carried over from one file to the next. Refusals count too: the second
// file of two of the pairs is turned down, for $ENCRYPT DES and for $DATATYPE Q, and must be
// turned down in the same way whatever was read before it.
TEST_F(FCSStreamTest, FilesOfTheSameKeywordsReadInARowSetUpWhatEachSetsUpAlone)
{
    // The second file of each pair holds the first's keywords with other
    // values; each is read after the first, and alone after another file.
    const std::pair<KeywordPairs, KeywordPairs> cases[] = {
        {{{"$PAR", "2"}, {"$TOT", "5"}, {"$P1N", "FSC"}, {"$P2N", "SSC"}, {"$P1B", "16"}, {"$P2R", "1024"},
          {"#P2HI", "512"}, {"#TITLE", "A"}, {"$BYTEORD", "1,2"}, {"$P1G", "2"}, {"Other", "x"}},
         {{"$PAR", "3"}, {"$TOT", "7"}, {"$P1N", "SSC"}, {"$P2N", "SSC"}, {"$P1B", "8"}, {"$P2R", "1.5E3"},
          {"#P2HI", "1000"}, {"#TITLE", " "}, {"$BYTEORD", "2,1"}, {"$P1G", "0.5"}, {"Other", "y"}}},
        {{{"$PAR", "1"}, {"$ENCRYPT", "NONE"}, {"$P1S", "CD4"}, {"#P1LO", "1"}},
         {{"$PAR", "1"}, {"$ENCRYPT", "DES"}, {"$P1S", "CD8"}, {"#P1LO", "2"}}},
        {{{"$PAR", "2"}, {"$BYTEORD", "4,3,2,1"}, {"$P1G", "0.01"}, {"$P2G", "0.01"}, {"$P1E", "0,0"}, {"$P2S", " CD4 "}},
         {{"$PAR", "2"}, {"$BYTEORD", "1,2,3,4"}, {"$P1G", "0.02"}, {"$P2G", "-1.5"}, {"$P1E", "3,0"}, {"$P2S", "CD8\t"}}},
        {{{"$PAR", "1"}, {"$DATATYPE", "F"}, {"SAMPLE ID", "S1"}, {"$P2N", "Late"}},
         {{"$PAR", "1"}, {"$DATATYPE", "Q"}, {"SAMPLE ID", "S2"}, {"$P2N", "Later"}}},
    };
    // Hands the description back through its second argument and returns the code without checking
    // it, since some of these files are meant to be refused. The stream ends with the call, so
    // nothing passes from read to read through the stream object itself.
    auto read = [this](const KeywordPairs& keywords, std::string& described) {
        FCSFixture f;
        f.keywords = keywords;
        f.dataBegin = f.dataEnd = 0;
        std::unique_ptr<FCSFileStream> stream;
        const SInt16 result = ParseFixture(f, stream);
        described = DescribeStream(*stream);
        return result;
    };
    for (const auto& [first, second] : cases) {
        std::string afterFirst, alone, ignored;
        // Only the reading matters here, not what it gives: it puts a file of the same keywords
        // right before the second one.
        read(first, ignored);
        const SInt16 result = read(second, afterFirst);
        // A file with another list of keywords comes in between, so the next read of the second
        // file does not directly follow one of its own kind.
        read({{"$PAR", "1"}, {"Unrelated", "1"}}, ignored);
        EXPECT_EQ(read(second, alone), result);
        EXPECT_EQ(afterFirst, alone);
    }
}

TEST_F(FCSStreamTest, ByteOrderModeAndDataType)
{
    // Commas and blanks may be missing or added: "12", "1,2" and "1, 2, 3, 4" are all
    // little-endian. A lone "1" is not, and gives big-endian.
    struct Case {
        const char* byteOrder;
        UInt8 order;
    } orders[] = {{"1,2,3,4", orderLittleEndian}, {"1,2", orderLittleEndian}, {"12", orderLittleEndian},
                  {"1234", orderLittleEndian},    {"4,3,2,1", orderBigEndian},  {"2,1", orderBigEndian},
                  {"1", orderBigEndian},          {"1, 2, 3, 4", orderLittleEndian},
                  {"1,2,3,4,5,6,7,8", orderLittleEndian}, {"8,7,6,5,4,3,2,1", orderBigEndian}};
    for (const Case& c : orders) {
        SCOPED_TRACE(c.byteOrder);
        FCSFixture f;
        // Mode and data type are accepted in lower case, and the type also as a whole word:
        // "float" has the same effect as F.
        f.keywords = {{"$BYTEORD", c.byteOrder}, {"$MODE", "u"}, {"$DATATYPE", "float"}};
        f.dataBegin = f.dataEnd = 0;
        std::unique_ptr<FCSFileStream> stream;
        ASSERT_EQ(ParseFixture(f, stream), 0);
        EXPECT_EQ(stream->GetByteOrder(), c.order);
        EXPECT_EQ(stream->GetMode(), kFCSModeUncorrelated);
        EXPECT_EQ(stream->GetDataType(), kFCSDataTypeFloat);
    }
    // With neither keyword given, the mode is list mode, but the byte order stays undefined and is
    // not guessed.
    FCSFixture f;
    f.dataBegin = f.dataEnd = 0;
    std::unique_ptr<FCSFileStream> stream;
    ASSERT_EQ(ParseFixture(f, stream), 0);
    EXPECT_EQ(stream->GetMode(), kFCSModeList);
    EXPECT_EQ(stream->GetByteOrder(), orderUndefined);
}

// ---- parameters ------------------------------------------------------------------------------

TEST_F(FCSStreamTest, ParCountAgainstTheDataLength)
{
    // $PAR 3 first, then five parameters described; 4 events of 16 bits.
    auto keywords = [](bool parFirst) {
        // Describes five parameters while $PAR says 3, so the two disagree. parFirst decides
        // whether the reader meets the count before the descriptions or after them.
        KeywordPairs k;
        if (parFirst)
            k.push_back({"$PAR", "3"});
        k.push_back({"$TOT", "4"});
        for (int i = 1; i <= 5; ++i) {
            k.push_back({"$P" + std::to_string(i) + "B", "16"});
            k.push_back({"$P" + std::to_string(i) + "N", "P" + std::to_string(i)});
        }
        if (!parFirst)
            k.push_back({"$PAR", "3"});
        return k;
    };
    // When $PAR comes first, the length of the DATA settles the matter: 4 events of 2 bytes take
    // 24 bytes for 3 parameters and 40 for 5. A single byte over is tolerated, and 32 bytes fit
    // neither count, so the file is refused. When $PAR comes last it cuts the list to 3, and the
    // same 32 bytes are accepted. A parameters value of -1 marks the refused case.
    struct Case {
        const char* what;
        bool parFirst;
        size_t dataBytes;
        SInt16 result;
        SInt16 parameters;
    } cases[] = {
        {"DATA fits 3", true, 4 * 3 * 2, 0, 3},
        {"DATA fits 5", true, 4 * 5 * 2, 0, 5},
        {"DATA fits 3, one byte more", true, 4 * 3 * 2 + 1, 0, 3},
        {"DATA fits neither", true, 4 * 4 * 2, 4002, -1},
        {"$PAR after the keywords", false, 4 * 4 * 2, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FCSFixture f;
        f.keywords = keywords(c.parFirst);
        f.data = std::string(c.dataBytes, '\0');
        std::unique_ptr<FCSFileStream> stream;
        TheNotificationDouble().Reset();
        EXPECT_EQ(ParseFixture(f, stream), c.result);
        if (c.parameters >= 0) {
            EXPECT_EQ(stream->GetNParms(), c.parameters);
        } else {
            EXPECT_TRUE(NoticeStartsWith(kNotFCS));
        }
    }
}

// Before the events are read every parameter must give its width, whether
// the keywords are read in place in the TEXT or copied (a value holding a
// control byte), and for more parameters than a usual TEXT describes.
TEST_F(FCSStreamTest, EveryParameterMustGiveItsWidthBeforeTheEventsAreRead)
{
    // Each case is run with its events, because that is when a missing width matters. The numbers
    // left out lie at the start, in the middle and at the end of the list, so a check that stops
    // early would be noticed.
    struct Case {
        const char* what;
        int parameters;
        bool controlByte;   // in a free keyword's value
        int leftOut;        // the parameter without $PnB, 0: none
    } cases[] = {
        {"3 parameters, all widths", 3, false, 0},
        {"3 parameters, the second without its width", 3, false, 2},
        {"a control byte, all widths", 3, true, 0},
        {"a control byte, the last without its width", 3, true, 3},
        {"300 parameters, all widths", 300, false, 0},
        {"300 parameters, the last without its width", 300, false, 300},
        {"300 parameters, the first without its width", 300, false, 1},
        {"300 parameters and a control byte, one without its width", 300, true, 257},
    };
    // Two events of 16-bit values take 4 bytes a parameter, so the largest case has 1200 bytes of
    // DATA.
    constexpr int kEvents = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FCSFixture f;
        f.keywords = {{"$PAR", std::to_string(c.parameters)}, {"$TOT", std::to_string(kEvents)},
                      {"$DATATYPE", "I"}, {"$MODE", "L"}, {"$BYTEORD", "1,2"},
                      {"NOTE", c.controlByte ? std::string("made\x01here") : std::string("made here")}};
        for (int i = 1; i <= c.parameters; ++i) {
            const std::string p = "$P" + std::to_string(i);
            if (i != c.leftOut)
                f.keywords.push_back({p + "B", "16"});
            f.keywords.push_back({p + "N", "P" + std::to_string(i)});
            f.keywords.push_back({p + "R", "1024"});
        }
        // The DATA has its full length even where a $PnB is left out, so the missing width is the
        // only thing wrong with the file.
        f.data = std::string(size_t(kEvents) * size_t(c.parameters) * 2, '\x01');
        auto stream = OpenStream(Write(BuildFCS(f)));
        const SInt16 result = stream->Parse(true, 0, false);
        if (c.leftOut == 0) {
            EXPECT_EQ(result, 0) << Str(stream->GetFailureReason());
            EXPECT_EQ(stream->GetNParms(), c.parameters);
            EXPECT_EQ(stream->GetNEvents(), kEvents);
        } else {
            EXPECT_EQ(result, kFCSErrBadStructure);
            const std::string reason = Str(stream->GetFailureReason());
            // The reason must name the very parameter that lacks its width, for example "gives no
            // $P257B", and not just say that one is missing.
            EXPECT_NE(reason.find("gives no $P" + std::to_string(c.leftOut) + "B"), std::string::npos) << reason;
        }
    }
}

// "#P6HI" names a sixth parameter although $PAR says 5. The 20 bytes of DATA are 2 events of 5
// values of 16 bits, while six parameters would need 24, so five remain.
TEST_F(FCSStreamTest, HiLoKeywordGrowsTheListAndParCutsItBack)
{
    FCSFixture f;
    f.keywords = ListModeKeywords(5, 2);
    f.keywords.push_back({"#P6HI", "1000"});
    f.keywords.push_back({"#P2LO", "1"});
    f.data = std::string(2 * 5 * 2, '\0');
    std::unique_ptr<FCSFileStream> stream;
    ASSERT_EQ(ParseFixture(f, stream), 0);
    EXPECT_EQ(stream->GetNParms(), 5);
}

// What stands between the number and the ending is passed over, even a byte above 127: "#P1xHi"
// with 128 gives 1024 / 128 = 8. "#P1HIGH" and "#P1LOW" end in something else and change nothing,
// so gain and offset stay at 1 and 0.
TEST_F(FCSStreamTest, HiLoKeywordsStartWithHashPAndEndInHiOrLoOfAnyCase)
{
    struct Case {
        const char* key;
        const char* value;
        float gain;
        double logOffset;
    };
    // Range 1024 and linear: a top of t gives the gain 1024 / t. "#p" is no
    // such keyword.
    const Case cases[] = {
        {"#P1HI", "512", 2.0f, 0.0},  {"#p1hi", "256", 1.0f, 0.0},  {"#P1xHi", "128", 8.0f, 0.0},
        {"#P1HIGH", "128", 1.0f, 0.0}, {"#P1H", "2", 1.0f, 0.0},     {"#P1lo", "10", 1.0f, 10.0},
        {"#P1LOW", "10", 1.0f, 0.0},   {"#P1\xE9LO", "5", 1.0f, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        FCSFixture f;
        f.keywords = ListModeKeywords(1, 2);
        f.keywords.push_back({c.key, c.value});
        f.data = std::string(2 * 2, '\0');
        std::unique_ptr<FCSFileStream> stream;
        ASSERT_EQ(ParseFixture(f, stream), 0);
        EXPECT_FLOAT_EQ(stream->GetParm(0)->GetGain(), c.gain);
        EXPECT_DOUBLE_EQ(stream->GetParm(0)->GetLogOffset(), c.logOffset);
    }
}

// Numbers no file could mean, such as 0, 99999999 and 2147483648, which is one more than a signed
// 32-bit number holds, must neither make the list grow nor fail the file. Such keywords are still
// kept in the store as written.
TEST_F(FCSStreamTest, ParameterNumbersAreBounded)
{
    FCSFixture f;
    f.keywords = {{"$PAR", "2"}, {"$P99999999N", "far"}, {"$P0N", "zero"}, {"$P2147483648B", "8"},
                  {"#P99999999HI", "5"}, {"$P1N", "FSC"}, {"$p2n", "lower"}};
    f.dataBegin = f.dataEnd = 0;
    std::unique_ptr<FCSFileStream> stream;
    ASSERT_EQ(ParseFixture(f, stream), 0);
    EXPECT_EQ(stream->GetNParms(), 2);
    EXPECT_EQ(Str(stream->GetParm(0)->Name()), "FSC");
    // A lower-case parameter keyword stays in the store and sets nothing up.
    EXPECT_EQ(Str(stream->GetParm(1)->Name()), "P2");
    EXPECT_EQ(Value(stream->GetFCSHeader(false), "$P99999999N"), "far");
}

// The list grows to the highest number named, even by a keyword whose letter sets nothing: "$P3V"
// alone makes three parameters. Those without a $PnN keep the name P and their number.
TEST_F(FCSStreamTest, AParameterKeywordOfALetterThatSetsNothingStillAddsItsParameter)
{
    struct Case {
        KeywordPairs keywords;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {{{"$P1N", "A"}, {"$P3V", "250"}}, {"A", "P2", "P3"}},
        {{{"$P2D", "Linear,0,0"}, {"$P1N", "B"}}, {"B", "P2"}},
        {{{"$P4", "x"}, {"$P2N", "C"}}, {"P1", "C", "P3", "P4"}},
        {{{"$PAR", "3"}, {"$P2V", "1"}, {"$P1F", "x"}}, {"P1", "P2", "P3"}},
    };
    for (const Case& c : cases) {
        FCSFixture f;
        f.keywords = c.keywords;
        f.dataBegin = f.dataEnd = 0;
        // Twice: the second read follows the routes the first one worked out.
        for (int read = 0; read < 2; ++read) {
            std::unique_ptr<FCSFileStream> stream;
            ASSERT_EQ(ParseFixture(f, stream), 0);
            std::vector<std::string> names;
            for (SInt32 i = 0; i < stream->GetNParms(); ++i)
                names.push_back(Str(stream->GetParm(i)->Name()));
            // The message gives the first keyword of the case and the number of the read, so a
            // fault that shows only on the second pass can be seen as such.
            EXPECT_EQ(names, c.names) << c.keywords.front().first << " read " << read;
        }
    }
}

// Three parameters ask for the same name. The first keeps it and the others must differ from it
// and from each other; the form of the changed names is left to the next test.
TEST_F(FCSStreamTest, ParameterDescription)
{
    FCSFixture f;
    f.keywords = {{"$PAR", "3"},     {"$P1N", "FL1"}, {"$P2N", "FL1"},  {"$P3N", "FL1"},
                  {"$P1B", "16"},    {"$P1R", "1024"}, {"$P1S", "CD4"}, {"$P2G", "2.5"},
                  {"$P3R", "4294967296"}, {"$P2R", "1.5E3"}};
    f.dataBegin = f.dataEnd = 0;
    std::unique_ptr<FCSFileStream> stream;
    ASSERT_EQ(ParseFixture(f, stream), 0);
    ASSERT_EQ(stream->GetNParms(), 3);
    EXPECT_EQ(Str(stream->GetParm(0)->Name()), "FL1");
    EXPECT_NE(Str(stream->GetParm(1)->Name()), "FL1");
    EXPECT_NE(Str(stream->GetParm(2)->Name()), "FL1");
    EXPECT_NE(Str(stream->GetParm(1)->Name()), Str(stream->GetParm(2)->Name()));
    EXPECT_EQ(stream->GetParmBits(0), 16);
    EXPECT_EQ(stream->GetParm(0)->GetDataRange(false), 1024u);
    EXPECT_EQ(Str(stream->GetParm(0)->Stain()), "CD4");
    EXPECT_FLOAT_EQ(stream->GetParm(1)->GetGain(), 2.5f);
    // A range in exponent form is read whole, not cut at its point.
    EXPECT_EQ(stream->GetParm(1)->GetDataRange(false), 1500u);
    // 4294967296 is 2 to the 32nd, one more than an unsigned 32-bit range can hold, so the
    // parameter tells of it through this flag.
    EXPECT_TRUE(stream->GetParm(2)->IsFull32());
}

TEST_F(FCSStreamTest, ParameterNamesStayUniqueWhileTheListGrowsKeywordByKeyword)
{
    // Parameter keywords before $PAR (or without it) add parameters one at
    // a time; a name in use is incremented until it is free.
    struct Case {
        // The order is part of each case, as a name is judged against the names in use when its
        // keyword is read. In the case of $P1N, $P3N, $P2N the third parameter comes second and
        // takes FL1-1, which leaves FL1-2 for the second. A parameter that $PAR has cut off sets
        // its name free again.
        KeywordPairs keywords;
        // In the order of the parameters, not of the keywords.
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {{{"$P1N", "A"}, {"$P2N", "A"}, {"$P3N", "A"}, {"$PAR", "3"}}, {"A", "A-1", "A-2"}},
        {{{"$P1N", "P2"}, {"$P2N", "X"}, {"$PAR", "2"}}, {"P2", "X"}},
        {{{"$P2N", "P1"}, {"$P1N", "P1"}, {"$PAR", "2"}}, {"P1", "P1-1"}},
        {{{"$P1N", "FL1"}, {"$P3N", "FL1"}, {"$P2N", "FL1"}, {"$PAR", "3"}}, {"FL1", "FL1-2", "FL1-1"}},
        {{{"$P3N", "C"}, {"$PAR", "2"}, {"$P1N", "C"}, {"$P2N", "C"}}, {"C", "C-1"}},
        {{{"$P1N", "P3"}, {"$P3N", "Q"}, {"$P2N", "P3"}, {"$PAR", "3"}}, {"P3", "P3-1", "Q"}},
        // Against the names parameters are made with ("P" and their number).
        {{{"$PAR", "3"}, {"$P1N", "P2"}, {"$P2N", "X"}}, {"P2-1", "X", "P3"}},
        {{{"$PAR", "2"}, {"$P2N", "X"}, {"$P1N", "P2"}}, {"P2", "X"}},
        {{{"$PAR", "2"}, {"$P1N", "P02"}, {"$P2N", "P1"}}, {"P02", "P1"}},
        {{{"$PAR", "3"}, {"$P1N", "P2 "}, {"$P2N", "Y"}, {"$P3N", "P2"}}, {"P2", "Y", "P2-1"}},
        {{{"$PAR", "3"}, {"$P1N", "P1"}, {"$P2N", "P1"}, {"$P3N", "P2"}}, {"P1", "P1-1", "P2"}},
        {{{"$PAR", "2"}, {"$P1N", "P4"}, {"$PAR", "4"}, {"$P2N", "P4"}, {"$P3N", "P1"}}, {"P4", "P4-1", "P1", "P4"}},
    };
    for (const Case& c : cases) {
        FCSFixture f;
        f.keywords = c.keywords;
        f.dataBegin = f.dataEnd = 0;
        std::unique_ptr<FCSFileStream> stream;
        ASSERT_EQ(ParseFixture(f, stream), 0);
        std::vector<std::string> names;
        for (SInt32 i = 0; i < stream->GetNParms(); ++i)
            names.push_back(Str(stream->GetParm(i)->Name()));
        // The cases have no titles, so a failure shows the keywords themselves.
        std::string shown;
        for (const auto& k : c.keywords)
            shown += k.first + "=" + k.second + " ";
        EXPECT_EQ(names, c.names) << shown;
    }
}

TEST_F(FCSStreamTest, IgnoredGainKeywordGivesGainOne)
{
    // Has to be set before the parse, since the gains are settled while the keywords are read. One
    // gain above 1 and one below are tried, and both must come out as 1.
    Prefs(QY_IgnorePnGKeyword)->QY_IgnorePnGKeyword = true;
    FCSFixture f;
    f.keywords = {{"$PAR", "2"}, {"$P1G", "4"}, {"$P2G", "0.5"}};
    f.dataBegin = f.dataEnd = 0;
    std::unique_ptr<FCSFileStream> stream;
    ASSERT_EQ(ParseFixture(f, stream), 0);
    EXPECT_FLOAT_EQ(stream->GetParm(0)->GetGain(), 1.0f);
    EXPECT_FLOAT_EQ(stream->GetParm(1)->GetGain(), 1.0f);
}

// Two parameters, the second a 32-bit time with a step of 0.01 s.
FCSFixture TimestepFixture()
{
    FCSFixture f;
    // $TIMESTEP stays last on purpose: a caller changes the step through keywords.back().
    f.keywords = {{"$PAR", "2"}, {"$P1N", "FSC"}, {"$P2N", "Time"}, {"$P2R", "262144"},
                  {"$P2B", "32"}, {"$TIMESTEP", "0.01"}};
    f.dataBegin = f.dataEnd = 0;
    return f;
}

// The range 262144 is 2 to the 18th and is brought down to 15 bits, so one channel spans 8 ticks.
// The step becomes 8 x 0.01 = 0.08 s and the gain 1 / 0.08 = 12.5. The store then holds the new
// step under $TIMESTEP and the file's own under "QY_$TIMESTEP".
TEST_F(FCSStreamTest, TimestepRescalesTheTimeParameter)
{
    FCSFixture f = TimestepFixture();
    std::unique_ptr<FCSFileStream> stream;
    ASSERT_EQ(ParseFixture(f, stream), 0);
    EXPECT_NEAR(stream->GetParm(1)->GetGain(), 12.5f, 1e-4);
    FFCSHeader* store = stream->GetFCSHeader(false);
    EXPECT_EQ(Value(store, "QY_$TIMESTEP"), "0.01");
    EXPECT_EQ(std::stod(Value(store, "$TIMESTEP")), 0.08);

    // A step that is not a number leaves the gain alone.
    f.keywords.back().second = "xxxxxxxxx";
    // This replaces the stream, so the store fetched above goes with the old one, and the last
    // check asks the new stream for its own.
    ASSERT_EQ(ParseFixture(f, stream), 0);
    EXPECT_FLOAT_EQ(stream->GetParm(1)->GetGain(), 1.0f);
    EXPECT_EQ(Value(stream->GetFCSHeader(false), "$TIMESTEP"), "xxxxxxxxx");
}

// Files read in a row: each one's rescaled step is its own, whether its
// step repeats the file before's or not.
TEST_F(FCSStreamTest, TimestepTextFollowsEachFileInARow)
{
    // Each rescaled step is 8 times the file's, for the range of 262144. Both are compared as
    // text, so the written form counts too: 8 x 0.0125 must read "0.1". The step 0.01 comes twice
    // in a row and once more after others, so a text kept from an earlier file would show.
    const struct {
        const char* step;
        const char* rescaled;
    } cases[] = {{"0.01", "0.08"}, {"0.01", "0.08"}, {"0.02", "0.16"}, {"0.0125", "0.1"}, {"0.01", "0.08"}};
    for (const auto& c : cases) {
        FCSFixture f;
        f.keywords = {{"$PAR", "2"}, {"$P1N", "FSC"}, {"$P2N", "Time"}, {"$P2R", "262144"},
                      {"$P2B", "32"}, {"$TIMESTEP", c.step}};
        f.dataBegin = f.dataEnd = 0;
        std::unique_ptr<FCSFileStream> stream;
        ASSERT_EQ(ParseFixture(f, stream), 0);
        FFCSHeader* store = stream->GetFCSHeader(false);
        EXPECT_EQ(Value(store, "QY_$TIMESTEP"), c.step);
        EXPECT_EQ(Value(store, "$TIMESTEP"), c.rescaled) << c.step;
    }
}

// The step per channel is the file's step times the file's ticks in one
// channel: values of 16 bits or less are their channels; wider ones are
// shifted down to 15 bits from the power of two that holds the range.
TEST_F(FCSStreamTest, TimestepFollowsTheTicksInEachChannel)
{
    // A range of 2923409 lies between 2 to the 21st and 2 to the 22nd; 22 - 15 = 7 bits are
    // shifted out, so a channel has 128 ticks and lasts 128 x 0.000016 = 0.002048 s. For
    // 4294967296 it is 17 bits, or 131072 ticks.
    const struct {
        const char* bits;
        const char* range;
        const char* step;
        double perChannel;   // seconds
    } cases[] = {
        {"32", "262144", "0.01", 0.08},             // 2^18: 8 ticks a channel
        {"16", "65536", "0.00006", 0.00006},        // the channel is the value
        {"16", "1024", "0.01", 0.01},
        {"8", "256", "1", 1},
        {"32", "2923409", "0.000016", 0.002048},    // held by 2^22: 128 ticks
        {"32", "100000", "0.01", 0.04},             // held by 2^17: 4 ticks
        {"32", "25.6708", "1", 1},                  // reals below 32768: 1 tick
        {"32", "4294967296", "0.00000001", 0.00131072},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bits) + " bits, range " + c.range);
        FCSFixture f;
        f.keywords = {{"$PAR", "2"}, {"$P1N", "FSC"}, {"$P2N", "Time"}, {"$P2R", c.range},
                      {"$P2B", c.bits}, {"$TIMESTEP", c.step}};
        f.dataBegin = f.dataEnd = 0;
        std::unique_ptr<FCSFileStream> stream;
        ASSERT_EQ(ParseFixture(f, stream), 0);
        // The gain is channels per second, so its inverse is the step of one channel. The
        // tolerance grows with the expected value, as the steps reach from 0.00006 to 1 second.
        EXPECT_NEAR(1.0 / stream->GetParm(1)->GetGain(), c.perChannel, 1e-6 * c.perChannel);
        FFCSHeader* store = stream->GetFCSHeader(false);
        EXPECT_EQ(Value(store, "QY_$TIMESTEP"), c.step);
        EXPECT_NEAR(std::stod(Value(store, "$TIMESTEP")), c.perChannel, 1e-6 * c.perChannel);
    }
}

TEST_F(FCSStreamTest, MassCytometerRangeOverride)
{
    // With this $CYT value the preference replaces the range of the measured parameter, but not
    // that of Time. The store must follow: $P2R reads 1024 afterwards, so stored keywords and
    // parameters agree.
    Prefs(DT_ParameterRangeOverride)->DT_ParameterRangeOverride = 1024.0f;
    FCSFixture f;
    f.keywords = {{"$CYT", "CyTOF2"}, {"$PAR", "2"}, {"$P1N", "Time"}, {"$P1R", "65536"},
                  {"$P2N", "Yb176Di"}, {"$P2R", "65536"}};
    f.dataBegin = f.dataEnd = 0;
    std::unique_ptr<FCSFileStream> stream;
    ASSERT_EQ(ParseFixture(f, stream), 0);
    EXPECT_EQ(stream->GetParm(0)->GetDataRange(false), 65536u);
    EXPECT_EQ(stream->GetParm(1)->GetDataRange(false), 1024u);
    EXPECT_EQ(Value(stream->GetFCSHeader(false), "$P2R"), "1024");
}

// Shows which keyword wins: #TITLE goes before $FIL, and a value of blanks is passed over as if it
// were missing. $SMNO and $CELLS are joined as "12: CD4", and $CELLS can also stand alone.
TEST_F(FCSStreamTest, Titles)
{
    struct Case {
        KeywordPairs keywords;
        const char* title;
    } cases[] = {
        {{{"#TITLE", "A"}, {"$FIL", "x.fcs"}}, "A"},
        {{{"SAMPLE ID", "S7"}}, "S7"},
        {{{"#TITLE", " "}, {"$FIL", "x.fcs"}}, "x.fcs"},
        {{{"$SMNO", "12"}, {"$CELLS", "CD4"}}, "12: CD4"},
        // Instruments write $FIL as spaces; such a sample must still get a name.
        {{{"$FIL", "   "}, {"$SMNO", "12"}, {"$CELLS", "CD4"}}, "12: CD4"},
        {{{"$CELLS", "CD4"}}, "CD4"},
        {{}, "Untitled Sample"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        FCSFixture f;
        f.keywords = c.keywords;
        f.dataBegin = f.dataEnd = 0;
        std::unique_ptr<FCSFileStream> stream;
        ASSERT_EQ(ParseFixture(f, stream), 0);
        SString title;
        stream->GetTitle(title);
        EXPECT_EQ(Str(title), c.title);
        // The name in the sample's info must be the same as the title, fallback included.
        SampleInfo info;
        stream->GetInfo(info);
        EXPECT_EQ(Str(info.name), c.title);
    }
}

TEST_F(FCSStreamTest, ParametersAreHandedOverOnce)
{
    FCSFixture f;
    f.keywords = ListModeKeywords(3, 1);
    f.data = std::string(6, '\0');
    std::unique_ptr<FCSFileStream> stream;
    ASSERT_EQ(ParseFixture(f, stream), 0);
    TSArray<GParameter*> parms;
    GParameter* own = stream->GetParm(1);
    // The array already holds this very parameter at its place. Handing over must leave the same
    // object there.
    parms[1] = own;
    stream->GetParms(parms);
    EXPECT_EQ(parms.GetCount(), 3);
    EXPECT_EQ(parms[1], own);
    EXPECT_EQ(stream->GetParm(1), nullptr);
    EXPECT_EQ(Str(parms[2]->Name()), "FL3");
    SampleInfo info;
    // Set to 0 first, so the 3 below can only come from GetInfo. The count must survive although
    // the stream no longer has the parameters.
    info.parameterCount = 0;
    stream->GetInfo(info);
    EXPECT_EQ(info.parameterCount, 3);
    EXPECT_EQ(info.eventCount, 1);
    // The stream goes first. If it still owned the parameters, the loop below would delete them a
    // second time.
    stream.reset();
    for (SInt32 i = 0; i < parms.GetCount(); ++i)
        delete parms[i];
}

TEST_F(FCSStreamTest, AStoreHandedOverOutlivesTheStreamAndNoLaterReadChangesIt)
{
    // Taken for its rescaled step: the store then holds keywords that the reader has changed or
    // added, and these must outlive the stream as well.
    FCSFixture f = TimestepFixture();
    std::unique_ptr<FCSFileStream> stream;
    ASSERT_EQ(ParseFixture(f, stream), 0);
    FFCSHeader* read = stream->GetFCSHeader(false);
    ASSERT_TRUE(read->StandInForCopy());
    // The caller owns the store from here on. It is the same object that the stream used, not a
    // copy, as the next line checks.
    std::unique_ptr<FFCSHeader> kept(stream->HandOverFCSHeader());
    ASSERT_EQ(kept.get(), read);
    const UInt32 count = kept->GetCount();
    // The stream keeps nothing of it: a TEXT read again makes a store of its own.
    EXPECT_NE(stream->GetFCSHeader(false), read);
    // Reads the TEXT again on the same open stream, which must fill a new store and leave the one
    // handed over alone.
    ASSERT_EQ(stream->ReadFCSText(true), 0);
    EXPECT_NE(stream->GetFCSHeader(false), read);
    EXPECT_EQ(Value(stream->GetFCSHeader(false), "$P2N"), "Time");
    // The stream is destroyed before the kept store is read, so a value that still pointed into
    // the stream's memory would show up below.
    stream.reset();
    EXPECT_EQ(kept->GetCount(), count);
    EXPECT_EQ(Value(kept.get(), "QY_$TIMESTEP"), "0.01");
    EXPECT_EQ(std::stod(Value(kept.get(), "$TIMESTEP")), 0.08);
}

// ---- second data sets ---------------------------------------------------------------------

TEST_F(FCSStreamTest, CXPFilesAreReadFromTheirSecondDataSet)
{
    // First data set: FCS 2.0 with stains; second: FCS 3.0 with more
    // parameters, its offsets counted from its own start.
    FCSFixture first;
    first.version = "FCS2.0";
    // $NEXTDATA gets ten zeros to hold its place until the length of the first set is known.
    first.keywords = {{"$SYS", "CXP 2.2"}, {"$PAR", "2"}, {"$TOT", "1"}, {"$P1N", "FS INT"},
                      {"$P1S", "Forward"}, {"$P2N", "FL1-A"}, {"$P2S", "CD3 FITC"},
                      {"$NEXTDATA", "0000000000"}};
    first.data = std::string(4, '\0');
    std::string one = BuildFCS(first);

    FCSFixture second;
    second.keywords = {{"$PAR", "3"}, {"$TOT", "1"}, {"$P1N", "FS"}, {"$P2N", "FL1"},
                       {"$P3N", "TIME"}, {"$P1B", "32"}, {"$P2B", "32"}, {"$P3B", "32"},
                       {"$P1R", "1048576"}, {"$P2R", "1048576"}, {"$P3R", "1024"}, {"$NEXTDATA", "0"}};
    second.data = std::string(12, '\0');
    // The second set's HEADER offsets are 0, so its DATA is found through the keywords, which
    // count from the start of that set.
    second.dataKeywords = true;
    second.dataBegin = second.dataEnd = 0;
    std::string two = BuildFCS(second);

    char next[16];
    std::snprintf(next, sizeof next, "%010zu", one.size());
    // Ten digits replace ten zeros, so neither the length of the TEXT nor the offsets already
    // written change. The first run of ten zeros is the one replaced, so no earlier value may
    // contain such a run.
    one.replace(one.find("0000000000"), 10, next);
    std::unique_ptr<FCSFileStream> stream = OpenStream(Write(one + two));
    ASSERT_EQ(stream->Parse(false, 0, false), 0);
    ASSERT_EQ(stream->GetNParms(), 3);
    EXPECT_EQ(Str(stream->GetParm(0)->Stain()), "Forward");
    EXPECT_EQ(Str(stream->GetParm(1)->Stain()), "CD3 FITC");
    EXPECT_EQ(Str(stream->GetParm(2)->Stain()), "");
    FFCSHeader* store = stream->GetFCSHeader(false);
    // The stream marks the store when it has gone over to the second set. The $P2S below was
    // copied from the first set, as the second gives no stains.
    EXPECT_EQ(Value(store, "QY_CXPCorrection"), "Yes");
    EXPECT_EQ(Value(store, "$P2S"), "CD3 FITC");
    SInt32 tb, te, db, de;
    stream->GetSectionPtrs(tb, te, db, de);
    // Counted from the start of the file: the second set's offsets have the length of the first
    // added, and its 12 bytes of DATA are the last in the file.
    EXPECT_EQ(db, static_cast<SInt32>(one.size() + two.size() - 12));
    EXPECT_EQ(de, static_cast<SInt32>(one.size() + two.size() - 1));

    // A sample whose stored keywords lack the correction keeps the first set.
    FSample sample;
    SString oldText("/$TOT/1/");
    FFCSHeader stored(oldText);
    sample.SetFCSHeader(&stored);
    // Opens the file written above once more, this time with a sample. The two parameters found
    // afterwards are those of the first set.
    stream = OpenStream(folder.File("t.fcs"), &sample);
    ASSERT_EQ(stream->Parse(false, 0, false), 0);
    EXPECT_EQ(stream->GetNParms(), 2);
    // The store is a local object and goes before the sample does, as it was declared later. The
    // sample has to let go of it first.
    sample.SetFCSHeader(nullptr);
}

// An instrument that writes one signal as height and area names them apart
// only in its second set ("FL1-H", "FL1-A" against "FL1 PEAK", "FL1 INT"),
// in another order, and gives gains and log amplifiers mostly in its first;
// its time has no partner there. Where both sets give a parameter's
// address, the first set's parameter at that address is its signal; else
// the first of the same cut name, also when only the first set gives
// addresses. The signal gives the stain and nothing else: gain and
// amplification are the second set's own (none when it gives none),
// whatever the signal's or the first set's parameter of the same number
// had, in the parameters and in the store; a parameter without a partner
// has no stain.
TEST_F(FCSStreamTest, SecondSetParametersTakeTheirSignalsStainAndTheirOwnGain)
{
    struct Case {
        const char* name;
        std::vector<const char*> firstAddresses;    // of FS PEAK, FL1 INT, FL1 PEAK; empty: none
        std::vector<const char*> secondAddresses;   // of FL1-H, FL1-A, FS-H; empty: none
        std::vector<std::string> stains;            // of FL1-H, FL1-A, FS-H, TIME
    };
    // In the first case FL1-H has address 20, which in the first set is FL1 PEAK. Without
    // addresses in the second set both FL1 names are cut to FL1 and take the first match, FL1 INT.
    // In the third case two signals share address 20, so the first of them counts, while 22 is
    // found nowhere and falls back on the name.
    const Case kCases[] = {
        {"addresses in both sets", {"0", "22", "20"}, {"20", "22", "0"}, {"FL1 PEAK", "FL1 INT", "FS PEAK", ""}},
        {"addresses in the first set only", {"0", "22", "20"}, {}, {"FL1 INT", "FL1 INT", "FS PEAK", ""}},
        {"two signals at one address", {"0", "20", "20"}, {"20", "22", "0"}, {"FL1 INT", "FL1 INT", "FS PEAK", ""}},
    };
    // The second set's own: FL1-A's gain is 4; the others give none.
    const float kGains[] = {1, 4, 1, 1};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FCSFixture first;
        first.version = "FCS2.0";
        // The gains 2, 3 and 7 and the amplifiers "4,1" are there as bait: none of them may turn
        // up in the parameters read from the second set.
        first.keywords = {{"$SYS", "BCI"}, {"$PAR", "4"}, {"$TOT", "1"},
                          {"$P1N", "FS PEAK"}, {"$P1S", "FS PEAK"}, {"$P1B", "16"}, {"$P1R", "1024"},
                          {"$P2N", "FL1 INT"}, {"$P2S", "FL1 INT"}, {"$P2B", "16"}, {"$P2R", "1024"}, {"$P2G", "2"},
                          {"$P3N", "FL1 PEAK"}, {"$P3S", "FL1 PEAK"}, {"$P3B", "16"}, {"$P3R", "1024"}, {"$P3G", "3"},
                          {"$P3E", "4,1"}, {"$P4N", "FL2 LOG"}, {"$P4S", "CD4"}, {"$P4B", "16"},
                          {"$P4R", "1024"}, {"$P4G", "7"}, {"$P4E", "4,1"}, {"$NEXTDATA", "0000000000"}};
        for (size_t i = 0; i < c.firstAddresses.size(); ++i)
            first.keywords.push_back({"@P" + std::to_string(i + 1) + "ADDRESS", c.firstAddresses[i]});
        // One event of four 16-bit values; the second set's 16 bytes are one event of four 32-bit
        // values.
        first.data = std::string(8, '\0');
        std::string one = BuildFCS(first);

        FCSFixture second;
        second.keywords = {{"$PAR", "4"}, {"$TOT", "1"}, {"$P1N", "FL1-H"}, {"$P2N", "FL1-A"}, {"$P3N", "FS-H"},
                           {"$P4N", "TIME"}, {"$P1B", "32"}, {"$P2B", "32"}, {"$P3B", "32"}, {"$P4B", "32"},
                           {"$P1R", "262144"}, {"$P2R", "1048576"}, {"$P3R", "262144"}, {"$P4R", "262144"},
                           {"$P2G", "4"}, {"$NEXTDATA", "0"}};
        for (size_t i = 0; i < c.secondAddresses.size(); ++i)
            second.keywords.push_back({"@P" + std::to_string(i + 1) + "ADDRESS", c.secondAddresses[i]});
        second.data = std::string(16, '\0');
        std::string two = BuildFCS(second);

        char next[16];
        std::snprintf(next, sizeof next, "%010zu", one.size());
        one.replace(one.find("0000000000"), 10, next);
        std::unique_ptr<FCSFileStream> stream = OpenStream(Write(one + two));
        ASSERT_EQ(stream->Parse(false, 0, false), 0);
        ASSERT_EQ(stream->GetNParms(), 4);
        FFCSHeader* store = stream->GetFCSHeader(false);
        for (SInt16 i = 0; i < 4; ++i) {
            GParameter* p = stream->GetParm(i);
            SCOPED_TRACE(Str(p->Name()));
            const std::string key = "$P" + std::to_string(i + 1);
            EXPECT_EQ(Str(p->Stain()), c.stains[size_t(i)]);
            SString stain;
            // The return value says whether the keyword is there at all. A parameter without a
            // partner must have no $PnS, not just an empty one.
            EXPECT_EQ(store->GetKeywordValue(SString((key + "S").c_str()), stain), !c.stains[size_t(i)].empty());
            EXPECT_EQ(Str(stain), c.stains[size_t(i)]);
            EXPECT_EQ(p->GetGain(), kGains[i]);
            SString gain;
            // Only a gain that the second set gives itself is in the store, so of the four only
            // $P2G is found.
            EXPECT_EQ(store->GetKeywordValue(SString((key + "G").c_str()), gain), kGains[i] != 1.0f);
            EXPECT_FALSE(p->IsLog());
            // Only the return value counts here; gain just serves as a place to write to.
            EXPECT_FALSE(store->GetKeywordValue(SString((key + "E").c_str()), gain));
            EXPECT_EQ(p->GetDataRange(false), i == 1 ? 1048576u : 262144u);
            EXPECT_EQ(p->GetDataLength(), 32);
        }
    }
}

// ---- identity and relocation -------------------------------------------------------------------

class RelocationDouble : public IFCSRelocationService {
public:
    // Answers from the flag alone, whatever the sample is.
    bool MatchAgainstRealiases(FSample*) override { return realias; }
    // Stands in for the dialog: an empty newPath means the person cancelled. The calls are counted
    // so a test can tell whether anyone was asked.
    bool BrowseNewFile(FSample*) override
    {
        ++browsed;
        return !newPath.empty();
    }
    // Points to the file picked, or to the old one as long as none has been.
    bool GetFSSpec(FSample*, FSSpec& spec) override
    {
        return FSPathMakeFSSpec(newPath.empty() ? oldPath : newPath, &spec) == noErr;
    }
    bool realias = false;
    int browsed = 0;
    std::string oldPath, newPath;
};

TEST_F(FCSStreamTest, FileNotMatchingTheSampleIsRelocatedOrRefused)
{
    // The two files differ only in $BTIM, so the start time alone decides which one belongs to the
    // sample.
    auto file = [](const char* btim) {
        FCSFixture f;
        f.keywords = {{"$TOT", "1"}, {"$DATE", "01-JAN-2020"}, {"$BTIM", btim}, {"$PAR", "1"},
                      {"$FIL", "a.fcs"}};
        f.dataBegin = f.dataEnd = 0;
        return BuildFCS(f);
    };
    const std::string wrong = Write(file("10:00:00"), "wrong.fcs");
    const std::string right = Write(file("11:00:00"), "right.fcs");

    FSample sample;
    // These are the keywords the sample remembers. Their $BTIM of 11:00:00 fits right.fcs and not
    // wrong.fcs.
    SString storedText("/$TOT/1/$DATE/01-JAN-2020/$BTIM/11:00:00/$FIL/a.fcs/");
    FFCSHeader stored(storedText);
    sample.SetFCSHeader(&stored);
    RelocationDouble relocation;
    relocation.oldPath = wrong;
    // The service is installed for the whole program and the double is a local object, so it has
    // to be taken out again before the test ends.
    FCSRelocationService::Install(&relocation);

    // Cancelled: 44441 read as a 16-bit code, notices 164 and 8.
    auto stream = OpenStream(wrong, &sample);
    // 44441 is more than a signed 16-bit number holds and comes back as 44441 - 65536 = -21095,
    // hence the cast.
    EXPECT_EQ(stream->Parse(false, 0, false), static_cast<SInt16>(44441));
    EXPECT_EQ(relocation.browsed, 1);
    ASSERT_FALSE(TheNotificationDouble().notices.empty());
    // The first notice must name the file by the stored $FIL, a.fcs, and must not mention the name
    // of the file that was tried.
    const std::string located = TheNotificationDouble().notices[0].message;
    EXPECT_EQ(located.rfind("Qyntel could not find the right data file:", 0), 0u);
    EXPECT_NE(located.find("a.fcs"), std::string::npos);
    EXPECT_EQ(located.find("wrong"), std::string::npos);
    EXPECT_TRUE(NoticeStartsWith(kNotFCS));

    // The person picks a file that is still not the sample's.
    relocation.newPath = wrong;
    stream = OpenStream(wrong, &sample);
    EXPECT_EQ(stream->Parse(false, 0, false), static_cast<SInt16>(44441));

    // The right one: read from its own HEADER and TEXT.
    relocation.newPath = right;
    stream = OpenStream(wrong, &sample);
    EXPECT_EQ(stream->Parse(false, 0, false), 0);
    // The stream was opened on wrong.fcs, so this start time proves that the keywords were read
    // afresh from the file picked.
    EXPECT_EQ(Value(stream->GetFCSHeader(false), "$BTIM"), "11:00:00");

    // A re-aliased path that matches asks nobody.
    relocation.realias = true;
    // Clears the count left by the earlier rounds, so that 0 means nobody was asked this time.
    // newPath still points to right.fcs, which is where the re-aliased sample now leads.
    relocation.browsed = 0;
    TheNotificationDouble().Reset();
    stream = OpenStream(wrong, &sample);
    EXPECT_EQ(stream->Parse(false, 0, false), 0);
    EXPECT_EQ(relocation.browsed, 0);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());

    FCSRelocationService::Install(nullptr);
    sample.SetFCSHeader(nullptr);
}

// ---- the system's text data files --------------------------------------------------------------

TEST_F(FCSStreamTest, TextDataFileKeywords)
{
    // The second line gives the number of keyword lines, here 3; what follows them are the events,
    // one to a line. Keyword and value are parted by a tab and the blanks around both are dropped,
    // so "$TOT \t 2" is stored as $TOT with the value 2.
    std::string file = "QYTEXTDATA\r3\r$PAR\t2\r$TOT \t 2\r#TITLE\tMy run\r1\t2\r3\t4\r";
    auto stream = OpenStream(Write(file, "t.txt"));
    ASSERT_EQ(stream->Parse(false, 0, false), 0);
    EXPECT_EQ(stream->GetSpecialKind(), kFCSSpecialText);
    EXPECT_EQ(stream->GetNParms(), 2);
    EXPECT_EQ(stream->GetNEvents(), 2);
    SString title;
    stream->GetTitle(title);
    EXPECT_EQ(Str(title), "My run");
    EXPECT_EQ(Value(stream->GetFCSHeader(false), "$TOT"), "2");
}

TEST_F(FCSStreamTest, RealDataFileDefaultsKeywordsAndHeaderLines)
{
    // The second line holds two counts, keyword lines and header lines. In the last case, one of
    // each, the column names come from the line marked "$P#N", quotes are removed, and $TOT says 7
    // events although one line of data follows. Without $TOT the lines that are not blank are
    // counted. Either a return or a line feed may end a line.
    struct Case {
        const char* what;
        std::string file;
        SInt16 parameters;
        SInt32 events;
        const char* p2Name;
    } cases[] = {
        {"three columns, nothing else", "QYREALDATA\r0\t0\r1.5\t2\t3\r4\t5\t6\r", 3, 2, "P2"},
        {"last line without its end", "QYREALDATA\n0\t0\n1\t2\n3\t4", 2, 2, "P2"},
        {"blank lines are no events", "QYREALDATA\r0\t0\r1\t2\r\r3\t4\r\r", 2, 2, "P2"},
        {"keyword and header lines",
         "QYREALDATA\r1\t1\r$TOT\t\"7\"\rFSC\t\"SSC\"\t$P#N\r1\t2\r", 2, 7, "SSC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto stream = OpenStream(Write(c.file, "r.txt"));
        ASSERT_EQ(stream->Parse(false, 0, false), 0);
        EXPECT_EQ(stream->GetSpecialKind(), kFCSSpecialReal);
        ASSERT_EQ(stream->GetNParms(), c.parameters);
        EXPECT_EQ(Str(stream->GetParm(1)->Name()), c.p2Name);
        // Nothing in these files gives a range, so this is the default for them.
        EXPECT_EQ(stream->GetParm(0)->GetDataRange(false), 262144u);
        EXPECT_EQ(stream->GetDataType(), kFCSDataTypeFloat);
        EXPECT_EQ(stream->GetNEvents(), c.events);
    }
}

// ---- file kinds and the file check -------------------------------------------------------------

TEST_F(FCSStreamTest, FileKindsFromTheFirstBytes)
{
    // Letter case does not matter, and the two text data formats share kind 1 with FCS. A leading
    // byte order mark is passed over before "<?xml" but not before "FCS3.0", which gives 0.
    struct Case {
        const char* bytes;
        SInt16 kind;
    } cases[] = {
        {"FCS3.1    ", 1}, {"fcs", 1},          {"CSDATA", 2},          {"Qyntel ws", 3},
        {"EXPORT_II", 4},  {"export_iii", 4},   {"qytextdata", 1},      {"QYREALDATA", 1},
        {"SUMMARY_FILE", 5}, {"URL_LIST", 7},   {"<?xml version", 6},   {"hello", 0},
        {"\xEF\xBB\xBF<?xml", 6}, {"\xEF\xBB\xBF" "FCS3.0", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FCSStream::GetQyntelFileType(SString(c.bytes)), c.kind);
        FSSpec spec;
        FSPathMakeFSSpec(Write(c.bytes, "k"), &spec);
        // The same bytes are judged once as a string and once from a file, and both ways must
        // agree.
        EXPECT_EQ(FCSFileStream::GetQyntelFileType(spec), c.kind);
    }
    FSSpec missing;
    FSPathMakeFSSpec(folder.File("absent.fcs"), &missing);
    // A file that cannot be opened has a code of its own, apart from the one for unknown contents.
    EXPECT_EQ(FCSFileStream::GetQyntelFileType(missing), kQyFileUnreadable);
    // Bytes after a NUL within the first 12 do not count.
    FSSpec nul;
    // The explicit length keeps the leading NUL in the file; without it the text would be empty.
    // As the NUL comes first, the FCS after it is not seen.
    FSPathMakeFSSpec(Write(std::string("\0FCS3.0", 7), "nul"), &nul);
    EXPECT_EQ(FCSFileStream::GetQyntelFileType(nul), kQyFileUnknown);
}

// There are three outcomes: an FCS file gives true and its title, another file gives false and
// leaves the title as it was, and a file that is not there throws.
TEST_F(FCSStreamTest, CheckFCSFile)
{
    FCSFixture f;
    f.keywords = ListModeKeywords(2, 1);
    f.keywords.push_back({"#TITLE", "Tube 4"});
    f.data = std::string(4, '\0');
    FSSpec spec;
    FSPathMakeFSSpec(Write(BuildFCS(f)), &spec);
    SString title("unchanged");
    EXPECT_TRUE(FCSFileStream::CheckFCSFile(spec, title));
    EXPECT_EQ(Str(title), "Tube 4");

    title.Assign("unchanged");
    FSPathMakeFSSpec(Write("not an FCS file at all", "n"), &spec);
    EXPECT_FALSE(FCSFileStream::CheckFCSFile(spec, title));
    EXPECT_EQ(Str(title), "unchanged");

    FSPathMakeFSSpec(folder.File("absent.fcs"), &spec);
    EXPECT_THROW(FCSFileStream::CheckFCSFile(spec, title), LException);
}

TEST_F(FCSStreamTest, FileStreamReadsThroughAndPastItsBuffer)
{
    std::string bytes;
    // Each byte holds its own position modulo 256, so a value read back shows where it came from.
    for (int i = 0; i < 300; ++i)
        bytes.push_back(static_cast<char>(i));
    auto stream = OpenStream(Write(bytes, "b"));
    // Much smaller than the 300 bytes of the file, so the reads cannot all be served by one
    // filling of the buffer.
    stream->SetBufferSize(64);
    EXPECT_EQ(stream->GetLength(), 300);
    char two[2];
    SInt32 n = 2;
    ASSERT_EQ(stream->GetBytes(two, n), noErr);
    EXPECT_EQ(two[1], 1);
    // Straight into the caller's memory from the marker; fewer at the end.
    stream->SetMarker(250, streamFrom_Start);
    // Filled with x, so bytes that were never read would not pass for data.
    std::vector<char> big(100, 'x');
    n = 100;
    // The count goes in as 100 and comes back as what was read: from 250 to 299 there are 50
    // bytes. Running into the end is not an error.
    EXPECT_EQ(stream->LoadExternalBuffer(big.data(), n), noErr);
    EXPECT_EQ(n, 50);
    EXPECT_EQ(static_cast<unsigned char>(big[0]), 250);
    // The last byte of the file is 299 modulo 256, which is 43.
    EXPECT_EQ(static_cast<unsigned char>(big[49]), 299 & 0xFF);
    // At the end nothing is read.
    stream->SetMarker(300, streamFrom_Start);
    // Empties the buffer, so the read that follows has to go to the file and cannot be met from
    // bytes already held.
    stream->InvalidateBuffering();
    n = 4;
    EXPECT_EQ(stream->GetBytes(two, n), noErr);
    EXPECT_EQ(n, 0);
    stream->Close();
    stream->Close();   // closing twice is harmless
}

// ---- the handle stream -------------------------------------------------------------------------

TEST_F(FCSStreamTest, HandleStreamRefusesFilesAndDataReads)
{
    // Reports stay from earlier tests, and the count and positions below need an empty list.
    TheFailedCheckDouble().reports.clear();
    // The cast picks the constructor for a sample. A bare null would fit the one taking a Handle
    // just as well and would not compile.
    FCSHandleStream stream(static_cast<FSample*>(nullptr));
    FSSpec spec;
    FSPathMakeFSSpec(folder.File("x"), &spec);
    EXPECT_THROW(stream.Open(spec), LException);
    char buffer[4];
    SInt32 n = 4;
    EXPECT_THROW(stream.LoadExternalBuffer(buffer, n), LException);
    // Each refused call reports a failed check as well as throwing. Both reports are held to their
    // order and to the line number they carry.
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 2u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].line, 72);
    EXPECT_EQ(TheFailedCheckDouble().reports[1].line, 80);
}

// Gives the stream a TEXT without HEADER or DATA. The DATA offsets in it point far beyond the
// text, which must not matter because only the keywords are parsed.
TEST_F(FCSStreamTest, HandleStreamHoldsTextOnly)
{
    FCSHandleStream stream(static_cast<FSample*>(nullptr));
    std::string text = "/$PAR/2/$TOT/10/$P1N/FSC/$P2N/SSC/$BEGINDATA/999999/$ENDDATA/9999999/";
    // The stream's own block is one byte longer than the text and ends in NUL, so the length is
    // text.size() + 1 and the TEXT ends at the index of that NUL.
    EXPECT_EQ(stream.ResetData(text.data(), static_cast<SInt32>(text.size())), 0);
    Handle h = stream.GetDataHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(stream.GetLength(), static_cast<SInt32>(text.size() + 1));
    EXPECT_EQ((*h)[text.size()], 0);
    SInt32 tb, te, db, de;
    stream.GetSectionPtrs(tb, te, db, de);
    EXPECT_EQ(tb, 0);
    EXPECT_EQ(te, static_cast<SInt32>(text.size()));

    EXPECT_EQ(stream.ParseTextOnly(), 0);
    EXPECT_EQ(stream.GetNParms(), 2);
    EXPECT_EQ(stream.GetNEvents(), 10);
    EXPECT_EQ(Str(stream.GetParm(1)->Name()), "SSC");
    // There is nothing but TEXT in memory, so header, data and analysis are all refused with 4002
    // instead of being read from it.
    EXPECT_EQ(stream.ReadFCSHeader(), 4002);
    EXPECT_EQ(stream.ReadFCSData(), 4002);
    EXPECT_EQ(stream.ReadFCSAnalysis(), 4002);
}

TEST_F(FCSStreamTest, HandleStreamOverAGivenHandle)
{
    std::string text = "|$PAR|1|$P1N|a||b|";
    Handle h = NewHandle(static_cast<Size>(text.size()));
    std::memcpy(*h, text.data(), text.size());
    // Here the stream works on a handle the caller has filled, and ResetData is called without
    // arguments. No NUL is added, so the TEXT ends at the last byte, text.size() - 1, and the
    // parser must stop there.
    FCSHandleStream stream(h);
    EXPECT_EQ(stream.ResetData(), 0);
    SInt32 tb, te, db, de;
    stream.GetSectionPtrs(tb, te, db, de);
    EXPECT_EQ(te, static_cast<SInt32>(text.size()) - 1);
    EXPECT_EQ(stream.ParseTextOnly(), 0);
    EXPECT_EQ(Str(stream.GetParm(0)->Name()), "a|b");
}

TEST_F(FCSStreamTest, HandleStreamTextFailureIsThrownWithNotice11)
{
    FCSHandleStream stream(static_cast<FSample*>(nullptr));
    std::string text = "/$ENCRYPT/DES/";
    stream.ResetData(text.data(), static_cast<SInt32>(text.size()));
    // Written out as try and catch because the code inside the exception is compared too. A file
    // stream returns 4006 from Parse for the same keyword, while ParseTextOnly throws it.
    try {
        stream.ParseTextOnly();
        FAIL() << "no exception";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), 4006);
    }
    // The notice also differs from the one file streams give, so kNotFCS would not match here.
    EXPECT_TRUE(NoticeStartsWith("Error reading FCS text header."));
}

}  // namespace
