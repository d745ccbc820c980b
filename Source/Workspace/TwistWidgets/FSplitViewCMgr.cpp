/*
 * Holds the column set as an array of fixed-size records, together with the two pane heights and a
 * pending window width, and converts them to and from a handle, a binary stream and XML.
 * Construction fills the set from the preferences or from built-in defaults; the setters and
 * readers then replace it as a whole. Column positions are 1-based in the array, while the handles
 * and the binary form hold the same records packed from offset 0. Both stored forms carry the
 * heights but not the window width.
 */
#include "Source/Workspace/TwistWidgets/FSplitViewCMgr.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LStream.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Preferences/QyntelAppPreferences.h"
#include "Source/Workspace/FWorkspaceXMLNames.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kAttrGroupListHeight = "groupListHeight";
constexpr const char* kAttrSampleListHeight = "sampleListHeight";
constexpr const char* kSplitViewAttrName = "name";
constexpr const char* kAttrWidth = "width";
constexpr const char* kAttrTabPosition = "tabPosition";
constexpr const char* kAttrJustification = "justification";
constexpr const char* kAttrType = "type";

constexpr UInt8 kSplitViewColumnTypeName = 1;
constexpr UInt8 kSplitViewColumnTypeCount = 20;
// The heading is a length byte followed by up to 63 characters.
constexpr SInt32 kMaxHeading = 63;

void SetHeading(SVColumn& column, const char* text, SInt32 length)
{
    // A negative length becomes 0 and a longer text is cut at 63 bytes, so the copy stays inside
    // the record. "#Cells" is stored as the byte 6 and six characters, with no terminator.
    length = std::clamp<SInt32>(length, 0, kMaxHeading);
    column.heading[0] = static_cast<unsigned char>(length);
    std::memcpy(column.heading + 1, text, static_cast<size_t>(length));
}

SVColumn MakeColumn(SInt16 tab, SInt16 width, UInt8 justification, UInt8 type, const char* heading)
{
    // Zeroed first, because records are copied and written whole, including the heading bytes
    // behind the text.
    SVColumn c{};
    c.tabPosition = tab;
    c.columnWidth = width;
    c.justification = static_cast<SInt8>(justification);
    c.columnType = type;
    SetHeading(c, heading, static_cast<SInt32>(std::strlen(heading)));
    return c;
}

}  // namespace

// Init is virtual, but during construction it is this class's version that runs.
FSplitViewCMgr::FSplitViewCMgr() : LArray(sizeof(SVColumn)) { Init(); }

FSplitViewCMgr::~FSplitViewCMgr() = default;

void FSplitViewCMgr::Init()
{
    fWorkspace = nullptr;
    fSortClickLimit = 0;
    fGroupListHeight = 0;
    fSampleListHeight = 0;
    fPendingWindowWidth = 0;
    // The bar has no workspace yet: the application's preferred column set
    // and sizes.
    GenericPreferences* prefs = PrefObj(nullptr);
    Handle stored = prefs != nullptr ? prefs->GetPreferenceSource(WS_ColumnInformation)->WS_ColumnInformation.Get()
                                     : nullptr;
    if (stored != nullptr) {
        // SetColumnInfo copies the records, so the stored handle is left with the preferences,
        // while the default handle below has to be disposed of here.
        SetColumnInfo(reinterpret_cast<SVColumn**>(stored));
    } else {
        SVColumn** defaults = MakeDefaultColumnSet();
        SetColumnInfo(defaults);
        DisposeHandle(reinterpret_cast<Handle>(defaults));
    }
    // SetSizes ignores values that are not positive, so unset preferences leave the zeros assigned
    // above.
    if (prefs != nullptr)
        SetSizes(prefs->GetPreferenceSource(WS_GroupPaneHeight)->WS_GroupPaneHeight,
                 prefs->GetPreferenceSource(WS_SamplePaneHeight)->WS_SamplePaneHeight,
                 prefs->GetPreferenceSource(WS_WindowWidth)->WS_WindowWidth);
    SetPrinting(false);
}

SVColumn** FSplitViewCMgr::MakeDefaultColumnSet()
{
    // Each tab is the right edge of the column before it: 57 + 177 = 234 and 234 + 50 = 284, which
    // makes the image 334 wide. A changed width means moving the tabs after it.
    const SVColumn set[3] = {MakeColumn(57, 177, kJustifyLeft, 1, "Name"),
                             MakeColumn(234, 50, kJustifyRight, 2, "Statistic"),
                             MakeColumn(284, 50, kJustifyRight, 3, "#Cells")};
    Handle h = NewHandle(sizeof set);
    ThrowIfNil_(h);
    std::memcpy(*h, set, sizeof set);
    return reinterpret_cast<SVColumn**>(h);
}

