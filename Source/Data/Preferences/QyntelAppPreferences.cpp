/*
 * Builds the factory preferences, resets and copies preference records, and answers questions
 * about the preferences in force. The PreferencesRecord constructor sets the defaults, and
 * InitializePreferences assigns a fresh record while carrying a few entries over. Reads ask
 * GetPreferenceSource for the record that holds an id and writes usually ask SetPreferenceSource;
 * the dialog answers and the sequential key are followed by Synchronize. The free functions at the
 * end accept a null preferences pointer, falling back to gPrefsMgr and, for most values, to a
 * static factory record. The wide data scale functions use these to compare, merge and store the
 * linear names and log flags.
 */
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include "SClass/Strings/SString.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Preferences/PreferencesApplication.h"
#include "Source/Data/Preferences/WideDataScale.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

// The preferences that PrefObj uses when a caller passes null. It may be null itself, and the
// destructor of the object it points to resets it.
GenericPreferences* gPrefsMgr = nullptr;


namespace {

// Copies the value of one preference between records; owned blocks are
// duplicated so that the records never share one.
void CopyPreferenceValue(const PreferenceKey& key, PreferencesRecord& from, PreferencesRecord& to)
{
    // key.field gives the untyped address of the preference inside a record, and key.type decides
    // what it is cast to, so the two must agree in the key table. A type without a case here is
    // not copied.
    void* s = key.field(from);
    void* d = key.field(to);
    // Both records can be the same one, in which case there is nothing to copy.
    if (s == d) return;
    switch (key.type) {
        case kPrefBool: *static_cast<bool*>(d) = *static_cast<bool*>(s); break;
        case kPrefLong: *static_cast<SInt32*>(d) = *static_cast<SInt32*>(s); break;
        case kPrefShort: *static_cast<SInt16*>(d) = *static_cast<SInt16*>(s); break;
        case kPrefSByte: *static_cast<SInt8*>(d) = *static_cast<SInt8*>(s); break;
        case kPrefFloat: *static_cast<float*>(d) = *static_cast<float*>(s); break;
        case kPrefOSType: *static_cast<OSType*>(d) = *static_cast<OSType*>(s); break;
        case kPrefString:
        case kPrefXMLString: *static_cast<SString*>(d) = *static_cast<SString*>(s); break;
        case kPrefStringArray: *static_cast<SStringArray*>(d) = *static_cast<SStringArray*>(s); break;
        case kPrefStringTable: *static_cast<SStringTable*>(d) = *static_cast<SStringTable*>(s); break;
        case kPrefHandleArray: *static_cast<SHandleArray*>(d) = *static_cast<SHandleArray*>(s); break;
        case kPrefTextTraits: *static_cast<TextTraitsRecord*>(d) = *static_cast<TextTraitsRecord*>(s); break;
        case kPrefColor: *static_cast<RGBColor*>(d) = *static_cast<RGBColor*>(s); break;
        case kPrefRect: *static_cast<Rect*>(d) = *static_cast<Rect*>(s); break;
        case kPrefPicture: *static_cast<PreferencePicture*>(d) = *static_cast<PreferencePicture*>(s); break;
        case kPrefHandle:
        case kPrefColumnHandle: *static_cast<PreferenceHandle*>(d) = *static_cast<PreferenceHandle*>(s); break;
        case kPrefColumnArray: *static_cast<TSArray<SVColumn>*>(d) = *static_cast<TSArray<SVColumn>*>(s); break;
        case kPrefLayoutInfo: *static_cast<LayoutInfoRec*>(d) = *static_cast<LayoutInfoRec*>(s); break;
        case kPrefLegendColors: {
            // The legend colours are a plain array, which cannot be assigned as a whole, so they
            // are copied one by one.
            auto* src = static_cast<RGBColor*>(s);
            std::copy(src, src + kNumberOfLegendColors, static_cast<RGBColor*>(d));
            break;
        }
    }
}

// Keeps the entries of list from index first on across a reset.
void KeepEntriesFrom(SStringArray& list, const SStringArray& old, SInt32 first)
{
    // With first = 6 and eight old entries, entries 6 and 7 are written back. An old list of six
    // or fewer changes nothing.
    for (SInt32 i = first; i < old.GetCount(); ++i) *list[i] = *old[i];
}

void SetPrefPString(unsigned char* p, SInt32 capacity, const char* text)
{
    // Writes a Pascal string: "Off" becomes the bytes 3, 'O', 'f', 'f'. At most capacity - 1
    // characters are taken, and the length goes in last, once it is known.
    SInt32 n = 0;
    while (text[n] != 0 && n < capacity - 1) {
        p[n + 1] = static_cast<unsigned char>(text[n]);
        ++n;
    }
    p[0] = static_cast<unsigned char>(n);
}

// A page of 612 x 792 points with header and footer bands of 30 each.
constexpr SInt32 kDefaultPageWidth = 612;
constexpr SInt32 kDefaultPageHeight = 792;
constexpr SInt32 kHeaderFooterHeight = 30;

// The table editor's factory column formatting: cells whose T score lies
// outside -2..2 bold, italic and red; outside -1..1 bold.
const SString& FactoryColumnFormatting()
{
    // The text is built once, on the first call, by streaming a small element tree; later calls
    // return a reference to the same string.
    static const SString sText = [] {
        SXMLElement formatting(SString("Formatting"), 2);
        struct Condition {
            double first, second;
            bool italic;
        } conditions[] = {{-2, 2, true}, {-1, 1, false}};
        // The pairs give two specifications in this order: -2 and 2 with italic and red, then -1
        // and 1 with bold alone.
        for (const Condition& c : conditions) {
            auto spec = std::make_unique<SXMLElement>(SString("Specification"), 0);
            spec->AddAttribute("BasisValue", SString("TScore"));
            spec->AddAttribute("comparator", SString("NotBetween"));
            spec->Add("firstValue", c.first);
            spec->Add("secondValue", c.second);
            spec->Add("useBold", true);
            if (c.italic) {
                spec->Add("useItalic", true);
                spec->Add("textColor", RGBColor{65535, 0, 0});
            }
            // The formatting element takes over each specification, hence the release().
            formatting.AddElement(spec.release());
        }
        SString text;
        formatting.StreamTo(text);
        return text;
    }();
    return sText;
}

}  // namespace

