// The ways a batch leaves the program from its output window: printed,
// saved, copied, as HTML pages, in the notebook, and the layout record
// written back or kept as text.
#include "Source/UI/LayoutEditor/SLayout/SPicListController.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UFileDialogService.h"
#include "Platform/Toolbox/FileErrors.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FunctionLibraries/SAppLaunch.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/SMovie/SMoovCommander.h"
#include "SClass/SMovie/SMovie.h"
#include "SClass/Strings/SStringAVTable.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/PicFiles.h"
#include "Source/Data/CoreFoundationInterface/CFEnumeratedSettings.h"
#include "Source/Data/CoreFoundationInterface/CFTextForm.h"
#include "Source/Documents/LayoutEditor/HTMLGeneration/SHtml.h"
#include "Source/UI/LayoutEditor/SLayout/SLayoutEditor.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListWindow.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Documents/Workspace/VavArer.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <memory>
#include <string>

namespace {

constexpr OSType kPicListFileCreator = 'ttxt';
constexpr unsigned short kPicListLaunchFlags = 0x4C00;
constexpr SInt16 kPicListLaunchFailedNotice = 128;
constexpr SInt16 kPicListHtmlFailedNotice = 94;
constexpr SInt16 kPicListPagesFailedNotice = 37;

// The toolbox gives the title as a Pascal string: title[0] holds the length and the text starts at
// title + 1, with no terminator, so the SString is built from both. A null window gives an empty
// string.
SString PicListWindowTitle(LWindow* window)
{
    if (window == nullptr) return SString();
    Str255 title;
    window->GetDescriptor(title);
    return SString(reinterpret_cast<const char*>(title + 1), title[0]);
}


// Whether a text is in the foundation's text form throughout: its reader
// takes any other text as a programming fault, while a notebook entry's text
// is only data.
bool PicListTextFormIsWhole(std::string_view text, int depth)
{
    // Every nested container raises depth by one, from 0 at the outermost text. The cap bounds the
    // recursion, since the text comes from a notebook entry and could nest to any depth.
    if (depth > 32) return false;
    const size_t space = text.find(' ');
    const std::string_view tag = text.substr(0, space);
    // These four tags end the recursion and pass on the tag alone. What follows the tag is not
    // looked at here, which is why ConvertStringToInfo still catches an LException from the
    // reader.
    if (tag == "Numb" || tag == "Bool" || tag == "Strg" || tag == "Data") return true;
    const bool dictionary = tag == "Dict";
    if (!dictionary && tag != "Aray") return false;
    if (space == std::string_view::npos) return false;
    // The count stands between the first and the second space, and both must be there. "Dict 0 "
    // with its trailing space is the shortest dictionary accepted, while "Dict 0" fails here.
    size_t pos = text.find(' ', space + 1);
    if (pos == std::string_view::npos) return false;
    SInt64 count = 0;
    const auto parsed = std::from_chars(text.data() + space + 1, text.data() + pos, count);
    // The number must fill the whole stretch up to the second space. "2x" stops short of pos, an
    // overflowing number sets ec, and a negative count is refused.
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + pos || count < 0) return false;
    ++pos;
    // A dictionary counts pairs, and the key and the value of a pair each have brackets of their
    // own: "Dict 2 " must be followed by four entries, "Aray 2 " by two.
    const SInt64 entries = dictionary ? count * 2 : count;
    // An entry takes at least its two brackets, so a count beyond the length of the text cannot be
    // true and is refused before the loop starts.
    if (entries > SInt64(text.size())) return false;
    for (SInt64 i = 0; i < entries; ++i) {
        if (pos >= text.size() || text[pos] != '<') return false;
        std::string entry;
        size_t at = pos + 1;
        for (;;) {
            if (at >= text.size()) return false;
            if (text[at] != '>') {
                entry.push_back(text[at++]);
                continue;
            }
            // A doubled '>' stands for one '>' inside the entry, and a single one closes it. In
            // "Aray 1 <Aray 1 <Numb 5>>>" the first two of the three closing brackets become one
            // '>' and the third ends the entry, leaving "Aray 1 <Numb 5>".
            if (at + 1 < text.size() && text[at + 1] == '>') {
                entry.push_back('>');
                at += 2;
                continue;
            }
            ++at;
            break;
        }
        // The entry has lost one level of doubling by now, so it is a text form in its own right
        // and can be checked by the same function. One bad entry at any depth refuses the whole
        // text.
        if (!PicListTextFormIsWhole(entry, depth + 1)) return false;
        pos = at;
    }
    return true;
}

}  // namespace

