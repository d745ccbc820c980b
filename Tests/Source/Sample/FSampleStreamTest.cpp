/*
 * Checks that a sample survives being written and read, both as a binary record and as an XML
 * element. Fill or Add builds a sample, WriteSelf or StreamToXML writes it, ReadSelf or
 * StreamFromXML loads it into a second sample, and the ExpectSame helpers compare the two. Rec
 * builds expected bytes, and records of older versions, by hand. The binary record does not hold
 * the stream's version, so a stream must be given the right one before reading. Several tests put
 * a known value behind the record, to show that the reader stops exactly at its end.
 */
#include "Source/Data/Sample/FSample.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Sample/FSampleXMLNames.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Hex text, so that a difference shows where it is.
std::string Hex(const Bytes& b)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < b.size(); ++i) {
        // High half first: 0xAB gives digits[10] and digits[11], so "AB". The separator is a line
        // break after each sixteenth byte, which makes a row number in a diff times 16 the offset
        // of the row.
        out += digits[b[i] >> 4];
        out += digits[b[i] & 15];
        out += (i % 16 == 15) ? '\n' : ' ';
    }
    return out;
}

// A reading stream over exactly these bytes.
std::unique_ptr<CommonHandleStream> Over(const Bytes& bytes, SInt32 version)
{
    auto s = std::make_unique<CommonHandleStream>();
    if (!bytes.empty())
        s->WriteBlock(bytes.data(), static_cast<SInt32>(bytes.size()));
    // Writing leaves the marker behind the last byte, so it has to go back to 0 before anything
    // can be read.
    s->SetMarker(0, streamFrom_Start);
    s->SetVersion(version);
    return s;
}

// Big-endian record builder for hand-made records of older versions.
struct Rec {
    // The bytes built so far. The methods append to them and return the record itself, so a whole
    // record can be written as one chain in field order.
    Bytes b;
    Rec& i8(UInt8 v) { b.push_back(v); return *this; }
    // The cast to UInt8 drops the upper bits, so 1024 becomes 04 00 and -2 becomes FF FE.
    Rec& i16(SInt32 v) { return i8(static_cast<UInt8>(v >> 8)).i8(static_cast<UInt8>(v)); }
    Rec& i32(SInt64 v)
    {
        // The wide argument takes negative numbers as well as string lengths without a cast at the
        // call; the conversion wraps modulo 2^32, so -1 is written as FF FF FF FF.
        const UInt32 u = static_cast<UInt32>(v);
        return i8(static_cast<UInt8>(u >> 24)).i8(static_cast<UInt8>(u >> 16)).i8(static_cast<UInt8>(u >> 8)).i8(static_cast<UInt8>(u));
    }
    Rec& f32(float f)
    {
        UInt32 u;
        // Copies the bit pattern instead of converting the number: 2.0f goes out as 40 00 00 00.
        // Passing it through an integer and i32 keeps the result independent of the host's byte
        // order.
        std::memcpy(&u, &f, 4);
        return i32(u);
    }
    Rec& pstr(const char* s)
    {
        // A one-byte length and no terminator: "FSC" takes 4 bytes, 03 46 53 43. The text must not
        // be longer than 255 characters, or the length byte would wrap.
        i8(static_cast<UInt8>(std::strlen(s)));
        for (const char* p = s; *p; ++p)
            i8(static_cast<UInt8>(*p));
        return *this;
    }
    Rec& sstr(const char* s)
    {
        // Same idea as pstr with a four-byte length, so "FSC" takes 7 bytes and an empty text
        // takes 4. The offsets in DamagedRecordsAreRefused count on these sizes.
        i32(static_cast<SInt64>(std::strlen(s)));
        for (const char* p = s; *p; ++p)
            i8(static_cast<UInt8>(*p));
        return *this;
    }
    Rec& fixed(const char* s, size_t n)
    {
        // Fills a field of exactly n bytes: a shorter text is padded with zeros, a longer one is
        // cut without a terminator. The parameter records before version 38 hold their names this
        // way.
        for (size_t i = 0; i < n; ++i)
            i8(i < std::strlen(s) ? static_cast<UInt8>(s[i]) : 0);
        return *this;
    }
    Rec& raw(const Bytes& more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

// The empty derived-parameter array: no items block, one offset (0).
const Bytes kEmptyDerivedArray = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 4, 0, 0, 0, 0};

class FSampleStreamTest : public ::testing::Test {
public:
    void SetUp() override
    {
        InstallServiceDoubles();
        // The list of reports is reached through a function and is not part of the fixture, so it
        // is emptied here to keep reports of an earlier test out of this one.
        TheFailedCheckDouble().reports.clear();
    }

    // Makes a parameter with 10 bits and, unless told otherwise, the matching range of 2^10 =
    // 1024. The kind is a plain byte rather than an enum, which lets a test pass a number outside
    // the known kinds. The returned pointer is for further settings; the callers do not delete it.
    GParameter* Add(FSample& s, const char* name, const char* stain, UInt8 kind, UInt32 range = 1024)
    {
        auto* p = new GParameter(SString(name), SString(stain), &s);
        p->SetKind(kind);
        p->SetDataLength(10);
        p->SetDataRange(range);
        s.AddParameter(p, false);
        return p;
    }

