// The "Preferences" element: one attribute per scalar preference and one
// child element per compound one, each named by the preference's key.
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include "Platform/CoreFoundation/CFPreferences.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/CoreFoundationInterface/CFConversion.h"
#include "Source/Data/Preferences/QYXMLElement.h"

namespace {

// Writes the record's value whether or not the preference is defined, so the caller decides what
// goes in. The address from key.field is untyped: key.type alone selects the cast, and a table
// entry whose type does not match its field would make this code read the wrong memory. A new
// preference type needs a case here and in ReadPreference, since without one this writes nothing
// and the reader reports the entry as absent.
void WritePreference(SXMLElement& e, const PreferenceKey& key, PreferencesRecord& record)
{
    const char* n = key.key;
    void* f = key.field(record);
    switch (key.type) {
        case kPrefBool: e.AddAttribute(n, SString(*static_cast<bool*>(f) ? XML_Boolean_True : XML_Boolean_False)); break;
        // The three integer kinds all go out as SInt32, which lets ReadPreference fetch them
        // through one SInt32 and narrow afterwards.
        case kPrefLong: e.Add(n, *static_cast<SInt32*>(f)); break;
        case kPrefShort: e.Add(n, SInt32(*static_cast<SInt16*>(f))); break;
        case kPrefSByte: e.Add(n, SInt32(*static_cast<SInt8*>(f))); break;
        case kPrefFloat: e.Add(n, static_cast<double>(*static_cast<float*>(f))); break;
        case kPrefOSType: QYXML::AddOSType(e, n, *static_cast<OSType*>(f)); break;
        case kPrefString: e.AddAttribute(n, *static_cast<SString*>(f)); break;
        case kPrefXMLString: QYXML::AddXMLString(e, n, *static_cast<SString*>(f)); break;
        case kPrefStringArray: QYXML::Add(e, n, *static_cast<SStringArray*>(f)); break;
        case kPrefStringTable: QYXML::Add(e, n, *static_cast<SStringTable*>(f)); break;
        case kPrefHandleArray: QYXML::Add(e, n, *static_cast<SHandleArray*>(f)); break;
        case kPrefTextTraits: e.Add(n, *static_cast<TextTraitsRecord*>(f)); break;
        case kPrefColor: e.Add(n, *static_cast<RGBColor*>(f)); break;
        case kPrefRect: e.Add(n, *static_cast<Rect*>(f)); break;
        case kPrefPicture: QYXML::Add(e, n, static_cast<PreferencePicture*>(f)->Get()); break;
        case kPrefHandle: QYXML::Add(e, n, static_cast<PreferenceHandle*>(f)->Get()); break;
        case kPrefColumnHandle: QYXML::AddColumns(e, n, static_cast<PreferenceHandle*>(f)->Get(), -1); break;
        case kPrefColumnArray: QYXML::Add(e, n, *static_cast<TSArray<SVColumn>*>(f)); break;
        case kPrefLayoutInfo: QYXML::Add(e, n, *static_cast<LayoutInfoRec*>(f)); break;
        case kPrefLegendColors: QYXML::Add(e, n, static_cast<RGBColor*>(f), kNumberOfLegendColors); break;
    }
}

// Whether the element holds the entry of key; leaves no read mark.
bool HasEntry(SXMLElement& e, const PreferenceKey& key)
{
    // Compound preferences are child elements and the others attributes, so each kind has to be
    // looked up in its own place.
    if (IsCompoundPreference(key.type)) return e.CountElements(key.key) > 0;
    return e.GetAttributes().FindName(SString(key.key)) >= 0;
}

// Reads the entry of key into the record; true when it was present.
bool ReadPreference(SXMLElement& e, const PreferenceKey& key, PreferencesRecord& record)
{
    const char* n = key.key;
    void* f = key.field(record);
    SString text;
    // A missing attribute ends the read here, before the field is touched, so the record keeps its
    // old value. The bool and string cases below use the text fetched by this test. Compound types
    // have no attribute to test, and kPrefOSType is let through because its own case deals with
    // absence by changing the field.
    if (!IsCompoundPreference(key.type) && key.type != kPrefOSType && !e.GetAttributeValue(n, text)) return false;
    switch (key.type) {
        // Text that differs from XML_Boolean_True gives false, yet still counts as a present
        // entry, so the preference becomes defined.
        case kPrefBool: *static_cast<bool*>(f) = text.IsEqual(SString(XML_Boolean_True)); return true;
        case kPrefLong:
        case kPrefShort:
        case kPrefSByte: {
            SInt32 v = 0;
            e.Get(n, v);
            // The writer widened these values from the same field types, so numbers it wrote fit
            // the narrowing casts.
            if (key.type == kPrefLong)
                *static_cast<SInt32*>(f) = v;
            else if (key.type == kPrefShort)
                *static_cast<SInt16*>(f) = static_cast<SInt16>(v);
            else
                *static_cast<SInt8*>(f) = static_cast<SInt8>(v);
            return true;
        }
        case kPrefFloat: {
            double v = 0;
            e.Get(n, v);
            *static_cast<float*>(f) = static_cast<float>(v);
            return true;
        }
        // An absent code becomes none.
        case kPrefOSType: return QYXML::GetOSType(e, n, *static_cast<OSType*>(f), true);
        case kPrefString: *static_cast<SString*>(f) = text; return true;
        case kPrefXMLString:
            // An empty entry stands for an empty text.
            if (QYXML::GetXMLString(e, n, *static_cast<SString*>(f), false)) return true;
            // Tells an absent element from an empty one: with no element the result is false and
            // the clearing below is not reached, while an empty element clears the string and
            // counts as read.
            if (e.CountElements(n) == 0) return false;
            static_cast<SString*>(f)->Clear();
            return true;
        case kPrefStringArray: return QYXML::Get(e, n, *static_cast<SStringArray*>(f), false);
        case kPrefStringTable: return QYXML::Get(e, n, *static_cast<SStringTable*>(f), false);
        case kPrefHandleArray: return QYXML::Get(e, n, *static_cast<SHandleArray*>(f), false);
        case kPrefTextTraits: {
            auto* traits = static_cast<TextTraitsRecord*>(f);
            // The earlier traits are passed from a separate copy, so they stay intact while the
            // call writes into the record.
            TextTraitsRecord current = *traits;
            return e.Get(n, *traits, current);
        }
        case kPrefColor: {
            auto* colour = static_cast<RGBColor*>(f);
            return e.Get(n, *colour, *colour);
        }
        case kPrefRect: {
            auto* r = static_cast<Rect*>(f);
            return e.Get(n, *r, *r);
        }
        // An absent picture or page format becomes none.
        case kPrefPicture: {
            auto* picture = static_cast<PreferencePicture*>(f);
            // Release takes the handle out of its holder so that the read can exchange it, and
            // Reset hands back whatever handle results. Reset has to run whether or not an entry
            // was found, or the record would lose the picture.
            PicHandle p = picture->Release();
            bool found = QYXML::Get(e, n, p, true);
            picture->Reset(p);
            return found;
        }
        case kPrefHandle: {
            auto* block = static_cast<PreferenceHandle*>(f);
            Handle h = block->Release();
            bool found = QYXML::Get(e, n, h, true);
            block->Reset(h);
            return found;
        }
        case kPrefColumnHandle: {
            auto* block = static_cast<PreferenceHandle*>(f);
            Handle h = block->Release();
            bool found = QYXML::GetColumns(e, n, h, false);
            // An element without columns names the preference with no column
            // set: what was there before must not survive a copy.
            if (!found && e.CountElements(n) > 0) {
                // After Release no holder owns this handle, so it must be disposed of here before
                // the pointer is cleared.
                if (h != nullptr) DisposeHandle(h);
                h = nullptr;
                found = true;
            }
            block->Reset(h);
            return found;
        }
        case kPrefColumnArray: {
            auto* columns = static_cast<TSArray<SVColumn>*>(f);
            if (QYXML::Get(e, n, *columns, false)) return true;
            // As with the XML string, an element without columns means an empty list and counts as
            // read, while a missing element returns false before the list is cleared.
            if (e.CountElements(n) == 0) return false;
            columns->Clear();
            return true;
        }
        case kPrefLayoutInfo: return QYXML::Get(e, n, *static_cast<LayoutInfoRec*>(f), false);
        case kPrefLegendColors: return QYXML::Get(e, n, static_cast<RGBColor*>(f), kNumberOfLegendColors);
    }
    return false;
}

}  // namespace

