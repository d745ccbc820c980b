// The application's preferences in the per-user store: one XML document under
// one key of the application's domain.
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include "Platform/CoreFoundation/CFPreferences.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SXMLElement.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/CoreFoundationInterface/CFConversion.h"
#include "Source/Data/CoreFoundationInterface/CFEnumeratedSettings.h"
#include "Source/Data/CoreFoundationInterface/FCFArray.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

// Keeps the preferences as one XML text under a single key, and carries over values from an older
// layout that had one key per preference. Reading loads the text when there is one; otherwise it
// walks the older keys into fPrefs and removes them from the store as it goes. Named preference
// sets are stored beside the main document, each under a prefixed key of its own, with their names
// listed in QY_PreferenceSets. The list and those keys have to change together, because a menu
// command finds a set by its position in the list.
const CFStringRef kQYApp = CFSTR("Qyntel Preferences");
const CFStringRef kPreferenceName = CFSTR("QyntelPreferences");

void QyntelAppPreferences::WritePreferencesToFile()
{
    SString text;
    StorePreferences(text, true);
    CFStringRef value = MakeCFType(text);
    CFPreferencesSetAppValue(kPreferenceName, value, kQYApp);
    // CFPreferences keeps its own reference to the value, so the one made here is released.
    if (value != nullptr) CFRelease(value);
    // The store reports its own failures; the values stay in memory.
    CFPreferencesAppSynchronize(kQYApp);
}

bool QyntelAppPreferences::ReadPreferencesFromFile()
{
    // The Copy call hands over a reference, which is held through either branch and released at
    // the end.
    CFTypeRef value = CFPreferencesCopyAppValue(kPreferenceName, kQYApp);
    SString text;
    if (value != nullptr && ConvertCFValue(value, text)) {
        // Loading writes the document straight back: keep what could not be
        // read before it is replaced.
        SXMLElement probe(SString("Preferences"), 0);
        // The probe only tests whether the text parses, and its content is thrown away.
        // LoadPreferences gets the same text either way.
        if (!probe.StreamFrom(text)) QYCFPreferencesKeepAside(kQYApp);
        LoadPreferences(text);
    } else {
        // Reached both when the key is absent and when its value does not convert to text.
        ConvertOldPrefs();
    }
    ConvertRecentItemsToList();
    if (value != nullptr) CFRelease(value);
    // True on every path, so the result does not tell whether a document, older keys or nothing
    // was found.
    return true;
}

