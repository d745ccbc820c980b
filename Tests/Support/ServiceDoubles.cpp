#include "Tests/Support/ServiceDoubles.h"

#include <filesystem>

IFailedCheckService::Choice FailedCheckDouble::ReportFailedCheck(const std::string& expression,
                                                                 const std::string& file,
                                                                 int32_t line)
{
    reports.push_back({expression, file, line});
    return answer;
}

FailedCheckDouble& TheFailedCheckDouble()
{
    static FailedCheckDouble sDouble;
    return sDouble;
}

void InstallServiceDoubles()
{
    FailedCheckService::Install(&TheFailedCheckDouble());
}

std::string SourceDir() { return QY_SOURCE_DIR; }

std::string SharedDataDir()
{
    std::filesystem::path p = std::filesystem::path(QY_SOURCE_DIR) / ".." / "shared" / "data";
    std::error_code ec;
    return std::filesystem::is_directory(p, ec) ? std::filesystem::canonical(p, ec).string()
                                                : std::string();
}