// With all set, undefined preferences are written too, with whatever the record holds. Reading
// such a document back makes them defined, because SetPreferencesFromXML marks every entry it can
// read.
void QyntelPrefsObject::GetPreferencesAsXML(SXMLElement& element, bool all)
{
    for (const PreferenceKey* k = PreferenceKeysBegin(); k != PreferenceKeysEnd(); ++k)
        if (all || fDefined[k->id]) WritePreference(element, *k, fPrefs);
}

void QyntelPrefsObject::SetPreferencesFromXML(SXMLElement& element, EPreferenceScope scope, SStringArray* unreadKeys)
{
    // Clears the flags but not the values, so afterwards a preference is defined only if this
    // document supplied it. One that is skipped or missing may still have its earlier value in the
    // record, which is why fDefined has to be consulted.
    UndefineAllPreferences();
    for (const PreferenceKey* k = PreferenceKeysBegin(); k != PreferenceKeysEnd(); ++k) {
        if (scope == EPreferenceScope::kWorkspace && !IsWorkspaceScopedPreference(k->id)) {
            // The application's own settings are never taken from a workspace;
            // the entry stays unread for the caller's report.
            if (unreadKeys != nullptr && HasEntry(element, *k)) *(*unreadKeys)[SStringArray::NextNewElement] = SString(k->key);
            continue;
        }
        if (ReadPreference(element, *k, fPrefs)) fDefined[k->id] = true;
    }
}

