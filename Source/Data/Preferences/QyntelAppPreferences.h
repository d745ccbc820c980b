#pragma once
// The application's preferences object and the form documents carry.
#include "Platform/CoreFoundation/CFString.h"
#include "Platform/Framework/LBroadcaster.h"
#include "SClass/FunctionLibraries/SAliasUtilities.h"
#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Data/Preferences/Preferences.h"

// The store domain of the application's settings and the key of its
// preferences document.
extern const CFStringRef kQYApp;
extern const CFStringRef kPreferenceName;

// Store keys of the named preference sets: this prefix and the set's name.
constexpr const char* kPrefSetPrefix = "PreferenceSet";
// Kept by an object when it switches to a preference set; ends with 0.
extern const UInt32 kPreferencesKeptAcrossSets[];

class QyntelPrefsObject : public Preferences {
public:
    QyntelPrefsObject();
    // A copy of other's defined values; with takeSource it follows other's
    // source (not other itself).
    QyntelPrefsObject(QyntelPrefsObject& other, bool takeSource);
    // Sets the factory defaults of every value except the graph sets (67) and
    // the no-consistency parameters (236); flags and source stay.
    virtual void InitializePreferences(bool constructing);
    // Marks the application-wide ids.
    static void DefineApplicationPreferences();
    // Takes the values of the stored set under key (kPrefSetPrefix and the
    // set's name) except the personal and machine settings of
    // kPreferencesKeptAcrossSets, then writes out and announces the change
    // once. A missing set leaves every preference undefined.
    void SwitchToPreferences(SString& key);

    void AdoptPreference(UInt32 id, bool fromMaster) override;
    void GetPreferencesAsXML(SXMLElement& element, bool all) override;
    void SetPreferencesFromXML(SXMLElement& element, EPreferenceScope scope = EPreferenceScope::kAll,
                               SStringArray* unreadKeys = nullptr) override;

    // The keys are a constant table; kept for callers that fill it first.
    static void InitPrefNames() {}
    // Preferences 142 to 157 of a record.
    static void InitDefaultPrintInfo(PreferencesRecord& record, bool constructing);
    static void DefaultLayoutInfo(LayoutInfoRec& info);
    // The batch and single-page fields of a layout record.
    static void InitializeLayoutRecordLayoutInfo(LayoutInfoRec& info);
    static void GetFactoryDefaultBiExponentials(float& decades, float& extra);
};

// Sent by the application's object when preferences changed (no data).
constexpr MessageT msg_PreferencesChanged = 'PrfC';

class QyntelAppPreferences : public QyntelPrefsObject, public LBroadcaster {
public:
    QyntelAppPreferences() = default;
    // A copy starts without listeners.
    QyntelAppPreferences(QyntelAppPreferences& other, bool takeSource) : QyntelPrefsObject(other, takeSource) {}

    static constexpr SInt16 sMinSigFigs = 2;
    static constexpr SInt16 sMaxSigFigs = 8;
    // The text style the preferences dialog showed last in this run (0 to 8).
    static inline SInt32 fTextTraitIndex = 0;

    // Significant figures: a negative (automatic) setting unchanged, else
    // the setting limited to sMinSigFigs..sMaxSigFigs.
    SInt32 GetSigFigs();
    // With the automatic setting (0): half the decimal logarithm of |x|,
    // limited like GetSigFigs.
    SInt32 GetSigFigs(float x);

