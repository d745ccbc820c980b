/*
 * Builds, reads and writes the fixed header of a binary workspace file, and derives from it the
 * texts and numbers used when opening one. Reading swaps the raw block to host order in place,
 * while writing swaps a copy, so callers work with host-order fields throughout. Neither step
 * judges the content; HasValidMagic() and the version are for the caller to check. The checksum
 * works on the stream's raw bytes instead, and depends on the header layout only through the
 * position of the in-use mark.
 */
#include "Source/Documents/Workspace/WorkspaceFileHeader.h"

#include "Platform/Framework/LStream.h"
#include "SClass/FilesAndStreams/SStreamBytes.h"
#include "SClass/Utilities/SPNG.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr char kMagic[] = "Qyntel";   // and a zero byte

void Swap(UInt32& v) { v = BigEndianBytes::Swap32(v); }
void Swap(SInt16& v) { v = static_cast<SInt16>(BigEndianBytes::Swap16(static_cast<UInt16>(v))); }

// The text of a fixed field up to its first zero byte.
SString FieldText(const char* field, size_t width)
{
    const void* end = std::memchr(field, 0, width);
    const size_t n = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - field) : width;
    return SString(field, static_cast<SInt32>(n));
}
}  // namespace

void WorkspaceFileHeader::Init(UInt32 formatVersion)
{
    *this = WorkspaceFileHeader{};
    std::memcpy(magic, kMagic, sizeof kMagic);
    version = formatVersion;
    // strncpy fills the rest of the field with zeros. A text of exactly eight characters would
    // have no closing zero, which FieldText() allows for.
    std::strncpy(minimumAppVersion, kWorkspaceMinimumAppVersion, sizeof minimumAppVersion);
}

bool WorkspaceFileHeader::HasValidMagic() const { return std::memcmp(magic, kMagic, sizeof kMagic) == 0; }

SString WorkspaceFileHeader::MinimumAppVersionText() const
{
    SString text = FieldText(minimumAppVersion, sizeof minimumAppVersion);
    text.Trim();
    return text;
}

SString WorkspaceFileHeader::InUseUserText() const { return FieldText(inUseUser, sizeof inUseUser); }

void WorkspaceFileHeader::SetInUseUser(const SString& user)
{
    // Clearing the whole field first removes the tail of a longer earlier name and supplies the
    // closing zero. An 80-character name keeps its first 63 characters, and byte 64 stays 0.
    std::memset(inUseUser, 0, sizeof inUseUser);
    const size_t n = std::min(static_cast<size_t>(user.Length()), sizeof inUseUser - 1);
    std::memcpy(inUseUser, user.Data(), n);
}

// Swapping twice restores the value, which is why SwapHostToBig() can call this too. An integer
// field added to the header needs a line here; the character arrays are plain bytes and stay as
// they are.
void WorkspaceFileHeader::SwapBigToHost()
{
    Swap(version);
    Swap(reserved1);
    Swap(reserved2);
    Swap(windowRect.top);
    Swap(windowRect.left);
    Swap(windowRect.bottom);
    Swap(windowRect.right);
    sampleID.SwapSelfBigToHost();
    SRecListDocument::SwapPersistanceRecBigToHost(tableEditorRec);
    SRecListDocument::SwapPersistanceRecBigToHost(layoutEditorRec);
    Swap(desktopWidth);
    Swap(desktopHeight);
    Swap(fileLength);
    Swap(creationDate);
    Swap(saveDate);
    Swap(inUseTime);
}

void FWorkspace::ReadWorkspaceFileHeader(LStream* stream, WorkspaceFileHeader& header)
{
    stream->ReadBlock(&header, sizeof header);
    header.SwapBigToHost();
}

void FWorkspace::WriteWorkspaceFileHeader(LStream* stream, WorkspaceFileHeader& header)
{
    WorkspaceFileHeader big = header;
    big.SwapHostToBig();
    stream->WriteBlock(&big, sizeof big);
}

SString ElapsedSinceInUsePhrase(UInt32 inUseTime, UInt32 now)
{
    // A mark later than now, as from a clock set differently, would wrap to a huge value in the
    // unsigned subtraction below.
    if (inUseTime > now) return SString("recently");
    constexpr UInt32 kMinute = 60, kHour = 60 * kMinute, kDay = 24 * kHour, kMonth = 30 * kDay;
    const UInt32 s = now - inUseTime;
    struct Step {
        UInt32 unit;
        UInt32 below;   // in seconds; 0: no limit
        const char* words;
    };
    static constexpr Step kSteps[] = {
        {1, kMinute, " seconds ago,"},
        {kMinute, kHour, " minutes ago,"},
        {kHour, 60 * kHour, " hours ago,"},
        {kDay, 30 * kDay, " days ago,"},
        {kMonth, 0, " months ago,"},
    };
    // Steps run from the smallest unit up, and the first whose limit exceeds s is used, with the
    // count rounded down. For example, 90 seconds gives "1 minutes ago,", and 45 days passes every
    // limit and gives "1 months ago,".
    for (const Step& step : kSteps) {
        if (step.below != 0 && s >= step.below) continue;
        SString phrase;
        phrase.Assign(s / step.unit);
        phrase.Append(step.words);
        return phrase;
    }
    return SString();
}

SString MakeInUseQuestionText(const WorkspaceFileHeader& header, UInt32 now)
{
    SString text("This workspace is currently open (or was open when Qyntel crashed).  It was last being used ");
    text.Append(ElapsedSinceInUsePhrase(header.inUseTime, now));
    text.Append(" by user \"");
    text.Append(header.InUseUserText());
    text.Append("\".  If that user is still working on it, then ");
    text.Append("you will overwrite each other's work.  Do you still want to open it?");
    return text;
}

// Versions outside the listed ranges get 59, among them 11, 12 and anything below 7.
SInt16 TooOldWorkspaceNotification(SInt32 version)
{
    if (version == 7 || version == 8) return 58;
    if (version == 9 || version == 10) return 82;
    if (version >= 13 && version <= 20) return 177;
    return 59;
}

UInt32 WorkspaceChecksum(LStream& stream, SInt32 length)
{
    constexpr SInt32 kPiece = 1 << 16;
    std::vector<unsigned char> buffer(kPiece);
    // Starting from all ones and inverting at the end is the usual CRC-32 convention; a length of
    // 0 gives 0.
    UInt32 crc = 0xFFFFFFFFu;
    stream.SetMarker(0, streamFrom_Start);
    for (SInt32 at = 0; at < length; at += kPiece) {
        // The last piece may be short: a length of 70000 is read as 65536 and then 4464 bytes.
        const SInt32 n = std::min(kPiece, length - at);
        stream.ReadBlock(buffer.data(), n);
        // Clears the part of the in-use mark that falls in this piece, in the buffer only. The
        // range covers inUseTime and inUseUser and must move with them. For pieces after the
        // first, the start already lies past the end, so the loop does nothing.
        for (SInt32 i = std::max(at, kWorkspaceInUseMarkStart); i < std::min(at + n, kWorkspaceInUseMarkEnd); ++i)
            buffer[size_t(i - at)] = 0;
        crc = static_cast<UInt32>(SPNG::Update_CRC(crc, buffer.data(), static_cast<int>(n)));
    }
    return crc ^ 0xFFFFFFFFu;
}
