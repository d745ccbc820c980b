#pragma once
// Small pieces the gate-making dialogs share: panes found by ID and checked
// for their class, shown or hidden, captions and fields as SString text.
#include "Platform/PowerPlant/LPane.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <cstdio>
#include <cstdlib>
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

// The number a field holds: the whole text (blanks around it allowed) read
// as a decimal number; false for an empty or partly numeric text.
inline bool FieldNumber(const std::string& text, double& out)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    out = std::strtod(begin, &end);
    if (end == begin) return false;
    return IsBlankText(std::string(end));
}

// A number as a field shows it: no trailing zeros, float precision.
inline std::string FieldText(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7g", value);
    return buffer;
}

// base, made unique among the populations directly under parent.
inline SString UniquePopulationName(FAnalysisNode* parent, const char* base)
{
    SString name(base);
    FPopulationNode* existing = nullptr;
    while (parent->HasPopulation(name, existing) && existing != nullptr) name.IncrementName();
    return name;
}

// Whether the name is blank or a population of that name, other than
// except, lies directly under parent.
inline bool PopulationNameTaken(FAnalysisNode* parent, const std::string& name, FAnalysisNode* except)
{
    if (IsBlankText(name)) return true;
    FPopulationNode* found = nullptr;
    parent->HasPopulation(TextOf(name), found);
    return found != nullptr && found != except;
}

}  // namespace gatedialog