void FSplitViewCMgr::SetMasterView(FSplitView* view)
{
    fMasterView = view;
    SetImageSizes();
}

void FSplitViewCMgr::SetWorkspace(FWorkspace* workspace)
{
    fWorkspace = workspace;
    // Without a workspace window there is nothing to resize: the pending
    // width waits for the window.
}

SInt32 FSplitViewCMgr::GetImageWidth() const
{
    SVColumn last{};
    // The count is also the index of the last column. With no columns it is 0, which is no valid
    // index, so the fetch fails and the width is 0.
    if (!FetchItemAt(static_cast<ArrayIndexT>(GetCount()), &last)) return 0;
    return last.tabPosition + last.columnWidth;
}

void FSplitViewCMgr::SetImageSizes()
{
    // The split view that takes the sizes comes with the workspace window.
}

void FSplitViewCMgr::AssignPaneHeights()
{
    // Without the split view the stored heights are the panes' heights.
}

void FSplitViewCMgr::SetSizes(SInt32 groupHeight, SInt32 sampleHeight, SInt32 windowWidth)
{
    // The heights are taken as a pair: 200 and 0 change neither. The width is judged separately.
    if (groupHeight > 0 && sampleHeight > 0) {
        fGroupListHeight = groupHeight;
        fSampleListHeight = sampleHeight;
    }
    if (windowWidth > 0) fPendingWindowWidth = windowWidth;
}

void FSplitViewCMgr::GetSizes(SInt32& groupHeight, SInt32& sampleHeight, SInt32& windowWidth)
{
    AssignPaneHeights();
    groupHeight = fGroupListHeight;
    sampleHeight = fSampleListHeight;
    windowWidth = fPendingWindowWidth;
}

void FSplitViewCMgr::SetColumnInfo(SVColumn** columns)
{
    // The old columns go before the null check, so a null handle leaves an empty set.
    RemoveAllItemsAfter(0);
    if (columns == nullptr || *columns == nullptr) return;
    // Whole records only: a handle of 150 bytes gives two columns and its last 10 bytes are
    // ignored.
    const Size n = GetHandleSize(reinterpret_cast<Handle>(columns)) / static_cast<Size>(sizeof(SVColumn));
    for (Size i = 0; i < n; ++i) AddItem(*columns + i);
}

SVColumn** FSplitViewCMgr::GetColumnInfo() const
{
    const Size bytes = static_cast<Size>(GetCount()) * static_cast<Size>(sizeof(SVColumn));
    Handle h = NewHandle(bytes);
    ThrowIfNil_(h);
    // An empty set copies nothing and leaves the items handle alone; the caller still gets a
    // handle, of size 0.
    if (bytes > 0) std::memcpy(*h, *GetItemsHandle(), static_cast<size_t>(bytes));
    return reinterpret_cast<SVColumn**>(h);
}

// ---- binary form --------------------------------------------------------------------------

void FSplitViewCMgr::Write(LStream& stream)
{
    AssignPaneHeights();
    const UInt32 n = GetCount();
    // The records are swapped in this copy, so the live columns keep host byte order.
    StHandleBlock block(static_cast<Size>(n) * static_cast<Size>(sizeof(SVColumn)));
    SVColumn* out = reinterpret_cast<SVColumn*>(*block.Get());
    for (UInt32 i = 0; i < n; ++i) {
        FetchItemAt(static_cast<ArrayIndexT>(i + 1), out + i);
        SwapSVColumnHostToBig(out + i);
    }
    stream.WriteHandle(block.Get());
    // Read expects the heights right after the records, in this order.
    stream << fGroupListHeight << fSampleListHeight;
}