    // Typed reads and writes. A Set/Save writes this object's record (the
    // application's for an application-wide id) and writes out the store
    // where the application's object is concerned.
    void SetUseTransforms();
    void SetCustomVisValues(float decades, float extra);
    void SetCustomVisValues(float decades, float extra, float width);
    void GetCustomVisValues(float& decades, float& extra, float& width);
    void Get32BitCustomValues(float& decades, float& extra, float& width);
    // convertToLog: 1 forward scatter, 2 side scatter, 4 fluorescence, 8 all
    // non-scatter parameters.
    void Get32BitConversionFactors(bool& logScaleTopEnd, SInt32& firstChannel, float& topDecadeOffset,
                                   float& areaDecades, float& otherDecades, UInt32& convertToLog,
                                   float& customDecades, float& customExtra, float& customWidth, bool& fpUseCustom);
    // Flips general undo and returns the new setting (not written out).
    bool EnDisableGeneralUndo();
    // Whether a new gate selects its tool again (always for tools 5533,
    // 5534 and 5536, or when forced).
    bool AutoSelectGateTool(SInt16 tool, bool force);
    void SaveStdGateNames();
    // The stored list itself, cleared of empty names; whether any is left.
    bool GetStandardGateNames(SStringArray*& list);
    void SaveFavoriteURLs(SStringArray& urls);
    bool GetFavoriteURLs(SStringArray& out);
    void SaveRemoteMessageIDs();
    void SavePreferenceSets();
    void SaveMultiGraphOverlayPreferences();
    // ".jpg" for 'JPEG' and so on; ".pic" for a type not known.
    static SString LookUpGraphicsSuffix(OSType type);
    static OSType LookUpCreator(OSType type);
    // Graph statistics, axes and label styles; then 'PrfC' is sent.
    void SaveLEGraphTraits(TextTraitsRecord stat, TextTraitsRecord axes, TextTraitsRecord labels);
    void SetLayoutPrefs(SInt32 batchOutput, SInt32 panelsPerPage, SInt32 defaultColumns, SInt32 printColumns);
    // The factory layout record with the stored layout fields over it.
    void GetDefaultLayoutInfo(LayoutInfoRec& r);
    // Stores the layout fields into the record that defines them now.
    void SetDefaultLayoutInfo(LayoutInfoRec& r);
    static void CopyRelevantLayoutInfo(const LayoutInfoRec& from, LayoutInfoRec& to);
    // The picture (kept by the record) when there is one and it is shown;
    // else pict is null and the others unchanged.
    void GetHeaderPict(PicHandle& pict, SInt32& position, SInt8& justification);
    void GetBodyPict(PicHandle& pict, SInt32& position, SInt8& justification);
    void GetFooterPict(PicHandle& pict, SInt32& position, SInt8& justification);
    bool GetFooterFields(SStringArray& out);
    // The header and footer dialog on this object's own record.
    void EditFooter();
    bool GetHeaderFields(SStringArray& out);
    void SetSampleSortCriteria(TSArray<SVColumn>& list);
    void GetSampleSortCriteria(TSArray<SVColumn>& out);
    void SetGroupDisclosureState(UInt8 state);
    void SaveCompWizardSettings(bool exactMath, bool showMatrix, bool showGraphs, bool disallowNegatives,
                                Rect& windowRect, bool showYByY, SInt32 hPaneSize, SInt32 vPaneSize,
                                bool addCleanupGates, bool addScatterGates, SInt32 applyMenuItem, bool spectral,
                                bool specShowRange, bool specShowAll, bool specSortDetectors, bool specSortLaser);
    void SetConsistencyValues(UInt8 check, UInt8 checkKinetic, UInt8 checkTrend, UInt8 checkRate,
                              UInt8 trendsOnScatterOnly, float kineticSDThreshold, float trendThreshold,
                              float rateThreshold, SInt32 minimumEvents, SStringArray& noConsistencyParameters);
    void SetBackgatePrefs(SInt32 gatedType, SInt32 ungatedType, RGBColor& gated, RGBColor& ungated,
                          RGBColor& background, bool& fullyGated);
    // options with 0x10 (show uncompensated parameters) set from the setting.
    UInt32 GetParameterDisplayOptions(UInt32 options);
    // Set n of the multi-graph definitions: its name and parameters.
    bool GetMultiGraphSet(SInt32 n, SString& name, SStringArray& parameters);
    void SetTableColumnFormatting(SString& xml);

    // The sample quality-control parameter's name.
    static constexpr const char* sQCParmName = "QY Sample QC";
    // A parameter list (rows: name, stain label, position): unless keepAll
    // the hidden and the non-area fluorescence rows go; cell 2 becomes each
    // row's position; unless keepOrder the rows are put in the preferred
    // order (QYPrefParmComparator).
    void ModifyParameterList(SStringTable& list, bool keepAll, bool keepOrder);

    // Database-table keys: the stored counter is raised, written out and its
    // new value returned, so keys never repeat; or set to value.
    SInt32 GetSequentialKey();
    void ResetSequentialKey(SInt32 value);

    // Remembered answers of the message dialogs (QY_DialogAnswers): rows of
    // the table number, the text number and the answer, all in decimal.
    // The answer under (table, index); false leaves outAnswer alone.
    bool GetPreviousDialogAnswer(SInt16 table, SInt16 index, SInt32& outAnswer);
    // Writes the answer into every row of that key, or appends a row; the
    // preferences are written out at once.
    void AddDialogAnswer(SInt16 table, SInt16 index, SInt32 answer);
    // Forgets every remembered answer (written out when there were any).
    void ClearDialogAnswerSettings(bool unused = false);
    // Removes every row of that key; written out only when one went.
    void ResetDialogAnswer(SInt16 table, SInt16 index);

