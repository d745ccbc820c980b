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

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QTWriterFormatOf(subtype));
    writer.setQuality(QTWriterQuality(QTGraphicsExportQuality(qualityIndex)));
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
