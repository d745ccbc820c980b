#pragma once
// Reading back what the PCA and LDA tools leave in a sample and their tables.
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/UI/PCALDA/PCADialog.h"
#include "Source/Data/PCALDA/SelectParameters.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace reductiontest {

inline std::string Text(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

inline std::string Cell(const SStringTable& table, SInt32 row, SInt32 column)
{
    const SString* cell = table.GetCell(row, column);
    return cell != nullptr ? Text(*cell) : "";
}

// The stored specification of a derived parameter; empty when it has none.
inline std::string SpecOf(FSample* sample, GParameter* parameter)
{
    if (parameter == nullptr) return "";
    DerivedParameterManager dp(*sample);
    const SInt16 id = dp.GetDerivedSpecNumber(parameter);
    if (id <= 0) return "";
    char* record = dp.CopyDerivedParmSpec(id);
    if (record == nullptr) return "";
    SInt32 n = 0;
    std::memcpy(&n, record + offsetof(PCAParameterInfo, length), sizeof n);
    std::string text(record + offsetof(PCAParameterInfo, text), size_t(std::max<SInt32>(n, 0)));
    DisposeDPRecord(record);
    return text;
}

// The names of the sample's parameters that start with prefix, sorted.
inline std::vector<std::string> NamesStarting(FSample* sample, const std::string& prefix)
{
    std::vector<std::string> out;
    for (SInt16 k = 0; k < sample->GetNParms(); ++k)
        if (GParameter* p = sample->GetParmNoLoad(k))
            if (Text(p->Name()).rfind(prefix, 0) == 0) out.push_back(Text(p->Name()));
    std::sort(out.begin(), out.end());
    return out;
}

// Driving a tool window through prepared answers.
inline void Choose(ReductionToolDialog& dialog, LWindow& d, const char* name)
{
    const SInt32 item = dialog.GetParameterMenu()->ItemOfName(SString(name));
    ASSERT_GT(item, 0) << name;
    dynamic_cast<SPopupMenu*>(d.FindPaneByID('Parm'))->SetValue(item);
}

inline void SetField(LWindow& d, PaneIDT id, const char* text)
{
    dynamic_cast<LEditField*>(d.FindPaneByID(id))->SetText(text);
}

inline bool Enabled(LWindow& d, PaneIDT id) { return d.FindPaneByID(id)->IsEnabled(); }
inline bool Visible(LWindow& d, PaneIDT id) { return d.FindPaneByID(id)->IsVisible(); }

// Prepares the answers that choose the parameters one pass at a time.
inline void PrepareChoices(ReductionToolDialog& dialog, std::vector<const char*> names)
{
    StDialogHandler::PrepareAnswer(MessageT(msg_Nothing));
    for (const char* name : names)
        StDialogHandler::PrepareAnswer([&dialog, name](LWindow& d) {
            Choose(dialog, d, name);
            return MessageT(msg_Nothing);
        });
}

}  // namespace reductiontest
