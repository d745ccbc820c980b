#pragma once
// The layout editor's record-list document: its binary and XML stored forms.
// Until layouts are interpreted, the records are kept exactly as stored: the
// record-list handle of the binary workspace and the "Layout" elements of the
// workspace XML, each written back as it was read.
#include "SClass/SRecListWindow/SRecListDocument.h"
#include "SClass/Strings/SString.h"

class SCommonStreamIO;
class SXMLElement;
class SampleIDTArray;

extern const char* const XMLElem_LE_Layout;   // "Layout"

// Progress title while layouts are read.
constexpr SInt16 kReadingLayoutDefinitionsTitle = 70;   // "Reading Layout Definitions"
// Workspaces older than this stream version carry layouts that are not read.
constexpr SInt32 kFirstReadableLayoutVersion = 21;

class SLayoutEditor : public SKeptRecListDocument {
public:
    SLayoutEditor() = default;
    ~SLayoutEditor() override = default;
    SLayoutEditor(const SLayoutEditor&) = delete;
    SLayoutEditor& operator=(const SLayoutEditor&) = delete;

    // Stores the record being edited (no editor window yet: nothing).
    SInt32 UpdateRecord(bool) override { return -1; }
    // The editor window's title: name + " - Layout Editor".
    virtual void SetWindowName(const SString& name);

    // Binary workspace record: milestone "SLayout Editor.", then the
    // record-list handle as one block. Reading a stream older than version
    // 21 shows notification 88 and drops the layouts.
    virtual void Write(SCommonStreamIO& stream);
    virtual void Read(SCommonStreamIO& stream);

    // "LayoutEditor": "WindowPosition", then one "Layout" per record. A new
    // element the caller owns.
    virtual SXMLElement* StreamToXML();
    // False for a null element.
    virtual bool StreamFromXML(SXMLElement* element);

    // The samples layouts refer to. Records are not interpreted yet, so
    // nothing is added.
    virtual void AddReferencedSamples(SampleIDTArray& ids);
};