namespace {

// Preferences that the older one-key-per-preference layout never held.
const UInt32 kNotInOlderPrefsLayout[] = {
    QY_DisableSMP, QY_IgnorePnGKeyword, QY_MinimumStatisticPercentileEvents, QY_RandomizeChannelValues,
    QY_DialogAnswers, QY_RecodeFTPAsHTTP, QY_PreferenceSets, QY_FCSFileBufferSize, QY_AuthenticateHTTP,
    QY_UsageReport, QY_ParmList_InterleaveComps, QY_ParmList_OnlyFluorArea, QY_ParmList_SortList,
    QY_ParmList_SortStain, QY_ParmList_HideStrings, QY_ParmList_KeepStrings, Gr_CopySVGToClipboard,
    Gr_CopyPDFToClipboard, GW_GateAnnotationQYML, GW_ShowGateOffsetLine, BG_FullyGated, CW_WindowHPaneSize,
    CW_WindowVPaneSize, CW_AddCleanupGates, CW_AddScatterGates, CW_Spectral, CW_SpecShowRange, CW_SpecShowAll,
    CW_SpecSortDetectors, CW_SpecSortLaser, CW_ApplyMenuItem, CW_ExactMath, LE_AutoCreateGateTable,
    DT_TransformCompByDefault, DT_32BitLogScaleTopEnd, DT_32BitTopDecadeOffset, DT_DXPScalingFactor,
    DT_IgnoreCXPFCS3, DT_ParameterRangeOverride, DV_AddQCParameter, 0};

// Stored by name, as dictionaries or as arrays of records in the older
// layout: each has a reader of its own (ReadOlderNamedPref).
const UInt32 kOlderPrefsNamedValues[] = {
    QY_DefaultTaskWindowPosition, Gr_GraphicsCompression, GW_SubsetsGraphType, GW_DefaultGraphType,
    GW_DefaultGraphFlags, PR_HeaderPictPosition, PR_BodyPictPosition, PR_FooterPictPosition,
    PR_HeaderPictJustification, PR_BodyPictJustification, PR_FooterPictJustification, LE_LegendPosition,
    LE_DefaultBatchOutput, GW_DefaultWindowSize, TE_DefaultStatistic, LE_LegendColors, LE_DefaultViewInformation,
    WS_ColumnInformation, WS_SortCriteria, 0};

// Reads one older value stored by name or as a structure into the record;
// false (the field unchanged) when it is absent or does not convert whole.
bool ReadOlderNamedPref(CFTypeRef v, UInt32 id, PreferencesRecord& r)
{
    switch (id) {
        case QY_DefaultTaskWindowPosition: return CFTypeToTaskWindowPos(v, r.QY_DefaultTaskWindowPosition);
        case Gr_GraphicsCompression: return CFTypeToCompressionQuality(v, r.Gr_GraphicsCompression);
        case GW_SubsetsGraphType: return CFTypeToSubsetGraphType(v, r.GW_SubsetsGraphType);
        case GW_DefaultGraphType: return CFTypeToGraphType(v, r.GW_DefaultGraphType);
        case GW_DefaultGraphFlags: {
            // The reader fills an unsigned value while the field is signed. The local also keeps
            // the field untouched when the conversion fails.
            UInt32 flags = 0;
            if (!CFTypeToGraphFlags(v, flags)) return false;
            r.GW_DefaultGraphFlags = static_cast<SInt32>(flags);
            return true;
        }
        case PR_HeaderPictPosition: return CFTypeToPosition(v, r.PR_HeaderPictPosition);
        case PR_BodyPictPosition: return CFTypeToPosition(v, r.PR_BodyPictPosition);
        case PR_FooterPictPosition: return CFTypeToPosition(v, r.PR_FooterPictPosition);
        case PR_HeaderPictJustification: return CFTypeToJustification(v, r.PR_HeaderPictJustification);
        case PR_BodyPictJustification: return CFTypeToJustification(v, r.PR_BodyPictJustification);
        case PR_FooterPictJustification: return CFTypeToJustification(v, r.PR_FooterPictJustification);
        case LE_LegendPosition: return CFTypeToLegendPosition(v, r.LE_LegendPosition);
        case LE_DefaultBatchOutput: return CFTypeToBatchOutput(v, r.LE_DefaultBatchOutput);
        case GW_DefaultWindowSize: return CFTypeToGWSize(v, r.GW_DefaultWindowSize);
        case TE_DefaultStatistic: return CFTypeToTEStat(v, r.TE_DefaultStatistic);
        case LE_DefaultViewInformation: return ConvertCFValue(v, r.LE_DefaultViewInformation);
        case LE_LegendColors: {
            // All 36 or none: a shorter list leaves the factory colours.
            if (CFGetTypeID(v) != CFArrayGetTypeID()) return false;
            FCFArray array(static_cast<CFArrayRef>(v));
            // Read into a local array first, so that a read failing partway cannot leave the
            // record with a mix of old and new colours.
            RGBColor colors[kNumberOfLegendColors]{};
            if (!array.GetValues(0, colors, kNumberOfLegendColors)) return false;
            std::copy(std::begin(colors), std::end(colors), r.LE_LegendColors);
            return true;
        }
        case WS_ColumnInformation:
        case WS_SortCriteria: {
            if (CFGetTypeID(v) != CFArrayGetTypeID()) return false;
            FCFArray array(static_cast<CFArrayRef>(v));
            const SInt32 n = array.GetCount();
            std::vector<SVColumn> columns(static_cast<size_t>(n), SVColumn{});
            // An empty array is a valid answer and gives an empty result; only a failed read of
            // existing records returns false.
            if (n > 0 && !array.GetValues(0, columns.data(), n)) return false;
            if (id == WS_SortCriteria) {
                TSArray<SVColumn> sort;
                for (SInt32 i = 0; i < n; ++i) sort[i] = columns[static_cast<size_t>(i)];
                r.WS_SortCriteria = sort;
                return true;
            }
            // The column layout is one block of SVColumn records laid end to end, so its length
            // carries the count: three columns ask for 3 * sizeof(SVColumn) bytes.
            Handle block = NewHandle(static_cast<Size>(sizeof(SVColumn) * static_cast<size_t>(n)));
            if (block == nullptr) return false;
            if (n > 0) std::memcpy(*block, columns.data(), sizeof(SVColumn) * static_cast<size_t>(n));
            // The block is handed to the record here and must not be disposed afterwards.
            r.WS_ColumnInformation.Reset(block);
            return true;
        }
        default: return false;
    }
}

// The lists end with 0, so a new entry goes before that terminator; without it the loop would run
// past the array. An id of 0 is never found.
bool OlderPrefsListHas(const UInt32* list, UInt32 id)
{
    for (; *list != 0; ++list)
        if (*list == id) return true;
    return false;
}

// Reads one older value into the record's field; false (field unchanged)
// when it is absent or of another kind.
bool ReadOlderPref(CFTypeRef v, const PreferenceKey& key, PreferencesRecord& r)
{
    // The address comes back untyped, so key.type must agree with the real type of the field.
    // Every cast below depends on that match.
    void* f = key.field(r);
    switch (key.type) {
        case kPrefBool: return ConvertCFValue(v, *static_cast<bool*>(f));
        case kPrefLong: {
            // The counts and delays were stored unsigned.
            if (key.id == QY_RecentItemNumber || key.id == QY_ClickDelayToMenu || key.id == QY_DialogTimeout) {
                UInt32 u = 0;
                if (!ConvertCFValue(v, u)) return false;
                *static_cast<SInt32*>(f) = static_cast<SInt32>(u);
                return true;
            }
            return ConvertCFValue(v, *static_cast<SInt32*>(f));
        }
        case kPrefShort: return ConvertCFValue(v, *static_cast<SInt16*>(f));
        case kPrefSByte: return ConvertCFValue(v, *static_cast<SInt8*>(f));
        case kPrefFloat: return ConvertCFValue(v, *static_cast<float*>(f));
        case kPrefOSType: {
            // Creator codes were numbers, file types their four characters.
            if (key.id == LE_DefaultApplication || key.id == TE_DefaultApplication)
                return ConvertCFValue(v, *static_cast<UInt32*>(f));
            // The text goes through a local string, so the code in the record changes only once
            // the conversion has succeeded.
            SString text;
            if (!ConvertCFValue(v, text)) return false;
            text.CopyToOSType(*static_cast<UInt32*>(f));
            return true;
        }
        case kPrefString:
        case kPrefXMLString: return ConvertCFValue(v, *static_cast<SString*>(f));
        case kPrefStringArray: return ConvertCFValue(v, *static_cast<SStringArray*>(f));
        case kPrefStringTable: return ConvertCFValue(v, *static_cast<SStringTable*>(f));
        case kPrefHandleArray: return ConvertCFValue(v, *static_cast<SHandleArray*>(f));
        case kPrefTextTraits: return ConvertCFValue(v, *static_cast<TextTraitsRecord*>(f));
        case kPrefColor: return ConvertCFValue(v, *static_cast<RGBColor*>(f));
        case kPrefRect: return ConvertCFValue(v, *static_cast<Rect*>(f));
        case kPrefHandle:
        case kPrefPicture: {
            char** block = nullptr;
            if (!ConvertCFValue(v, block)) return false;
            if (key.type == kPrefPicture) {
                auto& pict = *static_cast<PreferencePicture*>(f);
                // An empty block means no picture: it is disposed and the field is reset to null.
                // A plain handle of zero length skips this step and is stored as it is.
                if (block != nullptr && GetHandleSize(block) == 0) {
                    DisposeHandle(block);
                    block = nullptr;
                }
                pict.Reset(reinterpret_cast<PicHandle>(block));
            } else {
                static_cast<PreferenceHandle*>(f)->Reset(block);
            }
            return true;
        }
        default: return false;
    }
}

}  // namespace

