#pragma once
// Tabs, page controllers and the multi-panel view they switch.
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LView.h"

#include <string>
#include <vector>

// The value is the chosen tab (from 1); a choice broadcasts it.
class LTabsControl : public LControl {
public:
    enum { class_ID = 'tabs' };
    LTabsControl(const SPaneInfo& inPaneInfo, MessageT inMessage, const std::vector<std::string>& inTitles,
                 SInt32 inValue);
    // Layout keys: items="First\rSecond" (the titles), value (default 1).
    explicit LTabsControl(LStream* inStream);
    SInt16 CountTabs() const { return static_cast<SInt16>(mTitles.size()); }
    std::string GetTabTitle(SInt16 inTab) const;  // Mac Roman

protected:
    void ValueChanged() override;
    void CreateWidgetSelf() override;
    std::vector<std::string> mTitles;  // Mac Roman
};

// A row of page names, one chosen; the same behaviour as tabs.
class LPageController : public LTabsControl {
public:
    enum { class_ID = 'pctl' };
    using LTabsControl::LTabsControl;
};

// Shows one of its panels at a time: each view directly inside it is a
// panel. Layout keys: value (the panel shown first, default 1),
// controller (the pane ID of a control in the same window whose value
// chooses the panel).
class LMultiPanelView : public LView, public LListener {
public:
    enum { class_ID = 'mpvw' };
    LMultiPanelView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    explicit LMultiPanelView(LStream* inStream);
    ~LMultiPanelView() override;

    SInt16 CountPanels() const;
    LView* GetPanel(SInt16 inIndex) const;  // from 1; null outside
    SInt16 GetCurrentIndex() const { return mCurrentIndex; }
    LView* GetCurrentPanel() const { return GetPanel(mCurrentIndex); }
    // Hides the panel shown and shows the one asked for.
    void SwitchToPanel(SInt16 inIndex);
    void ListenToMessage(MessageT inMessage, void* ioParam) override;

protected:
    void FinishCreateSelf() override;
    SInt16 mCurrentIndex = 0;
    SInt16 mFirstIndex = 1;
    PaneIDT mControllerID = 0;
    LControl* mController = nullptr;
};
