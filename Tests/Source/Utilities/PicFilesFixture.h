#pragma once
// What the picture-file tests share: a fresh folder for each test, a
// preferences double installed, a small picture of two blocks, and the
// files and folders they write read back.
#include "Platform/QuickTime/QTGraphicsExporters.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pictest {

inline std::string PicFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void PicFileWrite(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The names in a folder, sorted.
inline std::vector<std::string> PicFolderNames(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The picture drawn into a 32-bit world of w x v over white, as 0xRRGGBB.
inline std::vector<UInt32> PicDrawnRGB(PicHandle h, SInt16 w, SInt16 v)
{
    World world(w, v);
    Rect bounds = world.Bounds();
    ::DrawPicture(h, &bounds);
    const std::vector<UInt16> rgb = world.Pixels();
    std::vector<UInt32> out;
    for (size_t i = 0; i < rgb.size(); i += 3)
        out.push_back(UInt32(rgb[i] >> 8) << 16 | UInt32(rgb[i + 1] >> 8) << 8 | UInt32(rgb[i + 2] >> 8));
    return out;
}

// The image formats a picture is exported in, and how the file reads back.
struct PicExportFormat {
    OSType format;
    const char* extension;
    const char* readerFormat;
    bool lossless;
};
inline constexpr PicExportFormat kPicExportFormats[] = {
    {'PNGf', "png", "png", true},
    {'BMPf', "bmp", "bmp", true},
    {'TIFF', "tif", "tiff", true},
    {'JPEG', "jpg", "jpeg", false},
};

// The exported file reads back in its format at w x h; a lossless one as
// drawn, pixel for pixel. outPixels: what was read, as 0xRRGGBB. Call it
// inside ASSERT_NO_FATAL_FAILURE.
inline void PicExpectReadsBack(const std::filesystem::path& file, const PicExportFormat& format, int w, int h,
                               const std::vector<UInt32>& drawn, std::vector<UInt32>& outPixels)
{
    QTReadBackImage image;
    ASSERT_TRUE(QTReadImageFile(file.string().c_str(), image));
    EXPECT_EQ(image.format, format.readerFormat);
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    if (format.lossless) {
        EXPECT_EQ(image.pixels, drawn);
    }
    outPixels = image.pixels;
}

// Each test gets <parent>/<test name>, emptied, and Prefs as the
// preferences service; file faults armed by the test are disarmed after it.
template <class Prefs>
class PicFilesFixture : public ::testing::Test {
protected:
    explicit PicFilesFixture(std::filesystem::path inParent) : fParent(std::move(inParent)) {}

    void SetUp() override
    {
        InstallServiceDoubles();
        fOldPrefs = PreferencesService::Install(&fPrefs);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        fDir = fParent / info->name();
        std::filesystem::remove_all(fDir);
        std::filesystem::create_directories(fDir);
    }
    void TearDown() override
    {
        QyDisarmFileFaults();
        PreferencesService::Install(fOldPrefs);
    }

    FSSpec SpecOf(const std::string& name) const
    {
        FSSpec spec;
        FSPathMakeFSSpec((fDir / name).string(), &spec);
        return spec;
    }

    // 40 x 30: a red block and a blue frame on white.
    static std::unique_ptr<Pic> BlockPic()
    {
        auto pic = std::make_unique<Pic>("blocks");
        Rect frame{0, 0, 30, 40};
        {
            StPicOpen open(pic.get(), frame);
            Rect red{5, 5, 20, 30};
            sPicGraph.RGBForeColor(&kRed);
            sPicGraph.PaintRect(&red);
            Rect blue{2, 22, 28, 38};
            sPicGraph.RGBForeColor(&kBlue);
            sPicGraph.FrameRect(&blue);
        }
        return pic;
    }

    Prefs fPrefs;
    IPreferencesService* fOldPrefs = nullptr;
    std::filesystem::path fParent;
    std::filesystem::path fDir;
};

}  // namespace pictest
