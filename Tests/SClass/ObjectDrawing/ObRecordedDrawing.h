#pragma once
// The entries a drawing left in a recorded picture, decoded, so that tests
// of the drawing objects can state what was drawn: each entry is its
// two-character code and its numbers (points as h, v; rectangles as top,
// left, bottom, right; colours as red, green, blue). Also the code of the
// exception an operation ends with.
#include "Platform/Framework/LException.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace obtest {

struct Entry {
    std::string code;
    std::vector<int> v;
};

inline std::vector<Entry> Decode(SPicGraphObject& rec)
{
    std::vector<Entry> out;
    rec.fPosition = 0;
    auto skip = [&rec](SInt32 n) {
        for (SInt32 i = 0; i < n; ++i) {
            UInt8 b;
            rec >> b;
        }
    };
    while (!rec.AtEnd()) {
        const UInt16 code = rec.ReadCode();
        Entry e{std::string{char(code >> 8), char(code & 0xFF)}, {}};
        SInt16 a = 0, b = 0;
        Rect r{};
        RGBColor c{};
        SInt32 n = 0;
        auto rect = [&] { e.v.insert(e.v.end(), {r.top, r.left, r.bottom, r.right}); };
        switch (code) {
        case spg_openPict: rec >> r >> n; skip(n); rect(); break;
        case spg_closePict:
        case spg_debugText: rec >> n; skip(n); break;
        case spg_SetOrigin:
        case spg_ResetOrigin:
        case spg_Line:
        case spg_LineTo:
        case spg_spgMoveTo:
        case spg_spgMove:
        case spg_penSize: rec >> a >> b; e.v = {a, b}; break;
        case spg_penMode:
        case spg_textFace:
        case spg_textSize:
        case spg_textMode: rec >> a; e.v = {a}; break;
        case spg_foreColor:
        case spg_backColor: rec >> c; e.v = {c.red, c.green, c.blue}; break;
        case spg_paintRect:
        case spg_frameRect:
        case spg_eraseRect:
        case spg_paintOval:
        case spg_frameOval: rec >> r; rect(); break;
        case spg_paintArc: rec >> r >> a >> b; rect(); e.v.insert(e.v.end(), {a, b}); break;
        case spg_embeddedPict: rec >> r >> n; skip(n); rect(); break;
        case spg_embeddedPic: {
            Pic* inner = nullptr;
            rec >> r >> inner;
            delete inner;
            rect();
            break;
        }
        case spg_hairline: {
            float w;
            rec >> w;
            break;
        }
        case spg_textFont: rec >> a >> b; skip(b); break;
        case spg_drawText: rec >> a; skip(a); break;
        case spg_paintPoly:
        case spg_framePoly: {
            PolyHandle p = nullptr;
            rec >> p;
            KillPoly(p);
            break;
        }
        case spg_penNormal:
        case spg_startGroup:
        case spg_endGroup:
        case spg_startPolygon:
        case spg_endPolygon:
        case spg_InitiatePath:
        case spg_EndPath:
        case spg_embeddedPicEnd: break;
        case spg_comment: rec >> a >> b; skip(b); break;
        default: ADD_FAILURE() << "unexpected opcode " << e.code; return out;
        }
        out.push_back(e);
    }
    return out;
}

// What draw() records into a fresh picture over frame.
inline std::vector<Entry> Record(const std::function<void()>& draw, Rect frame = Rect{0, 0, 200, 200})
{
    Pic pic("test");
    {
        StPicOpen open(&pic, frame);
        draw();
    }
    return Decode(pic);
}

// Only the entries with one of the codes.
inline std::vector<Entry> Only(const std::vector<Entry>& entries, std::initializer_list<const char*> codes)
{
    std::vector<Entry> out;
    for (const Entry& e : entries)
        for (const char* c : codes)
            if (e.code == c) out.push_back(e);
    return out;
}

// The lines drawn (LineTo and Line from the pen's place) as {h0, v0, h1, v1}.
inline std::vector<std::vector<int>> Segments(const std::vector<Entry>& entries)
{
    std::vector<std::vector<int>> out;
    std::vector<int> pen{0, 0};
    for (const Entry& e : entries) {
        if (e.code == "MT") pen = e.v;
        if (e.code == "LT" || e.code == "LI") {
            const std::vector<int> to = e.code == "LT" ? e.v : std::vector<int>{pen[0] + e.v[0], pen[1] + e.v[1]};
            out.push_back({pen[0], pen[1], to[0], to[1]});
            pen = to;
        }
    }
    return out;
}

}  // namespace obtest
