/*
 * Gives tests a drawing target and two ways to check a recording: by its bytes and by the pixels
 * it plays back to. A World saves the current port, stays current for its lifetime and hands out
 * its pixels for comparison. Bytes builds the string a record should hold, and RecordOf supplies
 * the real one. Replay walks a record from the front and turns its opcodes into direct port calls,
 * which land in whatever world is current at that moment.
 */
#pragma once
// Shared by the drawing-layer, picture and string-drawing tests: small
// offscreen worlds, their pixels, expected record bytes, and a player that
// draws an opcode record back with the drawing port.
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pictest {

// A world made current for the test's scope, white, with a fresh pen and
// text state (as a recording starts with).
class World {
public:
    explicit World(SInt16 w, SInt16 h, SInt16 depth = 32)
    {
        // The old port and device are read before the new world becomes current; the destructor
        // puts them back. Worlds therefore have to end in the reverse order of their creation.
        GetGWorld(&fSavedPort, &fSavedDevice);
        fBounds = Rect{0, 0, h, w};
        EXPECT_EQ(NewGWorld(&fWorld, depth, &fBounds, nullptr, nullptr, 0), noErr);
        SetGWorld(fWorld, nullptr);
        const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
        PenNormal();
        RGBForeColor(&black);
        // EraseRect fills with the background colour, so white has to be set before the erase
        // below.
        RGBBackColor(&white);
        TextFont(0);
        TextSize(0);
        TextFace(normal);
        TextMode(srcOr);
        EraseRect(&fBounds);
    }
    ~World()
    {
        // The saved port is restored first, so the disposed world is not left as the current one.
        SetGWorld(fSavedPort, fSavedDevice);
        DisposeGWorld(fWorld);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    GWorldPtr Get() const { return fWorld; }
    Rect Bounds() const { return fBounds; }
    void MakeCurrent() const { SetGWorld(fWorld, nullptr); }

    // Every pixel, row by row, as (red, green, blue) triples.
    std::vector<UInt16> Pixels() const
    {
        // GetCPixel reads the current port, so the world is made current for the loop and the
        // caller's port is put back after it. Positions are local coordinates taken from the
        // bounds at construction, so an origin moved by a test has to be back at (0, 0). A 100 x
        // 100 world gives 30000 values.
        CGrafPtr port;
        GDHandle device;
        GetGWorld(&port, &device);
        SetGWorld(fWorld, nullptr);
        std::vector<UInt16> out;
        for (SInt16 v = fBounds.top; v < fBounds.bottom; ++v)
            for (SInt16 h = fBounds.left; h < fBounds.right; ++h) {
                RGBColor c;
                GetCPixel(h, v, &c);
                out.insert(out.end(), {c.red, c.green, c.blue});
            }
        SetGWorld(port, device);
        return out;
    }
    // Pixels that are not white.
    int CountMarked() const
    {
        const std::vector<UInt16> p = Pixels();
        int n = 0;
        for (size_t i = 0; i < p.size(); i += 3)
            if (p[i] != 0xFFFF || p[i + 1] != 0xFFFF || p[i + 2] != 0xFFFF) ++n;
        return n;
    }

private:
    GWorldPtr fWorld = nullptr;
    Rect fBounds{};
    CGrafPtr fSavedPort = nullptr;
    GDHandle fSavedDevice = nullptr;
};

// The folder beside the test executable where tests leave the pictures
// they draw for a person to look at ("graphs"), created when missing.
inline std::filesystem::path PicturesDir()
{
    // The folder is found through the /proc/self/exe link; where that link can't be read,
    // read_symlink throws.
    const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "graphs";
    std::filesystem::create_directories(dir);
    return dir;
}

// Writes the world as <PicturesDir()>/<name>.
inline bool SavePNG(const World& world, const std::string& name)
{
    return QySaveGWorldPNG(world.Get(), (PicturesDir() / name).string().c_str());
}

inline std::string RecordOf(const SPicGraphObject& pic)
{
    // Built with an explicit length because a record can hold zero bytes.
    return std::string(pic.GetRecord().Data(), static_cast<size_t>(pic.GetRecord().Length()));
}

// Expected record bytes, in the machine's own order as the record keeps them.
class Bytes {
public:
    Bytes& Code(const char* code)
    {
        fBytes.append(code, 2);
        return *this;
    }
    // Appends the raw bytes of the value, so its type sets the width: UInt8(0) adds one byte, 0.5f
    // four, an RGBColor six. A plain int literal would add four, which is why 16-bit operands go
    // through S16.
    template <class T>
    Bytes& operator<<(const T& value)
    {
        fBytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
        return *this;
    }
    Bytes& Text(const std::string& text)
    {
        fBytes += text;
        return *this;
    }
    Bytes& S16(SInt16 v) { return *this << v; }
    Bytes& S32(SInt32 v) { return *this << v; }
    Bytes& R(SInt16 top, SInt16 left, SInt16 bottom, SInt16 right) { return *this << Rect{top, left, bottom, right}; }
    const std::string& str() const { return fBytes; }

private:
    std::string fBytes;
};

// The "GO" entry of an untitled picture over r, and the matching "GC".
inline std::string Opening(const Rect& r, const std::string& title = "")
{
    // An untitled opening is 2 + 8 + 4 = 14 bytes and an untitled closing 2 + 4 = 6.
    return Bytes().Code("GO").R(r.top, r.left, r.bottom, r.right).S32(static_cast<SInt32>(title.size())).Text(title).str();
}
inline std::string Closing(const std::string& title = "")
{
    return Bytes().Code("GC").S32(static_cast<SInt32>(title.size())).Text(title).str();
}

// Draws an opcode record with the drawing port, unrecorded. Embedded
// pictures are played in place (the tests embed them at their own frames).
inline void Replay(SPicGraphObject& rec)
{
    // Returns the bytes it passes over, so it also serves to fetch text and picture data. A zero
    // or negative count reads nothing and gives an empty string.
    auto skip = [&rec](SInt32 n) {
        std::string buf(static_cast<size_t>(std::max(n, 0)), '\0');
        if (n > 0) rec.ReadBytes(buf.data(), n);
        return buf;
    };
    rec.fPosition = 0;
    while (!rec.AtEnd()) {
        // An entry's operands must be consumed in full even where nothing is drawn, or the next
        // ReadCode would start in the middle of them.
        const UInt16 code = rec.ReadCode();
        SInt16 a = 0, b = 0;
        Rect r{};
        RGBColor c{};
        switch (code) {
        case spg_openPict: {
            SInt32 n;
            rec >> r >> n;
            skip(n);
            break;
        }
        case spg_closePict:
        case spg_debugText: {
            SInt32 n;
            rec >> n;
            skip(n);
            break;
        }
        // The record keeps the origin negated and horizontal first: an entry of 10, 20 becomes
        // SetOrigin(-10, -20).
        case spg_SetOrigin:
        case spg_ResetOrigin: rec >> a >> b; ::SetOrigin(static_cast<SInt16>(-a), static_cast<SInt16>(-b)); break;
        case spg_Line: rec >> a >> b; ::Line(a, b); break;
        case spg_LineTo: rec >> a >> b; ::LineTo(a, b); break;
        case spg_spgMoveTo: rec >> a >> b; ::MoveTo(a, b); break;
        case spg_spgMove: rec >> a >> b; ::Move(a, b); break;
        case spg_foreColor: rec >> c; ::RGBForeColor(&c); break;
        case spg_backColor: rec >> c; ::RGBBackColor(&c); break;
        case spg_paintPoly:
        case spg_framePoly: {
            PolyHandle p = nullptr;
            // Reading creates a polygon, so it is released here after use.
            rec >> p;
            if (code == spg_paintPoly) ::PaintPoly(p); else ::FramePoly(p);
            KillPoly(p);
            break;
        }
        case spg_paintRect: rec >> r; ::PaintRect(&r); break;
        case spg_frameRect: rec >> r; ::FrameRect(&r); break;
        case spg_eraseRect: rec >> r; ::EraseRect(&r); break;
        case spg_paintOval: rec >> r; ::PaintOval(&r); break;
        case spg_frameOval: rec >> r; ::FrameOval(&r); break;
        case spg_paintArc: rec >> r >> a >> b; ::PaintArc(&r, a, b); break;
        case spg_penNormal: ::PenNormal(); break;
        case spg_penSize: rec >> a >> b; ::PenSize(a, b); break;
        case spg_penMode: rec >> a; ::PenMode(a); break;
        case spg_hairline: {
            float w;
            rec >> w;
            break;
        }
        case spg_drawText: {
            rec >> a;
            const std::string text = skip(a);
            ::DrawText(text.data(), 0, a);
            break;
        }
        case spg_textFace: rec >> a; ::TextFace(a); break;
        case spg_textSize: rec >> a; ::TextSize(a); break;
        case spg_textMode: rec >> a; ::TextMode(a); break;
        // The name's length and bytes follow the number; the font is chosen by number alone.
        case spg_textFont: rec >> a >> b; skip(b); ::TextFont(a); break;
        case spg_startGroup:
        case spg_endGroup:
        case spg_startPolygon:
        case spg_endPolygon:
        case spg_InitiatePath:
        case spg_EndPath:
        case spg_embeddedPicEnd: break;
        case spg_comment: rec >> a >> b; if (b > 0) skip(b); break;
        case spg_embeddedPic: {
            Pic* inner = nullptr;
            rec >> r >> inner;
            // The inner picture is freed at the end of the case, after the recursive call has
            // played it from its own start. The place r is read but not applied.
            std::unique_ptr<Pic> owner(inner);
            Replay(*inner);
            break;
        }
        case spg_embeddedPict: {
            SInt32 n;
            rec >> r >> n;
            const std::string bytes = skip(n);
            Handle h = NewHandle(n);
            std::memcpy(*h, bytes.data(), bytes.size());
            ::DrawPicture(reinterpret_cast<PicHandle>(h), &r);
            DisposeHandle(h);
            break;
        }
        case spg_bitmap: {
            Rect dst;
            UInt8 transparentFlag;
            rec >> r >> dst >> transparentFlag >> c;
            for (SInt16 v = 0; v < r.bottom - r.top; ++v)
                for (SInt16 h = 0; h < r.right - r.left; ++h) {
                    // A pixel in the transparent colour is read but not set when the flag is on.
                    // Otherwise pixel (h, v) lands at the destination's corner plus (h, v), with
                    // no scaling: with a corner at (4, 4), the second pixel of the first row goes
                    // to h 5, v 4.
                    RGBColor px;
                    rec >> px;
                    if (!(transparentFlag && px == c))
                        SetCPixel(static_cast<SInt16>(dst.left + h), static_cast<SInt16>(dst.top + v), &px);
                }
            break;
        }
        default:
            ADD_FAILURE() << "unknown opcode " << char(code >> 8) << char(code & 0xFF);
            return;
        }
    }
}

// A picture 30 wide and 20 high with a painted 8 x 8 square at (2, 2).
inline PicHandle SmallPaintedPicture()
{
    // The recording is made in a world of its own and closed before that world goes away. The
    // caller owns the returned handle.
    World world(40, 40);
    OpenCPicParams params{Rect{0, 0, 20, 30}, 0x00480000, 0x00480000, -2, 0, 0};
    PicHandle h = OpenCPicture(&params);
    Rect r{2, 2, 10, 10};
    PaintRect(&r);
    ClosePicture();
    return h;
}

}  // namespace pictest
