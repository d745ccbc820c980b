// Installed fonts read through Qt's font database and the faces' own tables
// (name, head, hhea, OS/2, post), so that a document describing a font gets
// the numbers the font file holds.
#include "Platform/QuickDraw/QDFontMetrics.h"

#include "Platform/QuickDraw/Fonts.h"
#include "Platform/QuickDraw/QDPrivate.h"
#include "Platform/Toolbox/TextUtils.h"

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QRawFont>

#include <algorithm>
#include <cmath>

namespace {

// Answers questions about installed fonts in two ways. Face references are 1-based positions in a
// list of family and style pairs, read from Qt's font database once and then kept; the list of
// full names is built from it in the same order, so one reference fits both. For metrics and
// PostScript names the face is opened as a QRawFont and its big-endian tables are read by offset.
// Family lookup and the width table take no reference: they start from a name or a QuickDraw
// number and can go through the mapping in QyFontFamilyOf.
struct QyInstalledFace {
    QString family;
    QString style;
};

// The static is filled on the first call and not changed afterwards, so references stay valid and
// the pointers QyFaceOf hands out keep pointing at their faces. Fonts installed later are not
// seen.
const std::vector<QyInstalledFace>& QyInstalledFaces()
{
    static std::vector<QyInstalledFace> faces = [] {
        QyEnsureGuiApplication();
        std::vector<QyInstalledFace> out;
        for (const QString& family : QFontDatabase::families())
            for (const QString& style : QFontDatabase::styles(family)) out.push_back({family, style});
        return out;
    }();
    return faces;
}

const QyInstalledFace* QyFaceOf(QyFontRef font)
{
    const auto& faces = QyInstalledFaces();
    if (font < 1 || font > static_cast<QyFontRef>(faces.size())) return nullptr;
    return &faces[static_cast<size_t>(font - 1)];
}

// Size 12 has no effect on what the callers read, since the tables are in design units.
// NoFontMerging keeps Qt from bringing in other families.
QRawFont QyRawFaceOf(const QyInstalledFace& face)
{
    QFont font = QFontDatabase::font(face.family, face.style, 12);
    font.setStyleStrategy(QFont::NoFontMerging);
    return QRawFont::fromFont(font);
}

// Big-endian readers that answer 0 outside the table.
int QyTableU16(const QByteArray& t, int at)
{
    if (at < 0 || at + 2 > t.size()) return 0;
    return (static_cast<UInt8>(t[at]) << 8) | static_cast<UInt8>(t[at + 1]);
}

int QyTableS16(const QByteArray& t, int at)
{
    // The 16-bit step restores the sign: bytes FF 38 read as 65336 and come out as -200.
    return static_cast<SInt16>(static_cast<UInt16>(QyTableU16(t, at)));
}

SInt32 QyTableS32(const QByteArray& t, int at)
{
    return static_cast<SInt32>((static_cast<UInt32>(QyTableU16(t, at)) << 16) | static_cast<UInt32>(QyTableU16(t, at + 2)));
}

// Entry nameID of a name table, preferring the Windows Unicode form.
std::string QyNameTableEntry(const QByteArray& t, int nameID)
{
    const int count = QyTableU16(t, 2);
    const int strings = QyTableU16(t, 4);
    std::string mac;
    for (int i = 0; i < count; ++i) {
        // The header takes 6 bytes and each record 12, so record 2 starts at byte 30.
        const int rec = 6 + 12 * i;
        if (rec + 12 > t.size()) break;
        const int platform = QyTableU16(t, rec);
        const int id = QyTableU16(t, rec + 6);
        const int length = QyTableU16(t, rec + 8);
        const int offset = strings + QyTableU16(t, rec + 10);
        if (id != nameID || offset + length > t.size()) continue;
        // Platforms 3 and 0 store big-endian UTF-16, and the first non-empty string ends the
        // search. A platform 1 string is only kept in reserve, so it does not matter which kind
        // comes first.
        if (platform == 3 || platform == 0) {
            QString s;
            for (int k = 0; k + 1 < length; k += 2) s.append(QChar(static_cast<char16_t>(QyTableU16(t, offset + k))));
            if (!s.isEmpty()) return s.toStdString();
        } else if (platform == 1 && mac.empty()) {
            mac.assign(t.constData() + offset, static_cast<size_t>(length));
        }
    }
    return mac;
}

std::string QyUpper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

std::string QyFontFamilyFindFromName(const std::string& name)
{
    if (name.empty()) return {};
    QyEnsureGuiApplication();
    const QString wanted = QString::fromStdString(name);
    for (const QString& family : QFontDatabase::families())
        if (family.compare(wanted, Qt::CaseInsensitive) == 0) return family.toStdString();
    // The classic names stand for the families the program draws them with.
    Str255 pname;
    const std::string macName = UTF8ToMacRoman(name);
    const size_t n = std::min<size_t>(macName.size(), 255);
    pname[0] = static_cast<UInt8>(n);
    std::copy_n(macName.data(), n, pname + 1);
    SInt16 number = 0;
    GetFNum(pname, &number);
    // 0 means both unknown and system font, so the one name that may go on with 0 is Lucida
    // Grande.
    if (number == 0 && QyUpper(name) != "LUCIDA GRANDE") return {};
    const QString mapped = QString::fromUtf8(QyFontFamilyOf(number));
    for (const QString& family : QFontDatabase::families())
        if (family.compare(mapped, Qt::CaseInsensitive) == 0) return family.toStdString();
    return {};
}

const std::vector<std::string>& QyInstalledFontNames()
{
    static std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const QyInstalledFace& f : QyInstalledFaces()) {
            // The upright face goes by "Regular", whatever its maker called it.
            const bool upright = f.style == u"Book" || f.style == u"Roman" || f.style == u"Normal";
            out.push_back((f.family + u' ' + (upright ? QStringLiteral("Regular") : f.style)).toStdString());
        }
        return out;
    }();
    return names;
}