// Goes through the key table once, then repairs values that depend on each other or were left at
// zero. A value that is absent or does not convert leaves what fPrefs already had. Its older key
// is removed all the same, so a second pass would not find it again.
void QyntelAppPreferences::ConvertOldPrefs()
{
    bool labelTraitsRead = false;
    for (const PreferenceKey* k = PreferenceKeysBegin(); k != PreferenceKeysEnd(); ++k) {
        // A key on this list is not read even if the store has a value under it. QY_DisableSMP and
        // QY_DialogAnswers are on the list, yet are still removed below.
        const bool held = !OlderPrefsListHas(kNotInOlderPrefsLayout, k->id);
        // Being on the named list decides the reader; the type in the key table is then ignored.
        const bool named = OlderPrefsListHas(kOlderPrefsNamedValues, k->id);
        CFStringRef cfKey = MakeCFType(SString(k->key));
        if (cfKey == nullptr) continue;
        if (held) {
            if (CFTypeRef v = CFPreferencesCopyAppValue(cfKey, kQYApp)) {
                const bool read = named ? ReadOlderNamedPref(v, k->id, fPrefs) : ReadOlderPref(v, *k, fPrefs);
                if (k->id == LE_GraphLabelTraits) labelTraitsRead = read;
                CFRelease(v);
            }
        }
        // Removed from the store; flushed with the next write of the document.
        if (held || k->id == QY_DisableSMP || k->id == QY_DialogAnswers)
            CFPreferencesSetAppValue(cfKey, nullptr, kQYApp);
        CFRelease(cfKey);
    }
    // Done after the loop, when the axes traits have their final value wherever they stand in the
    // key table.
    if (!labelTraitsRead) fPrefs.LE_GraphLabelTraits = fPrefs.LE_GraphAxesTraits;
    LayoutInfoRec& layout = fPrefs.LE_DefaultViewInformation;
    // Zero counts as not set for both values: 0 columns becomes 4, while a stored 2 stays 2.
    if (layout.defaultColumns == 0) layout.defaultColumns = 4;
    if (layout.batchPanelsPerPage == 0) layout.batchPanelsPerPage = 1;
    // Only this exact pair is replaced by the factory values. An extra of 4.5 with decades of 1.0
    // is kept. The exact comparison works because a float holds both 4.5 and 0.0 without rounding.
    if (fPrefs.DT_32BitFPExtra == 4.5f && fPrefs.DT_32BitFPDecades == 0.0f)
        GetFactoryDefaultBiExponentials(fPrefs.DT_32BitFPDecades, fPrefs.DT_32BitFPExtra);
    TSArray<SVColumn>& sort = fPrefs.WS_SortCriteria;
    // Runs backwards so that a deletion moves only entries already checked. With types 3, 0, 0, 5
    // it deletes index 2, then index 1, and leaves 3, 5; going forwards, the second 0 would slide
    // into index 1 and be skipped.
    for (SInt32 i = sort.GetCount() - 1; i >= 0; --i)
        if (sort[i].columnType == 0) sort.DeleteItem(i);
}

