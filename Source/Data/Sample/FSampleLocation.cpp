// Where a sample's data file is, and how a moved file is found again: the
// alias, the files of samples already found again, a folder searched by
// keywords, and the person. A file found is taken only when its $TOT, $DATE
// and $BTIM are the sample's.
#include "Source/Data/Sample/FSample.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FunctionLibraries/SAliasUtilities.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/FCSAndRelated/FKeywordList.h"
#include "Platform/Network/NetStreams.h"
#include "Source/Data/FTP/FURLProcessing.h"
#include "Source/Data/FTP/QyntelCache.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr SInt16 kSampleDeletedErr = 5677;
constexpr OSErr kNotFound = fnfErr;
constexpr SInt16 kNoticeStillCantFind = 53;
// Resolution without anybody asked: no user interface, all volumes, search.
constexpr UInt32 kQuietRules = kARMNoUI | kARMMultVols | kARMSearch;
// Beside a file of another sample first.
constexpr UInt32 kRelativeRules = kARMSearchRelFirst | kARMNoUI | kARMMultVols;
constexpr UInt32 kRemountRules = kARMMountVol | kARMSearch;
constexpr UInt32 kSearchRules = kARMSearchMore | kARMMultVols;
// $FIL names up to this long are looked up directly; longer ones were cut by
// the file system that stored them, so the folder is searched.
constexpr SInt32 kShortFileName = 31;
// A folder entry's name is compared with $FIL up to its "#", or this long.
constexpr SInt32 kFilePrefixLength = 20;
constexpr SInt32 kKeywordInfoLimit = 132;
constexpr const char* kIdentityKeywords[] = {"$TOT", "$DATE", "$BTIM"};

// The specification names a place (a volume and folder were set).
bool IsResolved(const FSSpec& spec)
{
    return spec.vRefNum != 0 && spec.parID != 0 && !FSSpecIsEmpty(spec);
}

bool FolderOf(const FSSpec& file, FSSpec& folder)
{
    return !FSSpecIsEmpty(file) && FSpGetParentFolder(&file, &folder) == noErr;
}

// The candidate's HEADER and TEXT, read as the sample would read them; the
// stream's keywords are left for the caller. False when the file is not a
// readable data file or its identity is not the sample's.
bool ReadCandidate(FSample* sample, FSSpec& file, SString* fil)
{
    try {
        FCSFileStream stream(file, sample);
        stream.Open();
        const bool same = stream.CheckIdentity();
        if (same && fil != nullptr) {
            fil->Clear();
            if (FFCSHeader* store = stream.GetFCSHeader(false)) store->GetKeywordValue("$FIL", *fil);
        }
        stream.Close();
        return same;
    } catch (const LException&) {
        return false;
    }
}

// The bytes of lines ended by CR in a new handle, the last CR made a NUL (an
// empty text is a single NUL).
Handle TextHandle(SString& text)
{
    if (text.IsEmpty())
        text.Append('\0');
    else
        *text[text.Length() - 1] = '\0';
    Handle h = NewHandle(text.Length());
    ThrowIfMemFail_(h);
    std::memcpy(*h, text.Data(), static_cast<size_t>(text.Length()));
    return h;
}

// The alias's file name as the file system spells it.
std::string AliasLeaf(AliasHandle alias)
{
    const std::string path = AliasPath(alias);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Utf8(const SString& macRoman)
{
    return MacRomanToUTF8(std::string_view(macRoman.Data(), static_cast<size_t>(macRoman.Length())));
}

void AppendLine(SString& text, const SString& line)
{
    text.Append(line);
    text.Append('\r');
}

}  // namespace

// The relocation service's defaults: the sample's own location code.
bool IFCSRelocationService::MatchAgainstRealiases(FSample* sample)
{
    ISampleWorkspace* ws = sample ? sample->GetWorkspaceHost() : nullptr;
    if (ws == nullptr || ws->GetNRealiases() <= 0)
        return false;
    FSSpec found;
    FSClearSpec(&found);
    // Only a file whose identity is the sample's is found.
    if (!sample->MatchAgainstRealiases(&found, -1, -1))
        return false;
    sample->SetSpecAndAlias(found);
    return true;
}