QyntelPrefsObject::QyntelPrefsObject()
{
    InitializePreferences(true);
    fPrefs.GW_StandardGateNames.SetCaseSensitive(false);
}

// Delegating to the default constructor fills the record with factory values first, so preferences
// that the copy does not bring over still have a defined value.
QyntelPrefsObject::QyntelPrefsObject(QyntelPrefsObject& other, bool takeSource) : QyntelPrefsObject()
{
    CopyPreferencesFrom(other, takeSource);
}

void QyntelPrefsObject::InitializePreferences(bool)
{
    // Everything that is to survive must be taken out of the record before the assignment below
    // replaces it. The first two values can be moved, since the record they leave is about to be
    // overwritten.
    PreferencesRecord& r = fPrefs;
    // The graph sets and the no-consistency parameters survive a reset, and
    // so do the entries of the sort criteria and page fields beyond the ones
    // the defaults name.
    SStringTable graphSets = std::move(r.GW_GraphSetDefinition);
    SStringArray noConsistency = std::move(r.DV_NoConsistencyParameters);
    TSArray<SVColumn> sortCriteria = r.WS_SortCriteria;
    SStringArray footer = r.PR_FooterFields;
    SStringArray header = r.PR_HeaderFields;

    // The constructor of the temporary record supplies all factory values.
    r = PreferencesRecord();
    r.GW_GraphSetDefinition = std::move(graphSets);
    r.DV_NoConsistencyParameters = std::move(noConsistency);
    // The assignment also replaced the gate name table, so its case setting has to be made again.
    r.GW_StandardGateNames.SetCaseSensitive(false);

    // Index 0 keeps the factory criterion "Name"; criteria 1 and up return to their old places.
    for (SInt32 i = 1; i < sortCriteria.GetCount(); ++i) r.WS_SortCriteria[i] = sortCriteria[i];
    // 6 is the number of fields that InitDefaultPrintInfo fills, so the six defaults stand and
    // only entries behind them are restored. The two numbers have to change together.
    KeepEntriesFrom(r.PR_FooterFields, footer, 6);
    KeepEntriesFrom(r.PR_HeaderFields, header, 6);
}