    // Recent workspaces: QY_RecentWorkspaces, newest first, type 1 a remote
    // address (text), type 2 an alias of a local file; fRecentItems holds
    // the display name of each, in step with the list.
    static constexpr UInt32 kRecentRemoteItem = 1;
    static constexpr UInt32 kRecentFileItem = 2;
    static SStringArray fRecentItems;
    // Puts the address (kept without user name or password) or a copy of
    // the alias first. An item already first changes nothing; an older one
    // moves up and is stored with the next write; a new one is added, the
    // list cut to QY_RecentItemNumber and written out. An empty address or a
    // null alias only writes out and updates the menus.
    void AddToRecentItems(SString& address);
    void AddToRecentItems(AliasHandle alias);
    // The item named like oldAlias's file goes; newAlias is added.
    void ReplaceRecentItems(AliasHandle oldAlias, AliasHandle newAlias);
    void DeleteRecentItem(SInt32 index);
    // The item's own handle (not a copy) and type; false (null, 0) outside.
    bool GetRecentItem(SInt32 index, Handle& data, UInt32& type);
    // Keeps the first QY_RecentItemNumber items and names.
    void TrimRecentList();
    // Rebuilds the names from the list; names past the last item go.
    void ConvertRecentItemsToList();
    // Runs the preferences dialog on this object (locked to what it defines
    // unless it is the application's). On OK: written out, recent names
    // rebuilt, copied into inAlsoUpdate when given, and 'PrfC' broadcast by
    // the application's preferences. True when the user confirmed.
    bool ModifyPreferences(const SString& inTitle, Preferences* inAlsoUpdate, SInt32 inPage);

    // The whole document ("Preferences", every key) under kPreferenceName,
    // flushed at once.
    void WritePreferencesToFile() override;
    // Loads the stored document (which writes it straight back); a document
    // read only in part is copied aside first. Without a document the older
    // one-key-per-preference layout is converted. Always true.
    bool ReadPreferencesFromFile() override;
    // Reads the older layout's keys into this record and removes them.
    void ConvertOldPrefs();

    // Preference sets (names in QY_PreferenceSets, values in the store).
    // Every value of from is stored as set name; a new name is listed last.
    void SavePreferenceSet(const SString& name, Preferences& from);
    // The name leaves the list, then its stored value goes.
    void DeletePreferenceSet(const SString& name);
    // Menu command kFirstPreferenceSetCommand + i: this object switches to
    // set i and sends msg_PreferencesChanged once. False for any other
    // command.
    static constexpr CommandT kFirstPreferenceSetCommand = 17500;
    bool SwitchToPreferenceSet(CommandT command);

    // Programs that open exported tables and layouts: the preference holds
    // the creator code under which the chosen program is recorded.
    static constexpr OSType kTableApplicationCreator = 'QyTa';
    static constexpr OSType kLayoutApplicationCreator = 'QyLa';
    // True when a program is set; otherwise asks (confirmation 33 or 34)
    // whether to choose one now and records the choice. False on "Cancel"
    // or when none was chosen.
    bool VerifyTableApp();
    bool VerifyLayoutApp();
    // Takes format (the object owns it from now on, the old one is freed)
    // and sets the default single-page body size.
    void SavePageFormat(Handle format);
    // The defining column set, made the default set first when there is
    // none; the record keeps it.
    SVColumn** GetWorkspaceColumnInfo();
    // Live window resizing: off while a failed check is shown, else as the
    // preference says.
    bool UseLiveWindowDrags();
    // The task manager's progress window is hidden (QY_HideTaskWindow).
    bool fDontShowTaskWindow = false;
    // fDontShowTaskWindow becomes !show; the progress window follows.
    void SetShowTasks(bool show);
};

class GenericPreferences : public QyntelAppPreferences {
public:
    GenericPreferences() = default;
    GenericPreferences(GenericPreferences& other, bool takeSource) : QyntelAppPreferences(other, takeSource) {}
    ~GenericPreferences() override;
};

// The preferred order of parameter-list rows (name, stain label, position).
class QYPrefParmComparator : public SStringTableComparator {
public:
    QYPrefParmComparator(bool byStain, bool sortList, QyntelAppPreferences* prefs)
        : SStringTableComparator(true, false, false), fByStain(byStain), fSortList(sortList), fPrefs(prefs)
    {
    }
    SInt32 Compare(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const override;
    LComparator* Clone() override { return new QYPrefParmComparator(*this); }

    bool fByStain;
    bool fSortList;
    QyntelAppPreferences* fPrefs;
};
