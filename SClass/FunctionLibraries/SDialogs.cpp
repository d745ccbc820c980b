#include "SClass/FunctionLibraries/SDialogs.h"

#include "Platform/Framework/UNotificationService.h"
#include "Platform/Toolbox/Resources.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/UAppMessages.h"

#include <map>
#include <string>
#include <utility>

const char kUsePreviousAnswerCharacter[] = "*";
const char kHelpURLSeparator[] = "*URL*";
const char kStringSubstituteMarker[] = "*STR*";

namespace {

// One notice at a time: a notice asked for while one is up (from an event
// handled inside it) answers at once.
bool sWindowOpen = false;

// Answers the person asked to remember, by (table, text number); they last
// until the application quits.
std::map<std::pair<SInt16, SInt16>, UInt32>& RememberedAnswers()
{
    static std::map<std::pair<SInt16, SInt16>, UInt32> sAnswers;
    return sAnswers;
}

class StWindowOpen {
public:
    StWindowOpen() : mWasOpen(sWindowOpen) { sWindowOpen = true; }
    ~StWindowOpen() { sWindowOpen = mWasOpen; }

private:
    bool mWasOpen;
};

std::string ToStd(const SString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); }

UInt32 ShowNotification(SInt16 table, SInt16 index, const char* message)
{
    if (sWindowOpen)
        return kDialogConfirmMessage;
    StWindowOpen open;

    SString text;
    if (index <= 0)
        text.Assign(message ? message : "");
    else
        GetDialogText(table, index, text);

    bool mayRemember = false;
    if (text.StartsWith(kUsePreviousAnswerCharacter[0])) {
        auto found = RememberedAnswers().find({table, index});
        if (found != RememberedAnswers().end())
            return found->second;
        text.Delete(0, 1);
        mayRemember = true;
    }

    SString helpPage;
    SInt32 marker = text.Find(kHelpURLSeparator, 0, true);
    if (marker > 0) {
        text.Substring(helpPage, marker + 5, -1);
        text.Truncate(marker);
    }

    if (index > 0 && message && *message)
        text.Replace(kStringSubstituteMarker, message);

    bool remember = NotificationService::Get().ShowNotice(ToStd(text), ToStd(helpPage), mayRemember);
    UInt32 answer = kDialogConfirmMessage;
    if (mayRemember && remember)
        RememberedAnswers()[{table, index}] = answer;
    return answer;
}

}  // namespace

void GetDialogText(SInt16 table, SInt16 index, SString& out)
{
    std::string text;
    if (table == kQyntelNotifyStringsTable || table == kQyntelConfirmStringsTable)
        text = AppMessageService::Get().MessageText(table, index);
    else if (!QyGetIndString(table, index, text))
        text.clear();
    out.Assign(text.data(), static_cast<SInt32>(text.size()));
    if (out.Length() < 2) {
        // Let the person report which text is missing.
        out.Append("Internal Qyntel Error: please inform Qyntel Administrators, R#");
        out.Append(static_cast<SInt32>(table));
        out.Append(" and S#");
        out.Append(static_cast<SInt32>(index));
    }
}

UInt32 Notify(SInt16 table, SInt16 index, const char* text)
{
    if (index <= 0 && !text)
        return Notify("An internal error has occurred.  Please save your workspace and quit Qyntel.");
    return ShowNotification(table == 0 ? kQyntelNotifyStringsTable : table, index, text);
}

UInt32 Notify(SInt16 n, const char* text)
{
    return Notify(kQyntelNotifyStringsTable, n, text);
}

UInt32 Notify(const char* text)
{
    return Notify(0, 0, text);
}

void ClearRememberedDialogAnswers()
{
    RememberedAnswers().clear();
}