// Sets the defaults that need more than a plain initial value. It uses static functions that work
// on the record passed in, so a record can be built without any preferences object, as
// PreferenceOrFactory does.
PreferencesRecord::PreferencesRecord()
{
    PreferencesRecord& r = *this;
    SVColumn name{};
    name.justification = 0;
    name.columnType = 1;
    SetPrefPString(name.heading, sizeof name.heading, "Name");
    r.WS_SortCriteria[0] = name;

    QyntelPrefsObject::InitDefaultPrintInfo(r, true);

    QyntelPrefsObject::DefaultLayoutInfo(r.LE_DefaultViewInformation);
    // These three must follow DefaultLayoutInfo, which sets all of them to 0.
    r.LE_DefaultViewInformation.batchPanelsPerPage = 1;
    r.LE_DefaultViewInformation.printColumns = 1;
    r.LE_DefaultViewInformation.defaultColumns = 4;

    static const RGBColor kLegend[12] = {
        {65535, 0, 0},     {0, 0, 65535},     {0, 65535, 0},     {65535, 32768, 0},
        {0, 65535, 65535}, {65535, 0, 65535}, {41704, 20852, 0}, {32768, 0, 0},
        {0, 32768, 0},     {0, 17873, 35746}, {41704, 20852, 0}, {0, 23830, 11914}};
    // The twelve colours repeat when there are more legend entries: entry 12 is red again, like
    // entry 0.
    for (SInt32 i = 0; i < kNumberOfLegendColors; ++i) r.LE_LegendColors[i] = kLegend[i % 12];

    r.TE_DefaultColumnFormatting = FactoryColumnFormatting();
    QyntelPrefsObject::GetFactoryDefaultBiExponentials(r.DT_32BitFPDecades, r.DT_32BitFPExtra);
}

void QyntelPrefsObject::InitDefaultPrintInfo(PreferencesRecord& r, bool)
{
    // The lists are expanded first because the loop below writes through the entries 0 to 5, which
    // must exist by then.
    r.PR_FooterFields.ExpandTo(6);
    r.PR_HeaderFields.ExpandTo(6);
    static const char* const kFooter[6] = {"", "", "", "#date #time", "Page #page of #totalPages", "#version"};
    static const char* const kHeader[6] = {"#file", "#group", "#batchname", "", "", ""};
    for (SInt32 i = 0; i < 6; ++i) {
        *r.PR_FooterFields[i] = SString(kFooter[i]);
        *r.PR_HeaderFields[i] = SString(kHeader[i]);
    }
    // The pictures and the page format are dropped as well, so calling this on a record in use
    // removes what the user had placed there.
    r.PR_HeaderPict.Reset();
    r.PR_BodyPict.Reset();
    r.PR_FooterPict.Reset();
    r.PR_HeaderPictPosition = 1;
    r.PR_BodyPictPosition = 4;
    r.PR_FooterPictPosition = 7;
    r.PR_HeaderPictJustification = 4;
    r.PR_BodyPictJustification = 4;
    r.PR_FooterPictJustification = 4;
    r.PR_HideHeaderPict = false;
    r.PR_HideBodyPict = false;
    r.PR_HideFooterPict = false;
    r.PR_HeaderFooterTraits = StandardGraphTextTraits();
    r.PR_PageFormat.Reset();
}

void QyntelPrefsObject::DefaultLayoutInfo(LayoutInfoRec& info)
{
    // The whole record is zeroed first, so fields not named below start at 0 and the text fields
    // are empty.
    info = LayoutInfoRec{};
    info.recordTag = 'Info';
    // 67 is 0x43. Of its bits, 0x1 and 0x2 have the XML attributes tileAcross and
    // constantColumnNo; 0x40 has none, so a record read from XML gets it from here.
    info.layoutFlags = 67;
    info.printColumns = 0;
    info.defaultColumns = 0;
    info.pageBreaks = 2;
    info.magnification = 75.0f;
    SetPrefPString(info.iterator, sizeof info.iterator, "*IterateByNth*");
    SetPrefPString(info.discriminator, sizeof info.discriminator, "1");
    SetPrefPString(info.iterationValue, sizeof info.iterationValue, "Off");
    info.recordVersion = 125;
    InitializeLayoutRecordLayoutInfo(info);
}

// Resets the page and batch fields alone and leaves the rest of the record, such as its flags and
// texts, untouched.
void QyntelPrefsObject::InitializeLayoutRecordLayoutInfo(LayoutInfoRec& info)
{
    info.batchPanelsPerPage = 0;
    info.batchBodyHeight = 0;
    info.batchBodyWidth = 0;
    info.batchPanelArrangement = 4;   // Center
    info.batchPanelJustification = 1; // Best
    // The body is what the two bands leave of the page height: 792 - 2 x 30 = 732 points. The
    // width is not reduced.
    info.singlePageBodyHeight = kDefaultPageHeight - 2 * kHeaderFooterHeight;
    info.singlePageBodyWidth = kDefaultPageWidth;
    info.singlePageHideHeader = 0;
    info.singlePageHideFooter = 0;
}

