#pragma once
// The buffered file stream of the system's own documents. Adds the peek at
// the file's identity and version when the data fork opens, temporary files
// and the safe save (a temporary file beside the document that replaces it
// with rename(2) once fully written), typed big-endian operators, text
// writers, delimited text readers and whole-file operations.
//
// Every read of a fixed-size value that finds the data short raises -39;
// every write raises the error of the file system.
#include "SClass/FilesAndStreams/SBufferedFileStream.h"

// Errors of MakeTempFileOld.
constexpr ExceptionCode kSafeSaveLookupErr = 12445;
constexpr ExceptionCode kSafeSaveNoNameErr = 12446;

class SFileStream : public SBufferedFileStream {
public:
    SFileStream();
    explicit SFileStream(const FSSpec& inFileSpec);
    explicit SFileStream(const FSRef& inFileRef);
    ~SFileStream() override;

    // Forks
    SInt16 OpenDataFork(SInt16 inPrivileges) override;
    using LFile::OpenResourceFork;
    virtual SInt16 OpenResourceFork(SInt16 inPrivileges, OSType inCreator, OSType inFileType);
    virtual void Close();
    virtual void GetIdentity(char* outIdentity);   // the 8 bytes read on opening
    virtual bool MoreData();                       // marker < length

    // Making files. Each returns a file-system error code.
    virtual OSErr MakeTempFileInTrash();
    virtual OSErr MakeTempFileOld(FSSpec& ioSpec, OSType inCreator, OSType inFileType);
    virtual OSErr MakeTempFile(FSSpec& inFolder, OSType inCreator, OSType inFileType,
                               FSSpec* outSpec);
    virtual OSErr MakeUserFile(const unsigned char* inDefaultName, OSType inCreator,
                               OSType inFileType, FSSpec* outSpec);

    // Moves the fully written temporary file over the file being saved.
    // The data fork must be closed. Raises the error when the replacement
    // fails; the saved-over file is then left as it was.
    virtual void SafeSaveCompletion();
    // Ends a safe save that failed: the temporary file goes and the stream
    // points at the saved-over file again, which was never touched.
    virtual void AbandonSafeSave();
    bool IsSafeSavePending() const { return !FSSpecIsEmpty(fSafeSaveSpec); }
    const FSSpec& GetSafeSaveSpec() const { return fSafeSaveSpec; }

    virtual OSErr DeleteFile();

    // Writing
    using SBufferedFileStream::operator<<;
    using SBufferedFileStream::operator>>;
    SFileStream& operator<<(UInt16 inValue);
    SFileStream& operator<<(SInt32 inValue);
    SFileStream& operator<<(UInt32 inValue);
    SFileStream& operator<<(char inValue);
    SFileStream& operator<<(const char* inCString);            // characters, no terminator
    SFileStream& operator<<(const unsigned char* inPString);   // characters, no length byte
    SFileStream& operator<<(Handle inHandle);                  // WriteHandle; nothing for none
    virtual void WriteAscii(SInt32 inValue);
    virtual void WriteCStr(const char* inCString);
    virtual void WritePStr(const unsigned char* inPString);
    virtual void WriteHandle(Handle inHandle);

    // Reading
    SFileStream& operator>>(UInt32& outValue);
    SFileStream& operator>>(SInt32& outValue);
    SFileStream& operator>>(SInt16& outValue);
    SFileStream& operator>>(char& outValue);
    SFileStream& operator>>(Rect& outRect);
    virtual Handle ReadAll();   // the caller owns the handle; null for an empty file
    virtual SInt32 GetBlock(unsigned char* outPString, char inStart, char inEnd, SInt16 inMaxLen);
    virtual SInt32 GetBlock(char* outCString, char inStart, char inEnd, SInt16 inMaxLen);
    virtual SString Get(const char* inDelimiters, SInt16 inMaxLen);

    // Whole file
    virtual void GetInfo(SInt32& outLength, SInt32& outModificationDate);
    virtual OSErr SetModifyDate(SInt32 inDate);

protected:
    void ClearSafeSave();

    FSSpec fSafeSaveSpec;
    char fIdentity[8];
    bool fWriteHandleLength;
};

// Creation and modification dates and the data fork's length of a file.
OSErr GetFileInfo(const FSSpec* inSpec, SInt32& outCreated, SInt32& outModified, SInt32& outLength);
