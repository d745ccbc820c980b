#pragma once
// What the class library reads of the application's preferences. The
// application installs the service at start-up; headless there are no
// preferences: numbers get the factory figures, on/off preferences read off.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

class GenericPreferences;   // the application's preference set

class IPreferencesService {
public:
    virtual ~IPreferencesService() = default;

    // The application's preference set; null before it exists.
    virtual GenericPreferences* AppPreferences() = 0;
    // Significant figures of a number formatted with 0 figures: a negative
    // (automatic) setting as it is, else limited to 2..8.
    virtual SInt16 SignificantFigures() = 0;
    // The share of physical memory the memory manager may fill; false when
    // there are no preferences to say.
    virtual bool MemoryUtilization(float& share) = 0;

    // A drawing view's own preference set, following the application's;
    // null when there is none. DeleteViewPreferences disposes of it.
    virtual GenericPreferences* NewViewPreferences() = 0;
    virtual void DeleteViewPreferences(GenericPreferences* preferences) = 0;

    // The on/off preference named key (e.g. "GW_AutoTintNewGates") as
    // source's chain sees it (the application's when source is null).
    virtual bool PreferenceOn(GenericPreferences* source, const char* key) = 0;
    // The text traits preference named key; false leaves traits untouched.
    virtual bool TextTraits(GenericPreferences* source, const char* key, TextTraitsRecord& traits) = 0;

    // The message dialogs' remembered answers (QY_DialogAnswers), keyed by
    // table and text number. Without preferences they are kept in memory
    // until the program ends.
    virtual bool GetPreviousDialogAnswer(SInt16 table, SInt16 index, SInt32& outAnswer);
    virtual void AddDialogAnswer(SInt16 table, SInt16 index, SInt32 answer);
    virtual void ClearDialogAnswers();
    // Seconds after which a message dialog presses its OK button by itself
    // (QY_DialogTimeout); 0 never.
    virtual UInt32 DialogTimeoutSeconds() { return 0; }
    // Whether splitters, dividers and window sizes follow the mouse live;
    // otherwise a guide line is dragged and the change made on release.
    virtual bool UseLiveWindowDrags() { return !PreferenceOn(nullptr, "QY_NoLiveWindowResizing"); }
    // Whether gate outlines may be tinted (the application's tinting
    // command; on until the user turns it off).
    virtual bool AllowTinting() { return true; }

    // ---- a drawing view's own preferences (ObDrawView::DrawViewPrefs) ----
    // The preferences dialog titled title on a temporary set that follows
    // view and defines the layout settings; on OK view takes the set's
    // values and the application announces the change. False when the user
    // cancelled or there are no preferences.
    virtual bool EditViewPreferences(GenericPreferences& /*view*/, const char* /*title*/) { return false; }

    // ---- typed preferences of the picture files and the picture clipboard ----
    // The four-character-code and short preferences named key (e.g.
    // "Gr_GraphicsFileFormat", "Gr_GraphicsCompression") as source's chain
    // sees them; false without preferences or key, the caller then keeps its
    // factory value.
    virtual bool PreferenceOSType(GenericPreferences* /*source*/, const char* /*key*/, OSType& /*out*/) { return false; }
    virtual bool PreferenceShort(GenericPreferences* /*source*/, const char* /*key*/, SInt16& /*out*/) { return false; }
};
using PreferencesService = ServiceSlot<IPreferencesService>;