void QyntelPrefsObject::GetFactoryDefaultBiExponentials(float& decades, float& extra)
{
    decades = 4.5f;
    extra = 0.0f;
}

void QyntelPrefsObject::AdoptPreference(UInt32 id, bool fromMaster)
{
    // Without a source there is nothing to adopt from, and an id without a key is ignored too.
    if (fSource == nullptr) return;
    const PreferenceKey* key = FindPreferenceKey(id);
    if (key == nullptr) return;
    // The record to copy from is settled before SetPreferenceSource is asked for the destination,
    // so the value comes from the record that was in force until now.
    PreferencesRecord* from = fromMaster ? MasterPreferenceSource() : GetPreferenceSource(id);
    // The value already lies in this object's own record.
    if (from == &fPrefs) return;
    CopyPreferenceValue(*key, *from, *SetPreferenceSource(id));
}

void QyntelPrefsObject::DefineApplicationPreferences()
{
    // The list ends with an id of 0, so 0 cannot be used as a preference id in it.
    for (const UInt32* id = kApplicationWidePreferences; *id != 0; ++id) SetPreferenceAsApplicationWide(*id, true);
}

SInt32 QyntelAppPreferences::GetSigFigs()
{
    // A negative setting is handed back as it is, so callers must be ready for one. Values from 0
    // up are brought into the range from sMinSigFigs to sMaxSigFigs.
    SInt16 figures = static_cast<SInt16>(GetPreferenceSource(QY_SignificantFigures)->QY_SignificantFigures);
    if (figures < 0) return figures;
    return std::clamp<SInt16>(figures, sMinSigFigs, sMaxSigFigs);
}

namespace {
// A missing cell reads as empty text. That cannot equal the text of a number, so an incomplete row
// does not match in DialogAnswerRowMatches.
std::string DialogAnswerCell(const SStringTable& table, SInt32 row, SInt32 column)
{
    const SString* cell = table.GetCell(row, column);
    return cell ? std::string(cell->Data(), static_cast<size_t>(cell->Length())) : std::string();
}

// A row holds the table number, the index and the answer in columns 0, 1 and 2. The keys are
// compared as text, so a cell with "07" does not match the number 7.
bool DialogAnswerRowMatches(const SStringTable& table, SInt32 row, SInt16 tableNumber, SInt16 index)
{
    return DialogAnswerCell(table, row, 0) == std::to_string(tableNumber) &&
           DialogAnswerCell(table, row, 1) == std::to_string(index);
}
}  // namespace

bool QyntelAppPreferences::GetPreviousDialogAnswer(SInt16 table, SInt16 index, SInt32& outAnswer)
{
    const SStringTable& answers = GetPreferenceSource(QY_DialogAnswers)->QY_DialogAnswers;
    // The first matching row decides. If none matches, outAnswer keeps the caller's value and the
    // result is false.
    for (SInt32 row = 0; row < answers.GetNRows(); ++row) {
        if (!DialogAnswerRowMatches(answers, row, table, index)) continue;
        // The conversion stops at the first character that is not a digit, so an empty answer cell
        // gives 0 and still counts as found.
        outAnswer = static_cast<SInt32>(std::strtol(DialogAnswerCell(answers, row, 2).c_str(), nullptr, 10));
        return true;
    }
    return false;
}

void QyntelAppPreferences::AddDialogAnswer(SInt16 table, SInt16 index, SInt32 answer)
{
    SStringTable& answers = SetPreferenceSource(QY_DialogAnswers)->QY_DialogAnswers;
    bool found = false;
    // The loop does not stop at the first match, so if a pair occurs in several rows they all get
    // the new answer.
    for (SInt32 row = 0; row < answers.GetNRows(); ++row) {
        if (!DialogAnswerRowMatches(answers, row, table, index)) continue;
        SStringArray* cells = answers.GetRow(row);
        *(*cells)[2] = SString(std::to_string(answer).c_str());
        found = true;
    }
    if (!found) {
        SStringArray* cells = answers[-9876];
        *(*cells)[0] = SString(std::to_string(table).c_str());
        *(*cells)[1] = SString(std::to_string(index).c_str());
        *(*cells)[2] = SString(std::to_string(answer).c_str());
    }
    Synchronize(QY_DialogAnswers);
}

