#pragma once
// The framework's file object: a file specification and the reference
// numbers of its open forks. Errors of the file system are raised as
// LException with the toolbox's code.
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"

class LFile {
public:
    LFile();
    explicit LFile(const FSSpec& inFileSpec);
    LFile(const LFile&) = delete;
    LFile& operator=(const LFile&) = delete;
    // Closes the forks; close errors cannot be reported from here.
    virtual ~LFile();

    virtual void GetSpecifier(FSSpec& outFileSpec) const;
    // Closes nothing: the caller closes the forks of the old file first.
    virtual void SetSpecifier(const FSSpec& inFileSpec);
    virtual bool UsesSpecifier(const FSSpec& inFileSpec) const;
    virtual bool SpecifierExists() const;

    // Create the file (creator and type are kept by nobody); dupFNErr when
    // it exists.
    virtual void CreateNewFile(OSType inCreator, OSType inFileType, ScriptCode inScriptCode = 0);
    virtual void CreateNewDataFile(OSType inCreator, OSType inFileType, ScriptCode inScriptCode = 0);

    // Opens the data fork (fsRdPerm, fsWrPerm, fsRdWrPerm...) and returns its
    // reference number; an open fork is returned as it is.
    virtual SInt16 OpenDataFork(SInt16 inPrivileges);
    // Closes the data fork; a close error is raised after the fork is
    // forgotten.
    virtual void CloseDataFork();
    SInt16 GetDataForkRefNum() const { return mDataForkRefNum; }

    // The whole data fork in a new handle (the fork must be open); the mark
    // ends at the end of the file.
    virtual Handle ReadDataFork();
    // Replaces the data fork's contents with the bytes (the fork must be
    // open for writing).
    virtual void WriteDataFork(const void* inBuffer, SInt32 inByteCount);

    // No file here has a resource fork: opening raises eofErr for an
    // existing file and fnfErr for a missing one; closing does nothing.
    virtual SInt16 OpenResourceFork(SInt16 inPrivileges);
    virtual void CloseResourceFork();
    SInt16 GetResourceForkRefNum() const { return mResourceForkRefNum; }

protected:
    FSSpec mMacFileSpec;
    SInt16 mDataForkRefNum;
    SInt16 mResourceForkRefNum;
};