    // Two measured parameters (one logarithmic, one with a gain), a
    // compensated, a derived and a t-SNE parameter with its blob.
    void Fill(FSample& s)
    {
        s.SetFCSVersion(3.1f);
        s.SetNRows(1000);
        s.GetInfo().name.Assign("Tube 1");
        s.GetInfo().sampleNumber.Assign("12");
        s.GetInfo().url.Assign("");
        // Reserved, batch and sample number differ from each other, as do the three consistency
        // results below, so two fields exchanged in writing or reading would show.
        s.SetSampleID(0, 2, 5);
        s.SetCompensatorID(3);
        s.SetConsKinChecked(Valid);
        s.SetConsTrendChecked(Invalid);
        s.SetConsERateChecked(Pending);
        s.SetFileLocator(kFileLocNone);
        // The order of the Add calls fixes the indexes the tests use: FSC 0, FL1 1, <FL1> 2, Ratio
        // 3 and tSNE 1 at 4. Of these, 0, 1 and 4 are stored.
        GParameter* fsc = Add(s, "FSC", "", kParmMeasured);
        fsc->SetGain(2.0f);
        GParameter* fl1 = Add(s, "FL1", "CD3", kParmMeasured);
        fl1->SetLogDecadesOffset(4.0f, 1.0, false);
        Add(s, "<FL1>", "CD3", kParmCompensated);
        Add(s, "Ratio", "", kParmDerived);
        GParameter* tsne = Add(s, "tSNE 1", "", kParmTSNE, 256);
        // A Handle points to a pointer to the block, hence the double access below. The handle is
        // passed on to the parameter, and the test does not dispose of it.
        Handle blob = SMemoryManager::MyNewHandle(3);
        (*blob)[0] = 1;
        (*blob)[1] = 2;
        (*blob)[2] = 3;
        tsne->SetBlobHandle(blob);
    }

    // Samples are built with this object's address. As a member of the fixture it outlives the
    // samples that are locals of a test body.
    FWorkspace workspace;
};

Bytes WriteRecord(FSample& s)
{
    CommonHandleStream out;
    // 125 is the newest layout these tests use. The version steers the writing but does not appear
    // in the bytes, so whoever reads them back must set 125 again.
    out.SetVersion(125);
    s.WriteSelf(out);
    return StreamBytes(out);
}

// What the gate owner writes after the sample's own fields.
Bytes GateOwnerPart(FSample& s)
{
    CommonHandleStream out;
    out.SetVersion(125);
    // The qualified call skips the sample's override and writes the base class part alone. The
    // tests can then append or subtract that part without spelling out its bytes.
    s.FGateOwner::WriteSelf(out);
    return StreamBytes(out);
}

// The gate owner's part as a stream of that version holds it.
Bytes GateOwnerPartAt(FSample& s, SInt32 version)
{
    CommonHandleStream out;
    out.SetVersion(version);
    s.FGateOwner::WriteSelf(out);
    // Up to version 114 the sample's record ends without a gate owner's part, so nothing is to be
    // appended, whatever was written to the stream above.
    return version > 114 ? StreamBytes(out) : Bytes();
}

// b holds the parameters of a that a workspace stores, in order.
void ExpectSameStoredParameters(FSample& a, FSample& b)
{
    std::vector<GParameter*> stored;
    for (SInt16 i = 0; i < a.GetNParms(); ++i)
        if (IsStoredSampleParameter(a.GetParmNoLoad(i)))
            stored.push_back(a.GetParmNoLoad(i));
    // A fatal check leaves this helper but not the calling test. It has to come before the loop,
    // which uses an index of b to reach into the stored list.
    ASSERT_EQ(static_cast<SInt16>(stored.size()), b.GetNParms());
    for (SInt16 i = 0; i < b.GetNParms(); ++i) {
        GParameter* p = stored[static_cast<size_t>(i)];
        GParameter* q = b.GetParmNoLoad(i);
        SCOPED_TRACE(Str(p->Name()));
        EXPECT_EQ(Str(p->Name()), Str(q->Name()));
        EXPECT_EQ(Str(p->Stain()), Str(q->Stain()));
        EXPECT_EQ(p->GetKind(), q->GetKind());
        EXPECT_EQ(p->GetDataLength(), q->GetDataLength());
        EXPECT_EQ(p->GetDataRange(false), q->GetDataRange(false));
        EXPECT_EQ(p->IsLog(), q->IsLog());
        EXPECT_EQ(p->GetGain(), q->GetGain());
        EXPECT_EQ(p->GetDecades(), q->GetDecades());
        // The binary record holds a parameter's fractional numbers as four-byte floats, so both
        // offsets are narrowed before they are compared exactly.
        EXPECT_EQ(static_cast<float>(p->GetLogOffset()), static_cast<float>(q->GetLogOffset()));
        EXPECT_EQ(p->GetCalibrationTable(), q->GetCalibrationTable());
        // A missing handle counts as size 0, so a parameter without a blob equals one that came
        // back with an empty blob. The contents are compared only when there are bytes, which also
        // keeps a null handle from being followed.
        const SInt32 na = p->GetBlobHandle() ? GetHandleSize(p->GetBlobHandle()) : 0;
        const SInt32 nb = q->GetBlobHandle() ? GetHandleSize(q->GetBlobHandle()) : 0;
        ASSERT_EQ(na, nb);
        if (na > 0) {
            EXPECT_EQ(std::memcmp(*p->GetBlobHandle(), *q->GetBlobHandle(), static_cast<size_t>(na)), 0);
        }
    }
}

// The XML form leaves the name to the sample's node.
void ExpectSameIdentity(FSample& a, FSample& b, bool withName = true)
{
    EXPECT_EQ(a.GetNRows(), b.GetNRows());
    if (withName) {
        EXPECT_EQ(Str(a.GetInfo().name), Str(b.GetInfo().name));
    }
    EXPECT_EQ(Str(a.GetInfo().sampleNumber), Str(b.GetInfo().sampleNumber));
    EXPECT_EQ(Str(a.GetInfo().url), Str(b.GetInfo().url));
    EXPECT_EQ(a.GetSampleID().reservedID, b.GetSampleID().reservedID);
    EXPECT_EQ(a.GetSampleID().batchID, b.GetSampleID().batchID);
    EXPECT_EQ(a.GetSampleID().sampleID, b.GetSampleID().sampleID);
    EXPECT_EQ(a.GetCompensatorID(), b.GetCompensatorID());
    EXPECT_EQ(a.ConsKinChecked(), b.ConsKinChecked());
    EXPECT_EQ(a.ConsTrendChecked(), b.ConsTrendChecked());
    EXPECT_EQ(a.ConsERateChecked(), b.ConsERateChecked());
    EXPECT_EQ(a.GetFileLocator(), b.GetFileLocator());
}

}  // namespace

