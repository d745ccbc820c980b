/*
 * Keeps a small text table that ties four-character codes to program paths and uses it to open
 * documents. The table is not cached: a lookup reads the file afresh, and a change reads it,
 * alters the map and writes the whole text back. A code resolves to a program's FSSpec, which the
 * launch step turns into an argument list, either directly or by parsing a desktop entry's Exec
 * line. A cleared FSSpec means no program was found, and launching with it hands the document to
 * the desktop as a file URL.
 */
#include "SClass/FunctionLibraries/SAppLaunch.h"

#include "Platform/Framework/UFileDialogService.h"
#include "Platform/Framework/ULaunchService.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/QYObjectChooser.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// An empty result means the preferences folder could not be had: reading then yields an empty
// table, and writing gives fnfErr.
std::string CreatorTablePath()
{
    FSSpec prefs;
    if (FindFolderSpec(kPreferencesFolderType, kCreateFolder, &prefs) != noErr) return std::string();
    return FSSpecPath(prefs) + "/" + kCreatorTableName;
}

// The table: one line a code, eight hexadecimal digits, a tab, the program's
// UTF-8 path.
std::map<OSType, std::string> ReadCreatorTable()
{
    std::map<OSType, std::string> table;
    std::ifstream in(CreatorTablePath());
    std::string line;
    while (std::getline(in, line)) {
        // Ten is eight digits, the tab and at least one path character. "54455854", a tab and
        // "/usr/bin/vi" give code 0x54455854 and the path from index 9 on. Lines of another shape
        // are skipped, so the next write leaves them out.
        if (line.size() < 10 || line[8] != '\t') continue;
        // end points into the code's text: it must outlive the check below.
        const std::string codeText = line.substr(0, 8);
        char* end = nullptr;
        const unsigned long code = std::strtoul(codeText.c_str(), &end, 16);
        // The parse must have used up all eight characters; a stop at a non-hexadecimal one
        // rejects the line.
        if (end == nullptr || *end != '\0') continue;
        const std::string path = line.substr(9);
        // Only absolute paths are taken, and when a code occurs twice the later line wins.
        if (!path.empty() && path[0] == '/') table[static_cast<OSType>(code)] = path;
    }
    return table;
}

OSErr WriteCreatorTable(const std::map<OSType, std::string>& table)
{
    const std::string path = CreatorTablePath();
    if (path.empty()) return fnfErr;
    std::string text;
    for (const auto& [code, app] : table) {
        char head[16];
        std::snprintf(head, sizeof head, "%08X\t", static_cast<unsigned>(code));
        text += head + app + "\n";
    }
    FSSpec file;
    const OSErr made = FSPathMakeFSSpec(path, &file);
    // fnfErr is expected before the first save, when the table does not exist yet; the spec is
    // still used to create it.
    if (made != noErr && made != fnfErr) return made;
    return WriteFile(text.data(), static_cast<long>(text.size()), file, 0, 0);
}

bool EndsWithDesktop(const std::string& path)
{
    static const std::string kExt = ".desktop";
    // The strict comparison means a bare ".desktop" is not taken for an entry, so cutting off the
    // extension never leaves an empty name.
    return path.size() > kExt.size() && path.compare(path.size() - kExt.size(), kExt.size(), kExt) == 0;
}

std::string FileURLOfPath(const std::string& path)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

// Starts the program without a shell; its exit is collected in the background.
OSErr SpawnDetached(const std::vector<std::string>& args)
{
    if (args.empty()) return paramErr;
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which must stay unchanged until the spawn call
    // returns.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // A name with a slash is run as that exact path; a bare one, as Exec lines often have, is
    // looked up through PATH.
    const bool hasSlash = args[0].find('/') != std::string::npos;
    const int rc = hasSlash ? ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ)
                            : ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return rc == ENOENT ? OSErr(fnfErr) : OSErr(ioErr);
    // Without a wait the ended child would stay a zombie for as long as this process runs. The
    // thread holds only a copy of the pid, so it can outlive this call, and it retries when a
    // signal interrupts the wait.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return noErr;
}

}  // namespace

bool AskForApp(OSType creator)
{
    FSSpec app;
    FSClearSpec(&app);
    QYObjectChooser chooser;
    if (!chooser.AskChooseOneFile(LFileTypeList(), app, SString(), SString("Choose Application"),
                                  SString("Select a program or a .desktop entry.")))
        return false;
    const std::string path = FSSpecPath(app);
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // A desktop entry is a text file that needs no execute permission; anything else must be
    // executable.
    if (!EndsWithDesktop(path) && ::access(path.c_str(), X_OK) != 0) return false;
    return RecordAppForSig(creator, app) == noErr;
}

