#pragma once
// The layout editor as a record-list document whose records are layouts: a
// name, a type, flags and the layout's stream handle, with the record's
// milestone log. Knows nothing of workspaces (FLayoutEditor adds them).
#include "SClass/SRecListWindow/SRecListDocument.h"
#include "SClass/Strings/SString.h"
#include "Source/Documents/LayoutEditor/SLayout/SLayoutStream.h"

class SCommonStreamIO;
class SXMLElement;
class SampleIDTArray;
class FLayoutView;
struct LayoutInfoRec;
class LStdCheckBox;

// Progress title while layouts are read.
constexpr SInt16 kReadingLayoutDefinitionsTitle = 70;   // "Reading Layout Definitions"
// Workspaces older than this stream version carry layouts that are not read.
constexpr SInt32 kFirstReadableLayoutVersion = 21;
// Record type of a layout edited in the window, and the default of "type".
constexpr SInt16 kLayoutRecordType = 51;
constexpr SInt16 kLayoutXMLDefaultType = 52;
// Longest layout name kept in a record.
constexpr SInt32 kLayoutNameMax = 63;

class SLayoutEditor : public SRecListDocument {
public:
    // Pane IDs of the editor window.
    static constexpr PaneIDT kNameFieldPane = 'Alis';
    static constexpr PaneIDT kPlaceholderPane = 'PlcH';
    // The page view of the editor window.
    static constexpr PaneIDT kViewPane = 'Lout';

    explicit SLayoutEditor(LCommander* super = nullptr);
    ~SLayoutEditor() override;
    SLayoutEditor(const SLayoutEditor&) = delete;
    SLayoutEditor& operator=(const SLayoutEditor&) = delete;

    // ---- creation ----
    using SRecListDocument::FinishCreateSelf;
    // Builds the list window from listID and the editor window from
    // editorID with editorViews content views; the page view is pane viewID.
    virtual void FinishCreateSelf(SInt16 listID, SInt16 editorID, SInt32 editorViews, SInt32 viewID);
    // The page view of the editor window (null without one).
    virtual FLayoutView* GetLayoutView() const;

    // ---- record hooks ----
    void WriteFields(bool clear) override;
    void ReadFields() override;
    void LinkTextFieldsToEditList(SEditListView* list) override;
    void AddDragInfo(SInt32, DragReference, ItemReference) override {}
    LView* GetScrollView() override;
    void GetDefaultRowName(SString& name) override;
    // Name of the first selected row (made current); empty when none.
    virtual void CurrentRecordName(SString& name);

    // ---- binary workspace section ----
    // Milestone "SLayout Editor.", then the record-list handle as one block.
    virtual void Write(SCommonStreamIO& stream);
    // A stream older than version 21 shows notification 88 and drops the
    // layouts.
    virtual void Read(SCommonStreamIO& stream);

    // ---- output ----
    virtual void SuggestFileName(SString& name);
    // False while output is generated; else the placeholder check box.
    virtual bool GetForcePlaceholders();
    virtual void ForcePlaceHolders(bool force);
    virtual bool IsGeneratingOutput() { return false; }

    // The editor window's title: name + " - Layout Editor".
    virtual void SetWindowName(const SString& name);

    // Stores the record into the layout named name, and with makeDefault
    // also as the default layout record; a plain editor keeps none.
    virtual void SetState(const SString& name, LayoutInfoRec& info, bool makeDefault);
    const SString& GetWindowTitle() const { return fWindowTitle; }

    Boolean ObeyCommand(CommandT command, void* param) override;

protected:
    LStdCheckBox* fPlaceholderBox = nullptr;
    // The placeholder state while there is no check box (no windows).
    bool fForcedWithoutBox = false;
    PaneIDT fViewID = kViewPane;
    SString fWindowTitle;
};