bool IFCSRelocationService::BrowseNewFile(FSample* sample)
{
    if (sample == nullptr)
        return false;
    sample->ForceRelocation();
    return sample->BrowseNewFile();
}

bool IFCSRelocationService::GetFSSpec(FSample* sample, FSSpec& outSpec)
{
    if (sample == nullptr)
        return false;
    outSpec = sample->GetFSSpec();
    // A sample that has forgotten its file (volume 0) has none to reopen.
    return outSpec.vRefNum != 0 && !FSSpecIsEmpty(outSpec);
}

// ---- the file and its alias ---------------------------------------------------------------------

const FSSpec& FSample::FileSpecNow() const
{
    static const FSSpec kNone{};
    return fFileSpec != nullptr ? *fFileSpec : kNone;
}

FSSpec& FSample::FileSpecToSet()
{
    if (fFileSpec == nullptr) fFileSpec = std::make_unique<FSSpec>();
    return *fFileSpec;
}

const FSSpec& FSample::GetFSSpec() const
{
    if (FileSpecNow().vRefNum == 0 && fAlias != nullptr) {
        FSSpec found;
        if (MatchAlias(nullptr, kQuietRules, fAlias, &found) == noErr)
            const_cast<FSample*>(this)->FileSpecToSet() = found;
    }
    return FileSpecNow();
}

void FSample::SetSpecAndAlias(const FSSpec& file)
{
    FSSpec& spec = FileSpecToSet();
    spec = file;
    fFileName.Assign(file.name);
    if (FSSpecIsEmpty(file)) return;
    if (fAlias == nullptr)
        MakeNewAlias(&spec, &fAlias);
    else
        SafeUpdateAlias(&spec, fAlias, nullptr);
}

void FSample::SetAliasHandle(Handle alias)
{
    if (fAlias != nullptr && fAlias != alias) DisposeHandle(fAlias);
    fAlias = alias;
}

void FSample::ForceRelocation()
{
    if (GetFileLocator() != kFileLocMacAlias) return;
    Purge(0);
    if (fFileSpec != nullptr) fFileSpec->vRefNum = 0;
    SetAliasHandle(nullptr);
}

bool FSample::FileMatchesIdentity(FSSpec& file) { return ReadCandidate(this, file, nullptr); }

void FSample::GetFileLocationData(Handle& data, SInt32& size, bool& dispose)
{
    data = nullptr;
    size = 0;
    dispose = false;
    const EFileLocationT kind = GetFileLocator();
    if (kind != kFileLocMacAlias && kind != kFileLocFilePath) return;
    AliasHandle fresh = nullptr;
    if (IsResolved(FileSpecNow()) && MakeNewAlias(&FileSpecNow(), &fresh) == noErr) {
        data = fresh;
        dispose = true;
    } else {
        data = fAlias;
    }
    size = data != nullptr ? static_cast<SInt32>(GetHandleSize(data)) : 0;
}

// ---- finding the file again ---------------------------------------------------------------------

