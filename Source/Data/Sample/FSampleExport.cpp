// The sample's half of an export: the file or folder to write into, the
// file name, and the export task that the writer runs later. The population
// written is asked through ExportPopulations.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/UFileDialogService.h"
#include "Platform/PowerPlant/UFilesInUse.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FilesAndStreams/SafeFileName.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/ExportTaskRecord.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/UExportDialogService.h"
#include "Source/Data/Sample/UExportPopulation.h"
#include "Source/Data/Tasks/TaskManager.h"

#include <algorithm>

namespace {

// Notices of the export.
enum : SInt16 {
    kNoticeFolderExists = 49,
    kNoticeFolderNotMade = 97,
};

// A single byte, so it adds one character to the length of the file name.
constexpr char kEllipsis = static_cast<char>(0xC9);   // Mac Roman

// Compared directly because isdigit is undefined for negative values, which a Mac Roman byte above
// 127 becomes where char is signed.
bool ExportIsDigit(char c) { return c >= '0' && c <= '9'; }

// The text between position start and the end of s.
SString Tail(const SString& s, SInt32 start)
{
    SString out;
    s.Substring(out, start);
    return out;
}

// The default population service: its empty name keeps the population out of the file name, and
// without a mask the export is not limited to a population.
class NoExportPopulations final : public IExportPopulation {
public:
    void PopulationName(FPopulationNode*, SString& out) override { out.Clear(); }
    SInt32 NewPopulationMask(FPopulationNode*) override { return kExportNoMask; }
};

}  // namespace

// The object is built on the first call and lasts until the program ends, so the reference stays
// valid for its callers.
template <>
IExportPopulation& ServiceSlot<IExportPopulation>::Default()
{
    static NoExportPopulations sNone;
    return sNone;
}

// A part is literal text or a keyword in angle brackets, which is replaced by its evaluated value:
// "<$CYT>" asks for $CYT. The population is joined on and the name shortened before an extension
// is added, so an added extension is never cut.
void FSample::MakeExportFilename(SString& name, FPopulationNode* node, unsigned char format,
                                 SStringArray& parts)
{
    name.Clear();
    for (SInt32 i = 0; i < parts.GetCount(); ++i) {
        const SString& part = *parts[i];
        if (part.Length() >= 2 && part.StartsWith('<') && part.EndsWith('>')) {
            SString keyword, value;
            part.Substring(keyword, 1, part.Length() - 2);
            GetKeywordValue(keyword, value, false);
            name.Append(value);
        } else {
            name.Append(part);
        }
    }
    bool addExtension = true;
    // The parts gave no text, for instance because their keywords are empty, so the descriptor is
    // used. "Tube.001" keeps its three digits and gets no other extension; "Tube.fcs" loses its
    // last four characters and gets the extension of the chosen format.
    if (name.IsBlank()) {
        GetDescriptor(name);
        const SInt32 n = name.Length();
        if (n >= 4 && name.Data()[n - 4] == '.') {
            const char* e = name.Data() + n - 3;
            if (ExportIsDigit(e[0]) && ExportIsDigit(e[1]) && ExportIsDigit(e[2]))
                addExtension = false;
            else
                name.Truncate(n - 4);
        }
    }
    SString population;
    if (node != nullptr) ExportPopulations::Get().PopulationName(node, population);
    // An added extension takes four characters, so both cases aim at the same length: 23 + 4 or
    // 27.
    const SInt32 limit = addExtension ? 23 : 27;
    if (!population.IsEmpty()) {
        // An ending such as ".001" is set aside so that the population goes before it: "Tube.001"
        // with "Lymph" becomes "Tube", the ellipsis, "Lymph" and ".001".
        SString ending;
        const SInt32 n = name.Length();
        if (n >= 4 && name.Data()[n - 4] == '.') {
            ending = Tail(name, n - 4);
            name.Truncate(n - 4);
        }
        // Both names share the excess: 20 and 15 characters against 23 are 12 over, so the
        // population drops to 9 and the name to 13. The max stops a short name from reaching a
        // negative length.
        const SInt32 over = name.Length() + population.Length() - limit;
        if (over > 0) {
            population.Truncate(std::max<SInt32>(0, population.Length() - over / 2));
            name.Truncate(std::max<SInt32>(0, name.Length() - (over / 2 + 1)));
        }
        name.Append(kEllipsis);
        name.Append(population);
        name.Append(ending);
    } else if (name.Length() > limit) {
        name.Truncate(limit);
    }
    if (addExtension) name.Append(format == kExportFCS ? ".fcs" : ".txt");
    // Done last to catch colons from keyword values, the descriptor and the population alike; a
    // colon separates folders in classic Mac paths.
    name.Replace(':', '-');
}