OSType AskForAppCreator()
{
    FSSpec app;
    FSClearSpec(&app);
    QYObjectChooser chooser;
    if (!chooser.AskChooseOneFile(LFileTypeList(), app, SString(), SString("Choose Application"),
                                  SString("Select a program or a .desktop entry.")))
        return 0;
    const std::string path = FSSpecPath(app);
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    if (!EndsWithDesktop(path) && ::access(path.c_str(), X_OK) != 0) return 0;
    const std::map<OSType, std::string> table = ReadCreatorTable();
    // The map runs in ascending order, so a program recorded under several codes answers with the
    // lowest.
    for (const auto& [code, known] : table)
        if (known == path) return code;
    // Four letters or digits of the file name, the last one varied until
    // the code is free.
    std::string base = path.substr(path.find_last_of('/') + 1);
    if (EndsWithDesktop(base)) base.resize(base.size() - 8);
    std::string letters;
    // Other characters are skipped and short names padded: "gedit" gives "gedi", "vi" gives
    // "vi__".
    for (char c : base)
        if (std::isalnum(static_cast<unsigned char>(c)) && letters.size() < 4) letters += c;
    while (letters.size() < 4) letters += '_';
    static const char kVariants[] = "_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The first round tries the letters unchanged, so the '_' at index 0 only holds that place.
    // Later rounds replace the fourth letter: "gedi", then "ged0", "ged1" and so on up to "gedz".
    // The bound leaves out the terminating NUL.
    for (size_t v = 0; v + 1 < sizeof kVariants; ++v) {
        if (v > 0) letters[3] = kVariants[v];
        const OSType code = (OSType(UInt8(letters[0])) << 24) | (OSType(UInt8(letters[1])) << 16) |
                            (OSType(UInt8(letters[2])) << 8) | OSType(UInt8(letters[3]));
        if (table.count(code) != 0) continue;
        // A code that could not be saved is not handed out, since a later lookup would not find
        // it.
        return RecordAppForSig(code, app) == noErr ? code : 0;
    }
    return 0;
}

OSErr RecordAppForSig(OSType creator, const FSSpec& app)
{
    std::map<OSType, std::string> table = ReadCreatorTable();
    const std::string path = FSSpecPath(app);
    // A line break would end the entry early.
    if (path.find('\n') != std::string::npos || path.find('\r') != std::string::npos) return bdNamErr;
    if (path.empty())
        table.erase(creator);
    else
        table[creator] = path;
    return WriteCreatorTable(table);
}

OSErr FindAppFromSig(OSType creator, FSSpec* app, unsigned char* running, ProcessSerialNumber* process)
{
    // The outputs are reset before the lookup, so no error path leaves old values in them.
    if (running != nullptr) *running = false;
    if (process != nullptr) *process = ProcessSerialNumber{0, 0};
    const std::map<OSType, std::string> table = ReadCreatorTable();
    const auto it = table.find(creator);
    if (it == table.end()) {
        if (app != nullptr) FSClearSpec(app);
        return fnfErr;
    }
    FSSpec found;
    const OSErr err = FSPathMakeFSSpec(it->second, &found);
    if (err != noErr) {
        // A recorded program that no longer resolves also clears the spec, so a caller that passes
        // it on to LaunchAppWithDoc gets the desktop's default program.
        if (app != nullptr) FSClearSpec(app);
        return err;
    }
    if (app != nullptr) *app = found;
    return noErr;
}

OSErr FindAppNameFromSig(OSType creator, SString& outName)
{
    FSSpec app;
    const OSErr err = FindAppFromSig(creator, &app, nullptr, nullptr);
    if (err == noErr) {
        const std::string mac = UTF8ToMacRoman(FSSpecLeafName(app));
        outName.Assign(mac.data(), static_cast<SInt32>(mac.size()));
    }
    return err;
}