SInt16 FSample::PrepForRead(bool full)
{
    if (WasDeleted()) return kSampleDeletedErr;
    if (fWorkspaceHost != nullptr) fWorkspaceHost->ResetRealiasIndex();
    OSErr err = fnfErr;
    if (IsResolved(FileSpecNow())) {
        // Only whether the file is there: no dates or folder numbers needed.
        Boolean isFolder = false;
        err = FSpIsFolder(&FileSpecNow(), &isFolder);
        if (err == noErr) return noErr;
    }
    switch (GetFileLocator()) {
        case kFileLocMacAlias:
            break;
        case kFileLocElectricDesk:
        case kFileLocURL:
            // Header-only work needs no file.
            return full ? FetchRemoteFile() : noErr;
        default:
            return err;
    }

    SString name;
    if (SafeGetAliasName(fAlias, name) != noErr) name.Assign(fFileName);
    FSSpec found;
    FSClearSpec(&found);
    const OSErr matched = fAlias != nullptr ? MatchAlias(nullptr, kQuietRules, fAlias, &found) : kNotFound;
    const bool volumeMissing = matched == nsvErr;
    bool ok = matched == noErr && FileMatchesIdentity(found);
    if (!ok && fWorkspaceHost != nullptr) ok = MatchAgainstRealiases(&found, fWorkspaceHost->GetNRealiases(), 0);
    if (ok) {
        SetSpecAndAlias(found);
        return noErr;
    }

    // Ask the person.
    SStringArray parts;
    GetFullPath(fAlias, parts, false);
    SString folder;
    for (SInt32 i = 0; i + 1 < parts.GetCount(); ++i) {
        folder.Append('/');
        folder.Append(*parts[i]);
    }
    IFCSRelocationService& person = FCSRelocationService::Get();
    const SInt16 choice = person.AskFileSearchOption(this, name, folder, volumeMissing);
    if (choice == kFileSearchBrowse) return BrowseNewFile() ? noErr : kNotFound;
    if (choice == kFileSearchRemount || choice == kFileSearchSearch) {
        const UInt32 rules = choice == kFileSearchRemount ? kRemountRules : kSearchRules;
        if (fAlias != nullptr && MatchAlias(nullptr, rules, fAlias, &found) == noErr &&
            FileMatchesIdentity(found)) {
            SetSpecAndAlias(found);
            if (choice == kFileSearchSearch && fWorkspaceHost != nullptr)
                fWorkspaceHost->AddNewRealiasedSampleID(GetSampleID());
            return noErr;
        }
        Notify(kNoticeStillCantFind, static_cast<const char*>(name));
        return BrowseNewFile() ? noErr : kNotFound;
    }
    // Cancel: the work that depends on this sample stops too.
    if (gTaskManager != nullptr) gTaskManager->SetCancelled(true);
    return fnfErr;
}

bool FSample::BrowseNewFile()
{
    IFCSRelocationService& person = FCSRelocationService::Get();
    // One more chance after a file that is not the sample's.
    for (int attempt = 0; attempt < 2; ++attempt) {
        FSSpec chosen;
        FSClearSpec(&chosen);
        if (!person.ChooseDataFile(this, chosen)) return false;
        FSSpec folder;
        if (FolderOf(chosen, folder) && IsRegularFileInside(FSSpecPath(folder), FSSpecPath(chosen)) &&
            FileMatchesIdentity(chosen)) {
            SetSpecAndAlias(chosen);
            if (fWorkspaceHost != nullptr) fWorkspaceHost->AddNewRealiasedSampleID(GetSampleID());
            return true;
        }
        SString leaf(UTF8ToMacRoman(FSSpecLeafName(chosen)).c_str());
        Notify(kNoticeStillCantFind, static_cast<const char*>(leaf));
    }
    return false;
}

