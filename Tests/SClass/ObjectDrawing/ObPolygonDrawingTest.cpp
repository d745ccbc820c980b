/*
 * Draws polygons and judges them either by sampling pixels of an offscreen world or by searching
 * the bytes of a recorded picture for drawing codes. Square builds the polygons. OffscreenCanvas
 * makes its world the current port, so it has to exist before DrawSelf is called and stay alive
 * while pixels are read. The recording tests use a StPicOpen scope instead and read the Pic once
 * that scope has ended.
 */
#include "SClass/ObjectDrawing/ObPolygon.h"

#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Tests/SClass/ObjectDrawing/ObPolygonTestSupport.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace polygontest;

namespace {

// Serves both as the background and as the expected value of a pixel that nothing has touched.
const RGBColor kPlainWhite{65535, 65535, 65535};

// A white 320 x 320 offscreen world, current for the test's life.
class OffscreenCanvas {
public:
    OffscreenCanvas()
    {
        // Saved before the port is switched, so the destructor can put back what was current.
        GetGWorld(&fSavedPort, &fSavedDevice);
        const Rect r{0, 0, 320, 320};
        NewGWorld(&fWorld, 32, &r, nullptr, nullptr, 0);
        SetGWorld(fWorld, nullptr);
        // EraseRect paints with the back colour, so this has to come first for the world to start
        // out white.
        RGBBackColor(&kPlainWhite);
        EraseRect(&r);
    }
    ~OffscreenCanvas()
    {
        // The old port is restored before disposal, so the current port is never a world that is
        // already gone.
        SetGWorld(fSavedPort, fSavedDevice);
        DisposeGWorld(fWorld);
    }
    // Reads from the current port, not from fWorld directly, so the canvas must still be the
    // current one.
    RGBColor At(SInt16 h, SInt16 v)
    {
        RGBColor c;
        GetCPixel(h, v, &c);
        return c;
    }

private:
    GWorldPtr fWorld = nullptr;
    CGrafPtr fSavedPort = nullptr;
    GDHandle fSavedDevice = nullptr;
};

// Accepts any list of corners despite the name; the recording tests pass three.
std::unique_ptr<ObPolygon> Square(std::vector<Point> pts)
{
    auto p = std::make_unique<ObPolygon>(SInt32(kObPolygonType), SDimension16{256, 256});
    p->Select(false);
    p->SetVertices(pts.data(), SInt32(pts.size()));
    return p;
}

}  // namespace

TEST(ObPolygonDrawing, OutlineColoursAndPinning)
{
    struct Case {
        const char* what;
        bool ownColour;
        const RGBColor* override;
        RGBColor outline;
    };
    const Case cases[] = {
        {"own line colour", true, nullptr, kRed},
        {"override ignored with own colours", true, &kBlue, kRed},
        {"override without own colours", false, &kBlue, kBlue},
        {"no colours: black", false, nullptr, RGBColor{0, 0, 0}},
    };
    // Each case gets a fresh canvas, so no pixel carries over from the one before.
    for (const Case& c : cases) {
        OffscreenCanvas canvas;
        auto p = Square({P(50, 50), P(150, 50), P(150, 150), P(50, 150)});
        if (c.ownColour)
            p->SetLineColor(kRed);
        // DrawSelf takes a non-const pointer, hence the local copy. Without an override a null
        // pointer is passed and this value goes unused.
        RGBColor override = c.override ? *c.override : gColorOfNoFill;
        p->DrawSelf(c.override ? &override : nullptr, 1, 0, 0);
        // The samples are the middle of the top edge, the middle of the right edge and the centre.
        EXPECT_TRUE(canvas.At(100, 50) == c.outline) << c.what;
        EXPECT_TRUE(canvas.At(150, 100) == c.outline) << c.what;
        EXPECT_TRUE(canvas.At(100, 100) == kPlainWhite) << c.what;   // no fill without tint
    }

    // The outline is pinned to the 256 x 256 frame of the vertex set.
    OffscreenCanvas canvas;
    auto wide = Square({P(100, 100), P(300, 100), P(300, 200), P(100, 200)});
    wide->SetLineColor(kRed);
    wide->DrawSelf(nullptr, 1, 0, 0);
    // The top edge runs from 100 to 300 but the frame stops at 256, so 250 is red and 280 is still
    // white.
    EXPECT_TRUE(canvas.At(250, 100) == kRed);
    EXPECT_TRUE(canvas.At(280, 100) == kPlainWhite);
    // An edge wholly beyond the frame is not drawn at all.
    EXPECT_TRUE(canvas.At(255, 150) == kPlainWhite);
    // The right edge at 300 appears neither in its own place nor pulled in to the border at 255,
    // while the left edge at 100 is drawn as usual.
    EXPECT_TRUE(canvas.At(300, 150) == kPlainWhite);
    EXPECT_TRUE(canvas.At(100, 150) == kRed);
}