// The loops in SwitchToPreferences stop at the 0, so it must stay last. They also use the result
// of FindPreferenceKey without a null test, so every id listed here needs an entry in the key
// table.
const UInt32 kPreferencesKeptAcrossSets[] = {
    QY_FavoriteURLs, QY_RemoteMessageList, QY_SequentialKeyValue, QY_RecentWorkspaces, QY_RecentItemNumber,
    QY_DialogTimeout, QY_DialogAnswers, QY_PreferenceSets, QY_FCSFileBufferSize, CW_ShowMatrix, CW_ShowGraphs,
    CW_DisallowNegatives, CW_WindowHPaneSize, CW_WindowVPaneSize, CW_ShowYByY, CW_AddCleanupGates,
    CW_AddScatterGates, CW_Spectral, CW_SpecShowRange, CW_SpecShowAll, CW_SpecSortDetectors, CW_SpecSortLaser,
    CW_ApplyMenuItem, CW_ExactMath, DV_CheckKineticConsistency, DV_KineticSDTreshold, DV_CheckTrendConsistency,
    DV_TrendThreshold, DV_NoConsistencyParameters, DV_TrendsOnScatterOnly, DV_CheckRateConsistency,
    DV_RateThreshold, DV_MinimumEvents, 0};

// Works in three steps on one record: the kept values are saved as XML text, the stored set is
// read over the record, and the kept values are read back on top. If QY_RecentItemNumber is 10
// here and 5 in the set, the record goes from 10 to 5 and back to 10.
void QyntelPrefsObject::SwitchToPreferences(SString& key)
{
    SString text;
    if (CFStringRef cfKey = MakeCFType(key)) {
        if (CFTypeRef value = CFPreferencesCopyAppValue(cfKey, kQYApp)) {
            // A value that cannot be converted is treated like a missing set: the text stays
            // empty. Both the copied value and the key made above are owned here and must be
            // released.
            if (!ConvertCFValue(value, text)) text.Clear();
            CFRelease(value);
        }
        CFRelease(cfKey);
    }
    // The kept values of this object's own record, whatever the chain says.
    SXMLElement written(SString("TempElement"), 0);
    // This must run before SetPreferencesFromXML, which overwrites the same fields.
    // WritePreference ignores the defined flags, so undefined kept values are carried across as
    // well.
    for (const UInt32* id = kPreferencesKeptAcrossSets; *id != 0; ++id)
        WritePreference(written, *FindPreferenceKey(*id), fPrefs);
    // A built element is for writing; its text is read back like a stored one.
    SString keptText;
    written.StreamTo(keptText);
    SXMLElement kept(SString("TempElement"), 0);
    kept.StreamFrom(keptText);

    SXMLElement element(SString("Preferences"), 0);
    element.StreamFrom(text);
    // The default scope takes every key, including those a workspace may not set.
    SetPreferencesFromXML(element);
    // The result is not used, so only the values return: whether a kept preference counts as
    // defined still depends on the set just read.
    for (const UInt32* id = kPreferencesKeptAcrossSets; *id != 0; ++id)
        ReadPreference(kept, *FindPreferenceKey(*id), fPrefs);
    // Written out and announced once, with the kept values back in place.
    Synchronize();
    PreferencesChanged();
}
