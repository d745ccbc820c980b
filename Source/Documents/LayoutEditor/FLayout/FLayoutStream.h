#pragma once
// A layout's stored form: one handle holding a lead word, the layout record
// (692 bytes), the layout's preferences as XML text, then the binary forms of
// its items, all big-endian; and the same layout as its "Layout" XML
// element. While a handle is parsed the stream owns the items made from it.
#include "Source/Data/CoreFoundationInterface/LayoutInfoRec.h"
#include "Source/Documents/LayoutEditor/SLayout/SLayoutStream.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

class FWorkspace;
class LayoutPageHost;
class ObDrawView;
class SXMLElement;
struct SXMLReadContext;

constexpr SInt32 kLayoutStreamLeadWord = 2;
constexpr SInt32 kLayoutStreamXMLLeadWord = 125;
constexpr SInt32 kLayoutStreamVersion = 125;
constexpr SInt32 kLayoutRecordSize = 692;
// Lead word and record size before the record.
constexpr SInt32 kLayoutRecordOffset = 8;
constexpr OSType kLayoutRecordTagHandle = 'Hndl';
// Workspace files up to this version held other data in the page fields.
constexpr SInt32 kLayoutOldPageFieldsFileVersion = 72;

class FLayoutStream : public SLayoutStream, public GenericPreferences {
public:
    // Parses a stored layout (the stream takes the handle; a caller that
    // keeps it detaches it first). addToView goes to the view's item maker;
    // trailingBytes at the end belong to no item. Damaged data raises
    // err_BadStreamData; an item the view cannot make raises 'nilP'.
    FLayoutStream(char** handle, LayoutPageHost* view, FWorkspace* workspace, unsigned char addToView,
                  long trailingBytes);
    // Starts a stream for saving a layout: lead word 2, info (tag 'Info',
    // version 125), a copy of prefs that takes over its source; the items
    // follow.
    FLayoutStream(Preferences& prefs, LayoutInfoRec info, FWorkspace* workspace);
    // A new handle holding the lead word, an empty record (tag 'Hndl',
    // version 125) and the values prefs defines; the workspace may be null.
    FLayoutStream(Preferences& prefs, FWorkspace* workspace);
    ~FLayoutStream() override;
    FLayoutStream(const FLayoutStream&) = delete;
    FLayoutStream& operator=(const FLayoutStream&) = delete;

    FWorkspace* GetWorkspace() const { return fWorkspace; }

    // ---- XML ----
    // Rebuilds the whole handle from a "Layout" element; null does nothing.
    virtual void StreamFromXML(SXMLElement* element, LayoutPageHost* view, const SXMLReadContext& context);
    // The record's attributes, the "Preferences" child, one child per item.
    virtual void StreamToXML(SXMLElement* element);

    // ---- record and preferences ----
    // The record size, the record and the preferences text at the marker.
    virtual void WriteLayoutInfo();
    // Reads them back (the marker after the lead word).
    virtual void ReadLayoutInfo();
    virtual void GetLayoutInfo(LayoutInfoRec& info);
    virtual void SetLayoutInfo(LayoutInfoRec& info);

    // The record of a stored layout without parsing it (host order); the
    // factory defaults for null.
    static void LayoutInfoPeek(char** handle, LayoutInfoRec& info);
    // Replaces the record of a stored layout in place.
    static void OverwriteInfoRec(char** handle, LayoutInfoRec* info);
    // Head, record and an empty preferences text length.
    static SInt32 SizeOfEmptyLayout() { return 696; }

    // The record's attributes on element, then prefs as a "Preferences"
    // child when not null. Out-of-range list values are reset in info.
    static void StreamRecToXML(Preferences* prefs, LayoutInfoRec& info, SXMLElement* element);
    // Reads the attributes into info (texts too long for a field are cut)
    // and the "Preferences" child into prefs when both are there.
    static void StreamRecFromXML(Preferences* prefs, SXMLElement* element, LayoutInfoRec& info);
    static UInt32 ReportTypeToXMLIndex(UInt32 reportType);
    static UInt32 XMLIndexToReportType(UInt32 index);

    // Where the items of a layout stream begin in data and the version they
    // were written with. False, leaving both alone, when data does not start
    // with a layout stream's head; a head that is there but cut short
    // raises err_BadStreamData.
    static bool FindItems(Handle data, SInt32& itemsOffset, SInt32& version);

private:
    void StartForSaving();

    FWorkspace* fWorkspace = nullptr;
    LayoutInfoRec fLayoutInfo{};
};

// Makes the layout's own item kinds ('T2dg', 'Tano', 'Tlgd', 'GStT', 'StTb')
// known to the drawing-object factory; safe to call more than once.
void RegisterLayoutItemKinds();

// Makes the factory of drawing objects know the layout's dependents and
// tables ('StTb', 'GStT', 'Tlgd', 'Tano'); harmless when repeated.
void RegisterLayoutDependentKinds();
