// The TEXT segments of the real FCS files in the real test data folder, read by
// the keyword header alone, against the independently computed reference
// keywords where they exist.
#include "Source/FCSAndRelated/FFCSHeader.h"

#include "SClass/Strings/SString.h"
#include "Tests/Source/FCSAndRelated/FCSRealFileSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "Tests/Support/TestHelpers.h"

namespace fs = std::filesystem;
using namespace FCSRealFiles;

namespace {

// Offsets of the HEADER's TEXT fields (blank fields are 0).
bool HeaderTextRange(const std::string& file, size_t base, long& begin, long& end)
{
    if (file.size() < base + 58 || file.compare(base, 3, "FCS") != 0)
        return false;
    begin = std::strtol(file.substr(base + 10, 8).c_str(), nullptr, 10);
    end = std::strtol(file.substr(base + 18, 8).c_str(), nullptr, 10);
    return begin > 0 && end >= begin && base + static_cast<size_t>(end) < file.size();
}

std::unique_ptr<FFCSHeader> ParseText(const std::string& file, size_t base, long begin, long end)
{
    SString text(file.data() + base + begin, static_cast<SInt32>(end - begin + 1));
    return std::make_unique<FFCSHeader>(text);
}

// The keywords in the array's current order.
std::vector<std::string> Keys(const FFCSHeader& header)
{
    std::vector<std::string> out;
    SString key, value;
    for (UInt32 i = 1; i <= header.GetCount(); ++i) {
        header.GetKeyVal(header.EntryAt(static_cast<ArrayIndexT>(i)), key, value);
        out.push_back(Str(key));
    }
    return out;
}

std::vector<fs::path> DataFiles(const fs::path& folder)
{
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().parent_path().filename() == "reference")
            continue;
        out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(FFCSHeaderFilesTest, EveryDataSetTextReadsAndWritesBackTheSame)
{
    std::string shared = RealDataDir();
    if (shared.empty())
        QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    fs::path folder = fs::path(shared) / "fcs";
    int dataSets = 0;
    for (const fs::path& path : DataFiles(folder)) {
        std::string file = ReadFile(path);
        size_t base = 0;
        for (int set = 0; set < 8; ++set) {
            long begin = 0, end = 0;
            if (!HeaderTextRange(file, base, begin, end))
                break;
            SCOPED_TRACE(path.filename().string() + " data set " + std::to_string(set));
            ++dataSets;
            auto header = ParseText(file, base, begin, end);
            EXPECT_EQ(header->GetSeparator(), file[base + begin]);
            // The header's own sort orders as the comparator does.
            FFCSHeader byComparator(*header);
            byComparator.LArray::Sort();
            header->Sort();
            EXPECT_EQ(Keys(*header), Keys(byComparator));
            SString par, tot;
            EXPECT_TRUE(header->GetKeywordValue(SString("$PAR"), par));
            EXPECT_GT(std::atoi(Str(par).c_str()), 0);
            EXPECT_TRUE(header->GetKeywordValue(SString("$TOT"), tot));

            // The written TEXT reads back to the same pairs in the same order
            // (an empty value is written as one space).
            SString written;
            header->GetHeader(written);
            std::vector<std::pair<std::string, std::string>> before, after;
            SString key, value;
            for (UInt32 i = 1; i <= header->GetCount(); ++i) {
                header->GetKeyVal(header->EntryAt(static_cast<ArrayIndexT>(i)), key, value);
                before.emplace_back(Str(key), value.IsEmpty() ? std::string(" ") : Str(value));
            }
            FFCSHeader again(written);
            for (UInt32 i = 1; i <= again.GetCount(); ++i) {
                again.GetKeyVal(again.EntryAt(static_cast<ArrayIndexT>(i)), key, value);
                after.emplace_back(Str(key), Str(value));
            }
            EXPECT_EQ(after, before);

            SString next;
            long nextData = 0;
            if (header->GetKeywordValue(SString("$NEXTDATA"), next))
                nextData = std::strtol(Str(next).c_str(), nullptr, 10);
            if (nextData <= 0 || base + static_cast<size_t>(nextData) >= file.size())
                break;
            base += static_cast<size_t>(nextData);
        }
    }
    EXPECT_GE(dataSets, 30);
}

TEST(FFCSHeaderFilesTest, KeywordsEqualTheReferenceValues)
{
    std::string shared = RealDataDir();
    if (shared.empty())
        QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    fs::path folder = fs::path(shared) / "fcs";
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(folder / "reference")) {
        std::string name = entry.path().filename().string();
        if (name.size() < 5 || name.substr(name.size() - 5) != ".json" || name.find("spillover") != std::string::npos)
            continue;
        fs::path dataPath = folder / name.substr(0, name.size() - 5);
        if (!fs::exists(dataPath))
            continue;
        SCOPED_TRACE(name);
        Json root;
        ASSERT_TRUE(JsonReader(ReadFile(entry.path())).Read(root));
        const Json* sets = root.Find("datasets");
        ASSERT_NE(sets, nullptr);
        std::string file = ReadFile(dataPath);
        for (const Json& set : sets->items) {
            size_t base = static_cast<size_t>(set.Find("offset_in_file")->number);
            const Json* offsets = set.Find("header_offsets");
            long begin = static_cast<long>(offsets->items[0].number);
            long end = static_cast<long>(offsets->items[1].number);
            auto header = ParseText(file, base, begin, end);
            EXPECT_EQ(static_cast<unsigned char>(header->GetSeparator()), set.Find("delimiter_byte")->number);
            const Json* keywords = set.Find("keywords");
            ASSERT_NE(keywords, nullptr);
            EXPECT_EQ(header->GetCount(), keywords->members.size());
            for (const auto& [key, value] : keywords->members) {
                SString got;
                EXPECT_TRUE(header->GetKeywordValue(SString(key.data(), static_cast<SInt32>(key.size())), got)) << key;
                EXPECT_EQ(Str(got), StripControl(value.text)) << key;
            }
            ++compared;
        }
    }
    EXPECT_EQ(compared, 6);
}

TEST(FFCSHeaderFilesTest, EmptyValuesAsDoubledDelimitersFollowStrictEscaping)
{
    std::string shared = RealDataDir();
    if (shared.empty())
        QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    std::string file = ReadFile(fs::path(shared) / "fcs" / "0877408774.B08");
    long begin = 0, end = 0;
    ASSERT_TRUE(HeaderTextRange(file, 0, begin, end));
    auto header = ParseText(file, 0, begin, end);
    // "\$P3S\\$P4S\\$P6N\FL1-A\" reads as one keyword holding delimiters.
    SString value;
    EXPECT_TRUE(header->GetKeywordValue(SString("$P3S\\$P4S\\$P6N"), value));
    EXPECT_EQ(Str(value), "FL1-A");
    // The TEXT ends in a doubled delimiter: its last keyword has no value.
    EXPECT_TRUE(header->GetKeywordValue(SString("&10Analysis Doc.\\"), value));
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(header->GetCount(), 139u);
}
