#include "SClass/FunctionLibraries/SStdLib.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UFileDialogService.h"
#include "Platform/Framework/UNotificationService.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/TextUtils.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

void TBDAlert()
{
    NotificationService::Get().ShowAlert(kTBDAlertID);
}

namespace {

// The mode a new file gets: 0666 less the process's umask.
mode_t NewFileModeForWriteFile()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::vector<OSType> GetFileChosenTypes(OSType a, OSType b, OSType c, OSType d)
{
    std::vector<OSType> types;
    for (OSType t : {a, b, c, d})
        if (t != 0) types.push_back(t);
    return types;
}

}  // namespace

Boolean GetFile(FSSpec& outFile, OSType type1, OSType type2, OSType type3, OSType type4)
{
    FSSpec chosen;
    FSClearSpec(&chosen);
    if (!FileDialogService::Get().AskOpenFile(std::string(), std::string(),
                                              GetFileChosenTypes(type1, type2, type3, type4), chosen))
        return false;
    outFile = chosen;
    return true;
}

OSErr WriteFile(char* data, long length, FSSpec& file, long, long)
{
    if (length < 0 || (data == nullptr && length > 0)) return paramErr;
    const std::string path = FSSpecPath(file);
    if (path.empty()) return bdNamErr;
    FSSpec folder;
    OSErr err = FSpGetParentFolder(&file, &folder);
    if (err != noErr) return err == fnfErr ? OSErr(dirNFErr) : err;
    Boolean isFolder = false;
    if (FSpIsFolder(&folder, &isFolder) != noErr || !isFolder) return dirNFErr;

    // The old file's permissions carry over; a new file gets the usual ones.
    struct stat old;
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileModeForWriteFile();

    FSSpec temp;
    err = FSpMakeUniqueTempFile(&folder, ".qy-write-", &temp);
    if (err != noErr) return err;
    SInt16 ref = 0;
    err = FSpOpenDF(&temp, fsRdWrPerm, &ref);
    if (err == noErr) {
        long done = 0;
        while (err == noErr && done < length) {
            SInt32 count = static_cast<SInt32>(std::min<long>(length - done, 0x40000000L));
            err = FSWrite(ref, &count, data + done);
            done += count;
        }
        if (err == noErr) err = FSFlushFork(ref);
        const OSErr closeErr = FSClose(ref);
        if (err == noErr) err = closeErr;
    }
    if (err == noErr && ::chmod(FSSpecPath(temp).c_str(), mode) != 0) err = ioErr;
    if (err == noErr) err = FSpReplaceFile(&temp, &file);
    if (err != noErr) {
        ::unlink(FSSpecPath(temp).c_str());
        return err;
    }
    // The FSSpec now names an existing file.
    FSSpec fresh;
    if (FSPathMakeFSSpec(path, &fresh) == noErr) file = fresh;
    return noErr;
}

OSErr WriteBlockToFile(char* data, long length, FSSpec& file, long creator, long type)
{
    return WriteFile(data, length, file, creator, type);
}

Handle ReadHandleFromFile(FSSpec* file)
{
    if (file == nullptr) return nullptr;
    SInt16 ref = 0;
    if (FSpOpenDF(file, fsRdPerm, &ref) != noErr) return nullptr;
    SInt64 size = 0;
    if (GetEOF64(ref, &size) != noErr || size > 0x7FFFFFFF) {
        FSClose(ref);
        return nullptr;
    }
    Handle h = NewHandle(static_cast<Size>(size));
    if (h == nullptr) {
        FSClose(ref);
        Throw_('nilP');
    }
    SInt32 count = static_cast<SInt32>(size);
    const OSErr err = count > 0 ? FSRead(ref, &count, *h) : noErr;
    FSClose(ref);
    if (err != noErr || count != static_cast<SInt32>(size)) {
        DisposeHandle(h);
        return nullptr;
    }
    return h;
}

Handle ReadHandleFromFile(OSType type1, OSType type2, OSType type3, OSType type4, FSSpec* outFile)
{
    FSSpec chosen;
    if (!GetFile(chosen, type1, type2, type3, type4)) return nullptr;
    if (outFile != nullptr) *outFile = chosen;
    return ReadHandleFromFile(&chosen);
}

Handle ReadHandleFromTextFile(FSSpec* outFile)
{
    FSSpec chosen;
    FSClearSpec(&chosen);
    if (!FileDialogService::Get().AskOpenFile("Read File", "Select a text file.", {}, chosen)) return nullptr;
    if (outFile != nullptr) *outFile = chosen;
    return ReadHandleFromFile(&chosen);
}

void ClearFSSpec(FSSpec* spec)
{
    if (spec != nullptr) FSClearSpec(spec);
}

Boolean TestFSSpec(const FSSpec* spec)
{
    return spec != nullptr && spec->vRefNum != 0 && spec->parID != 0;
}

Boolean IsDummyFSSpec(const FSSpec* spec)
{
    return !TestFSSpec(spec);
}

Boolean IsDirectory(FSSpec* item)
{
    Boolean isFolder = false;
    return item != nullptr && FSpIsFolder(item, &isFolder) == noErr && isFolder;
}

OSErr GetFolderDirID(FSSpec* folder, long* outDirID)
{
    if (folder == nullptr || !IsDirectory(folder)) return dirNFErr;
    SInt32 dirID = 0;
    Boolean isFolder = false;
    const OSErr err = FSpGetDirectoryID(folder, &dirID, &isFolder);
    if (err == noErr && outDirID != nullptr) *outDirID = dirID;
    return err;
}

OSErr GetAppSpec(FSSpec* outSpec)
{
    if (outSpec == nullptr) return paramErr;
    char buf[kQyPathMax];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return fnfErr;
    return FSPathMakeFSSpec(std::string(buf, static_cast<size_t>(n)), outSpec);
}
