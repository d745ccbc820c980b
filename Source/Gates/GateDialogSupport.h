#pragma once
// Small pieces the gate-making dialogs share: panes found by ID and checked
// for their class, shown or hidden, captions and fields as SString text.
#include "Platform/PowerPlant/LPane.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <string>

namespace gatedialog {

// The pane of that ID and class; an internal error with the pane's role as
// expression when the layout lacks it.
template <class T>
T* RequirePane(LWindow* dialog, PaneIDT id, const char* role)
{
    T* pane = dialog != nullptr ? dynamic_cast<T*>(dialog->FindPaneByID(id)) : nullptr;
    if (pane == nullptr) AssertionFailed(role, __FILE__, __LINE__);
    return pane;
}

inline void ShowPane(LPane* pane, bool shown)
{
    if (shown)
        pane->Show();
    else
        pane->Hide();
}

inline void EnablePane(LPane* pane, bool enabled)
{
    if (enabled)
        pane->Enable();
    else
        pane->Disable();
}

inline void SetCaption(LPane* pane, const SString& text) { pane->SetDescriptor(SString(text).PStr()); }

inline SString TextOf(const std::string& macRoman) { return SString(macRoman.data(), SInt32(macRoman.size())); }

inline std::string StdOf(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

inline bool IsBlankText(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace gatedialog
