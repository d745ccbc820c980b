// The PNG writer: its bytes pinned for the small cases, and real decoders
// (QImage, pngcheck) reading what it writes back to the input pixels.
#include "SClass/Utilities/SPNG.h"

#include "Tests/Support/ExternalTools.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string PngBytes(const SString& s)
{
    return std::string(s.Data(), static_cast<size_t>(s.Length()));
}

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TSArray<RGBColor> SolidPixels(int n, RGBColor c)
{
    TSArray<RGBColor> pixels(n);
    for (int i = 0; i < n; ++i) pixels[i] = c;
    return pixels;
}

TSArray<RGBColor> NoisePixels(int w, int h, unsigned seed)
{
    std::mt19937 gen(seed);
    TSArray<RGBColor> pixels(w * h);
    for (int i = 0; i < w * h; ++i) {
        const auto r = gen();
        // Full 16-bit components: only the high byte may reach the file.
        pixels[i] = RGBColor{static_cast<UInt16>(r), static_cast<UInt16>(r >> 8), static_cast<UInt16>(r >> 16)};
    }
    return pixels;
}

// Decodes through QImage and compares every pixel with the input's high bytes.
void ExpectDecodesTo(const SString& png, const TSArray<RGBColor>& pixels, int w, int h)
{
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.Data()), png.Length(), "PNG"));
    ASSERT_EQ(image.width(), w);
    ASSERT_EQ(image.height(), h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const RGBColor& c = pixels[y * w + x];
            const QRgb p = image.pixel(x, y);
            if (qRed(p) != c.red >> 8 || qGreen(p) != c.green >> 8 || qBlue(p) != c.blue >> 8) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

void ExpectPngcheckPasses(const SString& png, const std::string& name)
{
    const std::string tool = exttools::FindTool("pngcheck");
    if (tool.empty()) GTEST_SKIP() << "pngcheck is not installed";
    const auto path = exttools::WriteOutputFile(exttools::OutputDir("picture_exports") / name,
        png.Data(), static_cast<size_t>(png.Length()));
    const auto run = exttools::RunTool({tool, "-v", path.string()}, exttools::ToolOutput::kStdoutAndStderr);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("No errors detected"), std::string::npos) << run.output;
}

}  // namespace

TEST(SPNG, CrcIsTheStandardOne)
{
    char check[] = "123456789";
    EXPECT_EQ(SPNG::ComputeCRC(check, 9), 0xCBF43926UL);
    // A running CRC is left alone when there is nothing to add.
    EXPECT_EQ(SPNG::Update_CRC(0x1234UL, reinterpret_cast<unsigned char*>(check), 0), 0x1234UL);
    EXPECT_EQ(SPNG::Update_CRC(0x1234UL, reinterpret_cast<unsigned char*>(check), -5), 0x1234UL);
    ASSERT_NE(SPNG::crc_Table, nullptr);
    EXPECT_EQ(SPNG::crc_Table[1], 0x77073096UL);
    EXPECT_EQ(SPNG::crc_Table[255], 0x2D02EF8DUL);

    // The running update is the table rule byte by byte, from any start value
    // and in pieces of any length (the fast path works several bytes at once).
    std::vector<unsigned char> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 131 + 7);
    for (const unsigned long start : {0UL, 0xFFFFFFFFUL, 0x1234ABCDUL}) {
        unsigned long byTable = start;
        for (unsigned char b : bytes) byTable = SPNG::crc_Table[(byTable ^ b) & 0xFF] ^ (byTable >> 8);
        unsigned long inPieces = start;
        size_t at = 0;
        for (const int n : {1, 7, 8, 3, 64, 917}) {
            inPieces = SPNG::Update_CRC(inPieces, bytes.data() + at, n);
            at += static_cast<size_t>(n);
        }
        ASSERT_EQ(at, bytes.size());
        EXPECT_EQ(inPieces, byTable) << start;
        EXPECT_EQ(SPNG::Update_CRC(start, bytes.data(), 1000), byTable) << start;
    }
}

