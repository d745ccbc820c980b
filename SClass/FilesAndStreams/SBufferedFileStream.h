#pragma once
// The file stream under every file the system reads or writes as a byte
// stream: the framework's file object joined with the stream conventions,
// with one 64 KB buffer between the stream operations and the file system.
// The buffer holds either a block read ahead or bytes not yet written,
// never both. Invariant: marker = fBufferPositionInFile + fBufferOffset.
#include "Platform/Framework/LFile.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"

// What the create operations do when the file exists already.
enum DuplicateFileStatus : UInt8 {
    kDuplicateFileRefuse = 0,    // -48
    kDuplicateFileCreate = 1,    // go on to create: the framework refuses with -48
    kDuplicateFileReplace = 2,   // delete the existing file first
};

constexpr SInt32 kStreamBufferSize = 65536;

// Reads count bytes at position of an open file's descriptor, through
// short reads and interruptions, without moving any mark: false unless all
// of them were read. Safe on any thread.
bool ReadWholeAtDescriptor(int descriptor, SInt64 position, SInt64 count, void* buffer);

class SBufferedFileStream : public LFile, public SCommonStreamIO {
public:
    SBufferedFileStream();
    explicit SBufferedFileStream(const FSSpec& inFileSpec);
    explicit SBufferedFileStream(const FSRef& inFileRef);
    ~SBufferedFileStream() override;

    // Files and forks
    void SetSpecifier(const FSSpec& inFileSpec) override;
    void CreateNewFile(OSType inCreator, OSType inFileType, ScriptCode inScriptCode = 0) override;
    void CreateNewDataFile(OSType inCreator, OSType inFileType, ScriptCode inScriptCode = 0) override;
    SInt16 OpenDataFork(SInt16 inPrivileges) override;
    void CloseDataFork() override;

    virtual void SetBufferSize(SInt32 inSize);
    SInt32 GetBufferSize() const { return fBufferSize; }

    // Stream operations, also reached through the LStream base
    void SetMarker(SInt32 inOffset, EStreamFrom inFromWhere) override;
    SInt32 GetMarker() const override;
    void SetLength(SInt32 inLength) override;
    virtual void SetEOF();
    SInt32 GetLength() const override;
    ExceptionCode PutBytes(const void* inBuffer, SInt32& ioByteCount) override;
    ExceptionCode GetBytes(void* outBuffer, SInt32& ioByteCount) override;

    virtual OSErr FlushBuffer();
    // Reads straight into the caller's memory, past the internal buffer.
    virtual OSErr LoadExternalBuffer(char* outBuffer, SInt32& ioByteCount);
    // The next count bytes from the marker where the loaded block holds them
    // all (all of a small file), the marker moved past them as
    // LoadExternalBuffer moves it; null, and nothing moved, otherwise. They
    // stay until the stream next reads, writes or closes.
    const char* TakeHeldBytes(SInt32 count);
    // Where LoadExternalBuffer would read the next ioByteCount bytes from the
    // file itself: the descriptor and position to read them at later (from
    // any thread, while the stream stays open), the marker moved past them
    // as that read moves it and ioByteCount the bytes the file has there.
    // False, nothing moved, where it would copy bytes it holds, has bytes to
    // write first, or the file has no descriptor.
    bool PlanExternalRead(SInt32& ioByteCount, int& descriptor, SInt32& position);
    // Drops the read block so that the next read loads from the file again.
    virtual void InvalidateBuffering();
    virtual OSErr ReadBytes(void* outBuffer, SInt32 inCount);
    virtual OSErr WriteBytes(const void* inBuffer, SInt32 inCount);

    virtual DuplicateFileStatus GetDuplicateFileStatus() { return fDuplicateFileStatus; }
    virtual void SetDuplicateFileStatus(DuplicateFileStatus inStatus) { fDuplicateFileStatus = inStatus; }

    // The file-system reference, held only while the file exists. One for
    // the specifier is made when first asked for: a read never asks.
    virtual void ClearFSRef();
    virtual void SetFSRef(const FSRef* inRef);
    bool GetFSRef(FSRef& outRef) const;
    static bool IsValidFSRef(const FSRef& inRef);
    bool SpecifierExists() const override;

    bool IsInReadMode() const { return fReadMode; }

    // Bytes pass through the mirror, so the number operators' window closes
    // while one is attached.
    void SetMirrorStream(SString* inMirror) override;

protected:
    virtual void InitSBFS();
    virtual void InitFileInfo();
    virtual void AssertBuffer();
    virtual OSErr DeleteBuffer();
    virtual OSErr LoadBuffer();

    SInt32 fBufferPositionInFile;
    // The number operators' window holds the offset (see BufferWindow).
    SInt32& fBufferOffset = fWindow.fOffset;
    bool fReadMode;
    SInt32 fBufferSize;
    SInt32 fFileLength;
    Handle fBuffer;
    DuplicateFileStatus fDuplicateFileStatus;
    mutable FSRef* fFSRef;
    // The reference is to be made from the specifier when first asked for.
    mutable bool fFSRefFromSpec;

    // Points the number operators' window at the buffer as it now is.
    void RefreshWindow();

private:
    class StWindowRefresh;
    void MakeFSRefFromSpec() const;
    void DropReadBlock();
    // The loaded block holds the count bytes from marker on.
    bool BlockHolds(SInt32 marker, SInt32 count) const;
    // GetBytes beyond a copy from the loaded block.
    ExceptionCode GetBytesFromFile(void* outBuffer, SInt32& ioByteCount);
    OSErr PositionFork(SInt32 inPosition);
    void PrepareCreate();
    void MirrorBytes(const void* inBytes, SInt32 inCount);
    void MirrorMarkerMoved(SInt32 inNewMarker);
};
