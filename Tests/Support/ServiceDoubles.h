#pragma once
// Doubles of the platform services for tests: they record what model code
// asked and answer from prepared replies. A question with no prepared reply
// fails the running test at once.
#include "Platform/Framework/UServices.h"

#include <string>
#include <vector>

struct RecordedFailedCheck {
    std::string expression;
    std::string file;
    int32_t line;
};

class FailedCheckDouble : public IFailedCheckService {
public:
    Choice ReportFailedCheck(const std::string& expression, const std::string& file,
                             int32_t line) override;
    std::vector<RecordedFailedCheck> reports;
    Choice answer = kContinue;
};

FailedCheckDouble& TheFailedCheckDouble();

// Notices: recorded; an offer to remember the answer takes the next prepared
// answer (the box starts unticked, so none prepared means false). A notice is
// no question, so it never fails a test by itself.
#include "Platform/Framework/UNotificationService.h"
#include "Platform/Framework/UProgressService.h"
#include <deque>

struct RecordedNotice {
    std::string message;
    std::string helpPage;
    bool mayRemember;
};

class NotificationDouble : public INotificationService {
public:
    bool ShowNotice(const std::string& message, const std::string& helpPage,
                    bool mayRemember) override;
    void ShowAlert(int16_t alertID) override;
    void Reset();
    std::vector<RecordedNotice> notices;
    std::vector<int16_t> alerts;
    std::deque<bool> rememberAnswers;
};

NotificationDouble& TheNotificationDouble();

// Progress window: records the ticks and titles; the person presses Stop on
// the ticks for which a prepared answer says so (none prepared: no Stop).
struct RecordedTick {
    float fraction;
    bool moveBar;
};

class ProgressDouble : public IProgressService {
public:
    void ShowProgressWindow() override { ++shown; }
    void HideProgressWindow() override { ++hidden; }
    void AdjustRunningTaskCount(int32_t delta) override { runningTasks += delta; }
    std::string GetTitle() override { return title; }
    void SetTitle(const std::string& t) override;
    bool DoTick(float fraction, bool moveBar, bool saveFocus) override;
    void Reset();
    std::vector<RecordedTick> ticks;
    std::vector<std::string> titles;  // every title shown, in order
    std::deque<bool> stopAnswers;
    std::string title;
    int shown = 0;
    int hidden = 0;
    int32_t runningTasks = 0;
};

ProgressDouble& TheProgressDouble();

// Save dialog: answers from prepared replies (a null reply is a cancel);
// a dialog with no prepared reply fails the running test.
#include "Platform/Framework/UFileDialogService.h"

class FileDialogDouble : public IFileDialogService {
public:
    bool AskSaveFile(const std::string& defaultName, FSSpec& outSpec) override;
    void Reset();
    std::vector<std::string> asked;          // the default names offered
    std::deque<std::string> answerPaths;     // "" = cancel
};

FileDialogDouble& TheFileDialogDouble();

// Clipboard: an in-memory store of flavours that tests can fill and read.
#include "Platform/Framework/UScrap.h"
#include <map>

class ClipboardDouble : public IClipboardService {
public:
    void Clear() override { flavors.clear(); ++clears; }
    void Put(ResType type, const void* data, SInt32 length) override;
    bool Fetch(ResType type, std::string& outData) override;
    bool Has(ResType type) override { return flavors.count(type) != 0; }
    void Reset() { flavors.clear(); clears = 0; }
    std::map<ResType, std::string> flavors;
    int clears = 0;
};

ClipboardDouble& TheClipboardDouble();

void InstallServiceDoubles();

// Directory of the repository, for fixtures: Tests/Fixtures/... and ../shared/data.
std::string SourceDir();
// ../shared/data beside the repository, or "" when it is absent.
std::string SharedDataDir();
