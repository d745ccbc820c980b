#pragma once
// The editor window of a layout text box: the box's text in the text
// language, whether the box resizes to it, OK and Cancel. OK and the close
// box give the box the edited text; Cancel leaves it as it was. However the
// window goes, the box hears of it (ObTextBox::EditorClosing).
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/ObjectDrawing/ObTextBox.h"

class FWorkspace;

class QYMLEditor : public LWindow, public LListener, public LPeriodical, public IObTextEditor {
public:
    enum { class_ID = 'QYEd' };
    static constexpr ResIDT kLayoutID = 4330;
    static constexpr PaneIDT kTextPane = 'Text';
    static constexpr PaneIDT kResizeBox = 'RsTx';

    explicit QYMLEditor(LStream* inStream);
    ~QYMLEditor() override;

    // Opens a window for the box (hidden until the box shows it); null when
    // the layout cannot be built.
    static QYMLEditor* CreateQYMLEditor(ObTextBox* box, FWorkspace* workspace);

    void ShowAndSelect() override;
    void Update() override;
    void Close() override;

    ObTextBox* GetTextBox() const { return fBox; }
    FWorkspace* GetWorkspace() const { return fWorkspace; }
    std::string GetEditedText();

    void DoClose() override;
    void ListenToMessage(MessageT message, void* param) override;
    // A button's choice is carried out after its broadcast has ended: the
    // window that owns the button may go.
    void SpendTime(const EventRecord& event) override;

protected:
    void FinishCreateSelf() override;

private:
    ObTextBox* fBox = nullptr;
    FWorkspace* fWorkspace = nullptr;
    MessageT fPendingChoice = 0;
};
