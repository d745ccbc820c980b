#pragma once
// Group boxes: views drawn as a titled frame around their subpanes.
#include "Platform/PowerPlant/LView.h"

#include <string>

class LTextGroupBox : public LView {
public:
    enum { class_ID = 'tgbx' };
    LTextGroupBox(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, ConstStr255Param inTitle);
    // Layout key: text (the title).
    explicit LTextGroupBox(LStream* inStream);
    StringPtr GetDescriptor(Str255 outDescriptor) const override;
    void SetDescriptor(ConstStr255Param inDescriptor) override;

protected:
    void CreateWidgetSelf() override;
    std::string mTitle;  // Mac Roman
};

class LGroupBox : public LTextGroupBox {
public:
    enum { class_ID = 'gbox' };
    using LTextGroupBox::LTextGroupBox;
};