bool FSample::MatchAgainstRealiases(FSSpec* out, SInt32 index, SInt32 criterion)
{
    if (out == nullptr || fWorkspaceHost == nullptr) return false;
    ISampleWorkspace* ws = fWorkspaceHost;
    const SInt32 count = ws->GetNRealiases();
    if (index < 0) index = ws->GetRealiasCursor() < 0 ? count : ws->GetRealiasCursor();
    if (criterion < 0) criterion = ws->GetLastRealiasCriterion();
    auto accept = [this, out](FSSpec& candidate) {
        if (!FileMatchesIdentity(candidate)) return false;
        *out = candidate;
        return true;
    };
    for (SInt32 c = criterion; c <= 3; ++c) {
        for (SInt32 i = (c == criterion ? index - 1 : count - 1); i >= 0; --i) {
            FSSpec other;
            if (!ws->GetRealiasedSampleFSpec(other, static_cast<SInt16>(i), static_cast<SInt16>(c)))
                continue;
            FSSpec candidate, folder;
            FSClearSpec(&candidate);
            switch (c) {
                case 0: {
                    // Beside the other sample's file, where it was beside ours.
                    const std::string leaf = AliasLeaf(fAlias);
                    if (leaf.empty() || !IsSafeBaseName(SString(leaf.c_str())) || !FolderOf(other, folder))
                        break;
                    const std::string path = FSSpecPath(folder) + "/" + leaf;
                    if (IsRegularFileInside(FSSpecPath(folder), path) &&
                        FSPathMakeFSSpec(path, &candidate) == noErr && accept(candidate))
                        return true;
                    break;
                }
                case 1:
                case 2:
                    if (MatchFileWithinDirectory(other, fAlias, &candidate, c == 2) == noErr &&
                        accept(candidate))
                        return true;
                    break;
                default: {
                    SString fil;
                    GetKeywordValue(SString("$FIL"), fil, true);
                    // A keyword value names a file in that folder, never a path.
                    if (!IsSafeBaseName(fil) || !FolderOf(other, folder)) break;
                    if (fil.Length() <= kShortFileName) {
                        const std::string path = FSSpecPath(folder) + "/" + Utf8(fil);
                        if (IsRegularFileInside(FSSpecPath(folder), path) &&
                            FSPathMakeFSSpec(path, &candidate) == noErr && accept(candidate))
                            return true;
                    } else if (SearchDirectoryForOurFile(folder, &candidate) && accept(candidate)) {
                        return true;
                    }
                    break;
                }
            }
        }
    }
    // Last: below the workspace file's own folder.
    const FSSpec& wsFile = ws->GetFSSpec();
    FSSpec candidate;
    return !FSSpecIsEmpty(wsFile) && MatchFileWithinDirectory(wsFile, fAlias, &candidate, true) == noErr &&
           accept(candidate);
}

bool FSample::SearchDirectoryForOurFile(FSSpec& folder, FSSpec* out)
{
    if (out == nullptr) return false;
    SString fil, date, btim;
    GetKeywordValue(SString("$FIL"), fil, false);
    GetKeywordValue(SString("$DATE"), date, false);
    GetKeywordValue(SString("$BTIM"), btim, false);
    if (fil.IsEmpty()) return false;
    const std::string folderPath = FSSpecPath(folder);
    for (SInt32 index = 1;; ++index) {
        FSSpec item;
        if (FSpGetIndexedItem(&folder, index, &item) != noErr) return false;
        Boolean isFolder = false;
        if (FSpIsFolder(&item, &isFolder) != noErr || isFolder) continue;
        // The name up to its "#" (a copy's number), else its first characters.
        SString name;
        name.Assign(item.name);
        const SInt32 hash = name.Find('#');
        if (hash >= 2)
            name.Truncate(hash - 1);
        else if (name.Length() > kFilePrefixLength)
            name.Truncate(kFilePrefixLength);
        if (!fil.StartsWith(static_cast<const char*>(name))) continue;
        if (!IsRegularFileInside(folderPath, FSSpecPath(item))) continue;
        if (FCSFileStream::GetQyntelFileType(item) != kQyFileData) continue;
        SString theirs;
        if (!ReadCandidate(this, item, &theirs) || !theirs.IsEqual(fil)) continue;
        // $DATE and $BTIM were compared with $TOT by the identity check.
        *out = item;
        return true;
    }
}

// ---- remote files -------------------------------------------------------------------------------

SInt16 FSample::FetchRemoteFile()
{
    SInt64 bits = 0;
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (p != nullptr && p->GetKind() == kParmMeasured) bits += p->GetDataLength();
    }
    // A damaged count or width must never ask for a negative size: that
    // would empty the cache.
    const SInt64 bytes = std::max<SInt64>(static_cast<SInt64>(fSampleInfo.eventCount) * bits / 8, 0) + 2000;
    const SInt64 kb = bytes / 1024;
    TranslateURL();
    if (qyCacheMgr == nullptr) return kNotFound;
    SInt16 result = qyCacheMgr->AccessFile(fResolvedURL, FileSpecToSet());
    if (result != fnfErr) return result;
    SString name;
    name.Assign(FileSpecNow().name);
    result = qyCacheMgr->Reserve(kb);
    if (result == noErr)
        result = gURLs == nullptr ? SInt16{kNetBadRequest}
                                  : static_cast<SInt16>(gURLs->TransferRemoteFileDirectly(fResolvedURL, FileSpecToSet(),
                                                                                          static_cast<long>(bytes), -1));
    if (result == noErr) return qyCacheMgr->AddFile(fResolvedURL, name, kb);
    // No partial file stays in the cache.
    qyCacheMgr->RemoveFileFromCache(name);
    return result;
}

