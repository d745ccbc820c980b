#pragma once
// Shared by the one-parameter histogram tests: counts as a vector, the
// failed-check expectation, and a real FCS file parsed into a sample.
#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace histtest {

inline std::vector<SInt32> CountsOf(const GHistogram& h)
{
    std::vector<SInt32> counts;
    for (SInt32 i = 0; i < h.GetNBuckets(); ++i)
        counts.push_back(h.EventsAt(i));
    return counts;
}

// Runs the call and expects the failed internal check of that expression.
inline void ExpectFailedCheck(const char* expression, const std::function<void()>& call)
{
    InstallServiceDoubles();
    TheFailedCheckDouble().reports.clear();
    try {
        call();
        ADD_FAILURE() << "no failed check";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), 9932);
    }
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, expression);
}

// The file of the real test data's fcs folder, parsed with its events;
// Parsed() is false when the real test data are absent.
class SharedFCSFile {
public:
    explicit SharedFCSFile(const std::string& name)
    {
        const std::string dir = RealDataDir().empty() ? "" : RealDataDir() + "/fcs";
        fPath = dir + "/" + name;
        if (dir.empty() || !std::filesystem::exists(fPath))
            return;
        InstallServiceDoubles();
        FSSpec spec;
        FSPathMakeFSSpec(fPath, &spec);
        fStream = std::make_unique<FCSFileStream>(spec, &fSample);
        fStream->Open();
        fParseResult = fStream->Parse(true, 0, false);
    }
    bool Available() const { return fStream != nullptr; }
    SInt16 ParseResult() const { return fParseResult; }
    FCSFileStream& Stream() { return *fStream; }
    std::string ReferencePath() const
    {
        const std::filesystem::path p(fPath);
        return (p.parent_path() / "reference" / (p.filename().string() + ".json")).string();
    }

private:
    std::string fPath;
    FWorkspace fWorkspace;
    FSample fSample{&fWorkspace};
    std::unique_ptr<FCSFileStream> fStream;
    SInt16 fParseResult = -1;
};

inline const char kSystemIIFile[] = "System_II_listmode_with_extra_info_in_bits_D10-D15.LMD";

}  // namespace histtest