namespace {

// The sample's element written out and read back, as a workspace file brings it.
std::unique_ptr<SXMLElement> Reparsed(FSample& sample)
{
    // StreamToXML hands over the element, and the unique_ptr deletes it once its text has been
    // taken.
    std::unique_ptr<SXMLElement> element(sample.StreamToXML());
    SString text;
    element->StreamTo(text);
    text.Append("\r");
    auto reread = std::make_unique<SXMLElement>();
    // A fatal check cannot be used in a function that returns a value, so a failed parse is
    // reported here and the element is returned all the same.
    EXPECT_TRUE(reread->StreamFrom(text));
    return reread;
}

}  // namespace

// ---- binary record ------------------------------------------------------------------------------

TEST_F(FSampleStreamTest, RecordBytesArePinned)
{
    FSample sample(&workspace);
    Fill(sample);
    const Bytes written = WriteRecord(sample);

    Rec r;
    // The count is 3 although Fill adds five parameters, because <FL1> and Ratio are left out of
    // the record.
    r.f32(3.1f).i32(1000).i16(3);                       // FCS version, events, stored parameters
    r.pstr("Tube 1").pstr("12").i32(0).i32(2).i32(5);   // name, number, identity
    r.pstr("").i32(Valid).i32(Invalid).i32(Pending);    // url, consistency results
    r.i8(1).i32(3).raw(kEmptyDerivedArray).i32(0);      // location code, matrix, definitions, no location data
    // FSC: 10 bits, range 1024, linear, low 0, top 1024 / 2, 0 decades, gain 2.
    r.i32(10).i32(1024).i32(0).f32(0.0f).f32(512.0f).f32(0.0f).f32(2.0f).sstr("FSC").sstr("");
    r.i32(0).i32(0).i32(kParmMeasured);                 // calibration table, empty blob, kind
    ParameterInfo fl1;
    // The top value is taken from the parameter rather than written as a number, so the byte
    // comparison covers its place in the record. The last check of this test pins its size: low
    // value 1 times 10^4 for four decades is 10000.
    sample.GetParmNoLoad(1)->GetParmInfo(fl1);
    r.i32(10).i32(1024).i32(1).f32(1.0f).f32(fl1.topValue).f32(4.0f).f32(1.0f).sstr("FL1").sstr("CD3");
    r.i32(0).i32(0).i32(kParmMeasured);
    ParameterInfo tsne;
    sample.GetParmNoLoad(4)->GetParmInfo(tsne);
    r.i32(10).i32(256).i32(0).f32(0.0f).f32(tsne.topValue).f32(0.0f).f32(1.0f).sstr("tSNE 1").sstr("");
    // No calibration table, then the blob as a four-byte length of 3 followed by its bytes, and
    // the kind last.
    r.i32(0).i32(3).i8(1).i8(2).i8(3).i32(kParmTSNE);
    r.raw(GateOwnerPart(sample));
    // Comparing hex text instead of vectors makes a failure print rows that can be matched against
    // the fields above.
    EXPECT_EQ(Hex(written), Hex(r.b));
    EXPECT_FLOAT_EQ(fl1.topValue, 10000.0f);
}