TEST(ObPolygonDrawing, TintFillsTheInsideOrTheOutside)
{
    struct Case {
        bool negated;
        bool insideTinted, outsideTinted;
    };
    for (const Case& c : {Case{false, true, false}, Case{true, false, true}}) {
        OffscreenCanvas canvas;
        auto p = Square({P(50, 50), P(150, 50), P(150, 150), P(50, 150)});
        p->SetFillColor(kBlue);
        p->SetTinting(true);
        p->SetNegation(c.negated);
        p->DrawSelf(nullptr, 1, 0, 0);
        // Any colour other than white counts as tinted, so the exact shade is left open.
        EXPECT_EQ(!(canvas.At(100, 100) == kPlainWhite), c.insideTinted) << c.negated;
        // The point (200, 200) is outside the square but within the 256 frame, so only negation
        // tints it. (300, 300) is beyond the frame and stays white either way.
        EXPECT_EQ(!(canvas.At(200, 200) == kPlainWhite), c.outsideTinted) << c.negated;
        EXPECT_TRUE(canvas.At(300, 300) == kPlainWhite) << "outside the frame";
    }
}

TEST(ObPolygonDrawing, RecordedAsOneGroupWithAPath)
{
    auto p = Square({P(50, 50), P(150, 50), P(150, 150)});
    Pic pic;
    Rect frame{0, 0, 256, 256};
    {
        // Recording lasts until the end of this block, and the record is read after it.
        StPicOpen open(&pic, frame);
        p->DrawSelf(nullptr, 1, 0, 0);
    }
    const SString& record = pic.GetRecord();
    const std::string bytes(record.Data(), size_t(record.Length()));
    // A code is two characters packed into 16 bits, high byte first in the record.
    auto code = [](UInt16 c) {
        const char s[2] = {char(c >> 8), char(c & 0xFF)};   // the two characters
        return std::string(s, 2);
    };
    const size_t group = bytes.find(code(spg_startGroup));
    const size_t path = bytes.find(code(spg_InitiatePath));
    // Searched from the back to find the last group end, which must follow the path.
    const size_t end = bytes.rfind(code(spg_endGroup));
    ASSERT_NE(group, std::string::npos);
    ASSERT_NE(path, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(group, path);
    EXPECT_LT(path, end);
}

TEST(ObPolygonDrawing, VertexNumbersAreTextOfTheRecord)
{
    auto p = Square({P(50, 50), P(150, 50), P(150, 150)});
    Pic pic;
    Rect frame{0, 0, 256, 256};
    {
        StPicOpen open(&pic, frame);
        RGBColor black{0, 0, 0};
        p->DrawVertexInfo(black);
    }
    const SString& record = pic.GetRecord();
    const std::string bytes(record.Data(), size_t(record.Length()));
    const std::string text{char(spg_drawText >> 8), char(spg_drawText & 0xFF)};
    size_t count = 0;
    // Moves on one byte after each hit. The triangle should give three texts, one for each vertex.
    for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1))
        ++count;
    EXPECT_EQ(count, 3u);
}