OSErr LaunchAppWithDoc(unsigned char, FSSpec* app, ProcessSerialNumber*, FSSpec* document, unsigned short,
                       unsigned short)
{
    if (document == nullptr || FSSpecIsEmpty(*document)) return paramErr;
    const std::string docPath = FSSpecPath(*document);
    if (app == nullptr || FSSpecIsEmpty(*app)) {
        const OSStatus status = QyOpenURL(FileURLOfPath(docPath));
        return status == noErr ? OSErr(noErr) : OSErr(fnfErr);
    }
    const std::string appPath = FSSpecPath(*app);
    std::vector<std::string> args;
    if (EndsWithDesktop(appPath)) {
        // A missing or malformed Exec line comes back as an empty list and ends as fnfErr, with
        // nothing started.
        args = SplitDesktopExec(DesktopEntryExec(appPath), docPath);
        if (args.empty()) return fnfErr;
    } else {
        if (::access(appPath.c_str(), X_OK) != 0) return fnfErr;
        args = {appPath, docPath};
    }
    return SpawnDetached(args);
}

// Splits and expands in a single pass. The document's path is appended to an argument already cut
// out, so spaces or quotes in it are never read as syntax. With "/tmp/a b", the value "app --in=%f
// %i" gives "app" and "--in=/tmp/a b".
std::vector<std::string> SplitDesktopExec(const std::string& exec, const std::string& documentPath)
{
    std::vector<std::string> args;
    bool sawFieldCode = false;
    size_t i = 0;
    const size_t n = exec.size();
    while (i < n) {
        while (i < n && (exec[i] == ' ' || exec[i] == '\t')) ++i;
        if (i >= n) break;
        std::string arg;
        bool dropped = false;   // only a dropped field code made this argument
        bool kept = false;
        while (i < n && exec[i] != ' ' && exec[i] != '\t') {
            const char c = exec[i];
            // Quotes may open in the middle of an argument and join the text around them. Inside
            // them spaces and percent signs are plain text, so field codes are not expanded there.
            if (c == '"') {
                ++i;
                bool closed = false;
                while (i < n) {
                    if (exec[i] == '"') {
                        closed = true;
                        ++i;
                        break;
                    }
                    if (exec[i] == '\\' && i + 1 < n &&
                        (exec[i + 1] == '"' || exec[i + 1] == '`' || exec[i + 1] == '$' || exec[i + 1] == '\\')) {
                        arg += exec[i + 1];
                        i += 2;
                        continue;
                    }
                    arg += exec[i++];
                }
                if (!closed) return {};
                // Set even for an empty pair of quotes, which thus yields an empty argument.
                kept = true;
            } else if (c == '%' && i + 1 < n) {
                const char code = exec[i + 1];
                i += 2;
                switch (code) {
                case '%': arg += '%'; kept = true; break;
                case 'f': case 'F':
                    arg += documentPath; sawFieldCode = true; kept = true; break;
                case 'u': case 'U':
                    arg += FileURLOfPath(documentPath); sawFieldCode = true; kept = true; break;
                default: dropped = true; break;   // %i %c %k and the deprecated codes
                }
            } else {
                arg += c;
                kept = true;
                ++i;
            }
        }
        // An argument made up of dropped codes alone, such as "%i", disappears instead of being
        // passed as an empty string.
        if (kept || !dropped) args.push_back(arg);
    }
    if (args.empty()) return {};
    if (!sawFieldCode) args.push_back(documentPath);
    return args;
}

std::string DesktopEntryExec(const std::string& entryPath)
{
    std::ifstream in(entryPath);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Other groups, such as those for extra desktop actions, can have Exec lines of their
            // own, which must not be picked up.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup || line.compare(0, 4, "Exec") != 0) continue;
        size_t at = 4;
        while (at < line.size() && line[at] == ' ') ++at;
        // Requiring '=' after the optional spaces rejects longer keys that merely begin with
        // "Exec".
        if (at >= line.size() || line[at] != '=') continue;
        ++at;
        while (at < line.size() && line[at] == ' ') ++at;
        // The string escapes of desktop entries.
        std::string value;
        // First of two unescaping layers; SplitDesktopExec does the second. Unknown pairs keep
        // their backslash for it: a double backslash and '$' in the file become "\$" here, and a
        // plain '$' there when inside quotes.
        for (size_t i = at; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                const char e = line[++i];
                if (e == 's') value += ' ';
                else if (e == 'n') value += '\n';
                else if (e == 't') value += '\t';
                else if (e == 'r') value += '\r';
                else if (e == '\\') value += '\\';
                else value += std::string{'\\', e};   // an Exec escape, read later
            } else {
                value += line[i];
            }
        }
        return value;
    }
    return std::string();
}