void FSample::TranslateURL()
{
    if (fSampleInfo.url.IsEmpty() || !fResolvedURL.IsEmpty()) return;
    fResolvedURL.Assign(fSampleInfo.url);
    GenericPreferences* prefs = SamplePreferences();
    if (!(prefs && prefs->GetPreferenceSource(QY_RecodeFTPAsHTTP)->QY_RecodeFTPAsHTTP)) return;
    SString upper(fResolvedURL);
    upper.ToUpper();
    if (!upper.StartsWith("FTP")) return;
    fResolvedURL.Delete(0, 3);
    fResolvedURL.Insert(0, "http");
}

void FSample::SetURLKeywords()
{
    TranslateURL();
    SetKeywordValue(kSampleURL, fResolvedURL, true, false);
    const SInt32 p = fResolvedURL.Find("//");
    if (p <= 0) return;
    const SInt32 slash = fResolvedURL.Find("/", p + 2);
    SString server, path;
    fResolvedURL.Substring(server, p + 2, slash < 0 ? -1 : slash - (p + 2));
    if (slash >= 0) fResolvedURL.Substring(path, slash + 1);
    SetKeywordValue(kSampleURLServer, server, true, false);
    SetKeywordValue(kSampleURLPath, path, true, false);
}

// ---- names and information ----------------------------------------------------------------------

void FSample::GetFileName(SString& out)
{
    const EFileLocationT kind = GetFileLocator();
    if (kind == kFileLocElectricDesk || kind == kFileLocURL) {
        GetKeywordValue(kSampleURLPath, out, false);
        return;
    }
    if (!fFileName.IsEmpty()) {
        out.Assign(fFileName);
        return;
    }
    const FSSpec& spec = GetFSSpec();
    if (IsResolved(spec))
        out.Assign(spec.name);
    else
        SafeGetAliasName(fAlias, out);
    fFileName.Assign(out);
}

void FSample::GetSampleInfo(Handle& info, Handle& parameters, SString& compensation)
{
    Reload(false);
    compensation.Clear();
    if (fSampleInfo.compensationID != 0) FCalcDimMgr::GetNthName(fSampleInfo.compensationID, compensation);

    static const char* const kLabels[][2] = {
        {"Date: ", "$DATE"},   {"Experiment: ", "$EXP"}, {"System: ", "$SYS"},
        {"Project: ", "$PROJ"}, {"Cytometer: ", "$CYT"}, {"File: ", "$FIL"},
    };
    SString text;
    for (const auto& label : kLabels) {
        SString value;
        GetKeywordValue(SString(label[1]), value, false);
        if (value.IsEmpty()) continue;
        SString line(label[0]);
        line.Append(value);
        AppendLine(text, line);
    }
    if (fFCSHeader != nullptr) {
        AppendLine(text, SString());
        AppendLine(text, SString("List of all keywords:"));
        FKeywordList list;
        list.AddHeader(fFCSHeader);
        SStringArray names;
        list.FillArrayAll(names);
        for (SInt32 i = 0; i < names.GetCount(); ++i) {
            SString value;
            GetKeywordValue(*names[i], value, false);
            SString line(*names[i]);
            line.Append(": ");
            if (value.Length() > kKeywordInfoLimit) {
                const SInt32 length = value.Length();
                value.Truncate(kKeywordInfoLimit);
                value.Append(" ... Keyword value truncated; was originally ");
                value.Append(length);
                value.Append(" characters long.");
            }
            line.Append(value);
            AppendLine(text, line);
        }
    }
    info = TextHandle(text);

    SString list;
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (p == nullptr || p->GetKind() != kParmMeasured) continue;
        SString line(p->Name());
        if (!p->Stain().IsEmpty()) {
            line.Append(' ');
            line.Append(p->Stain());
        }
        AppendLine(list, line);
    }
    parameters = TextHandle(list);
}
