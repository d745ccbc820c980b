// Page layouts: the "#" tokens of header and footer fields filled from the
// workspace, and the default bands.
#include "Source/Data/Utilities/FPrinting.h"

#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/SSystemUtilities.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Utilities/PrintWorkspaceName.h"

#include <algorithm>
#include <cstring>

namespace {

// The same 30 points as kHeaderFooterBand in FPrinting.cpp. The two need to stay equal, so that
// the bands set by DefaultLayout match the space that the page measurements there take off.
constexpr SInt32 kPrintBandDefault = 30;

// The text shown for a name: prefix + name unless the name says what it is.
SString PrintLayoutLabel(const SString& inName, const char* inWord, const char* inPrefix)
{
    // An empty name stays empty, so its token prints nothing rather than a bare prefix.
    if (inName.Length() == 0) return inName;
    SString upper(inName);
    upper.ToUpper();
    // The search runs on the upper-cased copy, so the word has to be passed in capitals. With
    // "LAYOUT", the name "My layout 2" is returned as it is, while "Plate 1" becomes "Layout:
    // Plate 1".
    if (upper.Find(inWord) >= 0) return inName;
    SString out(inPrefix);
    out.Append(inName);
    return out;
}

}  // namespace

void FPrint::ReplaceLayoutInfoFields(SStringArray& ioFields, FWorkspace* inWorkspace, SString& inLayoutText,
                                     SString& inGroupText)
{
    SString shortUser, longUser, machine, shortDate, longDate, time, file;
    GetUserName(shortUser, true);
    GetUserName(longUser, false);
    GetMachineName(machine);
    GetDateStr(shortDate, kShortDateForm);
    GetDateStr(longDate, kLongDateForm);
    GetTimeStr(time, false);
    SString version("(Qyntel v");
    version.Append(GetAppVersionString());
    version.Append(")");
    PrintWorkspaceName::Get().WorkspaceName(inWorkspace, file);
    // Paired with kTokens by index. The loop below is bounded by kTokens alone, so a new token
    // needs its value at the same place here, or the loop reads past the end of this array.
    const std::string values[] = {StdOfSString(shortDate), StdOfSString(longDate),   StdOfSString(time),
                                  StdOfSString(version),   StdOfSString(file),       StdOfSString(inLayoutText),
                                  StdOfSString(inGroupText), StdOfSString(shortUser), StdOfSString(longUser),
                                  StdOfSString(machine)};
    // Tokens are replaced in this order on the same string. None is the beginning of another, so a
    // longer token cannot be broken by a shorter one.
    static const char* const kTokens[] = {"#date", "#longdate", "#time",     "#version",     "#file",
                                          "#batchname", "#group", "#userName", "#longUserName", "#machineName"};
    for (SInt32 i = 0; i < ioFields.GetCount(); ++i) {
        SString* field = ioFields[i];
        for (size_t t = 0; t < std::size(kTokens); ++t) field->Replace(kTokens[t], values[t].c_str());
    }
}

void FPrint::DefaultHeaderFooter(PageLayout& ioLayout, GenericPreferences* inPrefs, FWorkspace* inWorkspace,
                                 SString& inLayoutName, SString& inGroupName)
{
    SString layoutText = PrintLayoutLabel(inLayoutName, "LAYOUT", "Layout: ");
    SString groupText = PrintLayoutLabel(inGroupName, "GROUP", "Group: ");
    GenericPreferences* prefs = PrefObj(inPrefs);
    // Emptied before the preferences are asked, so that without preferences no old fields remain
    // and the two replacement calls below have nothing to fill.
    ioLayout.footerFields.Clear();
    ioLayout.headerFields.Clear();
    if (prefs != nullptr) {
        prefs->GetFooterFields(ioLayout.footerFields);
        prefs->GetHeaderFields(ioLayout.headerFields);
    }
    ReplaceLayoutInfoFields(ioLayout.footerFields, inWorkspace, layoutText, groupText);
    ReplaceLayoutInfoFields(ioLayout.headerFields, inWorkspace, layoutText, groupText);
    // Reset ahead of the early return, so a layout made without preferences has no pictures.
    ioLayout.footerPict = ioLayout.bodyPict = ioLayout.headerPict = nullptr;
    if (prefs == nullptr) return;
    ioLayout.textTraits = prefs->GetPreferenceSource(PR_HeaderFooterTraits)->PR_HeaderFooterTraits;
    // The getters take an SInt8 while the layout holds a PageJustification, hence the local. It
    // goes back to 0 before each call so that one band's value cannot carry over to the next.
    SInt8 fill = 0;
    prefs->GetFooterPict(ioLayout.footerPict, ioLayout.footerPosition, fill);
    ioLayout.footerFill = static_cast<PageJustification>(fill);
    fill = 0;
    prefs->GetBodyPict(ioLayout.bodyPict, ioLayout.bodyPosition, fill);
    ioLayout.bodyFill = static_cast<PageJustification>(fill);
    fill = 0;
    prefs->GetHeaderPict(ioLayout.headerPict, ioLayout.headerPosition, fill);
    ioLayout.headerFill = static_cast<PageJustification>(fill);
}

void FPrint::DefaultLayout(PageLayout& outLayout, GenericPreferences* inPrefs, FWorkspace* inWorkspace,
                           SString& inLayoutName, SString& inGroupName)
{
    // A page of 0 x 0 sets no size of its own: PrintSeparatePages then takes the size of its grid,
    // and PrintSeparatePagesContinuous steps by the whole picture.
    outLayout.pageWidth = outLayout.pageHeight = 0;
    outLayout.downFirst = false;
    outLayout.headerHeight = outLayout.footerHeight = kPrintBandDefault;
    DefaultHeaderFooter(outLayout, inPrefs, inWorkspace, inLayoutName, inGroupName);
}
