#pragma once
// The Printing Manager's calls over Qt printing: sessions, page formats
// (orientation, scale, the page and paper rectangles) flattened into bytes
// for the preferences, print settings, the page-setup and print dialogs, and
// documents whose pages are drawn through a drawing port. Sizes are points
// (1/72 inch).
#include "Platform/Framework/UServices.h"
#include "Platform/QuickDraw/Quickdraw.h"

#include <string>

struct OpaquePMPrintSession;
struct OpaquePMPageFormat;
struct OpaquePMPrintSettings;
typedef OpaquePMPrintSession* PMPrintSession;
typedef OpaquePMPageFormat* PMPageFormat;
typedef OpaquePMPrintSettings* PMPrintSettings;
typedef UInt16 PMOrientation;
typedef const void* PMObject;

enum : PMOrientation {
    kPMPortrait = 1,
    kPMLandscape = 2,
    kPMReversePortrait = 3,
    kPMReverseLandscape = 4,
};

struct PMRect {
    double top;
    double left;
    double bottom;
    double right;
};

enum : OSStatus {
    kPMNoError = 0,
    kPMGeneralError = -30870,
    kPMOutOfScope = -30871,
    kPMInvalidParameter = -50,
    kPMNoDefaultPrinter = -30872,
    kPMNotImplemented = -30873,
    kPMNoSuchEntry = -30874,
    kPMInvalidPageFormat = -30876,
    kPMCancel = 128,
    kPMInvalidPrintSettings = -30878,
};

// Where a document goes: the printer, or a PDF file (tests, "save as PDF").
typedef UInt16 PMDestinationType;
enum : PMDestinationType { kPMDestinationPrinter = 1, kPMDestinationFile = 2 };

OSStatus PMCreateSession(PMPrintSession* outSession);
// Tests: every later session creation fails with inError (noErr: none do).
void QySetSessionCreationError(OSStatus inError);
OSStatus PMCreatePageFormat(PMPageFormat* outFormat);
OSStatus PMCreatePrintSettings(PMPrintSettings* outSettings);
// Releases a session, page format or print settings.
OSStatus PMRelease(PMObject inObject);
OSStatus PMSessionError(PMPrintSession inSession);
OSStatus PMSessionDefaultPageFormat(PMPrintSession inSession, PMPageFormat ioFormat);
OSStatus PMSessionDefaultPrintSettings(PMPrintSession inSession, PMPrintSettings ioSettings);
// Brings the page and paper rectangles up to the orientation and scale.
OSStatus PMSessionValidatePageFormat(PMPrintSession inSession, PMPageFormat ioFormat, Boolean* outChanged);
OSStatus PMSessionValidatePrintSettings(PMPrintSession inSession, PMPrintSettings ioSettings,
                                        Boolean* outChanged);

OSStatus PMSetOrientation(PMPageFormat inFormat, PMOrientation inOrientation, Boolean inLock);
OSStatus PMGetOrientation(PMPageFormat inFormat, PMOrientation* outOrientation);
// Scale in percent.
OSStatus PMSetScale(PMPageFormat inFormat, double inScale);
OSStatus PMGetScale(PMPageFormat inFormat, double* outScale);
// The printable page and the paper, at the format's scale, with the page's
// top-left at 0,0 (the paper's is negative).
OSStatus PMGetAdjustedPageRect(PMPageFormat inFormat, PMRect* outRect);
OSStatus PMGetAdjustedPaperRect(PMPageFormat inFormat, PMRect* outRect);
// The paper size in points (portrait), and the margins of the printable
// page (top, left, bottom, right).
OSStatus QySetPaper(PMPageFormat inFormat, double inWidth, double inHeight, const PMRect& inMargins);
// The paper size (portrait) and the margins QySetPaper set.
OSStatus QyGetPaper(PMPageFormat inFormat, double& outWidth, double& outHeight, PMRect& outMargins);

// The flattened form: a handle of bytes that the preferences keep. A handle
// that is not such a form gives kPMInvalidPageFormat.
OSStatus PMFlattenPageFormat(PMPageFormat inFormat, Handle* outFlatFormat);
OSStatus PMUnflattenPageFormat(Handle inFlatFormat, PMPageFormat* outFormat);

OSStatus PMSetFirstPage(PMPrintSettings inSettings, UInt32 inFirst, Boolean inLock);
OSStatus PMSetLastPage(PMPrintSettings inSettings, UInt32 inLast, Boolean inLock);
OSStatus PMGetFirstPage(PMPrintSettings inSettings, UInt32* outFirst);
OSStatus PMGetLastPage(PMPrintSettings inSettings, UInt32* outLast);
OSStatus PMSetCopies(PMPrintSettings inSettings, UInt32 inCopies, Boolean inLock);
// inPathUTF8 names the PDF file of kPMDestinationFile.
OSStatus QySessionSetDestination(PMPrintSession inSession, PMPrintSettings inSettings,
                                 PMDestinationType inType, const std::string& inPathUTF8);

// A PDF file the print dialog chose for the document (empty: the printer);
// a session's own destination comes first.
OSStatus QySetPrintSettingsFile(PMPrintSettings inSettings, const std::string& inPathUTF8);
std::string QyGetPrintSettingsFile(PMPrintSettings inSettings);

// The dialogs; *outAccepted false when the person cancelled. They run
// through the print dialog service (headless: not accepted).
OSStatus PMSessionPageSetupDialog(PMPrintSession inSession, PMPageFormat ioFormat, Boolean* outAccepted);
OSStatus PMSessionPrintDialog(PMPrintSession inSession, PMPrintSettings ioSettings, PMPageFormat inFormat,
                              Boolean* outAccepted);

// A document of pages: each page gets a drawing port (PMSessionGetGraphicsContext)
// in the page's coordinates (points, the printable page's top-left at 0,0);
// EndPage puts it on paper.
OSStatus PMSessionBeginDocument(PMPrintSession inSession, PMPrintSettings inSettings, PMPageFormat inFormat);
OSStatus PMSessionEndDocument(PMPrintSession inSession);
OSStatus PMSessionBeginPage(PMPrintSession inSession, PMPageFormat inFormat, const PMRect* inPageFrame);
OSStatus PMSessionEndPage(PMPrintSession inSession);
OSStatus PMSessionGetGraphicsContext(PMPrintSession inSession, GrafPtr* outPort);
// Pages ended in the session's current or last document, for tests.
SInt32 QySessionPageCount(PMPrintSession inSession);

class IPrintDialogService {
public:
    virtual ~IPrintDialogService() = default;
    // The format's orientation and scale may change; true when accepted.
    virtual bool PageSetup(PMPageFormat ioFormat) = 0;
    // The page range and copies may change; true when accepted.
    virtual bool Print(PMPrintSettings ioSettings, PMPageFormat inFormat) = 0;
};
using PrintDialogService = ServiceSlot<IPrintDialogService>;
