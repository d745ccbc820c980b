#pragma once
// The editor window of a layout text box (layout 4318): the box's text in
// the QYML view, a keyword menu and a sample menu that insert keyword
// commands, statistics and populations dropped from the workspace, and the
// box's drawing attributes (font, colours, line width, rotation, resize to
// text). Update writes the text and the attributes back to the box and the
// window stays; OK and the close box do the same and close; Cancel leaves
// the box as it was. However the window goes, the box hears of it
// (ObTextBox::EditorClosing).
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "Source/Data/Parameters/SampleIDT.h"

#include <string>
#include <vector>

class FWorkspace;
class LControl;
class QYMLEditView;
class SPopupMenu;

class QYMLEditor : public LWindow, public LListener, public LPeriodical, public IObTextEditor {
public:
    enum { class_ID = 'QYEW' };
    static constexpr ResIDT kLayoutID = 4318;
    static constexpr PaneIDT kTextPane = 'Edit';
    static constexpr PaneIDT kResizeBox = 'AdjW';
    static constexpr PaneIDT kKeywordMenu = 'KeyV';
    static constexpr PaneIDT kSampleMenu = 'Samp';
    static constexpr PaneIDT kAnyEditBox = 'AnyE';
    static constexpr PaneIDT kFontPanes = 'ObF0';
    static constexpr SInt16 kHelpPage = 46;

    explicit QYMLEditor(LStream* inStream);
    ~QYMLEditor() override;

    // Opens a window for the box (hidden until the box shows it); null when
    // the layout cannot be built.
    static QYMLEditor* CreateQYMLEditor(ObTextBox* box, FWorkspace* workspace);

    void ShowAndSelect() override;
    // The view's text and the attribute panes into the box.
    void Update() override;
    void Close() override;
    virtual void SetTextBox(ObTextBox* box) { fBox = box; }
    virtual void SetWorkspace(FWorkspace* workspace) { fWorkspace = workspace; }

    ObTextBox* GetTextBox() const { return fBox; }
    FWorkspace* GetWorkspace() const { return fWorkspace; }
    QYMLEditView* GetEditView() const { return fEditView; }
    std::string GetEditedText();
    // The sample of each sample-menu item, in menu order.
    const std::vector<SampleIDT>& GetSampleIDs() const { return fSampleIDs; }

    void DoClose() override;
    void ListenToMessage(MessageT message, void* param) override;
    // A button's choice is carried out after its broadcast has ended: the
    // window that owns the button may go.
    void SpendTime(const EventRecord& event) override;

protected:
    // The box's text, attributes and the workspace's samples and keywords
    // into the panes; false when a pane is missing.
    bool FillFromBox();
    void KeywordChosen();

private:
    ObTextBox* fBox = nullptr;
    FWorkspace* fWorkspace = nullptr;
    QYMLEditView* fEditView = nullptr;
    SPopupMenu* fKeyMenu = nullptr;
    SPopupMenu* fSampleMenu = nullptr;
    LControl* fResizeToText = nullptr;
    std::vector<SampleIDT> fSampleIDs;
    MessageT fPendingChoice = 0;
};