void QyntelAppPreferences::ClearDialogAnswerSettings(bool)
{
    SStringTable& answers = SetPreferenceSource(QY_DialogAnswers)->QY_DialogAnswers;
    // An empty table needs no change and is not written out.
    if (answers.GetNRows() == 0) return;
    answers.Clear();
    Synchronize(QY_DialogAnswers);
}

void QyntelAppPreferences::ResetDialogAnswer(SInt16 table, SInt16 index)
{
    SStringTable& answers = SetPreferenceSource(QY_DialogAnswers)->QY_DialogAnswers;
    bool removed = false;
    // Rows are visited from the last to the first because deleting one moves the later ones up. If
    // rows 1 and 2 both match, going upwards would delete row 1, find the old row 2 in its place
    // and step past it.
    for (SInt32 row = answers.GetNRows() - 1; row >= 0; --row) {
        if (!DialogAnswerRowMatches(answers, row, table, index)) continue;
        answers.DeleteRow(static_cast<UInt32>(row));
        removed = true;
    }
    if (removed) Synchronize(QY_DialogAnswers);
}

// The value is raised before it is returned: a stored 41 becomes 42, and 42 is the key. The
// preference thus holds the last key given out.
SInt32 QyntelAppPreferences::GetSequentialKey()
{
    // Written out at once: a key handed out must not come again next run.
    const SInt32 key = ++GetPreferenceSource(QY_SequentialKeyValue)->QY_SequentialKeyValue;
    Synchronize(QY_SequentialKeyValue);
    return key;
}

void QyntelAppPreferences::ResetSequentialKey(SInt32 value)
{
    // The value counts as already used, so after a reset to 100 the next key is 101.
    GetPreferenceSource(QY_SequentialKeyValue)->QY_SequentialKeyValue = value;
    Synchronize(QY_SequentialKeyValue);
}

void QyntelAppPreferences::SetShowTasks(bool show)
{
    // The field holds the opposite of the argument. It is set before the window is told, so code
    // reached from ShowTaskWindow finds the new state.
    fDontShowTaskWindow = !show;
    PreferencesApplication::Get().ShowTaskWindow(show);
}

GenericPreferences::~GenericPreferences()
{
    // Only the object that is the current default clears the pointer; destroying another one
    // leaves the default in place. Without this, PrefObj would hand out a dead object.
    if (gPrefsMgr == this) gPrefsMgr = nullptr;
}

// Can still return null, when the argument and gPrefsMgr are both null.
GenericPreferences* PrefObj(GenericPreferences* p) { return p ? p : gPrefsMgr; }

// Gives a record in every case, so callers need no null test. The reference points into the live
// record or the static one; it is meant for reading, and a value that must outlast the preferences
// has to be copied.
const PreferencesRecord& PreferenceOrFactory(GenericPreferences* p, UInt32 id)
{
    // Built on the first call and constant from then on, so it shows the factory values whatever
    // the user has changed.
    static const PreferencesRecord kFactory;
    p = PrefObj(p);
    const PreferencesRecord* r = p != nullptr ? p->GetPreferenceSource(id) : nullptr;
    return r != nullptr ? *r : kFactory;
}

const SStringArray& KeptAsLinearNames(GenericPreferences* p)
{
    return PreferenceOrFactory(p, DT_32BitKeepAsLinear).DT_32BitKeepAsLinear;
}

bool IsNameInList(const SStringArray& names, const SString& name)
{
    // Null entries are skipped, and case does not matter.
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        if (names[i] != nullptr && names[i]->IsEqualCaseless(name)) return true;
    return false;
}

bool SameNameLists(const SStringArray& a, const SStringArray& b)
{
    // Compares the lists as sets: order, case, repeats and blank entries make no difference, so
    // "FSC", "Time", "" equals "time", "fsc", "FSC". Both directions are tested because "A" lies
    // within "A", "B" but not the other way round.
    auto within = [](const SStringArray& from, const SStringArray& to) {
        for (SInt32 i = 0; i < from.GetCount(); ++i)
            if (from[i] != nullptr && !from[i]->IsBlank() && !IsNameInList(to, *from[i])) return false;
        return true;
    };
    return within(a, b) && within(b, a);
}

