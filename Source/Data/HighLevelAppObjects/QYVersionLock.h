#pragma once
// The administrator's version lock: one root-owned file for every user of
// the computer that ties the program to the version installed. A launch of
// another version asks for the lock's password; only root engages or removes
// the lock. The password is kept only as a salted slow hash.
#include "Platform/Toolbox/MacTypes.h"

#include <string>

struct QYLockValues {
    std::string version;    // UTF-8; not blank: the lock is engaged
    std::string password;   // the password's hash (crypt form)
    std::string hint;
    std::string contact;
};

constexpr ResIDT kLockDialogLayout = 5100;
constexpr ResIDT kUnlockDialogLayout = 5101;

// <first folder of $XDG_CONFIG_DIRS, else /etc/xdg>/Qyntel/VersionLock.
std::string VersionLockFilePath();
// False when there is no lock file, or it is not root's, or anyone but root
// may write it (then it is nobody's lock).
bool ReadVersionLock(QYLockValues& outValues);
// Written whole beside the old one and renamed over it, mode 0644.
bool WriteVersionLock(const QYLockValues& inValues);
bool RemoveVersionLock();
// Whether the stored lock names a version (not blank).
bool VersionLockEngaged();

// A fresh salted hash of inPassword; empty when hashing failed.
std::string HashLockPassword(const std::string& inPassword);
// Whether inTyped hashes to inHash, compared in constant time; a missing or
// malformed hash matches nothing.
bool LockPasswordMatches(const std::string& inTyped, const std::string& inHash);

class QYVersionLock {
public:
    // inRunningVersion: UTF-8; empty takes the program's own version.
    explicit QYVersionLock(const std::string& inRunningVersion = std::string());

    // At start-up: false when another version is locked and the person did
    // not type the password (the program then quits at once).
    bool CheckLock();
    // The 'Lock' command while no lock is engaged.
    void EngageLock();
    // The unlock dialog; true when the lock no longer stops this run (at
    // launch) or was removed (from the menu).
    bool DisengageLock(bool inAtLaunch);
    bool LockEngaged() const { return mLockEngaged; }
    const std::string& RunningVersion() const { return mRunning; }

private:
    std::string mRunning;
    bool mLockEngaged = false;
};
