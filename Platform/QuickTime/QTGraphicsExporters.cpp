#include "Platform/QuickTime/QTGraphicsExporters.h"

#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacErrors.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>

namespace {

const char* QTWriterFormatOf(OSType subtype)
{
    switch (subtype) {
        case 'JPEG': return "jpeg";
        case 'PNGf': return "png";
        case 'TIFF': return "tiff";
        case 'BMPf': return "bmp";
        default: return nullptr;
    }
}

// The current port and device, back at the end of the scope; the world goes
// with it.
class StQTExportWorld {
public:
    StQTExportWorld()
    {
        GetGWorld(&fPort, &fDevice);
    }
    ~StQTExportWorld()
    {
        SetGWorld(fPort, fDevice);
        if (fWorld != nullptr) DisposeGWorld(fWorld);
    }
    StQTExportWorld(const StQTExportWorld&) = delete;
    StQTExportWorld& operator=(const StQTExportWorld&) = delete;

    GWorldPtr fWorld = nullptr;

private:
    CGrafPtr fPort = nullptr;
    GDHandle fDevice = nullptr;
};

// Formats whose files are written here rather than by the toolkit.
bool QTOwnEncoder(OSType subtype) { return subtype == '8BPS' || subtype == '.SGI' || subtype == 'qtif'; }

void QTPut16(std::string& out, UInt32 v)
{
    out.push_back(char((v >> 8) & 0xFF));
    out.push_back(char(v & 0xFF));
}

void QTPut32(std::string& out, UInt32 v)
{
    QTPut16(out, v >> 16);
    QTPut16(out, v & 0xFFFF);
}

UInt8 QTChannel(QRgb pixel, int channel)
{
    return UInt8(channel == 0 ? qRed(pixel) : channel == 1 ? qGreen(pixel) : qBlue(pixel));
}

// Photoshop: uncompressed 8-bit RGB, the three planes one after another.
void QTEncodePhotoshop(const QImage& image, std::string& out)
{
    out.assign("8BPS");
    QTPut16(out, 1);                 // version
    out.append(6, '\0');             // reserved
    QTPut16(out, 3);                 // channels
    QTPut32(out, UInt32(image.height()));
    QTPut32(out, UInt32(image.width()));
    QTPut16(out, 8);                 // bits a channel
    QTPut16(out, 3);                 // RGB
    QTPut32(out, 0);                 // colour mode data
    QTPut32(out, 0);                 // image resources
    QTPut32(out, 0);                 // layers and masks
    QTPut16(out, 0);                 // raw image data
    for (int channel = 0; channel < 3; ++channel)
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) out.push_back(char(QTChannel(row[x], channel)));
        }
}

// SGI image: a 512-byte header, then each channel's rows verbatim, the
// bottom row first.
void QTEncodeSGI(const QImage& image, std::string& out)
{
    out.clear();
    QTPut16(out, 474);               // magic
    out.push_back(0);                // verbatim
    out.push_back(1);                // one byte a channel
    QTPut16(out, 3);                 // dimensions
    QTPut16(out, UInt32(image.width()));
    QTPut16(out, UInt32(image.height()));
    QTPut16(out, 3);                 // channels
    QTPut32(out, 0);                 // smallest value
    QTPut32(out, 255);               // largest value
    out.resize(512, '\0');           // name, colour map 0 (normal) and padding
    for (int channel = 0; channel < 3; ++channel)
        for (int y = image.height() - 1; y >= 0; --y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) out.push_back(char(QTChannel(row[x], channel)));
        }
}

// QuickTime image: an image description atom and an image data atom
// holding the picture as JPEG.
bool QTEncodeQuickTimeImage(const QImage& image, int quality, SInt32 exporterQuality, std::string& out)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) return false;
    constexpr UInt32 kDescriptionSize = 86;
    out.clear();
    QTPut32(out, 8 + kDescriptionSize);
    out.append("idsc");
    QTPut32(out, kDescriptionSize);
    out.append("jpeg");
    QTPut32(out, 0);                 // reserved
    QTPut16(out, 0);                 // reserved
    QTPut16(out, 0);                 // data reference index
    QTPut16(out, 1);                 // version
    QTPut16(out, 1);                 // revision
    QTPut32(out, 0);                 // vendor
    QTPut32(out, 0);                 // temporal quality
    QTPut32(out, UInt32(exporterQuality));
    QTPut16(out, UInt32(image.width()));
    QTPut16(out, UInt32(image.height()));
    QTPut32(out, 72u << 16);         // resolution, fixed point
    QTPut32(out, 72u << 16);
    QTPut32(out, UInt32(jpeg.size()));
    QTPut16(out, 1);                 // frames
    static constexpr char kCodecName[] = "Photo - JPEG";
    std::string name(32, '\0');
    name[0] = char(sizeof kCodecName - 1);
    name.replace(1, sizeof kCodecName - 1, kCodecName);
    out.append(name);
    QTPut16(out, 24);                // depth
    QTPut16(out, 0xFFFF);            // no colour table
    QTPut32(out, 8 + UInt32(jpeg.size()));
    out.append("idat");
    out.append(jpeg.constData(), size_t(jpeg.size()));
    return true;
}

}  // namespace