bool IsKeptAsLinear(GenericPreferences* p, const SString& name)
{
    p = PrefObj(p);
    // Without any preferences the answer is false. The factory list, which KeptAsLinearNames would
    // return in that case, is not consulted.
    if (p == nullptr) return false;
    return IsNameInList(KeptAsLinearNames(p), name);
}

namespace {

// The convert-to-log preferences and their bits in LogConversionFlags.
struct LogFlagPreference {
    // The id finds the record that holds the preference, field is the member to read or write in
    // it, and bit is its place in the combined flags. SetWideDataScale uses the same rows to write
    // the flags back.
    UInt32 id;
    bool PreferencesRecord::*field;
    UInt32 bit;
};
const LogFlagPreference kLogFlagPreferences[] = {
    {DT_32BitConvertFSToLog, &PreferencesRecord::DT_32BitConvertFSToLog, 1},
    {DT_32BitConvertSSToLog, &PreferencesRecord::DT_32BitConvertSSToLog, 2},
    {DT_32BitConvertFlToLog, &PreferencesRecord::DT_32BitConvertFlToLog, 4},
    {DT_32BitConvertAllNonScToLog, &PreferencesRecord::DT_32BitConvertAllNonScToLog, 8},
};

// The flags from the records recordOf(id) gives.
template <class RecordOf>
UInt32 LogFlagsOf(RecordOf recordOf)
{
    // Each preference asks for its own record, since one may be set for the workspace while
    // another comes from elsewhere. With the FS and Fl preferences on, the result is 1 | 4 = 5.
    UInt32 flags = 0;
    for (const LogFlagPreference& f : kLogFlagPreferences)
        if (recordOf(f.id).*f.field) flags |= f.bit;
    return flags;
}

}  // namespace

UInt32 LogConversionFlags(Preferences& p)
{
    // This form dereferences the source directly, so p must supply a record for each of the four
    // ids. The overload taking a pointer falls back to the factory record.
    return LogFlagsOf([&p](UInt32 id) -> const PreferencesRecord& { return *p.GetPreferenceSource(id); });
}

UInt32 LogConversionFlags(GenericPreferences* p)
{
    return LogFlagsOf([p](UInt32 id) -> const PreferencesRecord& { return PreferenceOrFactory(p, id); });
}

WideDataScale WideDataScaleOf(GenericPreferences* p)
{
    // Takes the names and flags as they stand now, to be compared or merged later.
    WideDataScale scale;
    scale.keptLinear = KeptAsLinearNames(p);
    scale.logFlags = LogConversionFlags(p);
    return scale;
}

bool SameWideDataScale(const WideDataScale& a, const WideDataScale& b)
{
    return a.logFlags == b.logFlags && SameNameLists(a.keptLinear, b.keptLinear);
}

WideDataScale FollowedWideDataScale(const WideDataScale& own, const WideDataScale& was, const WideDataScale& now)
{
    // Merges a change of the followed preferences, from was to now, into own. Names that still
    // equal was move on to now; names that differ are a choice of their own and stay.
    WideDataScale next;
    next.keptLinear = SameNameLists(own.keptLinear, was.keptLinear) ? now.keptLinear : own.keptLinear;
    // Each flag on its own: one set for the workspace says nothing of the others.
    const UInt32 standing = ~(own.logFlags ^ was.logFlags);
    // standing has a 1 wherever own still agrees with was. With own 5, was 1 and now 2, only bit 4
    // differs: 5 & 4 keeps 4, the other bits come from now as 2, and the result is 6.
    next.logFlags = (own.logFlags & ~standing) | (now.logFlags & standing);
    return next;
}

void SetWideDataScale(GenericPreferences& p, const WideDataScale& scale)
{
    // Only preferences that differ are written, so those that already agree are not passed to
    // SetPreferenceSource and keep the source they have. With held flags 5 and wanted flags 4, the
    // difference is 1 and only the FS preference is set, to false.
    const WideDataScale held = WideDataScaleOf(&p);
    if (!SameNameLists(held.keptLinear, scale.keptLinear))
        p.SetPreferenceSource(DT_32BitKeepAsLinear)->DT_32BitKeepAsLinear = scale.keptLinear;
    for (const LogFlagPreference& f : kLogFlagPreferences)
        if ((held.logFlags ^ scale.logFlags) & f.bit) p.SetPreferenceSource(f.id)->*f.field = (scale.logFlags & f.bit) != 0;
}
