/*
 * Creates, opens, reads, rewrites and closes a file through toolbox calls and turns their error
 * codes into exceptions. The reference number kept by OpenDataFork drives the later calls:
 * ReadDataFork and WriteDataFork throw rfNumErr while it is 0, and CloseDataFork or the destructor
 * sets it back to 0. The specification is used when a file is created, tested or opened, so
 * changing it does not redirect a fork that is already open.
 */
#include "Platform/Framework/LFile.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"

LFile::LFile() : mDataForkRefNum(0), mResourceForkRefNum(-1)
{
    FSClearSpec(&mMacFileSpec);
}

LFile::LFile(const FSSpec& inFileSpec) : mMacFileSpec(inFileSpec), mDataForkRefNum(0), mResourceForkRefNum(-1) {}

LFile::~LFile()
{
    if (mDataForkRefNum != 0) {
        ::FSClose(mDataForkRefNum);
        mDataForkRefNum = 0;
    }
}

void LFile::GetSpecifier(FSSpec& outFileSpec) const
{
    outFileSpec = mMacFileSpec;
}

void LFile::SetSpecifier(const FSSpec& inFileSpec)
{
    mMacFileSpec = inFileSpec;
}

bool LFile::UsesSpecifier(const FSSpec& inFileSpec) const
{
    return FSSpecsEqual(mMacFileSpec, inFileSpec);
}

bool LFile::SpecifierExists() const
{
    return !FSSpecIsEmpty(mMacFileSpec) && FSpExists(&mMacFileSpec);
}

void LFile::CreateNewFile(OSType inCreator, OSType inFileType, ScriptCode inScriptCode)
{
    ThrowIfOSErr_(::FSpCreate(&mMacFileSpec, inCreator, inFileType, inScriptCode));
}

void LFile::CreateNewDataFile(OSType inCreator, OSType inFileType, ScriptCode inScriptCode)
{
    ThrowIfOSErr_(::FSpCreate(&mMacFileSpec, inCreator, inFileType, inScriptCode));
}

SInt16 LFile::OpenDataFork(SInt16 inPrivileges)
{
    // inPrivileges has no effect on a fork that is already open; other rights need a CloseDataFork
    // first.
    if (mDataForkRefNum != 0)
        return mDataForkRefNum;
    // The member is set after the open has succeeded, so a failed open leaves it at 0.
    SInt16 refNum = 0;
    ThrowIfOSErr_(::FSpOpenDF(&mMacFileSpec, static_cast<SInt8>(inPrivileges), &refNum));
    mDataForkRefNum = refNum;
    return refNum;
}

void LFile::CloseDataFork()
{
    if (mDataForkRefNum == 0)
        return;
    const SInt16 refNum = mDataForkRefNum;
    // Forgotten before the close, so that if FSClose fails and throws, the destructor does not
    // close the same number again.
    mDataForkRefNum = 0;
    ThrowIfOSErr_(::FSClose(refNum));
}

Handle LFile::ReadDataFork()
{
    if (mDataForkRefNum == 0)
        Throw_(rfNumErr);
    SInt32 length = 0;
    ThrowIfOSErr_(::GetEOF(mDataForkRefNum, &length));
    Handle h = ::NewHandle(length);
    if (h == nullptr)
        Throw_(MemError() != noErr ? MemError() : OSErr(memFullErr));
    OSErr err = ::SetFPos(mDataForkRefNum, fsFromStart, 0);
    SInt32 count = length;
    if (err == noErr)
        err = ::FSRead(mDataForkRefNum, &count, *h);
    // Nobody else owns the new handle yet, so it is disposed of here before the error is thrown.
    if (err != noErr) {
        ::DisposeHandle(h);
        Throw_(err);
    }
    return h;
}

void LFile::WriteDataFork(const void* inBuffer, SInt32 inByteCount)
{
    if (mDataForkRefNum == 0)
        Throw_(rfNumErr);
    ThrowIfOSErr_(::SetFPos(mDataForkRefNum, fsFromStart, 0));
    SInt32 count = inByteCount;
    ThrowIfOSErr_(::FSWrite(mDataForkRefNum, &count, inBuffer));
    // Cuts off what is left of longer old contents: 10 bytes written over a 50-byte fork leave a
    // fork of 10 bytes.
    ThrowIfOSErr_(::SetEOF(mDataForkRefNum, inByteCount));
}

SInt16 LFile::OpenResourceFork(SInt16 inPrivileges)
{
    if (!FSpExists(&mMacFileSpec))
        Throw_(fnfErr);
    const SInt16 refNum = ::FSpOpenResFile(&mMacFileSpec, static_cast<SInt8>(inPrivileges));
    if (refNum == -1)
        Throw_(::ResError() != noErr ? ::ResError() : OSErr(eofErr));
    mResourceForkRefNum = refNum;
    return refNum;
}

void LFile::CloseResourceFork()
{
    if (mResourceForkRefNum != -1)
        ::CloseResFile(mResourceForkRefNum);
    mResourceForkRefNum = -1;
}