SInt32 QTGraphicsExportQuality(SInt16 qualityIndex)
{
    static constexpr SInt32 kQualities[6] = {0, 256, 512, 768, 1023, 1024};
    return kQualities[std::clamp<SInt16>(qualityIndex, 0, 5)];
}

int QTWriterQuality(SInt32 exporterQuality)
{
    return static_cast<int>(std::clamp<SInt32>(exporterQuality, 0, 1024) * 100 / 1024);
}

bool QTHasGraphicsExporter(OSType subtype)
{
    if (subtype == 'qtif') return QImageWriter::supportedImageFormats().contains(QByteArray("jpeg"));
    if (QTOwnEncoder(subtype)) return true;
    const char* format = QTWriterFormatOf(subtype);
    return format != nullptr && QImageWriter::supportedImageFormats().contains(QByteArray(format));
}

OSErr QTExportPicture(PicHandle picture, OSType subtype, SInt16 qualityIndex, std::string& out)
{
    out.clear();
    if (!QTHasGraphicsExporter(subtype)) return invalidComponentID;
    if (picture == nullptr || *picture == nullptr) return paramErr;
    Rect frame;
    QDGetPictureBounds(picture, &frame);
    const SInt32 width = SInt32(frame.right) - frame.left, height = SInt32(frame.bottom) - frame.top;
    if (width <= 0 || height <= 0) return paramErr;

    const Rect bounds{0, 0, static_cast<SInt16>(height), static_cast<SInt16>(width)};
    StQTExportWorld scope;
    if (NewGWorld(&scope.fWorld, 32, &bounds, nullptr, nullptr, 0) != noErr || scope.fWorld == nullptr)
        return memFullErr;
    SetGWorld(scope.fWorld, nullptr);
    const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&black);
    RGBBackColor(&white);
    EraseRect(&bounds);
    DrawPicture(picture, &bounds);

    PixMapHandle pixels = GetGWorldPixMap(scope.fWorld);
    const uchar* base = reinterpret_cast<const uchar*>(GetPixBaseAddr(pixels));
    const SInt32 rowBytes = GetPixRowBytes(pixels);
    if (base == nullptr) return memFullErr;
    // Deep copy: the world goes at the end of the scope.
    const QImage image = QImage(base, width, height, rowBytes, QImage::Format_RGB32).copy();

    const SInt32 exporterQuality = QTGraphicsExportQuality(qualityIndex);
    switch (subtype) {
        case '8BPS': QTEncodePhotoshop(image, out); return noErr;
        case '.SGI': QTEncodeSGI(image, out); return noErr;
        case 'qtif':
            if (!QTEncodeQuickTimeImage(image, QTWriterQuality(exporterQuality), exporterQuality, out)) {
                out.clear();
                return ioErr;
            }
            return noErr;
        default: break;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QTWriterFormatOf(subtype));
    // The quality trades detail for size in JPEG only. The lossless writers
    // read it as the inverse of their compression, so the best quality
    // would write PNG without compressing at all.
    if (subtype == 'JPEG') writer.setQuality(QTWriterQuality(exporterQuality));
    if (!writer.write(image)) return ioErr;
    out.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return noErr;
}

bool QTReadImageFile(const char* utf8Path, QTReadBackImage& out)
{
    out = QTReadBackImage{};
    if (utf8Path == nullptr) return false;
    QImageReader reader(QString::fromUtf8(utf8Path));
    out.format = reader.format().toStdString();
    const QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return false;
    out.width = image.width();
    out.height = image.height();
    out.pixels.reserve(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) out.pixels.push_back(row[x] & 0xFFFFFFu);
    }
    return true;
}
