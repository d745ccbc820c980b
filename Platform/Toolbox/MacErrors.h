#pragma once
// Result codes of the toolbox, with the design's numbers.
#include "Platform/Toolbox/MacTypes.h"

enum : OSErr {
    paramErr = -50,
    unimpErr = -4,
    userCanceledErr = -128,
    memFullErr = -108,
    nilHandleErr = -109,
    memWZErr = -111,
    memLockedErr = -117,
    memAdrErr = -110,
    // files
    dirFulErr = -33,
    dskFulErr = -34,
    nsvErr = -35,
    ioErr = -36,
    bdNamErr = -37,
    fnOpnErr = -38,
    eofErr = -39,
    posErr = -40,
    mFulErr = -41,
    tmfoErr = -42,
    fnfErr = -43,
    wPrErr = -44,
    fLckdErr = -45,
    vLckdErr = -46,
    fBsyErr = -47,
    dupFNErr = -48,
    opWrErr = -49,
    rfNumErr = -51,
    gfpErr = -52,
    wrPermErr = -61,
    dirNFErr = -120,
    afpAccessDenied = -5000,
    notAFileErr = -1302,
    errFSBadFSRef = -1401,
    // handle streams and resources
    readErr = -19,
    writErr = -20,
    resNotFound = -192,
    resFNotFound = -193,
    // clipboard
    noTypeErr = -102,
    scrapFlavorNotFoundErr = -102,
    // CoreFoundation/alias errors used by callers
    kMPTimeoutErr = -29296,
    // Multiprocessing
    kMPDeletedErr = -29295,
    kMPInsufficientResourcesErr = -29298,
    kMPInvalidIDErr = -29299,
    // QuickDraw pictures
    pictureDataErr = -11005,
};

// The framework's own codes that the Parts use.
enum : int32_t {
    err_AssertionFailed = 9932,
    err_BadStreamData = 10001,
};