void FSplitViewCMgr::Read(SCommonStreamIO& stream)
{
    // ReadHandle checks the byte count against the bytes left.
    Handle h = nullptr;
    stream.ReadHandle(h);
    // Takes charge of the handle at once, so that it is released when a check or read below
    // throws.
    StHandleBlock block(h);
    const Size bytes = h != nullptr ? GetHandleSize(h) : 0;
    // 140 bytes are two records; 141 are rejected rather than cut.
    if (bytes % static_cast<Size>(sizeof(SVColumn)) != 0) Throw_(err_BadStreamData);
    // Read into locals while the old columns still stand, so a stream that ends here leaves the
    // header bar unchanged. They start from the present heights, which an older format therefore
    // keeps.
    SInt32 groupHeight = fGroupListHeight, sampleHeight = fSampleListHeight;
    const SInt32 version = stream.GetVersion();
    // Version 42 has no heights and 43 has them; a negative version is read like the newest form.
    if (version < 0 || version >= kFirstVersionWithHeights) stream >> groupHeight >> sampleHeight;

    RemoveAllItemsAfter(0);
    SVColumn* in = h != nullptr ? reinterpret_cast<SVColumn*>(*h) : nullptr;
    for (Size i = 0; i < bytes / static_cast<Size>(sizeof(SVColumn)); ++i) {
        // Swapped in a copy, then added, so the array only ever receives records in host order.
        SVColumn c = in[i];
        SwapSVColumnBigToHost(&c);
        // The length byte comes from the stream; without this limit a value such as 200 would send
        // later users of the heading past the end of the record.
        if (c.heading[0] > kMaxHeading) c.heading[0] = kMaxHeading;
        AddItem(&c);
    }
    fGroupListHeight = groupHeight;
    fSampleListHeight = sampleHeight;
}

// ---- XML form -----------------------------------------------------------------------------

SXMLElement* FSplitViewCMgr::StreamToXML()
{
    AssignPaneHeights();
    auto* element = new SXMLElement(SString(kXMLElementName), static_cast<SInt32>(GetCount()));
    element->Add(kAttrGroupListHeight, fGroupListHeight);
    element->Add(kAttrSampleListHeight, fSampleListHeight);
    for (UInt32 i = 1; i <= GetCount(); ++i) {
        SVColumn c{};
        FetchItemAt(static_cast<ArrayIndexT>(i), &c);
        auto* child = new SXMLElement(SString(kXMLColumnName), 0);
        child->AddAttribute(kSplitViewAttrName, SString().Assign(c.heading));
        child->Add(kAttrWidth, static_cast<SInt32>(c.columnWidth));
        child->Add(kAttrTabPosition, static_cast<SInt32>(c.tabPosition));
        const UInt8 j = static_cast<UInt8>(c.justification);
        // A value other than center or right is written as left.
        const EJustificationT justification = j == kJustifyCenter ? kJustifyCenter
                                             : j == kJustifyRight ? kJustifyRight
                                                                  : kJustifyLeft;
        child->Add(kAttrJustification, justification);
        // 19 is the last type looked up; from 20 on the type is written empty instead of indexing
        // beyond the table.
        const char* type = c.columnType < kSplitViewColumnTypeCount ? *XMLValue_SVTypes[c.columnType] : "";
        child->AddAttribute(kAttrType, SString(type));
        element->AddElement(child);
    }
    return element;
}

bool FSplitViewCMgr::StreamFromXML(SXMLElement* element)
{
    if (element == nullptr) return false;
    RemoveAllItemsAfter(0);
    SInt32 groupHeight = 0, sampleHeight = 0;
    element->Get(kAttrGroupListHeight, groupHeight, 0);
    element->Get(kAttrSampleListHeight, sampleHeight, 0);
    // Assigned directly rather than through SetSizes, so heights of 0 replace the old ones here.
    fGroupListHeight = groupHeight;
    fSampleListHeight = sampleHeight;
    SXMLElement* child = nullptr;
    while (element->GetNextUnreadElement(kXMLColumnName, child) != nullptr) {
        // A fresh zeroed record for each child, so nothing carries over from the column before.
        SVColumn c{};
        SInt32 width = 0, tab = 0;
        child->Get(kAttrWidth, width, 0);
        child->Get(kAttrTabPosition, tab, 0);
        c.columnWidth = static_cast<SInt16>(width);
        c.tabPosition = static_cast<SInt16>(tab);
        // Left is the value that stands unless the attribute supplies another.
        EJustificationT justification = kJustifyLeft;
        child->Get(kAttrJustification, justification);
        c.justification = static_cast<SInt8>(justification);
        // Type 1, that of the default "Name" column, is passed as the fallback for text that is
        // not in the list.
        c.columnType =
            static_cast<UInt8>(child->MatchAttributeValueFromList(kAttrType, XMLValue_SVTypes, kSplitViewColumnTypeName));
        SString heading;
        child->GetAttributeValue(kSplitViewAttrName, heading);
        // The XML heading can have any length; SetHeading cuts it to 63 bytes.
        SetHeading(c, heading.Data(), heading.Length());
        AddItem(&c);
    }
    return true;
}