namespace {
// Saving, deleting and switching all build the key here, so one name leads each of them to the
// same entry. Changing the prefix would cut off sets already stored.
SString PreferenceSetKey(const SString& name)
{
    SString key(kPrefSetPrefix);
    key.Append(name);
    return key;
}

// Gives the position of the first match, or -1 when the name is not listed.
SInt32 PreferenceSetIndex(const SStringArray& names, const SString& name)
{
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        if (names[i]->IsEqual(name)) return i;
    return -1;
}
}  // namespace

// Stores the values of the given preferences, which need not be this object, while the list of
// names is this object's own. The set's value is placed before Synchronize, so that one flush
// covers both.
void QyntelAppPreferences::SavePreferenceSet(const SString& name, Preferences& from)
{
    SString text;
    from.StorePreferences(text, true);
    const SString key = PreferenceSetKey(name);
    CFStringRef cfKey = MakeCFType(key);
    CFStringRef value = MakeCFType(text);
    CFPreferencesSetAppValue(cfKey, value, kQYApp);
    if (value != nullptr) CFRelease(value);
    if (cfKey != nullptr) CFRelease(cfKey);
    SStringArray& names = SetPreferenceSource(QY_PreferenceSets)->QY_PreferenceSets;
    // A name already listed is not added again: saving over a set replaces its value and keeps its
    // place, and so its menu command.
    if (PreferenceSetIndex(names, name) < 0) *names[SStringArray::NextNewElement] = name;
    // Writes the application's document and flushes the set with it.
    Synchronize(QY_PreferenceSets);
}

void QyntelAppPreferences::DeletePreferenceSet(const SString& name)
{
    SStringArray& names = SetPreferenceSource(QY_PreferenceSets)->QY_PreferenceSets;
    // Searches again after each deletion because the indexes shift, and so clears duplicates too.
    // Deleting A from A, B, A removes index 0, then index 1 of the remaining B, A, and stops at
    // -1.
    for (SInt32 i = PreferenceSetIndex(names, name); i >= 0; i = PreferenceSetIndex(names, name)) names.Delete(i);
    Synchronize(QY_PreferenceSets);
    CFStringRef cfKey = MakeCFType(PreferenceSetKey(name));
    // A null value removes the key. This happens after Synchronize has dealt with the list, so it
    // needs the flush that follows.
    CFPreferencesSetAppValue(cfKey, nullptr, kQYApp);
    if (cfKey != nullptr) CFRelease(cfKey);
    CFPreferencesAppSynchronize(kQYApp);
}

bool QyntelAppPreferences::SwitchToPreferenceSet(CommandT command)
{
    const SStringArray& names = GetPreferenceSource(QY_PreferenceSets)->QY_PreferenceSets;
    // Commands map to list positions from kFirstPreferenceSetCommand on. With three sets, offsets
    // 0 to 2 are accepted; anything else returns false and changes nothing. Deleting a set moves
    // the later ones down by one, so commands must be matched against the current list.
    const SInt32 index = command - kFirstPreferenceSetCommand;
    if (index < 0 || index >= names.GetCount()) return false;
    SString key = PreferenceSetKey(*names[index]);
    SwitchToPreferences(key);
    // Sent after the switch, so that listeners read the values of the new set.
    BroadcastMessage(msg_PreferencesChanged);
    return true;
}