TEST_F(FSampleStreamTest, RoundTripKeepsTheSampleAndStaysInStep)
{
    FSample sample(&workspace);
    Fill(sample);
    CommonHandleStream stream;
    stream.SetVersion(125);
    sample.WriteSelf(stream);
    // A reader that takes too few or too many bytes would pick up something other than this number
    // afterwards, even if the sample itself looked right.
    stream << static_cast<SInt32>(0x5EA1ED00);   // what the workspace writes next
    stream.SetMarker(0, streamFrom_Start);

    FSample read(&workspace);
    read.ReadSelf(stream);
    SInt32 next = 0;
    stream >> next;
    EXPECT_EQ(next, 0x5EA1ED00);

    EXPECT_EQ(read.GetFCSVersion(), 3.1f);
    ExpectSameIdentity(sample, read);
    // The compensated and derived parameters are rebuilt, not stored.
    ASSERT_EQ(read.GetNParms(), 3);
    EXPECT_EQ(Str(read.GetParmNoLoad(0)->Name()), "FSC");
    EXPECT_EQ(Str(read.GetParmNoLoad(1)->Name()), "FL1");
    EXPECT_EQ(Str(read.GetParmNoLoad(2)->Name()), "tSNE 1");
    // Writing the sample that was read must give the same bytes as a freshly filled one. This
    // covers fields that the comparisons above do not look at, and shows that leaving out two
    // parameters does not change the record.
    FSample expected(&workspace);
    Fill(expected);
    CommonHandleStream again;
    again.SetVersion(125);
    read.WriteSelf(again);
    EXPECT_EQ(StreamBytes(again), WriteRecord(expected));
}

TEST_F(FSampleStreamTest, AliasLocationsKeepTheirAlias)
{
    for (EFileLocationT kind : {kFileLocMacAlias, kFileLocFilePath}) {
        SCOPED_TRACE(static_cast<int>(kind));
        FSample sample(&workspace);
        Fill(sample);
        FSSpec file{};
        std::strcpy(file.path, "/data/tube 1.fcs");
        // The name is a Pascal string: byte 0 holds the length, and "tube 1.fcs" has 10 characters
        // starting at byte 1.
        file.name[0] = 10;
        std::memcpy(file.name + 1, "tube 1.fcs", 10);
        file.vRefNum = 1;
        sample.SetSpecAndAlias(file);
        sample.SetFileLocator(kind);
        // The alias has to exist already, otherwise the size below would be taken from a null
        // handle and there would be nothing to compare after reading.
        ASSERT_NE(sample.GetAliasHandle(), nullptr);
        const SInt32 size = GetHandleSize(sample.GetAliasHandle());

        CommonHandleStream stream;
        stream.SetVersion(125);
        sample.WriteSelf(stream);
        stream << static_cast<SInt32>(77);
        stream.SetMarker(0, streamFrom_Start);
        FSample read(&workspace);
        read.ReadSelf(stream);
        SInt32 next = 0;
        stream >> next;
        EXPECT_EQ(next, 77);
        EXPECT_EQ(read.GetFileLocator(), kind);
        ASSERT_NE(read.GetAliasHandle(), nullptr);
        ASSERT_EQ(GetHandleSize(read.GetAliasHandle()), size);
        EXPECT_EQ(std::memcmp(*read.GetAliasHandle(), *sample.GetAliasHandle(), static_cast<size_t>(size)), 0);
        ExpectSameStoredParameters(sample, read);
    }
}