namespace {
PicItem* SPicListControllerShownPicture(SPicture* pane) { return pane != nullptr ? pane->GetPic() : nullptr; }
}  // namespace

// ---- printing ------------------------------------------------------------------------------------

bool SPicListController::Print()
{
    if (fPicList == nullptr || fPicList->GetCount() == 0) return false;
    PageLayout page;
    FPrint::DefaultLayout(page, fPreferences, fWorkspace, fLayoutName, fGroupName);
    // A height of 0 stands for a hidden footer or header while the settings are being edited.
    // After the dialog the same rule is read backwards, and a height of 0 sets the hide flag
    // again.
    if ((fLayoutInfo.layoutFlags & kLayoutBatchHideFooter) != 0) page.footerHeight = 0;
    if ((fLayoutInfo.layoutFlags & kLayoutBatchHideHeader) != 0) page.headerHeight = 0;

    TileArrangement arrangement;
    arrangement.panels = fLayoutInfo.batchPanelsPerPage;
    // Keeps the dimension between 1 and the number of panels on a page: 6 panels with 3 columns
    // give 3, 4 panels with 9 columns give 4. A negative panel count, which selects continuous
    // printing further down, gives 1.
    arrangement.dimension = std::max<SInt32>(1, std::min(fLayoutInfo.batchPanelsPerPage, fLayoutInfo.defaultColumns));
    arrangement.fillAcross = arrangement.fillAcrossShown = (fLayoutInfo.layoutFlags & kLayoutTileAcross) != 0;
    arrangement.placement = fLayoutInfo.batchPanelArrangement;
    // The clamp comes before the narrowing to UInt8, so that a record value out of range cannot
    // wrap round into a different setting.
    arrangement.spread = UInt8(std::clamp<SInt32>(fLayoutInfo.batchPanelJustification, 0, 4));
    const bool constantColumns = (fLayoutInfo.layoutFlags & kLayoutSizeByColumns) != 0;

    long error = 0;
    FPrint job(fPreferences, &error);
    const PicGraphicSize largest = fPicList->LargestTile(false);
    SDimension32 pageSize{page.pageWidth, page.pageHeight};
    long footer = page.footerHeight, header = page.headerHeight;
    bool saveSettings = false, saveDefault = false;
    // A false answer leaves before the flags and the arrangement are written back to fLayoutInfo,
    // and nothing is printed.
    if (!job.GetArrangementSettings(pageSize, footer, header, long(fPicList->GetCount()),
                                    SDimension32{largest.width, largest.height}, arrangement, saveSettings,
                                    saveDefault, fLayoutInfo.singlePageBodyWidth, fLayoutInfo.singlePageBodyHeight,
                                    fLayoutInfo.singlePageHideHeader != 0, fLayoutInfo.singlePageHideFooter != 0,
                                    fPicList, false))
        return false;

    // Has to run before the four assignments below, so that the size and heights settled in the
    // dialog have the last word over the defaults.
    FPrint::DefaultHeaderFooter(page, fPreferences, fWorkspace, fLayoutName, fGroupName);
    page.pageWidth = pageSize.width;
    page.pageHeight = pageSize.height;
    page.footerHeight = footer;
    page.headerHeight = header;
    // Only the four flags this method handles are cleared and set anew; the other bits of the
    // record pass through untouched. The constant-columns flag goes back as it was read before the
    // dialog.
    UInt32 flags = fLayoutInfo.layoutFlags & ~UInt32(kLayoutBatchHideFooter | kLayoutBatchHideHeader |
                                                     kLayoutTileAcross | kLayoutSizeByColumns);
    if (footer == 0) flags |= kLayoutBatchHideFooter;
    if (header == 0) flags |= kLayoutBatchHideHeader;
    if (arrangement.fillAcross) flags |= kLayoutTileAcross;
    if (constantColumns) flags |= kLayoutSizeByColumns;
    fLayoutInfo.layoutFlags = flags;
    fLayoutInfo.batchPanelsPerPage = arrangement.panels;
    fLayoutInfo.defaultColumns = arrangement.dimension;
    fLayoutInfo.batchPanelArrangement = arrangement.placement;
    fLayoutInfo.batchPanelJustification = arrangement.spread;
    // Comes after the write-back because SaveState hands fLayoutInfo itself to the editor.
    if (saveSettings) SaveState(saveDefault);

    bool printed = false;
    // Tested only now, so the chosen arrangement stays in the record even when there is no session
    // to print with.
    if (!job.HasSession()) return false;
    // A negative panel count means continuous printing. The page then takes the record's
    // single-page body size in place of the size from the dialog.
    if (arrangement.panels < 0) {
        page.pageWidth = fLayoutInfo.singlePageBodyWidth;
        page.pageHeight = fLayoutInfo.singlePageBodyHeight;
        printed = job.PrintSeparatePagesContinuous(fPicList, arrangement, page);
    } else {
        printed = job.PrintSeparatePages(fPicList, arrangement, page);
    }
    if (printed) fSaved = true;
    return printed;
}

