/*
 * Builds a summary of remote files as text and stores it in the cache folder. BuildRemoteSummary
 * walks the address and size pairs and has the caller's fetch function bring the start of each
 * file; the helper for one file appends its two lines, or nothing when a fetch or a check fails.
 * WriteRemoteSummary is a separate step that takes the finished text, so one file that cannot be
 * fetched is missing from the summary but does not stop the others.
 */
#include "Source/Data/FTP/FRemoteSummary.h"

#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/FTP/QyntelCache.h"
#include "Source/Data/FTP/FURLBrowseText.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Data/FTP/URemoteFilesService.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace {

constexpr long kFirstHeaderBytes = 4096;
constexpr char kSummaryFirstLine[] = "SUMMARY_FILE 1\r";

// The task manager moves the progress bar while the files are examined.
class StRemoteSummaryProgress {
public:
    // The flag is changed before the cursor exists and put back after the cursor is gone, because
    // BuildRemoteSummary declares this object first.
    StRemoteSummaryProgress()
    {
        if (gTaskManager == nullptr) return;
        fSaved = gTaskManager->fAllowBarUpdate;
        gTaskManager->fAllowBarUpdate = 1;
    }
    ~StRemoteSummaryProgress()
    {
        if (gTaskManager != nullptr) gTaskManager->fAllowBarUpdate = fSaved;
    }
    StRemoteSummaryProgress(const StRemoteSummaryProgress&) = delete;
    StRemoteSummaryProgress& operator=(const StRemoteSummaryProgress&) = delete;

private:
    UInt8 fSaved = 1;
};

// A listed size read as an unsigned number ("-1", unknown, is the largest).
uint64_t ListedSize(const SString& text)
{
    // strtoull accepts a minus sign and wraps, so "-1" gives 18446744073709551615 and passes the
    // size test; text without digits gives 0 and the file is skipped.
    const std::string s = StdOfSString(text);
    return std::strtoull(s.c_str(), nullptr, 10);
}

std::string_view BytesOf(const SString& s) { return {s.Data(), static_cast<size_t>(s.Length())}; }

// The summary lines of one file, or false to leave it out.
bool SummaryLinesOfFile(SString& url, const RemoteHeadFetch& fetch, std::string& ioText)
{
    SString bytes;
    if (fetch(url, bytes, kFirstHeaderBytes) != 0 || !BytesOf(bytes).starts_with("FCS")) return false;
    uint64_t first = 0, last = 0;
    if (!ReadTextSegmentOffsets(BytesOf(bytes), first, last)) return false;
    // Both offsets are inclusive. A segment ending at byte 4095 lies within the first fetch, while
    // one ending at 4096 needs a second fetch of 4097 bytes.
    if (last >= static_cast<uint64_t>(kFirstHeaderBytes)) {
        if (last + 1 > kMaxRemoteTextBytes) return false;
        if (fetch(url, bytes, static_cast<long>(last + 1)) != 0) return false;
    }
    // A fetch may succeed with fewer bytes than asked, when the file is shorter than its header
    // says; the substr below relies on both offsets lying inside bytes.
    if (last >= static_cast<uint64_t>(bytes.Length())) return false;
    SString shown(url);
    StripURLCredentials(shown);
    ioText.append(BytesOf(shown));
    ioText += '\r';
    ioText += SummaryLineOfText(BytesOf(bytes).substr(first, last - first + 1));
    ioText += '\r';
    return true;
}

}  // namespace

std::string BuildRemoteSummary(SStringArray& pairs, const RemoteHeadFetch& fetch)
{
    std::string text = kSummaryFirstLine;
    StRemoteSummaryProgress progress;
    SAnimationCursor cursor(0, 0, 0, kExaminingRemoteFilesTitle);
    // Addresses stand at even places and sizes at odd ones; an unpaired last entry is dropped by
    // the division.
    const SInt32 count = pairs.GetCount() / 2;
    for (SInt32 i = 0; i < count; ++i) {
        if (cursor.DoTick(static_cast<float>(i) / static_cast<float>(count))) break;
        if (ListedSize(*pairs[2 * i + 1]) <= kSmallestExaminedSize) continue;
        SString url(*pairs[2 * i]);
        SummaryLinesOfFile(url, fetch, text);
    }
    return text;
}

OSErr WriteRemoteSummary(const std::string& text, const SString& name, FSSpec& outSpec)
{
    OSErr err = fnfErr;
    SString fileName;
    if (qyCacheMgr != nullptr && SummaryFileName(name, fileName)) {
        qyCacheMgr->Reserve(static_cast<SInt64>(text.size() / 1000));
        const FSSpec folder = qyCacheMgr->GetCacheSpec();
        err = folder.name[0] == 0 ? OSErr(dirNFErr) : OSErr(noErr);
        if (err == noErr) err = FSPathMakeFSSpec(FSSpecPath(folder) + "/" + MacRomanToUTF8(BytesOf(fileName)), &outSpec);
        // fnfErr only means that no file of this name exists yet, which is the normal case for a
        // new summary.
        if (err == fnfErr) err = noErr;
        if (err == noErr) {
            std::string bytes = text;
            err = WriteFile(bytes.data(), static_cast<long>(bytes.size()), outSpec, 'QYNt', 'TTXT');
        }
        // Files of the cache folder are the user's alone.
        if (err == noErr) ::chmod(FSSpecPath(outSpec).c_str(), 0600);
    } else if (qyCacheMgr != nullptr) {
        err = bdNamErr;
    }
    if (err != noErr) Notify(kSummaryNotWrittenNotice, "");
    return err;
}