// Records as older versions wrote them, each with one measured parameter.
TEST_F(FSampleStreamTest, OlderVersionsAreRead)
{
    // Builds the parameter layout used from version 38 on. Fields joined it over time: calibration
    // table at 40, gain at 101, blob at 122, kind at 123. The gain sits in the middle, so reading
    // with the wrong version shifts the names behind it.
    auto currentParameter = [](Rec& r, SInt32 v) {
        r.i32(10).i32(1024).i32(0).f32(0.0f).f32(256.0f).f32(0.0f);
        if (v >= 101)
            r.f32(3.0f);
        r.sstr("FSC").sstr("Scatter");
        if (v >= 40)
            r.i32(2);
        if (v >= 122)
            r.i32(2).i8(9).i8(8);
        if (v >= 123)
            r.i32(kParmMeasured);
    };
    auto record = [&](SInt32 v) {
        Rec r;
        // Each condition switches one difference between the layouts. Records before 38 open with
        // -1, and those before 82 carry extra texts and numbers, filled with recognisable values.
        // If the reader skipped them wrongly, the name "Tube", the number "4" or the identity 9
        // would come out wrong.
        if (v < 38)
            r.i32(-1);
        if (v >= 125)
            r.f32(3.0f);
        r.i32(500).i16(1);
        if (v < 82)
            r.i16(0).pstr("old");
        r.pstr("Tube");
        if (v < 82)
            r.pstr("a").pstr("b").pstr("c");
        r.pstr("4");
        if (v < 82)
            r.pstr("d").pstr("e").pstr("f");
        r.i32(0).i32(0).i32(9).pstr("");
        if (v < 82)
            r.i32(1).i32(2);
        if (v >= 97)
            r.i32(Valid).i32(Invalid).i32(InvalidInternal);
        r.i8(1).i32(0);
        if (v >= 15)
            r.raw(kEmptyDerivedArray);
        r.i32(0);
        if (v >= 38) {
            currentParameter(r, v);
        } else {
            // The oldest layout has no gain, calibration table, blob or kind, and its names are
            // fixed fields of 16 and 32 bytes instead of counted texts.
            r.i32(10).i32(1024).i32(0).f32(0.0f).f32(256.0f).f32(0.0f).fixed("FSC", 16).fixed("Scatter", 32);
        }
        return r.b;
    };
    // The versions lie on both sides of the layout changes, such as 101 and 100 for the stored
    // gain or 39 and 37 for the parameter record. Without a stored gain the expected value is 1024
    // / 256 = 4. Consistency results exist from 97 on, so version 90 and older expect Pending.
    const struct {
        SInt32 version;
        float fcsVersion;
        float gain;            // stored, else range / top
        SInt16 calibration;
        SInt32 blobSize;
        ValidityFlag time;
    } cases[] = {
        {125, 3.0f, 3.0f, 2, 2, Valid},
        {124, 0.0f, 3.0f, 2, 2, Valid},
        {122, 0.0f, 3.0f, 2, 2, Valid},
        {101, 0.0f, 3.0f, 2, 0, Valid},
        {100, 0.0f, 4.0f, 2, 0, Valid},
        {90, 0.0f, 4.0f, 2, 0, Pending},
        {81, 0.0f, 4.0f, 2, 0, Pending},
        {39, 0.0f, 4.0f, 0, 0, Pending},
        {37, 0.0f, 4.0f, 0, 0, Pending},
        {14, 0.0f, 4.0f, 0, 0, Pending},
    };
    FSample s0(&workspace);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Bytes bytes = record(c.version);
        const Bytes gates = GateOwnerPartAt(s0, c.version);
        bytes.insert(bytes.end(), gates.begin(), gates.end());
        // One byte behind the record serves as the end mark. It must still be the next byte after
        // ReadSelf, which proves that the version's layout was consumed exactly.
        bytes.push_back(0xAB);
        auto stream = Over(bytes, c.version);
        FSample s(&workspace);
        ASSERT_NO_THROW(s.ReadSelf(*stream));
        EXPECT_EQ(s.GetFCSVersion(), c.fcsVersion);
        EXPECT_EQ(s.GetNRows(), 500);
        EXPECT_EQ(Str(s.GetInfo().name), "Tube");
        EXPECT_EQ(Str(s.GetInfo().sampleNumber), "4");
        EXPECT_EQ(s.GetSampleID().sampleID, 9u);
        EXPECT_EQ(s.ConsKinChecked(), c.time);
        EXPECT_EQ(s.ConsTrendChecked(), c.version >= 97 ? Invalid : Pending);
        EXPECT_EQ(s.ConsERateChecked(), c.version >= 97 ? InvalidInternal : Pending);
        ASSERT_EQ(s.GetNParms(), 1);
        GParameter* p = s.GetParmNoLoad(0);
        EXPECT_EQ(Str(p->Name()), "FSC");
        EXPECT_EQ(Str(p->Stain()), "Scatter");
        EXPECT_EQ(p->GetDataRange(false), 1024u);
        EXPECT_EQ(p->GetGain(), c.gain);
        EXPECT_EQ(p->GetCalibrationTable(), c.calibration);
        EXPECT_EQ(p->GetKind(), kParmMeasured);
        EXPECT_EQ(p->GetBlobHandle() ? GetHandleSize(p->GetBlobHandle()) : 0, c.blobSize);
        UInt8 next = 0;
        stream->ReadBlock(&next, 1);
        EXPECT_EQ(next, 0xAB);
    }
}

TEST_F(FSampleStreamTest, AKindBeyondTheKnownOnesReadsAsMeasured)
{
    FSample sample(&workspace);
    // 9 is not a known kind. The first half of the test shows that writing changes it in the
    // sample itself, not just in the bytes.
    Add(sample, "FSC", "", 9);
    const Bytes written = WriteRecord(sample);
    // Writing already turned it into a measured parameter.
    EXPECT_EQ(sample.GetParmNoLoad(0)->GetKind(), kParmMeasured);

    Bytes patched = written;
    // The kind is the last field of the parameter record, before the gate owner's part.
    const size_t kindAt = patched.size() - GateOwnerPart(sample).size() - 4;
    // The number is big-endian, so its fourth byte is the lowest and the stored kind becomes 7.
    // Now the reader has to do the mapping, since the writer can no longer have done it.
    patched[kindAt + 3] = 7;
    auto stream = Over(patched, 125);
    FSample read(&workspace);
    read.ReadSelf(*stream);
    EXPECT_EQ(read.GetParmNoLoad(0)->GetKind(), kParmMeasured);
}