TEST(SPNG, OneBlackPixelIsPinnedByItsBytes)
{
    auto pixels = SolidPixels(1, RGBColor{0, 0, 0});
    Rect r{0, 0, 1, 1};
    RGBColor key{0xFFFF, 0xFFFF, 0xFFFF};
    SString out("x");   // appended to, not replaced
    ASSERT_TRUE(SPNG::ConstructPNG(pixels, r, out, false, key));
    EXPECT_EQ(Hex(PngBytes(out)),
              "78"                                          // the text that was there
              "89504e470d0a1a0a"                            // signature
              "0000000d49484452000000010000000108020000"    // IHDR 1 x 1, 8, 2, 0, 0, 0
              "00907753de"                                  //   its CRC
              "0000000c49444154780163606060000000040001"    // IDAT: zlib of 0, 0, 0, 0
              "e4948406"                                    //   its CRC
              "0000000049454e44ae426082");                  // IEND
}

TEST(SPNG, TransparentKeyStandsBetweenHeaderAndData)
{
    auto pixels = SolidPixels(1, RGBColor{0, 0, 0});
    Rect r{0, 0, 1, 1};
    RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    SString out;
    ASSERT_TRUE(SPNG::ConstructPNG(pixels, r, out, true, white));
    const std::string bytes = PngBytes(out);
    // Signature 8 + IHDR 25, then tRNS.
    ASSERT_GT(bytes.size(), 33u + 18u);
    EXPECT_EQ(Hex(bytes.substr(33, 18)), "00000006" "74524e53" "00ff00ff00ff" "37581b7d");
    EXPECT_EQ(bytes.substr(33 + 18 + 4, 4), "IDAT");
    ExpectPngcheckPasses(out, "spng_key.png");
}

TEST(SPNG, ImagesDecodeToTheirPixels)
{
    struct Case {
        const char* name;
        Rect r;
        unsigned seed;
    };
    const Case cases[] = {
        {"spng_1x7.png", {0, 0, 7, 1}, 1},
        {"spng_13x1.png", {0, 0, 1, 13}, 2},
        {"spng_offset.png", {-20, 40, 17, 83}, 3},   // any origin: only the sides count
        {"spng_noise.png", {0, 0, 240, 320}, 4},    // incompressible: deflate grows it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.r.right - c.r.left;
        const int h = c.r.bottom - c.r.top;
        auto pixels = NoisePixels(w, h, c.seed);
        Rect r = c.r;
        RGBColor key{};
        SString out;
        ASSERT_TRUE(SPNG::ConstructPNG(pixels, r, out, false, key));
        ExpectDecodesTo(out, pixels, w, h);
        ExpectPngcheckPasses(out, c.name);
    }
}

TEST(SPNG, NoisyImageIsNotLost)
{
    // Random bytes do not shrink: the compressed stream is larger than the raw rows.
    const int w = 500, h = 400;
    auto pixels = NoisePixels(w, h, 99);
    Rect r{0, 0, static_cast<SInt16>(h), static_cast<SInt16>(w)};
    RGBColor key{};
    SString out;
    ASSERT_TRUE(SPNG::ConstructPNG(pixels, r, out, false, key));
    EXPECT_GT(out.Length(), (3 * w + 1) * h);
    ExpectDecodesTo(out, pixels, w, h);
}

TEST(SPNG, ImpossibleSizesGiveNoImage)
{
    struct Case {
        const char* what;
        Rect r;
        int pixelCount;
    };
    const Case cases[] = {
        {"zero width", {0, 5, 10, 5}, 0},
        {"negative height", {10, 0, 0, 10}, 100},
        {"fewer pixels than the sides", {0, 0, 10, 10}, 99},
        {"more pixels than the sides", {0, 0, 2, 2}, 5},
        {"no pixels", {0, 0, 3, 3}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto pixels = SolidPixels(c.pixelCount, RGBColor{0, 0, 0});
        Rect r = c.r;
        RGBColor key{};
        SString out("kept");
        EXPECT_FALSE(SPNG::ConstructPNG(pixels, r, out, true, key));
        EXPECT_EQ(PngBytes(out), "kept");
    }
}
