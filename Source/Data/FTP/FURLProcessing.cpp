/*
 * Moves bytes between memory or local files and remote servers over HTTP, FTP and SFTP, and
 * manages the logins this needs. The public methods choose a sink or a source and pass it to the
 * Transfers helpers, which prepare a request, open a stream and run a polling loop until the
 * stream ends, fails or is cancelled. Results are codes, with 0 for success. A login is remembered
 * only after a transfer with it succeeded, and the next transfer to that server finds it in the
 * shared state, as it does an earlier answer about sending logins in clear.
 */
#include "Source/Data/FTP/FURLProcessing.h"

#include "Platform/Framework/LException.h"
#include "Platform/Network/NetStreams.h"
#include "Platform/Network/PasswordStore.h"
#include "Platform/Toolbox/FileErrors.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/FTP/UTransferDialogs.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskManager.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

FURLProcessing* gURLs = nullptr;
Rect urlNavLastWindowSize = {0, 0, 0, 0};

namespace {

constexpr SInt16 kTransferTaskTitle = 79;  // "Transferring remote data file..."
constexpr long kHTTPTimeOutSeconds = 10;
constexpr long kHTTPGrowStep = 32768;
constexpr long kFTPGrowStep = 102400;
constexpr long kFTPFirstBuffer = 102400;
// Room that StringSink wants to keep free beyond the piece being appended. It is also added to an
// expected size, so that the last pieces of a file of that size need little or no further growth.
constexpr long kGrowSlack = 2048;
constexpr long kMaxReadBytes = 131072;
constexpr long kMaxWriteBytes = 20480;
constexpr double kShowProgressAfterSeconds = 6.0;
constexpr double kFTPQuietSeconds = 5.0;  // 300 ticks
// Passed to the streams' waiting calls. The polling loops have no other pause, so this keeps them
// from spinning and also sets how soon a cancel is noticed.
constexpr int kPollWaitMs = 50;

const char* const kLoginRefusedText = "The server did not accept the username / password combination.";
const char* const kNetworkErrorText = "Network access error #";

// Toolbox strings hold MacRoman, while the network layer, the logins and the server keys here use
// UTF-8. Text crosses over through this function and goes back through UTF8ToMacRoman.
std::string URLText(const SString& url) { return MacRomanToUTF8(StdOfSString(url)); }

bool PreferenceDontUseStore()
{
    return gPrefsMgr != nullptr && gPrefsMgr->GetPreferenceSource(QY_DontUseSystemKeychain)->QY_DontUseSystemKeychain;
}

bool PreferenceUseSFTP()
{
    return gPrefsMgr != nullptr && gPrefsMgr->GetPreferenceSource(QY_UseSFTP)->QY_UseSFTP;
}

// The preference is tested first, so the password store is not even asked for when the user has
// turned it off. Without a preferences manager the store counts as allowed.
bool StoreUsable() { return !PreferenceDontUseStore() && PasswordStore::Get().Available(); }

std::string LowerText(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "scheme://host:port", the key of everything the run keeps per server.
std::string ServerKey(const NetURLParts& parts)
{
    // Scheme and port belong to the key, so a login learned for https on port 443 is not offered
    // to ftp on port 21 of the same host.
    return parts.scheme + "://" + parts.host + ":" + std::to_string(parts.port);
}

bool IsHTTPStatusError(long status) { return status >= 400 && status <= 599; }

// The code a failed stream stands for; never 0.
long ReadStreamFailure(const NetReadStream& stream)
{
    // An HTTP error status goes before the stream's own code, so the caller sees 404 rather than a
    // general failure. The fallback covers a stream that failed without giving a code, which would
    // otherwise look like success.
    if (IsHTTPStatusError(stream.ResponseStatus())) return stream.ResponseStatus();
    const long code = stream.GetError();
    return code != 0 ? code : kNetBadRequest;
}

// A state no transfer of this direction should see: reported once. The
// state cannot change by itself, so the transfer ends rather than waiting
// for a cancel.
long ReportUnexpectedStreamState()
{
    // The assertion may throw; catching it here lets the polling loops return a code and run their
    // normal clean-up.
    try {
        AssertionFailed("false", __FILE__, __LINE__);
    } catch (const LException&) {
    }
    return kNetBadRequest;
}

void NotifyText(const std::string& text) { NotifyPlainText(SString(UTF8ToMacRoman(text).c_str())); }

// ---- where downloaded bytes go ----

class DownloadSink {
public:
    virtual ~DownloadSink() = default;
    // 0, or the code of a failed write.
    virtual long Take(const char* bytes, long count) = 0;
};

// The output text: sized to the limit, else grown in steps when little room
// is left (geometrically once it is large, so big files copy few times).
class StringSink : public DownloadSink {
public:
    StringSink(SString& out, int64_t limit, int64_t firstSize, long step) : mOut(out), mStep(step)
    {
        // A limit is the most that can arrive, so it decides the first size; without one the
        // caller's guess does. A size too near the 32-bit maximum is not reserved ahead, and Take
        // grows the text as needed.
        const int64_t want = limit > 0 ? limit : firstSize;
        if (want > 0 && want < INT32_MAX - 4) mOut.AllocateStorage(mOut.Length() + static_cast<SInt32>(want), 0);
    }
    long Take(const char* bytes, long count) override
    {
        try {
            const int64_t room = static_cast<int64_t>(mOut.GetCurPtrSize()) - 2 - mOut.Length();
            if (room - count < kGrowSlack) {
                // With a step of 32768 and a piece of 10000 bytes, a text of 10000 bytes grows by
                // 42768, and one of 1000000 bytes by 510000. Growing by half the length keeps the
                // number of copies small for large files.
                const int64_t grow = std::max<int64_t>(mStep, mOut.Length() / 2) + count;
                // Lengths are SInt32, so the sum is formed in 64 bits and refused before the cast
                // could overflow.
                if (static_cast<int64_t>(mOut.Length()) + grow >= INT32_MAX - 4) return memFullErr;
                mOut.AllocateStorage(mOut.Length() + static_cast<SInt32>(grow), 0);
            }
            mOut.Append(bytes, static_cast<SInt32>(count));
        } catch (const LException&) {
            return memFullErr;
        }
        return 0;
    }

private:
    SString& mOut;
    long mStep;
};

// A new file, written as the bytes arrive.
class FileSink : public DownloadSink {
public:
    // The descriptor is borrowed; the code that opened it also closes it.
    explicit FileSink(int fd) : mFD(fd) {}
    long Take(const char* bytes, long count) override
    {
        // write may take fewer bytes than offered, so the loop moves on by what was taken. An
        // interrupted call is repeated, since nothing was written.
        while (count > 0) {
            const ssize_t n = ::write(mFD, bytes, static_cast<size_t>(count));
            if (n < 0) {
                if (errno == EINTR) continue;
                return ErrnoToOSErr(errno);
            }
            bytes += n;
            count -= n;
        }
        return 0;
    }

private:
    int mFD;
};

enum class DownloadKind { kPlainHTTP, kAuthenticatedHTTP, kFTP };

struct DownloadPlan {
    DownloadKind kind = DownloadKind::kPlainHTTP;
    long timeoutSeconds = 0;  // HTTP: seconds without data; 0 none
    bool allowCancel = true;
    bool showProgress = false;
    // Zero or less means no limit. HTTPDownload and FTPDownload turn every such value into -1
    // before they fill this in.
    int64_t limit = -1;
    // Used only for the progress fraction; a transfer that ends with another number of bytes is
    // not treated as failed.
    int64_t expected = 0;
};

class ProgressTitle {
public:
    explicit ProgressTitle(SAnimationCursor* cursor) : mCursor(cursor) {}
    // Only the pointer is kept, so the text must outlive this object; the callers pass literals.
    // Nothing reaches the cursor before Show.
    void Set(const char* title)
    {
        mTitle = title;
        mChanged = true;
    }
    // Shown only when the transfer shows its progress.
    void Show()
    {
        if (mCursor != nullptr && mChanged) mCursor->SetTitle(SString(mTitle));
        mChanged = false;
    }

private:
    SAnimationCursor* mCursor;
    const char* mTitle = "Initializing";
    bool mChanged = true;
};

// The indeterminate bar, switched off again when the transfer ends.
class IndeterminateBar {
public:
    // The polling loop has many returns, and the destructor covers all of them, so that no path
    // leaves the bar running.
    ~IndeterminateBar() { Set(false); }
    void Set(bool on)
    {
        if (on == mOn || gTaskManager == nullptr) return;
        gTaskManager->SetBarberPole(on);
        mOn = on;
    }

private:
    bool mOn = false;
};

bool TickTransfer(SAnimationCursor* cursor, float fraction)
{
    // The expected size comes from a listing and may be too small, so the fraction is held at 1.
    // Without a cursor there is no bar to move, but a cancel is still looked for. True means
    // cancelled.
    return cursor != nullptr ? cursor->DoTick(std::min(fraction, 1.0f)) : SAnimationCursor::AnyTick();
}

// Polls an open download stream until it ends: its result code.
long PollDownload(NetReadStream& stream, DownloadSink& sink, const DownloadPlan& plan)
{
    // Each pass waits for the end, reads one piece or looks at the stream's state, and then deals
    // with progress, time-out and cancel. FTP has its own shorter second half, which ends with
    // continue.
    const bool ftp = plan.kind == DownloadKind::kFTP;
    std::unique_ptr<SAnimationCursor> cursor;
    // A cursor exists whenever showProgress is set, and the progress code below depends on that
    // when it uses the pointer without a test.
    if (plan.kind != DownloadKind::kPlainHTTP || plan.showProgress)
        cursor = std::make_unique<SAnimationCursor>(0, 0, 0, kTransferTaskTitle);
    ProgressTitle title(cursor.get());
    IndeterminateBar bar;
    std::vector<char> chunk(static_cast<size_t>(kMaxReadBytes));
    int64_t received = 0;
    int64_t receivedBefore = 0;
    bool allArrived = false;
    for (;;) {
        if (allArrived) {
            // FTP ends the transfer at the limit itself and keeps the
            // connection for the next one when it is let finish.
            const NetStreamStatus status = stream.GetStatus();
            // Every wanted byte is already in the sink here, so even an error while the server
            // closes the transfer counts as success.
            if (status == NetStreamStatus::kAtEnd || status == NetStreamStatus::kError) return 0;
            stream.HasBytesAvailable(kPollWaitMs);
        } else if (stream.HasBytesAvailable(kPollWaitMs)) {
            title.Set("Reading");
            long want = kMaxReadBytes;
            // With a limit of 300000 the third read asks for 37856 bytes, after two full ones of
            // 131072. The sink therefore never gets more than the limit.
            if (plan.limit > 0) want = static_cast<long>(std::min<int64_t>(want, plan.limit - received));
            const long n = stream.Read(chunk.data(), want);
            if (n < 0) return ReadStreamFailure(stream);
            // Tested before the bytes reach the sink, so the body of an error page does not end up
            // in the output.
            if (!ftp && IsHTTPStatusError(stream.ResponseStatus())) return stream.ResponseStatus();
            if (n > 0) {
                if (const long err = sink.Take(chunk.data(), n)) return err;
                // A read of 0 bytes is not the end by itself; only the stream's state decides, and
                // otherwise the loop polls again.
                received += n;
            } else if (stream.GetStatus() == NetStreamStatus::kAtEnd) {
                return 0;
            }
            if (plan.limit > 0 && received >= plan.limit) {
                if (!ftp) {
                    stream.Close();
                    return 0;
                }
                allArrived = true;
            }
        } else {
            switch (stream.GetStatus()) {
            case NetStreamStatus::kOpening:
                title.Set("Opening");
                break;
            case NetStreamStatus::kOpen:
            case NetStreamStatus::kReading:
                title.Set("Reading");
                break;
            case NetStreamStatus::kAtEnd:
                // A refusal may come with no body at all. Without this test an empty 404 reply
                // would pass as an empty file.
                if (!ftp && IsHTTPStatusError(stream.ResponseStatus())) return stream.ResponseStatus();
                return 0;
            case NetStreamStatus::kError:
                return ReadStreamFailure(stream);
            case NetStreamStatus::kNotOpen:
                return kNetBadRequest;
            case NetStreamStatus::kWriting:
            case NetStreamStatus::kClosed:
                return ReportUnexpectedStreamState();
            }
        }

        if (ftp) {
            // No time-out: a stalled server waits for the person's cancel.
            if (plan.showProgress) title.Show();
            const float fraction =
                plan.expected > 0 ? static_cast<float>(received) / static_cast<float>(plan.expected) : 0.5f;
            // The bar is shown again only when bytes have arrived since the last pass. After more
            // than five seconds without data it changes to the indeterminate form, so that a
            // stalled server looks different from a slow one.
            if (received != receivedBefore) {
                receivedBefore = received;
                if (gTaskManager != nullptr) gTaskManager->ShowProgress();
            } else if (stream.SecondsSinceData() > kFTPQuietSeconds && plan.showProgress) {
                bar.Set(true);
            }
            if (TickTransfer(plan.showProgress ? cursor.get() : nullptr, fraction)) return kNetCancelled;
            continue;
        }

        // progressShown records that the cursor was already ticked with a real fraction in this
        // pass, so the last line does not tick it again and pull the bar back to one half.
        // mayCancel starts from the plan and is changed by the cases below.
        bool progressShown = false;
        bool mayCancel = plan.allowCancel;
        // Short transfers finish without any display; the bar and title appear only after six
        // seconds. From then on the size that is known decides: the limit for a plain GET, the
        // expected size for a GET with login, and the indeterminate bar without either.
        if (plan.showProgress && stream.SecondsSinceOpen() > kShowProgressAfterSeconds) {
            title.Show();
            if (plan.kind == DownloadKind::kPlainHTTP && plan.limit > 0) {
                cursor->DoTick(static_cast<float>(received) / static_cast<float>(plan.limit));
                progressShown = true;
            } else if (plan.kind == DownloadKind::kAuthenticatedHTTP && plan.expected > 0) {
                if (cursor->DoTick(std::min(1.0f, static_cast<float>(received) / static_cast<float>(plan.expected))))
                    return kNetCancelled;
                progressShown = true;
            } else {
                bar.Set(true);
                mayCancel = true;
            }
        } else if (plan.kind == DownloadKind::kAuthenticatedHTTP) {
            mayCancel = false;
        }
        // Counts from the last data, so a slow but steady transfer may run as long as it likes.
        // The seconds are cut to whole ones: with a limit of 10, a silence of 10.9 seconds still
        // passes and one of 11 ends the transfer.
        if (plan.timeoutSeconds > 0 && std::floor(stream.SecondsSinceData()) > plan.timeoutSeconds)
            return kNetTimedOut;
        if (mayCancel && !progressShown && TickTransfer(cursor.get(), 0.5f)) return kNetCancelled;
    }
}

// The bytes of an upload, taken in pieces from the start.
class UploadSource {
public:
    virtual ~UploadSource() = default;
    // Up to max bytes; 0 at the end; a negative code when reading failed.
    virtual long Read(char* buffer, long max) = 0;
    virtual bool Rewind() = 0;
};

class MemoryUploadSource : public UploadSource {
public:
    // The bytes are borrowed and must stay valid until the upload has returned.
    MemoryUploadSource(const char* data, int64_t count) : mData(data), mCount(count) {}
    long Read(char* buffer, long max) override
    {
        // At the end the difference is 0, so nothing is copied and the returned 0 tells the loop
        // that the source is used up.
        const long n = static_cast<long>(std::min<int64_t>(max, mCount - mOffset));
        std::memcpy(buffer, mData + mOffset, static_cast<size_t>(n));
        mOffset += n;
        return n;
    }
    bool Rewind() override
    {
        mOffset = 0;
        return true;
    }

private:
    const char* mData;
    int64_t mCount;
    int64_t mOffset = 0;
};

class FileUploadSource : public UploadSource {
public:
    explicit FileUploadSource(int fd) : mFD(fd) {}
    long Read(char* buffer, long max) override
    {
        for (;;) {
            const ssize_t n = ::read(mFD, buffer, static_cast<size_t>(max));
            if (n >= 0) return static_cast<long>(n);
            // Error codes may have either sign, but this interface marks failure by a negative
            // result. Taking the absolute value first makes the result negative in both cases, and
            // PollUpload turns it positive again.
            if (errno != EINTR) return -std::abs(static_cast<long>(ErrnoToOSErr(errno)));
        }
    }
    // Goes back to the start of the file, not to where the descriptor stood when it was handed
    // over.
    bool Rewind() override { return ::lseek(mFD, 0, SEEK_SET) == 0; }

private:
    int mFD;
};

long WriteStreamFailure(const NetWriteStream& stream)
{
    const long code = stream.GetError();
    return code != 0 ? code : kNetBadRequest;
}

// Polls an open upload stream until the server holds every byte.
long PollUpload(NetWriteStream& stream, int64_t total, UploadSource& source, bool showProgress)
{
    SAnimationCursor cursor(0, 0, 0, kTransferTaskTitle);
    ProgressTitle title(&cursor);
    std::vector<char> piece(static_cast<size_t>(kMaxWriteBytes));
    // These two describe the part of the piece still to be sent. If the stream takes 8192 of 20480
    // bytes, the next pass offers the remaining 12288 from offset 8192; a new piece is read only
    // when both are equal, as they are at the start.
    long pieceSize = 0;
    long pieceDone = 0;
    int64_t written = 0;
    bool finished = false;
    for (;;) {
        if (!finished && stream.CanAcceptBytes(kPollWaitMs)) {
            title.Set("Writing");
            if (pieceDone == pieceSize) {
                pieceSize = source.Read(piece.data(), kMaxWriteBytes);
                pieceDone = 0;
                if (pieceSize < 0) return -pieceSize;
            }
            if (pieceSize > 0) {
                const long n = stream.Write(piece.data() + pieceDone, pieceSize - pieceDone);
                if (n < 0) return WriteStreamFailure(stream);
                pieceDone += n;
                written += n;
            }
            // An empty upload also comes through here: the first read gives 0, which equals the
            // total, and the stream is finished at once.
            if (pieceSize == 0 || written >= total) {
                // The total was given to the stream before the first byte, so a source that ends
                // early or runs past it cannot be completed as announced.
                if (written != total) return ioErr;  // the file changed under the upload
                stream.Finish();
                // From here nothing more is written, but the loop goes on. Success is returned
                // only when the stream reports its end, because the server may still refuse the
                // file after the last byte was sent.
                finished = true;
            }
        } else {
            switch (stream.GetStatus()) {
            case NetStreamStatus::kOpening:
                title.Set("Opening");
                break;
            case NetStreamStatus::kOpen:
            case NetStreamStatus::kWriting:
                title.Set("Writing");
                break;
            case NetStreamStatus::kAtEnd:
                // An end before Finish means that the other side stopped early, so it is a failure
                // even when the stream has no code for it.
                return finished ? 0 : WriteStreamFailure(stream);
            case NetStreamStatus::kError:
                return WriteStreamFailure(stream);
            case NetStreamStatus::kNotOpen:
                return kNetBadRequest;
            case NetStreamStatus::kReading:
            case NetStreamStatus::kClosed:
                return ReportUnexpectedStreamState();
            }
            // Called only for its wait, so the result is ignored; without it the loop would spin
            // while the server completes the upload.
            if (finished) stream.CanAcceptBytes(kPollWaitMs);
        }
        if (showProgress) title.Show();
        const float fraction = total > 0 ? static_cast<float>(written) / static_cast<float>(total) : 1.0f;
        if (TickTransfer(showProgress ? &cursor : nullptr, fraction)) return kNetCancelled;
    }
}

// Without the application's windows: nobody to ask.
class HeadlessTransferDialogs : public ITransferDialogs {
public:
    bool AskLogin(const std::string&, bool, bool, URLLoginAnswer&) override { return false; }
    bool Browse(FURLProcessing&, SStringArray&, SInt16) override { return false; }
};

}  // namespace

template <>
ITransferDialogs& ServiceSlot<ITransferDialogs>::Default()
{
    // A function static is built on the first call and lives until the program ends, so the
    // reference stays valid for every caller.
    static HeadlessTransferDialogs sDefault;
    return sDefault;
}

// ---- the run's state ----

struct FURLProcessing::Login {
    std::string key;  // ServerKey
    // Kept as UTF-8, as the network layer takes it; AuthenticateCFURL converts back to MacRoman
    // when it hands a login out.
    std::string user;
    std::string password;
};

struct FURLProcessing::State {
    std::vector<Login> logins;
    // Servers where a download with login has succeeded. Download goes straight to the login for
    // them and saves the request that would only bring a 401.
    std::set<std::string> authenticatedServers;
    // FTP servers without TLS: the answer of the one question per run.
    std::set<std::string> clearLoginAllowed;
    std::set<std::string> clearLoginRefused;