TEST_F(FSampleStreamTest, DamagedRecordsAreRefused)
{
    FSample sample(&workspace);
    Fill(sample);
    const Bytes full = WriteRecord(sample);
    // The length of the sample's own fields. The cuts stop there because what a cut in the gate
    // owner's part does is not claimed by this test.
    const size_t own = full.size() - GateOwnerPart(sample).size();

    // Every cut inside the sample's own fields raises the stream's error.
    for (size_t n = 0; n < own; ++n) {
        auto stream = Over(Bytes(full.begin(), full.begin() + static_cast<long>(n)), 125);
        FSample read(&workspace);
        EXPECT_THROW(read.ReadSelf(*stream), LException) << "cut at " << n;
    }

    // Offsets in the record written above.
    const size_t countAt = 8, flagsAt = 4 + 4 + 2 + 7 + 3 + 12 + 1;
    // With Fill's texts the sums give 33 for the consistency results, 45 for the location code and
    // 62 for the location length. The 7 and 3 are "Tube 1" and "12" with their length bytes, so
    // changing Fill or the layout means redoing these offsets.
    const size_t locationAt = flagsAt + 12, lengthAt = locationAt + 1 + 4 + kEmptyDerivedArray.size();
    // FSC's record (7 numbers, "FSC", "", table, empty blob, kind), then FL1's numbers and texts.
    const size_t fl1CalibrationAt = lengthAt + 4 + (28 + 7 + 4 + 12) + (28 + 7 + 7);
    // The last offset works out as 62 + 4 + 51 + 42 = 159. Values replace bytes in place: FF FE is
    // a count of -2, and 00 01 00 00 is 65536, one more than 16 bits hold. A length of 0x7F000000
    // is a valid positive number, so it fails as a read error and not as bad data.
    const struct { const char* what; size_t at; Bytes value; SInt32 error; } cases[] = {
        {"negative parameter count", countAt, {0xFF, 0xFE}, err_BadStreamData},
        {"consistency result out of range", flagsAt, {0, 0, 0, 9}, err_BadStreamData},
        {"negative location length", lengthAt, {0x80, 0, 0, 0}, err_BadStreamData},
        {"location length past the end", lengthAt, {0x7F, 0, 0, 0}, readErr},
        {"location code 0", locationAt, {0}, err_BadStreamData},
        {"location code 6", locationAt, {6}, err_BadStreamData},
        {"calibration table beyond 16 bits", fl1CalibrationAt, {0, 1, 0, 0}, err_BadStreamData},
        {"negative calibration table", fl1CalibrationAt, {0xFF, 0xFF, 0xFF, 0xFE}, err_BadStreamData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = full;
        std::copy(c.value.begin(), c.value.end(), damaged.begin() + static_cast<long>(c.at));
        auto stream = Over(damaged, 125);
        FSample read(&workspace);
        // Written out instead of using EXPECT_THROW because the error code matters too. A read
        // that returns normally reaches ADD_FAILURE.
        try {
            read.ReadSelf(*stream);
            ADD_FAILURE() << "read";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), c.error);
        }
    }
}

TEST_F(FSampleStreamTest, EveryChangedByteReadsOrRaisesTheStreamError)
{
    FSample sample(&workspace);
    Fill(sample);
    DerivedParameterManager dp(sample);
    SString formula("FSC*2"), name("Twice"), label;
    // Adds a real definition, so the changed bytes also fall inside a derived-parameter record and
    // not just in an empty array. The caller keeps the record it got and disposes of it after
    // adding.
    char* record = dp.CreateAlgebraicParameterSpec(formula, name, label, false, 1024, 0.0, 0.0f, 1.0f);
    ASSERT_EQ(dp.AddNewDerivedParm(record), kDPAddedParameter);
    DisposeDPRecord(record);
    const Bytes full = WriteRecord(sample);
    for (size_t at = 0; at < full.size(); ++at) {
        // Flips the lowest bit, the highest bit and then all bits, so a 00 is tried as 01, 80 and
        // FF. That reaches small errors, sign changes and very large lengths.
        for (UInt8 flip : {0x01, 0x80, 0xFF}) {
            Bytes changed = full;
            changed[at] ^= flip;
            auto stream = Over(changed, 125);
            FSample read(&workspace);
            // Both outcomes are accepted, a sample or an LException. An exception of another type
            // is not caught here and fails the test.
            try {
                read.ReadSelf(*stream);
            } catch (const LException&) {
            }
            // Whichever way the read ended, the marker must not have moved beyond the end of the
            // data.
            EXPECT_LE(stream->GetMarker(), stream->GetLength());
        }
    }
}

// ---- derived-parameter definitions ------------------------------------------------------------------