// ---- files and the clipboard -----------------------------------------------------------------------

bool SPicListController::SaveAs(bool launch)
{
    // On the movie panel the movie saves itself under the layout name, and launch has no effect.
    if (IsMoviePanel()) {
        if (fMovie == nullptr) return false;
        fMovie->SetDescriptor(fLayoutName);
        const OSErr err = fMovie->SaveAs();
        if (err == noErr) fSaved = true;
        return err == noErr;
    }
    // Only a Pic can be written to a picture file. The cast gives null both for another kind of
    // PicItem and for a missing pane or picture, so one test covers them all.
    auto* pic = dynamic_cast<Pic*>(SPicListControllerShownPicture(fPicPane));
    if (pic == nullptr) return false;
    OSType format = PreferenceOrFactory(fPreferences, Gr_GraphicsFileFormat).Gr_GraphicsFileFormat;
    SString name(fLayoutName);
    FSSpec spec;
    if (!AskForPictureFile(name, spec, format)) return false;
    if (!SavePictToFile(spec, pic, kPicListFileCreator, format)) return false;
    // Set before the launch: the file is written by now, so a program that fails to start brings
    // up a notice but the method still returns true.
    fSaved = true;
    if (launch) {
        // The program chosen for layouts opens the file; the application's
        // preferences alone name it, and no shell ever sees the file name.
        const OSType creator = PreferenceOrFactory(nullptr, LE_DefaultApplication).LE_DefaultApplication;
        FSSpec app{};
        unsigned char running = 0;
        ProcessSerialNumber process{};
        // When no program is found, the cleared spec still goes to LaunchAppWithDoc, so that a
        // failure of either step ends in the same notice.
        if (FindAppFromSig(creator, &app, &running, &process) != noErr) FSClearSpec(&app);
        if (LaunchAppWithDoc(running, &app, &process, &spec, 0, kPicListLaunchFlags) != noErr)
            Notify(kPicListLaunchFailedNotice, "");
    }
    return true;
}

