/*
 * Keeps a version lock in one text file shared by the computer's users and runs the dialogs that
 * set and lift it. The file functions turn QYLockValues into escaped key=value lines and back,
 * while the hash functions make the stored password hash and test typed text against it. CheckLock
 * reads the file at start-up and opens the unlock dialog only when a locked version differs from
 * the running one. EngageLock and DisengageLock ask AuthorizeUser before they change the file, and
 * update mLockEngaged only once that change has succeeded.
 */
#include "Source/Data/HighLevelAppObjects/QYVersionLock.h"

#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SSystemUtilities.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringFormat.h"

#include <crypt.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

constexpr SInt16 kNeedsAdministratorNotification = 173;
constexpr size_t kLockFileLimit = 64 * 1024;

// One "key=value" line per value; "%", CR, LF and other control bytes escaped.
std::string LockFileEscape(const std::string& inText)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The byte is unsigned so that UTF-8 bytes from 0x80 up are not taken for negative control
    // codes. A line feed, 0x0A, splits into 0 and 10 and becomes "%0A"; "%" itself becomes "%25",
    // so unescaping is unambiguous.
    for (unsigned char c : inText) {
        if (c < 0x20 || c == 0x7F || c == '%') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string LockFileUnescape(const std::string& inText)
{
    std::string out;
    for (size_t i = 0; i < inText.size(); ++i) {
        // A "%" without two hex digits after it stays as it is, so "50%" reads back unchanged. The
        // bound still accepts an escape that ends on the last character.
        if (inText[i] == '%' && i + 2 < inText.size() && std::isxdigit(static_cast<unsigned char>(inText[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(inText[i + 2]))) {
            out += static_cast<char>(std::strtol(inText.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += inText[i];
        }
    }
    return out;
}

bool LockWriteAll(int inFD, const std::string& inText)
{
    // A write may take only part of the text; done marks where the next call resumes.
    size_t done = 0;
    while (done < inText.size()) {
        const ssize_t n = ::write(inFD, inText.data() + done, inText.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string LockPaneText(LWindow& inDialog, PaneIDT inID)
{
    LPane* pane = inDialog.FindPaneByID(inID);
    if (pane == nullptr) return std::string();
    Str255 text;
    pane->GetDescriptor(text);
    // Byte 0 of a Str255 is its length and the characters start at byte 1.
    return MacRomanToUTF8(std::string(reinterpret_cast<const char*>(text + 1), text[0]));
}

void SetLockPaneText(LWindow& inDialog, PaneIDT inID, const std::string& inUTF8)
{
    LPane* pane = inDialog.FindPaneByID(inID);
    if (pane == nullptr) return;
    const std::string text = UTF8ToMacRoman(inUTF8);
    Str255 pascal;
    // The cut comes after the conversion, where one byte is one character, so a long text loses
    // its tail without splitting a character. The length byte can hold no more than 255.
    const size_t n = std::min<size_t>(text.size(), 255);
    pascal[0] = static_cast<UInt8>(n);
    std::copy_n(text.data(), n, pascal + 1);
    pane->SetDescriptor(pascal);
}

bool LockVersionBlank(const std::string& inVersion)
{
    // An empty version counts as blank too, because all_of is true for an empty range.
    return std::all_of(inVersion.begin(), inVersion.end(),
                       [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

std::string VersionLockFilePath()
{
    std::string first;
    if (const char* dirs = std::getenv("XDG_CONFIG_DIRS")) {
        std::string list = dirs;
        // Only the first entry is used: "/a/cfg:/b" gives "/a/cfg", while ":/b" gives an empty
        // text and so the default folder.
        first = list.substr(0, list.find(':'));
    }
    // Only an absolute folder counts; anything else falls back as if unset.
    if (first.empty() || first[0] != '/') first = "/etc/xdg";
    while (first.size() > 1 && first.back() == '/') first.pop_back();
    return first + "/Qyntel/VersionLock";
}

bool ReadVersionLock(QYLockValues& outValues)
{
    // Clearing first means a failed read leaves a blank version; CheckLock relies on this, as it
    // does not test the result.
    outValues = QYLockValues();
    const std::string path = VersionLockFilePath();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st;
    std::string text;
    // These tests look at the open descriptor, not the path, so they describe the very file that
    // is read below. 022 covers the write bits of group and others: mode 0644 passes, but 0664
    // leaves 020 and is refused.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & 022) == 0 &&
        st.st_size >= 0 && static_cast<size_t>(st.st_size) <= kLockFileLimit) {
        text.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        // If the file shrank after fstat, this drops the zero bytes that the first resize put in
        // the unread tail.
        text.resize(done);
    } else {
        ::close(fd);
        return false;
    }
    ::close(fd);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Only the first "=" splits the line, so a value may contain more of them. When a key
        // occurs twice, the later line wins.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const std::string value = LockFileUnescape(line.substr(eq + 1));
        if (key == "QYLock_Version") outValues.version = value;
        else if (key == "QYLock_Password") outValues.password = value;
        else if (key == "QYLock_Hint") outValues.hint = value;
        else if (key == "QYLock_Contact") outValues.contact = value;
    }
    return true;
}

bool WriteVersionLock(const QYLockValues& inValues)
{
    const std::string path = VersionLockFilePath();
    const std::string folder = path.substr(0, path.rfind('/'));
    // This creates the last folder only; its parent must already exist.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    // The temporary file shares the lock's folder because rename can replace a file in one step
    // only within one file system.
    std::string temp = folder + "/.VersionLock.XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    const std::string text = "QYLock_Password=" + LockFileEscape(inValues.password) + "\n" +
                             "QYLock_Contact=" + LockFileEscape(inValues.contact) + "\n" +
                             "QYLock_Hint=" + LockFileEscape(inValues.hint) + "\n" +
                             "QYLock_Version=" + LockFileEscape(inValues.version) + "\n";
    // mkstemp gives access to the owner alone, so the mode must be widened before other users'
    // launches can read the lock. Flushing before the rename keeps the lock's name from pointing
    // at unwritten data after a crash.
    bool ok = ::fchmod(fd, 0644) == 0 && LockWriteAll(fd, text) && ::fsync(fd) == 0;
    // close stands first so that it runs even when an earlier step failed.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Flushing the folder makes the rename itself durable. The new lock is already in place, so a
    // failure here does not change the result.
    const int dirFD = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFD >= 0) {
        ::fsync(dirFD);
        ::close(dirFD);
    }
    return true;
}

bool RemoveVersionLock()
{
    const std::string path = VersionLockFilePath();
    // A file that is already gone counts as removed.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool VersionLockEngaged()
{
    QYLockValues values;
    return ReadVersionLock(values) && !LockVersionBlank(values.version);
}

std::string HashLockPassword(const std::string& inPassword)
{
    // crypt stops at the first NUL, so a password with one inside would be hashed only up to that
    // point.
    if (inPassword.find('\0') != std::string::npos) return std::string();
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // With no random bytes passed in, the library takes the salt from the system; a count of 0
    // selects the method's default cost.
    if (::crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting) == nullptr) return std::string();
    auto data = std::make_unique<crypt_data>();
    const char* hash = ::crypt_rn(inPassword.c_str(), setting, data.get(), sizeof(crypt_data));
    if (hash == nullptr || hash[0] == '*') return std::string();
    return hash;
}

bool LockPasswordMatches(const std::string& inTyped, const std::string& inHash)
{
    // Only a yescrypt hash is one we wrote.
    if (inHash.rfind("$y$", 0) != 0 || inHash.size() >= CRYPT_OUTPUT_SIZE) return false;
    if (inTyped.find('\0') != std::string::npos) return false;
    auto data = std::make_unique<crypt_data>();
    // The stored hash doubles as the setting: crypt takes the method, cost and salt from its
    // front, so the right password reproduces the whole string.
    const char* hash = ::crypt_rn(inTyped.c_str(), inHash.c_str(), data.get(), sizeof(crypt_data));
    if (hash == nullptr || hash[0] == '*') return false;
    const size_t n = std::strlen(hash);
    if (n != inHash.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(hash[i] ^ inHash[i]);
    return diff == 0;
}

QYVersionLock::QYVersionLock(const std::string& inRunningVersion) : mRunning(inRunningVersion)
{
    if (mRunning.empty()) {
        SString version = GetAppVersionString();
        mRunning = MacRomanToUTF8(std::string(version.Data(), static_cast<size_t>(version.Length())));
    }
}

bool QYVersionLock::CheckLock()
{
    QYLockValues values;
    ReadVersionLock(values);
    mLockEngaged = !LockVersionBlank(values.version);
    // Versions are compared as exact text, with no notion of older or newer: a lock on "10.1" also
    // stops "10.1.0".
    if (mLockEngaged && values.version != mRunning) return DisengageLock(true);
    return true;
}

void QYVersionLock::EngageLock()
{
    if (!AuthorizeUser()) {
        Notify(kNeedsAdministratorNotification, nullptr);
        return;
    }
    StDialogHandler handler(kLockDialogLayout, LCommander::GetTopCommander());
    LWindow& dialog = *handler.GetDialog();
    for (;;) {
        const MessageT message = handler.DoDialog();
        if (message == 'Canc') return;
        if (message != 'Lock') continue;
        QYLockValues values;
        // Only the hash goes into values; the typed password is not stored.
        values.password = HashLockPassword(LockPaneText(dialog, 'Pass'));
        values.contact = LockPaneText(dialog, 'Cont');
        values.hint = LockPaneText(dialog, 'Hint');
        values.version = mRunning;
        // Without a hash there is nothing to unlock with: store nothing.
        if (values.password.empty() || !WriteVersionLock(values)) {
            Notify(kNeedsAdministratorNotification, nullptr);
            return;
        }
        mLockEngaged = true;
        return;
    }
}

bool QYVersionLock::DisengageLock(bool inAtLaunch)
{
    QYLockValues values;
    ReadVersionLock(values);
    StDialogHandler handler(kUnlockDialogLayout, LCommander::GetTopCommander());
    LWindow& dialog = *handler.GetDialog();
    SetLockPaneText(dialog, 'Vers', values.version);
    SetLockPaneText(dialog, 'VCur', mRunning);
    SetLockPaneText(dialog, 'Hint', values.hint);
    SetLockPaneText(dialog, 'Cont', values.contact);
    if (!inAtLaunch) SetLockPaneText(dialog, 'Quit', "Cancel Unlock");
    LPane* unlock = dialog.FindPaneByID('ULck');
    if (unlock != nullptr) unlock->Disable();
    // The slow hash runs only when the typed text changes.
    std::string lastTyped;
    bool matches = false;
    // Makes the first pass test the field even though an empty field equals the initial lastTyped.
    bool judged = false;
    for (;;) {
        const MessageT message = handler.DoDialog();
        const std::string typed = LockPaneText(dialog, 'Pass');
        if (!judged || typed != lastTyped) {
            matches = LockPasswordMatches(typed, values.password);
            lastTyped = typed;
            judged = true;
        }
        if (unlock != nullptr) {
            if (matches) unlock->Enable(); else unlock->Disable();
        }
        if (message == 'Quit') return false;
        // The match is tested here as well as through the button's state, since the button pane
        // may be absent.
        if (message != 'ULck' || !matches) continue;
        if (!AuthorizeUser()) {
            // The right password lets this run go on; the lock stays.
            Notify(kNeedsAdministratorNotification, nullptr);
            return inAtLaunch;
        }
        if (!RemoveVersionLock()) {
            Notify(kNeedsAdministratorNotification, nullptr);
            return inAtLaunch;
        }
        // Reached only after the file is gone; the refusals above leave the flag set, and the next
        // launch finds the lock again.
        mLockEngaged = false;
        return true;
    }
}
