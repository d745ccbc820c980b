#pragma once
// The framework's text-edit view with the abstract text interface, so that
// code can edit it as any text pane.
#include "Platform/PowerPlant/LTextEditView.h"
#include "SClass/TextClasses/SAbstractTextAPI.h"

class STextEdit : public LTextEditView, public SAbstractTextAPI {
public:
    enum { class_ID = 'Text' };
    explicit STextEdit(LStream* inStream);
    STextEdit(const SPaneInfo& inPaneInfo, const std::string& inText, LCommander* inSuper = nullptr);
    ~STextEdit() override;

    void GetSelectionRange(Range32T& outRange) const override;
    void SetSelect(long inStart, long inEnd) override;
    void ScrollToSelection() override {}
    void VScroll(long inPixels) override;
    void Insert(char* inData, unsigned long inLength) override;
    void Insert(char** inHandle) override;
    Handle GetTextHandle() override;
    void Delete() override;
    ResIDT GetTextTraitsID() const { return mTextTraitsID; }

    using SAbstractTextAPI::GetDescriptor;
    using LTextEditView::GetDescriptor;
    using SAbstractTextAPI::SelectAll;

private:
    ResIDT mTextTraitsID = 128;
    Handle mTextBlock = nullptr;  // mirrors the text for GetTextHandle
};
