// Image files: PNG, JPEG and BMP read into 32-bit ARGB, told apart by their first bytes; PNG
// written for the frame dump and the golden images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::gfx {

enum class ImageKind { kUnknown, kPng, kJpeg, kBmp };

struct Image {
    int width = 0;
    int height = 0;
    int pitch = 0;                    // pixels from one row to the next
    std::vector<std::uint32_t> argb;  // rows top to bottom, pitch pixels apart
    bool hasAlpha = false;            // the file carried an alpha channel
    ImageKind kind = ImageKind::kUnknown;
};

// Spare pixels, left 0, after each row and after the last row: a texture surface's layout, so
// that the decoded rows can become the surface's storage without a copy.
struct ImageLayout {
    int spareColumns = 0;
    int spareRows = 0;
};

// The largest image side read; bigger files are refused before any pixel is allocated.
inline constexpr int kMaxImageSide = 8192;

ImageKind SniffImage(const std::uint8_t* bytes, std::size_t size);

// False (and an empty image) for an unknown, malformed or oversized file.
bool DecodeImage(const std::uint8_t* bytes, std::size_t size, Image& out, ImageLayout layout = {});
bool ReadImageFile(const std::string& path, Image& out, ImageLayout layout = {});

// Writes pitch-spaced rows of ARGB pixels as an 8-bit RGBA PNG.
bool WritePngFile(const std::string& path, const std::uint32_t* argb, int width, int height,
                  int pitch);

}  // namespace qv::gfx