TEST_F(FSampleStreamTest, DerivedDefinitionsSurviveAndRecompute)
{
    FSample sample(&workspace);
    sample.SetNRows(5);
    GParameter* fsc = Add(sample, "FSC", "", kParmMeasured);
    GParameter* ssc = Add(sample, "SSC", "", kParmMeasured);
    for (GParameter* p : {fsc, ssc}) {
        p->SetNumEvents(5);
        p->CreateDataArray(5);
    }
    const UInt16 f[] = {10, 20, 30, 40, 50}, s[] = {3, 6, 9, 12, 15};
    for (SInt32 i = 0; i < 5; ++i) {
        fsc->SetShort(i, f[i]);
        ssc->SetShort(i, s[i]);
    }
    DerivedParameterManager dp(sample);
    // The formula depends on operator precedence: for the first event 10 + 3 * 2 is 16, while
    // working from left to right would give 26.
    SString formula("FSC+SSC*2"), name("Sum"), label("both");
    char* record = dp.CreateAlgebraicParameterSpec(formula, name, label, false, 1024, 0.0, 0.0f, 1.0f);
    ASSERT_EQ(dp.AddNewDerivedParm(record), kDPAddedParameter);
    DisposeDPRecord(record);

    CommonHandleStream stream;
    stream.SetVersion(125);
    sample.WriteSelf(stream);
    stream.SetMarker(0, streamFrom_Start);
    FSample read(&workspace);
    read.ReadSelf(stream);
    // The count is checked first because item 1, the first in this list, is used right below.
    ASSERT_EQ(read.GetDerivationSpecs()->GetCount(), 1u);
    EXPECT_EQ(read.GetDerivationSpecs()->GetItemSize(1), sample.GetDerivationSpecs()->GetItemSize(1));
    EXPECT_EQ(std::memcmp(read.GetDerivationSpecs()->GetItemPtr(1), sample.GetDerivationSpecs()->GetItemPtr(1),
                          sample.GetDerivationSpecs()->GetItemSize(1)),
              0);

    // The definitions make their parameter again, and it computes the same values.
    for (SInt16 i = 0; i < 2; ++i) {
        // The record holds the definitions but no event values, so the two source parameters need
        // their arrays filled again before anything can be computed from them.
        GParameter* p = read.GetParmNoLoad(i);
        p->SetNumEvents(5);
        p->CreateDataArray(5);
        for (SInt32 e = 0; e < 5; ++e)
            p->SetShort(e, i == 0 ? f[e] : s[e]);
    }
    // Builds the parameter from the stored definition. Until this call the sample that was read
    // has just the two measured ones, and "Sum" could not be found.
    read.AddDerivedParms();
    GParameter* sum = read.FindParmByName(SString("Sum"), false);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->GetKind(), kParmDerived);
    read.ComputeParm(sum);
    GParameter* original = sample.FindParmByName(SString("Sum"), false);
    sample.ComputeParm(original);
    for (SInt32 e = 0; e < 5; ++e) {
        // The two checks catch different faults: the first compares with the original sample, the
        // second with the arithmetic, giving 16, 32, 48, 64 and 80. An error shared by both
        // samples shows only in the second.
        EXPECT_EQ(sum->GetShort(e), original->GetShort(e)) << e;
        EXPECT_EQ(sum->GetShort(e), f[e] + 2 * s[e]) << e;
    }

    // And the XML form carries them as well.
    std::unique_ptr<SXMLElement> reread = Reparsed(sample);
    FSample fromXML(&workspace);
    ASSERT_TRUE(fromXML.StreamFromXML(reread.get()));
    ASSERT_EQ(fromXML.GetDerivationSpecs()->GetCount(), 1u);
    SString text;
    // Turns the first definition back into its formula, which shows that the content came through
    // the XML and not just the number of entries.
    DerivedParameterManager(fromXML).GetAlgebraicSpecification(1, text, 1.0f);
    EXPECT_EQ(Str(text), "FSC+SSC*2");
}

// ---- XML element ----------------------------------------------------------------------------------

namespace {

std::string XMLText(SXMLElement* element)
{
    SString text;
    element->StreamTo(text);
    return Str(text);
}

}  // namespace

TEST_F(FSampleStreamTest, ElementTextIsPinned)
{
    FSample sample(&workspace);
    // The matrix and the consistency results keep their defaults, so no attributes for them appear
    // in the expected text.
    sample.SetNRows(1000);
    sample.GetInfo().sampleNumber.Assign("12");
    sample.SetSampleID(0, 2, 5);
    sample.SetFileLocator(kFileLocURL);
    sample.GetInfo().url.Assign("http://host/a.fcs");
    GParameter* fsc = Add(sample, "FSC", "", kParmMeasured);
    // The gain shows up twice in the text: as gain="2" and in highValue, which is 1024 / 2 = 512.
    fsc->SetGain(2.0f);
    Add(sample, "<FL1>", "CD3", kParmCompensated);
    std::unique_ptr<SXMLElement> element(sample.StreamToXML());
    // The gate owner's clone list comes first; the compensated parameter is not stored.
    EXPECT_EQ(XMLText(element.get()),
              "<Sample eventCount=\"1000\" sampleNumber=\"12\" sampleID=\"5\" batchID=\"2\">\r"
              " <CloneGateList>\r"
              "  <StringArray />\r"
              " </CloneGateList>\r"
              " <DataSet MacAlias=\"/\" locationType=\"URL\" uri=\"http://host/a.fcs\" />\r"
              " <Parameter type=\"Collected\" name=\"FSC\" label=\"\" bits=\"10\" range=\"1024\" log=\"0\" "
              "lowValue=\"0\" highValue=\"512\" decades=\"0\" gain=\"2\">\r"
              "  <ParameterBlob blobSize=\"0\" />\r"
              " </Parameter>\r"
              "</Sample>\r");
}

TEST_F(FSampleStreamTest, ElementRoundTrip)
{
    FSample sample(&workspace);
    Fill(sample);
    // Replaces the location and the empty url that Fill sets, so that the element has an address
    // to carry.
    sample.SetFileLocator(kFileLocURL);
    sample.GetInfo().url.Assign("http://host/a.fcs");
    auto* header = new FFCSHeader;
    header->SetKeywordValue(SString("$FIL"), SString("a.fcs"));
    header->SetKeywordValue(SString("$TOT"), SString("1000"));
    sample.SetFCSHeader(header);

    std::unique_ptr<SXMLElement> reread = Reparsed(sample);
    FSample read(&workspace);
    ASSERT_TRUE(read.StreamFromXML(reread.get()));
    // The name is left out of the comparison because the sample's element does not contain it.
    ExpectSameIdentity(sample, read, false);
    // The stored count stands until the file is read, which it never fixes.
    EXPECT_EQ(read.GetNRows(), sample.GetNRows());
    EXPECT_FALSE(read.EventCountSet());
    ExpectSameStoredParameters(sample, read);
    ASSERT_NE(read.GetFCSHeader(), nullptr);
    SString value;
    EXPECT_TRUE(read.GetKeywordValue(SString("$FIL"), value, true));
    EXPECT_EQ(Str(value), "a.fcs");
}

