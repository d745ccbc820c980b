#pragma once
// Helpers of the graph option and movie dialog tests: a sample with named
// parameters, and small ways to look at and change panes of a window.
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LPane.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Strings/SString.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/GParameter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace graphdlgtest {

inline std::string PaneCode(PaneIDT id) { return std::string{char(id >> 24), char(id >> 16), char(id >> 8), char(id)}; }

template <class T = LPane>
T* Pane(LView& w, PaneIDT id)
{
    auto* pane = dynamic_cast<T*>(w.FindPaneByID(id));
    EXPECT_NE(pane, nullptr) << PaneCode(id);
    return pane;
}

inline SInt32 Value(LView& w, PaneIDT id) { return Pane(w, id)->GetValue(); }
inline bool Enabled(LView& w, PaneIDT id) { return Pane(w, id)->IsEnabled(); }
inline std::string Text(LView& w, PaneIDT id) { return Pane<LEditField>(w, id)->GetText(); }
inline void Type(LView& w, PaneIDT id, const std::string& text) { Pane<LEditField>(w, id)->SetText(text); }

// The chosen item's text of a pop-up menu.
inline std::string MenuText(LView& w, PaneIDT id)
{
    SString text;
    Pane<SPopupMenu>(w, id)->GetStringValue(text);
    return std::string(text.Data(), static_cast<size_t>(text.Length()));
}

// Chooses the item with the text (it must be there).
inline void Choose(LView& w, PaneIDT id, const char* text)
{
    EXPECT_GT(Pane<SPopupMenu>(w, id)->SetStringValue(SString(text)), 0) << PaneCode(id) << " " << text;
}

// Loaded parameters of a few events, named and stained as given ("" no stain).
inline void AddParameters(FSample& sample, const std::vector<std::pair<const char*, const char*>>& names,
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
inline StDialogHandler::AnswerFunc Look(std::function<void(LWindow&)> look)
{
    return [look](LWindow& d) {
        look(d);
        return msg_Nothing;
    };
}

// A step that changes a control's value the way a click does and answers its message.
inline StDialogHandler::AnswerFunc Set(PaneIDT id, SInt32 value)
{
    return [id, value](LWindow& d) {
        Pane(d, id)->SetValue(value);
        return static_cast<MessageT>(id);
    };
}

}  // namespace graphdlgtest