// Copies what the panel in front shows: the movie through its commander's standard copy command,
// the picture by putting itself on the scrap. With nothing to copy it returns false, without the
// sound and without touching fSaved.
bool SPicListController::Copy()
{
    if (IsMoviePanel()) {
        if (fMovieController == nullptr) return false;
        fMovieController->ObeyCommand(cmd_Copy, nullptr);
    } else {
        PicItem* pic = SPicListControllerShownPicture(fPicPane);
        if (pic == nullptr) return false;
        pic->PutScrap(true);
    }
    ConfirmationSound();
    fSaved = true;
    return true;
}

// ---- HTML --------------------------------------------------------------------------------------

bool SPicListController::Html()
{
    if (fPicList == nullptr || fPicList->GetCount() == 0) return false;
    SHtml html;
    const OSErr made = html.GetTargetDirectory(&fLayoutName);
    // This one result ends the method silently; any other error is reported together with its
    // reason.
    if (made == -1) return false;
    if (made != noErr) {
        NotifyAboutFile(kPicListHtmlFailedNotice, fLayoutName, SString(FileErrorReason(made).c_str()));
        return false;
    }
    SString title(fWorkspaceName);
    title.Append(" - ");
    title.Append(fLayoutName);
    // An SString holds no terminator: the page takes C strings.
    const std::string titleText(title.Data(), size_t(title.Length()));
    const std::string layoutText(fLayoutName.Data(), size_t(fLayoutName.Length()));
    const std::string workspaceText(fWorkspaceName.Data(), size_t(fWorkspaceName.Length()));
    OSErr err = html.StartPage(titleText.c_str(), layoutText.c_str(), workspaceText.c_str());
    // StartPage can return noErr and still leave no page open. There is no error code to show in
    // that case, so dupFNErr is reported in its place.
    if (err != noErr || !html.IsPageOpen()) {
        html.NotifyFailure(kPicListHtmlFailedNotice, err != noErr ? err : OSErr(dupFNErr));
        return false;
    }
    // The movie goes in only when its panel is shown and it exists; otherwise the pages are made
    // from the list of pictures.
    const OSErr included = IsMoviePanel() && fMovie != nullptr ? html.IncludeMovie(fMovie) : html.FormatPicList(*fPicList);
    if (included != noErr) {
        // The page is open at this point, so it is ended before the failure is reported, here
        // without the attributes a finished page gets.
        html.EndPage();
        html.NotifyFailure(kPicListPagesFailedNotice, included);
        return false;
    }
    SAttribValueSet attributes;
    SString version, date;
    GetAppVersionString(version);
    GetDateAndTimeStr(date, 0);
    // The temporary string lives until the end of the full statement, so the pointer from c_str()
    // is valid throughout the call. The same holds for the three lines below.
    attributes.AddAttribute("layout", std::string(fLayoutName.Data(), size_t(fLayoutName.Length())).c_str());
    attributes.AddAttribute("workspace", std::string(fWorkspaceName.Data(), size_t(fWorkspaceName.Length())).c_str());
    attributes.AddAttribute("version", std::string(version.Data(), size_t(version.Length())).c_str());
    attributes.AddAttribute("date", std::string(date.Data(), size_t(date.Length())).c_str());
    html.EndPage(&attributes);
    // The page's bytes reach its file as it ends.
    if (html.GetPageError() != noErr) {
        html.NotifyFailure(kPicListPagesFailedNotice, html.GetPageError());
        return false;
    }
    ConfirmationSound();
    fSaved = true;
    return true;
}

// ---- the notebook and the layout record ----------------------------------------------------------