TEST_F(FSampleStreamTest, ElementDefaultsAndOlderForms)
{
    // Matrix 0 and pending results write nothing and read back as such.
    FSample plain(&workspace);
    std::unique_ptr<SXMLElement> element(plain.StreamToXML());
    const std::string text = XMLText(element.get());
    EXPECT_EQ(text.find("compensationID"), std::string::npos);
    EXPECT_EQ(text.find("VariabilityChecked"), std::string::npos);

    // The first two rows show that an older url attribute is read, but uri wins when both are
    // there. The third keeps a matrix number of -1 as it is, and the fourth turns an unknown
    // location type into none. Attributes that are absent give matrix 0, an empty url and Pending.
    const struct { const char* xml; EFileLocationT kind; const char* url; SInt32 matrix; ValidityFlag trend; } cases[] = {
        {"<Sample><DataSet locationType=\"URL\" url=\"ftp://old\" /></Sample>", kFileLocURL, "ftp://old", 0, Pending},
        {"<Sample><DataSet locationType=\"URL\" uri=\"ftp://new\" url=\"ftp://old\" /></Sample>", kFileLocURL,
         "ftp://new", 0, Pending},
        {"<Sample compensationID=\"-1\" trendVariabilityChecked=\"Invalid\"><DataSet locationType=\"FilePath\" /></Sample>",
         kFileLocFilePath, "", -1, Invalid},
        {"<Sample><DataSet locationType=\"Elsewhere\" /></Sample>", kFileLocNone, "", 0, Pending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        SString xml(c.xml);
        xml.Append("\r");
        SXMLElement parsed;
        ASSERT_TRUE(parsed.StreamFrom(xml));
        FSample read(&workspace);
        ASSERT_TRUE(read.StreamFromXML(&parsed));
        EXPECT_EQ(read.GetFileLocator(), c.kind);
        EXPECT_EQ(Str(read.GetInfo().url), c.url);
        EXPECT_EQ(read.GetCompensatorID(), c.matrix);
        EXPECT_EQ(read.ConsTrendChecked(), c.trend);
        EXPECT_EQ(read.ConsKinChecked(), Pending);
    }
    FSample none(&workspace);
    // A null element is refused with false instead of being followed.
    EXPECT_FALSE(none.StreamFromXML(nullptr));
}

TEST_F(FSampleStreamTest, ElementParametersWithoutGainOrWithDamagedBlobs)
{
    // Three damaged or sparse parameters in one sample. The first has no gain and claims 900 blob
    // bytes for a four-character content, the second has an unknown type, and the third has no
    // type at all and a negative calibration index.
    const char* xml =
        "<Sample eventCount=\"10\">"
        "<Parameter type=\"tSNE\" name=\"tSNE 2\" bits=\"8\" range=\"256\" log=\"0\" lowValue=\"0\" highValue=\"64\" "
        "decades=\"0\"><ParameterBlob blobSize=\"900\">#abc</ParameterBlob></Parameter>"
        "<Parameter type=\"Unknown\" name=\"FSC\" bits=\"10\" range=\"1024\" log=\"0\" lowValue=\"0\" "
        "highValue=\"1024\" decades=\"0\" gain=\"1\" calibrationIndex=\"3\" />"
        "<Parameter name=\"SSC\" bits=\"10\" range=\"1024\" log=\"1\" lowValue=\"1\" "
        "highValue=\"10000\" decades=\"4\" calibrationIndex=\"-256\" />"
        "</Sample>\r";
    SString text(xml);
    SXMLElement parsed;
    ASSERT_TRUE(parsed.StreamFrom(text));
    FSample read(&workspace);
    ASSERT_TRUE(read.StreamFromXML(&parsed));
    EXPECT_EQ(read.GetNRows(), 10);
    ASSERT_EQ(read.GetNParms(), 3);
    GParameter* tsne = read.GetParmNoLoad(0);
    EXPECT_EQ(tsne->GetKind(), kParmTSNE);
    // With no gain attribute the value is derived as 256 / 64 = 4, the same rule that binary
    // records without a stored gain follow.
    EXPECT_EQ(tsne->GetGain(), 4.0f);   // range / highValue
    // A size the content cannot hold leaves an empty blob, never garbage.
    ASSERT_NE(tsne->GetBlobHandle(), nullptr);
    EXPECT_EQ(GetHandleSize(tsne->GetBlobHandle()), 0);
    GParameter* fsc = read.GetParmNoLoad(1);
    // The type "Unknown" is read as measured rather than making the whole element fail, and the
    // valid index 3 is kept.
    EXPECT_EQ(fsc->GetKind(), kParmMeasured);
    EXPECT_EQ(fsc->GetCalibrationTable(), 3);
    // A table number the parameter cannot hold is none.
    EXPECT_EQ(read.GetParmNoLoad(2)->GetCalibrationTable(), 0);
}