std::string QyFontGetName(QyFontRef font)
{
    const auto& names = QyInstalledFontNames();
    if (font < 1 || font > static_cast<QyFontRef>(names.size())) return {};
    return names[static_cast<size_t>(font - 1)];
}

std::string QyFontGetPostScriptName(QyFontRef font)
{
    const QyInstalledFace* face = QyFaceOf(font);
    if (face == nullptr) return {};
    std::string name = QyNameTableEntry(QyRawFaceOf(*face).fontTable("name"), 6);
    if (name.empty()) name = QyFontGetName(font);
    // A PDF name may hold no blanks or delimiters.
    std::string clean;
    // Control characters and bytes from 127 up go too. A fallback name such as "DejaVu Sans Bold"
    // becomes "DejaVuSansBold".
    for (char c : name)
        if (c > ' ' && c < 127 && std::string_view("()<>[]{}/%#").find(c) == std::string_view::npos) clean += c;
    return clean;
}

bool QyFontGetHorizontalMetrics(QyFontRef font, QyHorizontalMetrics& m)
{
    // Cleared first, so a failing call leaves zeros and not the numbers of an earlier face.
    m = QyHorizontalMetrics{};
    const QyInstalledFace* face = QyFaceOf(font);
    if (face == nullptr) return false;
    const QRawFont raw = QyRawFaceOf(*face);
    const QByteArray hhea = raw.fontTable("hhea");
    const QByteArray head = raw.fontTable("head");
    if (hhea.size() < 36) return false;
    const int unitsPerEm = head.size() >= 20 ? QyTableU16(head, 18) : 0;
    // A missing or zero unitsPerEm falls back to 1000, which also avoids dividing by zero. With
    // 2048 units an ascent of 1536 becomes 0.75.
    const float em = unitsPerEm > 0 ? static_cast<float>(unitsPerEm) : 1000.0f;
    m.ascent = QyTableS16(hhea, 4) / em;
    m.descent = QyTableS16(hhea, 6) / em;
    m.leading = QyTableS16(hhea, 8) / em;
    m.maxAdvanceWidth = QyTableU16(hhea, 10) / em;
    m.minLeftSideBearing = QyTableS16(hhea, 12) / em;
    m.minRightSideBearing = QyTableS16(hhea, 14) / em;
    const QByteArray post = raw.fontTable("post");
    // The angle is 16.16 fixed point: FFF40000 hex gives -12 degrees.
    if (post.size() >= 8) m.italicAngle = static_cast<float>(QyTableS32(post, 4) / 65536.0);
    const QByteArray os2 = raw.fontTable("OS/2");
    // The cap height field exists from OS/2 version 2 on; otherwise 70% of the ascent set above
    // stands in.
    m.capHeight = os2.size() >= 90 && QyTableU16(os2, 0) >= 2 ? QyTableS16(os2, 88) / em : m.ascent * 0.7f;
    // No table holds a stem width: estimate it from the weight class.
    const float weight = os2.size() >= 6 ? static_cast<float>(QyTableU16(os2, 4)) : 400.0f;
    // Weight 400 gives about 0.088 em, weight 700 about 0.166.
    m.stemWidth = (50.0f + (weight / 65.0f) * (weight / 65.0f)) / 1000.0f;
    return true;
}

void QyFontWidthTable(SInt16 fontNumber, SInt16 style, Fixed widths[256])
{
    QyEnsureGuiApplication();
    QFont font(QString::fromUtf8(QyFontFamilyOf(fontNumber)));
    font.setBold(style & bold);
    font.setItalic(style & italic);
    // With 1000 pixels to the em, an advance in pixels is already in thousandths of the em.
    font.setPixelSize(1000);
    font.setKerning(false);
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QRawFont raw = QRawFont::fromFont(font);
    for (int b = 0; b < 256; ++b) {
        widths[b] = 0;
        // The entry is already 0 here, so control codes and an unusable face leave zeros.
        if (b < 0x20 || b == 0x7F || !raw.isValid()) continue;
        const char32_t cp = MacRomanToUnicode(static_cast<UInt8>(b));
        const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&cp, 1));
        if (glyphs.isEmpty()) continue;
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
        double w = 0;
        for (const QPointF& a : advances) w += a.x();
        widths[b] = static_cast<Fixed>(std::lround(w * 65536.0));
    }
}