bool SPicListController::SaveToVavArer()
{
    if (fWorkspace == nullptr || fPicList == nullptr || fPicList->GetCount() == 0) return false;
    VavArer* notebook = NotebookOf(fWorkspace);
    if (notebook == nullptr) return false;
    // The entry takes the window's present title as its name, while the record name is stored
    // apart from it as an attribute.
    SString name = PicListWindowTitle(fWindow);
    SStringAVTable* entry = notebook->AddItem(fPicList, name);
    if (entry == nullptr) return false;
    SString count, info;
    count.Assign(SInt32(fPicList->GetCount()));
    ConvertInfoToString(&fLayoutInfo, info);
    // OpenNotebookEntry reads the movie, name, group and info attributes back under these same
    // keys, and compares the movie value with "Y". A change to a key or value here has to be made
    // there too.
    entry->AddItem(SString(kSB_AttrMovie), SString(IsMoviePanel() ? "Y" : "N"));
    entry->AddItem(SString(kSB_AttrFrame), SString("0"));
    entry->AddItem(SString(kSB_AttrNFrames), count);
    entry->AddItem(SString(kSB_AttrTPName), fRecordName);
    entry->AddItem(SString(kSB_AttrTPGroup), fGroupName);
    entry->AddItem(SString(kSB_AttrTPInfo), info);
    fSaved = true;
    return true;
}

SPicListController* SPicListController::OpenNotebookEntry(VavArerEntry& entry, FWorkspace* workspace)
{
    if (entry.GetType() != 'TPic' || entry.GetData() == nullptr) return nullptr;
    // The list belongs to the unique_ptr until MakeWindow takes it over, so the early return for
    // an empty entry frees it.
    auto list = std::make_unique<PicList>(entry.GetData());
    if (list->GetCount() == 0) return nullptr;
    list->SetListTiled(true);
    SString name, group, info, movie, entryName;
    entry.GetValue(SString(kSB_AttrTPName), name);
    entry.GetValue(SString(kSB_AttrTPGroup), group);
    entry.GetValue(SString(kSB_AttrTPInfo), info);
    entry.GetValue(SString(kSB_AttrMovie), movie);
    entry.GetValue(SString(kSB_AttrName), entryName);
    SString title("VavArer: ");
    title.Append(entryName);
    LayoutInfoRec record{};
    // Needs no check of its own: a missing or unreadable info text leaves the default record in
    // place.
    ConvertStringToInfo(info, &record);
    SPicListController* controller =
        New(WorkspacePrefsOf(workspace));
    // The window has to exist before the view type and the title are applied to it. The editor is
    // null here, so SaveState does nothing for a controller opened this way.
    controller->MakeWindow(list.release(), nullptr, name, &record, workspace, group);
    controller->SetViewType(movie.IsEqual(SString("Y")));
    controller->FromVavArer(title);
    return controller;
}

void SPicListController::SaveState(bool asDefault)
{
    if (fEditor == nullptr) return;
    fEditor->SetState(fRecordName, fLayoutInfo, asDefault);
}

void SPicListController::ConvertInfoToString(const LayoutInfoRec* info, SString& out)
{
    // Cleared first, so a null record gives an empty text instead of whatever the caller had in
    // out.
    out.Assign("");
    if (info == nullptr) return;
    CFDictionaryRef dictionary = MakeCFType(*info);
    ConvertToString(dictionary, out);
    if (dictionary != nullptr) CFRelease(dictionary);
}

void SPicListController::ConvertStringToInfo(const SString& text, LayoutInfoRec* info)
{
    if (info == nullptr) return;
    // The defaults are stored before the text is looked at, so each early return below leaves the
    // caller with a complete record.
    const LayoutInfoRec defaults = PreferenceOrFactory(nullptr, LE_DefaultViewInformation).LE_DefaultViewInformation;
    *info = defaults;
    // Must come before ConvertToCFType, whose reader treats malformed text as a programming fault.
    if (!PicListTextFormIsWhole(std::string_view(text.Data(), size_t(text.Length())), 0)) return;
    CFTypeRef value = nullptr;
    try {
        value = ConvertToCFType(text);
    } catch (const LException&) {
        return;
    }
    if (value == nullptr) return;
    // A dictionary that does not hold together gives the defaults whole,
    // never a record half read.
    if (CFGetTypeID(value) != CFDictionaryGetTypeID() || !ConvertCFValue(value, *info)) *info = defaults;
    // Reached whether the record was read or reset to the defaults, so the value is released in
    // both cases.
    CFRelease(value);
}