// Returns the directory ID of the new folder, or 0 when the person cancels or the folder cannot be
// made. The folder argument is written only on success, so test the result before using it.
SInt32 FSample::MakeExportFolder(SString& name, FSSpec& folder)
{
    FSSpec parent;
    if (!ExportDialogService::Get().ChooseParentFolder(parent)) return 0;
    SInt32 parentID = 0;
    Boolean isFolder = false;
    if (FSpGetDirectoryID(&parent, &parentID, &isFolder) != noErr || !isFolder) return 0;
    std::string safe;
    // The converted name is joined to the parent path only after both tests pass. The notice about
    // an existing folder still shows the name as it was given.
    if (!MakeSafeFileNameMacRoman(name, safe) || !SafeNameStaysInFolder(FSSpecPath(parent), safe)) {
        Notify(kNoticeFolderNotMade, nullptr);
        return 0;
    }
    FSSpec candidate;
    const OSErr lookup = FSPathMakeFSSpec(FSSpecPath(parent) + "/" + safe, &candidate);
    // Here fnfErr is the wanted answer: nothing in the parent bears this name yet. With noErr the
    // name is taken, by a file as well as by a folder.
    if (lookup != fnfErr) {
        if (lookup == noErr) {
            Notify(kNoticeFolderExists, static_cast<const char*>(name));
        } else {
            Notify(kNoticeFolderNotMade, nullptr);
        }
        return 0;
    }
    SInt32 dirID = 0;
    const OSErr err = FSpDirCreate(&candidate, smSystemScript, &dirID);
    // Another program can take the name between the look-up and this call, so a duplicate is
    // reported here too.
    if (err == dupFNErr) {
        Notify(kNoticeFolderExists, static_cast<const char*>(name));
        return 0;
    }
    if (err != noErr) {
        Notify(kNoticeFolderNotMade, nullptr);
        return 0;
    }
    folder = candidate;
    return dirID;
}

// Returns 0 on every path, a cancelled dialog and a refused file included, so the result does not
// tell whether an export was queued. Failures in WriteTheFile arrive as exceptions.
SInt16 FSample::ExportSingleNode(SStringArray& parameters, bool headerRow, bool keywords,
                                 char* lineEnd, char* delimiter, SInt32 eventCount,
                                 FPopulationNode* node, unsigned char format,
                                 bool keepUncompensated, SStringArray& extra)
{
    SString name;
    MakeExportFilename(name, node, format, extra);
    FSSpec file;
    if (!FileDialogService::Get().AskSaveFile(std::string(name.Data(), size_t(name.Length())), file))
        return 0;
    // Replaced by an export, a sample's own data file would lose the events
    // it is read from.
    if (RefuseFileInUse(file)) return 0;
    // The person chose to replace an existing file: it stays until the new
    // one is complete.
    const bool replace = FSpExists(&file);
    // A count below 1 asks for all events, and a larger one is cut to what the sample has: with
    // 3000 rows, 0 gives 3000, 500 gives 500 and 5000 gives 3000.
    const SInt32 events = eventCount < 1 ? GetNRows() : std::min(eventCount, GetNRows());
    const SInt32 mask = node != nullptr ? ExportPopulations::Get().NewPopulationMask(node) : kExportNoMask;
    // The mask stays with this method even once the task is queued, so it is released after
    // success and after an exception; otherwise each export of a population would leave one
    // behind.
    try {
        WriteTheFile(file, parameters, headerRow, keywords, delimiter, lineEnd, events, mask,
                     format, keepUncompensated, replace);
    } catch (...) {
        if (mask >= 0) GMM_ReleaseMask(mask);
        throw;
    }
    if (mask >= 0) GMM_ReleaseMask(mask);
    return 0;
}

// Writes nothing itself: it packs the settings into a record and queues a task with it, so a
// normal return means queued, not finished. A null delimiter or line end becomes an empty string.
SInt16 FSample::WriteTheFile(FSSpec& file, SStringArray& parameters, bool headerRow, bool keywords,
                             char* delimiter, char* lineEnd, SInt32 eventCount, SInt32 mask,
                             unsigned char format, bool keepUncompensated, bool replace)
{
    if (gTaskManager == nullptr) AssertionFailed("gTaskManager", __FILE__, __LINE__);
    ExportTaskRecord r;
    r.file = file;
    r.parameters = parameters;
    r.delimiter.Assign(delimiter != nullptr ? delimiter : "");
    r.lineEnd.Assign(lineEnd != nullptr ? lineEnd : "");
    r.headerRow = headerRow;
    r.keywords = keywords;
    r.eventCount = eventCount;
    r.format = format;
    r.keepUncompensated = keepUncompensated;
    r.replace = replace;
    // The task holds its own copy of the population's mask.
    r.mask = mask >= 0 ? GMM_NewMask(mask) : kExportNoMask;
    TaskInput input;
    input.code = kSampleTaskExport;
    // Until AddTask returns, the copied mask is still owned here, so a failure to build the handle
    // or to queue the task must release it. After that it is left to the task.
    try {
        input.data = r.ToHandle();
        gTaskManager->AddTask(kSampleTaskTypeExport, kSampleTaskPriorityExport, this, input,
                              nullptr, false);
    } catch (...) {
        if (r.mask >= 0) GMM_ReleaseMask(r.mask);
        throw;
    }
    return 0;
}
