#pragma once
// What a picture file written by the program really is, told by its first
// bytes, whatever its name says.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace picturefilekind {

inline std::string FileStart(const std::filesystem::path& path, size_t count = 600)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), std::streamsize(count));
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

// "PDF", "SVG", "PNG", "JPEG", "TIFF", "BMP", "PSD", "SGI", "PICT" (512
// header bytes of zero before the picture), or "unknown".
inline std::string KindOfBytes(const std::string& b)
{
    auto starts = [&b](const std::string& magic) { return b.compare(0, magic.size(), magic) == 0; };
    if (starts("%PDF")) return "PDF";
    if (starts("<svg") || (starts("<?xml") && b.find("<svg") != std::string::npos)) return "SVG";
    if (starts("\x89PNG")) return "PNG";
    if (starts("\xFF\xD8")) return "JPEG";
    if (starts(std::string("II*\0", 4)) || starts(std::string("MM\0*", 4))) return "TIFF";
    if (starts("BM")) return "BMP";
    if (starts("8BPS")) return "PSD";
    if (starts("\x01\xDA")) return "SGI";
    if (b.size() > 512 && b.compare(0, 508, std::string(508, '\0')) == 0) return "PICT";
    return "unknown";
}

inline std::string KindOfFile(const std::filesystem::path& path) { return KindOfBytes(FileStart(path)); }

}  // namespace picturefilekind
