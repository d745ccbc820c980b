// The remote file browser and the summaries of remote data files.
#include "Source/Data/FTP/FURLProcessing.h"

#include "SClass/Strings/SStringTable.h"
#include "Source/Data/FTP/FRemoteSummary.h"
#include "Source/Data/FTP/FURLBrowseText.h"
#include "Source/Data/FTP/UTransferDialogs.h"

#include <string_view>

void FURLProcessing::GetMenuStrings(long, SStringArray& outValues) { LoadFavoriteURLs(outValues); }

bool FURLProcessing::NavView(SStringArray& ioArray, SInt16 mode)
{
    return TransferDialogs::Get().Browse(*this, ioArray, mode);
}

// An expected size of 0 and a limit of -1 ask GetFileByFTP for the whole listing, its size
// unknown. A missing final slash is added to the caller's own string, so url names a directory
// after the call too.
bool FURLProcessing::ShowFTPDirectory(SString& url, SStringTable& outTable)
{
    if (url.Length() == 0 || url.Data()[url.Length() - 1] != '/') url.Append('/');
    SString listing;
    GetFileByFTP(url, listing, 0, -1);
    // A listing that failed was shown by the transfer and lists nothing.
    ParseDirectoryListing(std::string_view(listing.Data(), static_cast<size_t>(listing.Length())),
                          CurrentListingYear(), outTable);
    return true;
}

OSErr FURLProcessing::GetRemoteFiles(SStringArray& array, FSSpec& outSpec)
{
    if (array.GetCount() == 0) return paramErr;
    // Named after the last directory of the address.
    const SString& folder = *array[0];
    const SInt32 last = folder.FindReverse('/');
    const SInt32 before = last > 0 ? folder.FindReverse('/', last - 1) : -1;
    SString name;
    if (last > 0) folder.Substring(name, before + 1, last - before - 1);
    return GetRemoteFilesNamed(*this, array, outSpec, name);
}

OSErr FURLProcessing::GetRemoteFilesList(SStringArray& urls, FSSpec& outSpec, const SString& name)
{
    SStringArray pairs;
    for (SInt32 i = 0; i < urls.GetCount(); ++i) {
        if (urls[i]->IsBlank()) continue;
        pairs.InsertItemAt(pairs.GetCount(), *urls[i]);
        // A plain list carries no sizes, so each URL gets "-1" to fill the URL and size pairs that
        // GetRemoteFCSFilesListSize takes.
        pairs.InsertItemAt(pairs.GetCount(), SString("-1"));
    }
    return GetRemoteFCSFilesListSize(pairs, outSpec, name);
}

OSErr FURLProcessing::GetRemoteFCSFilesListSize(SStringArray& pairs, FSSpec& outSpec, const SString& name)
{
    // The summary builder sets the limit for each fetch; the expected size is passed as 0,
    // unknown.
    const std::string text = BuildRemoteSummary(pairs, [this](SString& url, SString& out, long limit) {
        return TransferDirectly(url, out, 0, limit);
    });
    return WriteRemoteSummary(text, name, outSpec);
}

OSErr GetRemoteFilesNamed(FURLProcessing& urls, SStringArray& array, FSSpec& outSpec, const SString& name)
{
    SStringArray pairs;
    // Names stand at odd positions and sizes at even ones, after the address at 0. A last name
    // without its size is left out.
    for (SInt32 i = 1; i + 1 < array.GetCount(); i += 2) {
        SString url(*array[0]);
        // Name and address are joined as they are, so the address must end in a slash.
        url.Append(*array[i]);
        pairs.InsertItemAt(pairs.GetCount(), url);
        pairs.InsertItemAt(pairs.GetCount(), *array[i + 1]);
    }
    return urls.GetRemoteFCSFilesListSize(pairs, outSpec, name);
}