    // The pointer leads into the vector, so it must not be used after another login has been
    // added. Null means that the server has no entry.
    Login* FindLogin(const std::string& key)
    {
        for (Login& login : logins)
            if (login.key == key) return &login;
        return nullptr;
    }
};

// As a nested type this may use the members of FURLProcessing whatever their access, and it gets
// the object as self. Download gives the user a notice when it fails; HTTPDownload and FTPDownload
// leave general errors to their caller.
struct FURLProcessing::Transfers {
    struct LoginInUse {
        SString user;
        SString password;
        // The user's wish to keep the login in the password store, acted on only after the
        // transfer has succeeded.
        bool save = false;
        NetURLParts parts;
    };
    // The login for url into request; false when the person cancelled.
    static bool PrepareLogin(FURLProcessing& self, SString& url, NetRequest& request, LoginInUse& login);
    // An FTP server without TLS: true when the login may now go in clear
    // (asked once per server and run).
    static bool RetryInClear(FURLProcessing& self, long result, NetRequest& request, const NetURLParts& parts);
    // Into *fd when given, else into *out; failures reported.
    static long Download(FURLProcessing& self, SString& url, int* fd, SString* out, long expected, long limit);
    static long HTTPDownload(FURLProcessing& self, SString& url, DownloadSink& sink, bool withLogin,
                             long timeoutSeconds, long limit, long expected, bool allowCancel);
    static long FTPDownload(FURLProcessing& self, SString& url, DownloadSink& sink, long expected, long limit);
    static long Upload(FURLProcessing& self, SString& url, int64_t total, UploadSource& source);
    static long SendLocalFile(FURLProcessing& self, FSSpec& spec, SString& url);
};


FURLProcessing::FURLProcessing() : fState(std::make_unique<State>()) {}
// Defined here because State is complete only in this place, and deleting it through the
// unique_ptr needs the complete type.
FURLProcessing::~FURLProcessing() = default;

// Only the number is passed on; the domain that gives it its meaning is dropped.
long FURLProcessing::HandleStreamError(CFStreamError error) { return error.error; }

// ---- the usage reporter's request ----

long FURLProcessing::AuthenticateURLGet(SString& user, SString& password, SString& url, long timeoutSeconds)
{
    NetURLParts parts;
    // Credentials go only over https.
    if (!NetSplitURL(URLText(url), parts) || parts.scheme != "https") return kNetBadRequest;
    // The login comes from the arguments alone. Neither the remembered logins nor the dialog take
    // part, and nothing is remembered afterwards.
    NetRequest request;
    request.url = NetURLWithoutLogin(URLText(url));
    request.user = URLText(user);
    request.password = URLText(password);
    request.basicAuth = true;
    long code = 0;
    std::unique_ptr<NetReadStream> stream = NetReadStream::Create(request, code);
    if (!stream) return kNetBadRequest;
    if (!stream->Open()) return ReadStreamFailure(*stream);
    char reply[10];
    for (;;) {
        const bool bytes = stream->HasBytesAvailable(kPollWaitMs);
        const NetStreamStatus status = stream->GetStatus();
        if (bytes || status == NetStreamStatus::kAtEnd) {
            // A reply arrived: only an HTTP error status is a refusal, even
            // when its body is empty or cannot be read; redirections are not
            // followed and count as accepted.
            if (bytes) (void)stream->Read(reply, sizeof reply);
            const long answer = stream->ResponseStatus();
            stream->Close();
            // A reply of 204 or 302 gives 0, while 403 is returned as 403.
            return IsHTTPStatusError(answer) ? answer : 0;
        }
        switch (status) {
        case NetStreamStatus::kError: {
            // The stream passes on no body of a reply outside 2xx and ends
            // in error; that reply still decides.
            const long answer = stream->ResponseStatus();
            // Without a status no reply has come, and the failure belongs to the connection rather
            // than to the server's answer.
            if (answer != 0) return IsHTTPStatusError(answer) ? answer : 0;
            return ReadStreamFailure(*stream);
        }
        case NetStreamStatus::kNotOpen:
        case NetStreamStatus::kWriting:
        case NetStreamStatus::kClosed:
            return ReportUnexpectedStreamState();
        default:
            break;
        }
        // Counted from the opening and not from the last data, unlike in PollDownload, so it
        // bounds the whole request.
        if (std::floor(stream->SecondsSinceOpen()) > timeoutSeconds) return kNetTimedOut;
    }
}

// ---- downloads ----

long FURLProcessing::TransferDirectly(SString& url, SString& out, long expected, long limit)
{
    out.Clear();
    // Download has already told the user about a failure when this returns, so the caller needs no
    // notice of its own.
    return Transfers::Download(*this, url, nullptr, &out, expected, limit);
}

bool FURLProcessing::Transfers::PrepareLogin(FURLProcessing& self, SString& url, NetRequest& request,
                                             LoginInUse& login)
{
    // False comes only from a cancelled login question. The address then goes into the request
    // without its login, which travels in separate fields instead.
    if (!self.AuthenticateCFURL(url, login.user, login.password, login.save)) return false;
    NetSplitURL(URLText(url), login.parts);
    request.url = NetURLWithoutLogin(URLText(url));
    request.user = URLText(login.user);
    request.password = URLText(login.password);
    // Takes up a yes given earlier in this run, so a later transfer to the server starts in clear
    // without first failing for want of TLS.
    request.allowClearFTP = self.fState->clearLoginAllowed.count(ServerKey(login.parts)) != 0;
    return true;
}

bool FURLProcessing::Transfers::RetryInClear(FURLProcessing& self, long result, NetRequest& request,
                                             const NetURLParts& parts)
{
    // Only this one failure, on a plain ftp address, leads to the question. The test of
    // allowClearFTP also ends the callers' loops: after one retry the flag is set, and a second
    // failure cannot bring another.
    if (result != kNetNoTLSOnServer || request.allowClearFTP || parts.scheme != "ftp") return false;
    State& state = *self.fState;
    const std::string key = ServerKey(parts);
    if (state.clearLoginRefused.count(key) != 0) return false;
    if (state.clearLoginAllowed.count(key) == 0) {
        const std::string text = "The server " + parts.host +
                                 " does not offer an encrypted connection. Send the user name and password in "
                                 "clear text?";
        if (!ConfirmPlainText(SString(UTF8ToMacRoman(text).c_str()), "Send", "Cancel")) {
            // A refusal is remembered as well, so a series of files from the same server does not
            // ask again for each of them.
            state.clearLoginRefused.insert(key);
            return false;
        }
        state.clearLoginAllowed.insert(key);
    }
    request.allowClearFTP = true;
    return true;
}

long FURLProcessing::Transfers::Download(FURLProcessing& self, SString& url, int* fd, SString* out, long expected,
                                         long limit)
{
    const std::string text = URLText(url);
    NetURLParts parts;
    const bool split = NetSplitURL(text, parts);
    long result = 0;
    // Looks at the text itself, so the choice also works for an address that could not be split.
    // Any letter case is accepted, and "ftps" goes this way too.
    if (text.size() >= 3 && LowerText(text.substr(0, 3)) == "ftp") {
        if (fd != nullptr) {
            FileSink sink(*fd);
            result = FTPDownload(self, url, sink, expected, limit);
        } else {
            // A limit decides the first size when there is one. Otherwise an expected size of
            // 500000 reserves 502048 bytes, and an unknown size reserves 102400.
            StringSink sink(*out, limit, expected > 0 ? expected + kGrowSlack : kFTPFirstBuffer, kFTPGrowStep);
            result = FTPDownload(self, url, sink, expected, limit);
        }
    } else {
        const bool authenticated = split && self.fState->authenticatedServers.count(ServerKey(parts)) != 0;
        auto run = [&](bool withLogin) {
            // Shortening a file does not move the write position. Without the lseek, a second try
            // would write behind the bytes of the first and leave a gap at the start.
            if (fd != nullptr) {
                // A second try starts the file afresh.
                if (::ftruncate(*fd, 0) != 0 || ::lseek(*fd, 0, SEEK_SET) != 0) return long{ErrnoToOSErr(errno)};
                FileSink sink(*fd);
                return HTTPDownload(self, url, sink, withLogin, kHTTPTimeOutSeconds, limit, expected, true);
            }
            // The text of a failed first try is dropped before the new sink measures its storage
            // from the current length.
            out->Clear();
            StringSink sink(*out, limit, kHTTPGrowStep, kHTTPGrowStep);
            return HTTPDownload(self, url, sink, withLogin, kHTTPTimeOutSeconds, limit, expected, true);
        };
        // The first try goes without a login, and only a 401 leads to the second one. A server
        // already known to want a login skips the first.
        if (!authenticated) result = run(false);
        if (authenticated || result == 401) {
            if (split && parts.scheme == "http") {
                // A login asked for over plain http is never sent; the notice says why.
                NotifyText("The server " + parts.host +
                           " asks for a user name and password, which are only sent over an encrypted (https) "
                           "connection.");
                return 401;
            }
            result = run(true);
            // Marked only after a success, so a mistyped password does not change how the next
            // download begins.
            if (result == 0 && split) self.fState->authenticatedServers.insert(ServerKey(parts));
        }
    }
    // The one place that reports for both protocols and both kinds of output. The 401 over plain
    // http returned earlier because its own notice had already been shown.
    if (result != 0) self.ReportURLError(result);
    return result;
}

long FURLProcessing::TransferRemoteFileDirectly(SString& url, FSSpec& spec, long expected, long limit)
{
    const std::string path = FSSpecPath(spec);
    // O_EXCL makes the call fail when the file exists, so nothing is overwritten, and the unlink
    // further down can only hit a file made by this call. The mode leaves it readable by the user
    // alone.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return ErrnoToOSErr(errno);
    const bool oldShow = fShowProgress;
    // Writing to a file always shows progress. The old setting and the task manager's flag are put
    // back at the end, so every path after the open has to reach those lines.
    fShowProgress = true;
    UInt8 oldBarUpdate = 0;
    if (gTaskManager != nullptr) {
        oldBarUpdate = gTaskManager->fAllowBarUpdate;
        gTaskManager->fAllowBarUpdate = 1;
    }
    int file = fd;
    long result = kNetBadRequest;
    try {
        result = Transfers::Download(*this, url, &file, nullptr, expected, limit);
    } catch (...) {
        // An exception becomes a code here, so that the descriptor is still closed, the partial
        // file removed and the settings restored.
        result = kNetBadRequest;
    }
    // Closing may bring up a write error that write itself did not report. It counts only when the
    // transfer had succeeded, so an earlier code is kept.
    if (::close(fd) != 0 && result == 0) result = ErrnoToOSErr(errno);
    if (result != 0) ::unlink(path.c_str());
    fShowProgress = oldShow;
    if (gTaskManager != nullptr) gTaskManager->fAllowBarUpdate = oldBarUpdate;
    return result;
}

long FURLProcessing::URLToString(SString& url, SString& out, long timeoutSeconds, long limit, bool allowCancel)
{
    // A plain GET without login and without notice: a 401 comes back as a code, and the caller
    // decides what to do about it.
    out.Clear();
    StringSink sink(out, limit, kHTTPGrowStep, kHTTPGrowStep);
    return Transfers::HTTPDownload(*this, url, sink, false, timeoutSeconds, limit, 0, allowCancel);
}

long FURLProcessing::AuthenticateURLToString(SString& url, SString& out, long timeoutSeconds, long limit,
                                             long expected)
{
    // Goes to the login at once, with no first try without it. An address that is not https
    // therefore ends with kNetBadRequest before anyone is asked for a password.
    out.Clear();
    StringSink sink(out, limit, kHTTPGrowStep, kHTTPGrowStep);
    return Transfers::HTTPDownload(*this, url, sink, true, timeoutSeconds, limit, expected, true);
}

long FURLProcessing::Transfers::HTTPDownload(FURLProcessing& self, SString& url, DownloadSink& sink, bool withLogin,
                                             long timeoutSeconds, long limit, long expected, bool allowCancel)
{
    NetRequest request;
    LoginInUse login;
    if (withLogin) {
        // Basic credentials go only over https.
        NetURLParts parts;
        if (!NetSplitURL(URLText(url), parts) || parts.scheme != "https") return kNetBadRequest;
        if (!PrepareLogin(self, url, request, login)) return kNetLoginCancelled;
        request.basicAuth = true;
    } else {
        // The plain GET never carries a login, not even the URL's own.
        request.url = NetURLWithoutLogin(URLText(url));
        request.plainGet = true;
    }
    // Callers may pass 0 or any negative number for no limit; from here on it is -1 in the request
    // and the plan alike.
    request.limit = limit > 0 ? limit : -1;
    long code = 0;
    std::unique_ptr<NetReadStream> stream = NetReadStream::Create(request, code);
    if (!stream) return kNetBadRequest;
    if (!stream->Open()) return ReadStreamFailure(*stream);
    DownloadPlan plan;
    plan.kind = withLogin ? DownloadKind::kAuthenticatedHTTP : DownloadKind::kPlainHTTP;
    plan.timeoutSeconds = timeoutSeconds;
    plan.allowCancel = allowCancel;
    plan.showProgress = self.fShowProgress;
    plan.limit = request.limit;
    plan.expected = expected;
    const long result = PollDownload(*stream, sink, plan);
    // Done only after success, so a refused login is not remembered and the user is asked again
    // next time.
    if (result == 0 && withLogin) self.AddLoginInfo(login.user, login.password, login.save, url);
    return result;
}

long FURLProcessing::GetFileByFTP(SString& url, SString& out, long expected, long limit)
{
    // Unlike TransferDirectly this does not clear out, so the file is appended to what the text
    // already holds. Failures are returned without a notice.
    StringSink sink(out, limit, expected > 0 ? expected + kGrowSlack : kFTPFirstBuffer, kFTPGrowStep);
    return Transfers::FTPDownload(*this, url, sink, expected, limit);
}

long FURLProcessing::Transfers::FTPDownload(FURLProcessing& self, SString& url, DownloadSink& sink, long expected,
                                            long limit)
{
    NetRequest request;
    LoginInUse login;
    if (!PrepareLogin(self, url, request, login)) return kNetLoginCancelled;
    request.limit = limit > 0 ? limit : -1;
    // Goes round a second time only when RetryInClear has just allowed a clear login; every other
    // result leaves the loop. Each round needs a new stream because the request has changed.
    for (;;) {
        long code = 0;
        std::unique_ptr<NetReadStream> stream = NetReadStream::Create(request, code);
        // Other reasons why a stream could not be made are folded into one code, so callers see
        // only a bad request or kNetStreamNotMade.
        if (!stream) return code == kNetBadRequest ? kNetBadRequest : kNetStreamNotMade;
        long result = 0;
        if (!stream->Open()) {
            result = ReadStreamFailure(*stream);
        } else {
            DownloadPlan plan;
            plan.kind = DownloadKind::kFTP;
            plan.showProgress = self.fShowProgress;
            plan.limit = request.limit;
            plan.expected = expected;
            result = PollDownload(*stream, sink, plan);
        }
        if (RetryInClear(self, result, request, login.parts)) continue;
        // The user said no to a clear login, now or earlier in the run, so the result is that of a
        // cancelled login and not of a network error.
        if (result == kNetNoTLSOnServer && request.allowClearFTP == false && login.parts.scheme == "ftp")
            return kNetLoginCancelled;
        if (result == 0) self.AddLoginInfo(login.user, login.password, login.save, url);
        return result;
    }
}

// ---- uploads ----

long FURLProcessing::SendFileByFTP(SString& url, const char* data, int64_t count)
{
    // The call returns only when the upload is over, so the caller's bytes can be used without a
    // copy.
    MemoryUploadSource source(data, count);
    return Transfers::Upload(*this, url, count, source);
}

long FURLProcessing::UploadFile(FSSpec& spec, SString& url)
{
    long result = 0;
    // Under this preference even an ftp address is sent over SFTP: it is taken apart into the
    // fSFTP fields and joined again as an sftp address. Both ways end in SendLocalFile, and a
    // failure of either is reported here once.
    if (PreferenceUseSFTP()) {
        SetSFTPTarget(url);
        result = SendFileUsingSFTP(spec);
    } else {
        const bool oldShow = fShowProgress;
        fShowProgress = true;
        result = Transfers::SendLocalFile(*this, spec, url);
        fShowProgress = oldShow;
    }
    if (result != 0) ReportURLError(result);
    return result;
}

long FURLProcessing::Transfers::SendLocalFile(FURLProcessing& self, FSSpec& spec, SString& url)
{
    const std::string path = FSSpecPath(spec);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ErrnoToOSErr(errno);
    struct stat info {};
    long result = 0;
    if (::fstat(fd, &info) != 0) {
        result = ErrnoToOSErr(errno);
    } else {
        FileUploadSource source(fd);
        // The size is taken from the open descriptor and not from the path, so it belongs to the
        // very file that is read, even if the path is given to another file meanwhile.
        result = Upload(self, url, static_cast<int64_t>(info.st_size), source);
    }
    ::close(fd);
    return result;
}

long FURLProcessing::SendFileUsingSFTP(FSSpec& spec)
{
    // SetSFTPTarget has to run first. It leaves these fields empty for an address it cannot split,
    // and such an upload stops here.
    if (fSFTPServer.IsEmpty() || fSFTPRemoteFileName.IsEmpty()) return kNetBadRequest;
    SString target("sftp://");
    if (!fSFTPUserName.IsEmpty()) {
        target.Append(fSFTPUserName);
        target.Append('@');
    }
    target.Append(fSFTPServer);
    target.Append(fSFTPRemoteDirectory);
    if (fSFTPRemoteDirectory.IsEmpty() || fSFTPRemoteDirectory.Data()[fSFTPRemoteDirectory.Length() - 1] != '/')
        target.Append('/');
    target.Append(fSFTPRemoteFileName);
    return Transfers::SendLocalFile(*this, spec, target);
}

void FURLProcessing::SetSFTPTarget(const SString& url)
{
    // Emptied before the address is examined, so that a bad one cannot leave the previous upload's
    // target in place.
    fSFTPServer.Clear();
    fSFTPUserName.Clear();
    fSFTPRemoteDirectory.Clear();
    fSFTPRemoteFileName.Clear();
    NetURLParts parts;
    if (!NetSplitURL(URLText(url), parts)) return;
    // FTP paths are relative to the login's home folder ("//" starts an
    // absolute one); SFTP says so with "/~".
    std::string path = parts.path.empty() ? "/" : parts.path;
    // An ftp path "/data/a.fcs" becomes "/~/data/a.fcs", which gives the directory "/~/data/" and
    // the name "a.fcs". The path "//tmp/a.fcs" becomes "/tmp/a.fcs", counted from the root.
    if (parts.scheme != "sftp") path = path.rfind("//", 0) == 0 ? path.substr(1) : "/~" + path;
    const size_t slash = path.rfind('/');
    std::string server = parts.host;
    // A port is kept only from an sftp address, since that of an ftp address belongs to another
    // service; 22 is the usual SFTP port and is left out.
    if (parts.scheme == "sftp" && parts.port != 22) server += ":" + std::to_string(parts.port);
    auto assign = [](SString& s, const std::string& utf8) { s.Assign(UTF8ToMacRoman(utf8).c_str()); };
    assign(fSFTPServer, server);
    assign(fSFTPUserName, parts.user);
    assign(fSFTPRemoteDirectory, path.substr(0, slash + 1));
    // A path that ends in a slash leaves this name empty, and SendFileUsingSFTP refuses it.
    assign(fSFTPRemoteFileName, path.substr(slash + 1));
}

long FURLProcessing::Transfers::Upload(FURLProcessing& self, SString& url, int64_t total, UploadSource& source)
{
    NetRequest request;
    LoginInUse login;
    if (!PrepareLogin(self, url, request, login)) return kNetLoginCancelled;
    for (;;) {
        long code = 0;
        std::unique_ptr<NetWriteStream> stream = NetWriteStream::Create(request, total, code);
        if (!stream) return code == kNetBadRequest ? kNetBadRequest : kNetStreamNotMade;
        const long result =
            stream->Open() ? PollUpload(*stream, total, source, self.fShowProgress) : WriteStreamFailure(*stream);
        if (RetryInClear(self, result, request, login.parts)) {
            // The failed try may already have used up part of the source, so the second one must
            // begin again at the first byte to match the announced total.
            if (!source.Rewind()) return ioErr;
            continue;
        }
        if (result == kNetNoTLSOnServer && request.allowClearFTP == false && login.parts.scheme == "ftp")
            return kNetLoginCancelled;
        // Not empty when the upload reached the server under another name but could not replace
        // the old file. The notice tells the user where the data is; the failure code is still
        // returned.
        const std::string kept = stream->KeptTemporaryName();
        if (result != 0 && !kept.empty())
            NotifyText("The server refused to put the upload in place of its old copy; it is kept as \"" + kept +
                       "\".");
        if (result == 0) self.AddLoginInfo(login.user, login.password, login.save, url);
        return result;
    }
}

// ---- logins ----

bool FURLProcessing::AuthenticateCFURL(SString& url, SString& outUser, SString& outPassword, bool& outSave)
{
    outSave = false;
    outUser.Clear();
    outPassword.Clear();
    NetURLParts parts;
    // True here means only that nobody cancelled. The login stays empty, and the address is left
    // for the later steps to judge.
    if (!NetSplitURL(URLText(url), parts)) return true;
    auto give = [&](const std::string& user, const std::string& password) {
        outUser.Assign(UTF8ToMacRoman(user).c_str());
        outPassword.Assign(UTF8ToMacRoman(password).c_str());
        return true;
    };
    // The sources are tried in a fixed order: the address itself, the logins of this run, the
    // password store, and last the user. The first that answers wins, so a user name in the
    // address overrides a remembered one.
    if (!parts.user.empty()) return give(parts.user, parts.password);
    if (const Login* login = fState->FindLogin(ServerKey(parts))) return give(login->user, login->password);
    std::string user;
    std::string password;
    if (StoreUsable() && PasswordStore::Get().Find(parts.scheme, parts.host, parts.port, user, password))
        return give(user, password);
    URLLoginAnswer answer;
    const bool storeUsable = StoreUsable();
    if (!TransferDialogs::Get().AskLogin(parts.host, storeUsable, storeUsable, answer)) return false;
    // Set on this path alone, so a login that came from the address, the run or the store is not
    // written to the store again.
    outSave = answer.keep;
    return give(answer.user, answer.password);
}

void FURLProcessing::AddLoginInfo(SString& user, SString& password, bool save, SString& url)
{
    NetURLParts parts;
    if (!NetSplitURL(URLText(url), parts)) return;
    const std::string key = ServerKey(parts);
    // Each server has one entry, and a newer login replaces the older one.
    Login* login = fState->FindLogin(key);
    if (login == nullptr) {
        fState->logins.push_back(Login{key, {}, {}});
        // Taken after push_back, which may move the vector's elements and make earlier pointers to
        // them useless.
        login = &fState->logins.back();
    }
    login->user = URLText(user);
    login->password = URLText(password);
    // The login stays in memory for the run in any case; the store gets it only when the user
    // asked for that and the store can still be used.
    if (save && StoreUsable()) PasswordStore::Get().Add(parts.scheme, parts.host, parts.port, login->user, login->password);
}

void FURLProcessing::ReportURLError(long code)
{
    // Only a refused login has words of its own. Other codes appear as a number, so 404 is shown
    // as "Network access error #404".
    if (code == kNetLoginRefused) {
        NotifyPlainText(SString(kLoginRefusedText));
        return;
    }
    SString text(kNetworkErrorText);
    text.Append(static_cast<SInt32>(code));
    NotifyPlainText(text);
}
