#pragma once
// Helpers of the graph option and movie dialog tests: a sample with named
// parameters, and small ways to look at and change panes of a window.
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LPane.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace graphdlgtest {

inline std::string GDlgPaneCode(PaneIDT id) { return std::string{char(id >> 24), char(id >> 16), char(id >> 8), char(id)}; }

template <class T = LPane>
T* GDlgPane(LView& w, PaneIDT id)
{
    auto* pane = dynamic_cast<T*>(w.FindPaneByID(id));
    EXPECT_NE(pane, nullptr) << GDlgPaneCode(id);
    return pane;
}

inline SInt32 GDlgValue(LView& w, PaneIDT id) { return GDlgPane(w, id)->GetValue(); }
inline bool GDlgEnabled(LView& w, PaneIDT id) { return GDlgPane(w, id)->IsEnabled(); }
inline std::string GDlgText(LView& w, PaneIDT id) { return GDlgPane<LEditField>(w, id)->GetText(); }
inline void GDlgType(LView& w, PaneIDT id, const std::string& text) { GDlgPane<LEditField>(w, id)->SetText(text); }
// A caption's text; empty (and a failure) when the pane is missing.
inline std::string GDlgCaption(LView& w, PaneIDT id)
{
    LPane* pane = GDlgPane(w, id);
    if (pane == nullptr) return {};
    Str255 text;
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The chosen item's text of a pop-up menu.
inline std::string GDlgMenuText(LView& w, PaneIDT id)
{
    SString text;
    GDlgPane<SPopupMenu>(w, id)->GetStringValue(text);
    return std::string(text.Data(), static_cast<size_t>(text.Length()));
}

// Chooses the item with the text (it must be there).
inline void GDlgChoose(LView& w, PaneIDT id, const char* text)
{
    EXPECT_GT(GDlgPane<SPopupMenu>(w, id)->SetStringValue(SString(text)), 0) << GDlgPaneCode(id) << " " << text;
}

// Loaded parameters of a few events, named and stained as given ("" no stain).
inline void GDlgAddParameters(FSample& sample, const std::vector<std::pair<const char*, const char*>>& names,
                          SInt32 events = 8)
{
    sample.SetNRows(events);
    for (const auto& [name, stain] : names) {
        auto* p = new GParameter(SString(name), SString(stain), &sample);
        p->SetDataLength(10);
        p->SetDataRange(1024);
        p->SetNumEvents(events);
        p->CreateDataArray(events);
        for (SInt32 i = 0; i < events; ++i) p->SetShort(i, static_cast<UInt16>(i * 100));
        sample.AddParameter(p, false);
    }
}

// A step of prepared answers that looks at or changes the dialog and answers nothing.
inline StDialogHandler::AnswerFunc GDlgLook(std::function<void(LWindow&)> look)
{
    return [look](LWindow& d) {
        look(d);
        return msg_Nothing;
    };
}

// A step that changes a control's value the way a click does and answers its message.
inline StDialogHandler::AnswerFunc GDlgSet(PaneIDT id, SInt32 value)
{
    return [id, value](LWindow& d) {
        GDlgPane(d, id)->SetValue(value);
        return static_cast<MessageT>(id);
    };
}

}  // namespace graphdlgtest
