#pragma once
// What the picture-export tests share: a folder under the build folder for
// the files they write, and the outside tools (xmllint, rsvg-convert,
// pngcheck ...) run on those files with an argument vector, never a shell.
#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace picexport {

// <build folder>/picture_exports, made when missing.
inline std::filesystem::path OutputDir()
{
    auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "picture_exports";
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::filesystem::path WriteOutputFile(const std::string& name, const char* data, size_t n)
{
    const auto path = OutputDir() / name;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(data, static_cast<std::streamsize>(n));
    return path;
}

// The tool's full path on PATH, or "" when it is not installed.
inline std::string FindTool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromUtf8(name)).toStdString();
}

struct ToolRun {
    int exitCode = -1;
    std::string output;   // standard output and error together
};

inline ToolRun RunTool(const std::string& program, const std::vector<std::string>& args)
{
    QStringList list;
    for (const auto& a : args) list << QString::fromStdString(a);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromStdString(program), list);
    ToolRun run;
    if (!p.waitForStarted() || !p.waitForFinished(120000)) return run;
    run.output = p.readAll().toStdString();
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return run;
}

}  // namespace picexport
