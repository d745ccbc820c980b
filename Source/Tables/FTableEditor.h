#pragma once
// The workspace's table editor: one record per table definition. Until the
// editor window comes, the records are kept exactly as stored: the
// record-list handle of the binary workspace and the "Table" elements of the
// workspace XML, each written back as it was read.
#include "SClass/SRecListWindow/SRecListDocument.h"
#include "SClass/Strings/SString.h"

class FWorkspace;
class LCommander;
class SCommonStreamIO;
class SXMLElement;
class SampleIDTArray;

extern const char* const XMLElem_TE_Table;   // "Table"

// Progress title while the table definitions are read.
constexpr SInt16 kReadingTableDefinitionsTitle = 69;   // "Reading Table Definitions"

class FTableEditor : public SKeptRecListDocument {
public:
    FTableEditor(LCommander* super, FWorkspace* workspace);
    ~FTableEditor() override = default;
    FTableEditor(const FTableEditor&) = delete;
    FTableEditor& operator=(const FTableEditor&) = delete;

    FWorkspace* GetWorkspace() const { return fWorkspace; }
    // The editor window comes with the table editor: nothing to build yet.
    virtual void FinishCreateSelf() {}
    // Stores the record being edited (no editor window yet: nothing).
    SInt32 UpdateRecord(bool) override { return -1; }
    // The editor window's title: name + " - Table Editor".
    virtual void SetWindowName(const SString& name);

    // Binary workspace record: milestone "Table Editor.", then the
    // record-list handle as one block (big-endian size, bytes).
    virtual void Write(SCommonStreamIO& stream);
    virtual void Read(SCommonStreamIO& stream);

    // "TableEditor": "WindowPosition", then one "Table" per record. A new
    // element the caller owns.
    virtual SXMLElement* StreamToXML();
    // 1, or 0 for a null element.
    virtual SInt32 StreamFromXML(SXMLElement* element);

    // The samples tables refer to. Records are not interpreted yet, so
    // nothing is added.
    virtual void AddReferencedSamples(SampleIDTArray& ids);

private:
    FWorkspace* fWorkspace;
    LCommander* fSuper;
};
