// Image decoding with libpng and libjpeg, and a small BMP reader of our own.
#include "platform/gfx/ImageCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <jpeglib.h>
#include <png.h>

namespace qv::gfx {

namespace {

// The decoders write each pixel as the bytes blue, green, red, alpha; a pixel word is
// alpha << 24 | red << 16 | green << 8 | blue whatever the processor's byte order.
std::uint32_t WordOfBgra(const std::uint8_t* b) {
    // Example: the bytes 0x10, 0x20, 0x30, 0xFF (blue, green, red, alpha) become the word
    // 0xFF302010.
    return b[0] | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

// The n pixels of a row written as bytes in place, made words (nothing changes on a
// little-endian processor).
void WordsFromBgra(std::uint32_t* row, int n) {
    for (int x = 0; x < n; ++x) {
        std::uint8_t b[4];
        // memcpy takes the four bytes in memory order. Reading the slot as a word would give them
        // in the processor's byte order, which is the very thing being undone.
        std::memcpy(b, row + x, 4);
        row[x] = WordOfBgra(b);
    }
}

// Sizes the zeroed storage of a width x height image in the layout.
void Allocate(Image& out, int width, int height, ImageLayout layout, std::uint32_t fill) {
    out.width = width;
    out.height = height;
    // Example: width 100 with one spare column gives pitch 101. With height 50 and one spare row
    // there are 101 * 51 = 5151 words, all zero.
    out.pitch = width + layout.spareColumns;
    const std::size_t count = static_cast<std::size_t>(out.pitch) * (height + layout.spareRows);
    out.argb.assign(count, 0u);
    // assign has already zeroed everything. A fill touches only the width pixels of the height
    // real rows, so spare columns and rows stay 0.
    if (fill == 0) return;
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = out.argb.data() + static_cast<std::size_t>(y) * out.pitch;
        std::fill(row, row + width, fill);
    }
}

bool DecodePng(const std::uint8_t* bytes, std::size_t size, Image& out, ImageLayout layout) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, size)) return false;
    // The size is refused before Allocate, so a crafted header can never cause an 8192-plus-sided
    // allocation.
    if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide ||
        image.height > kMaxImageSide) {
        png_image_free(&image);
        return false;
    }
    // This must be read before the next line overwrites format with the output layout libpng is
    // asked to produce.
    out.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_BGRA;
    Allocate(out, static_cast<int>(image.width), static_cast<int>(image.height), layout, 0u);
    // The stride counts components: four bytes a pixel.
    if (!png_image_finish_read(&image, nullptr, out.argb.data(), out.pitch * 4, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // Only the width real pixels of each row are converted; the spare columns keep their zeros.
    for (int y = 0; y < out.height; ++y)
        WordsFromBgra(out.argb.data() + static_cast<std::size_t>(y) * out.pitch, out.width);
    return true;
}

// mgr must stay the first member: libjpeg passes back a pointer to it as info->err, and JpegFail
// casts that pointer to the whole JpegError to reach jump.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg calls error_exit on a fatal error and expects it not to return. This jumps back into
// DecodeJpeg's setjmp with value 1.
void JpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
// Warnings and trace messages are dropped instead of printed.
void JpegQuiet(j_common_ptr, int) {}

bool DecodeJpeg(const std::uint8_t* bytes, std::size_t size, Image& out, ImageLayout layout) {
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    err.mgr.emit_message = JpegQuiet;
    // Nothing with a destructor may live between setjmp and a longjmp back to it.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    // With TRUE, a stream that has no image, or a malformed header, ends in JpegFail rather than a
    // return.
    jpeg_read_header(&info, TRUE);
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxImageSide ||
        info.image_height > kMaxImageSide) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_BGRA;
    Allocate(out, static_cast<int>(info.image_width), static_cast<int>(info.image_height), layout,
             0xFF000000u);
    jpeg_start_decompress(&info);
    // Each call writes one scanline straight into its image row and advances output_scanline. The
    // row is cast to bytes because libjpeg writes four bytes per pixel.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(
            out.argb.data() + static_cast<std::size_t>(info.output_scanline) * out.pitch);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    for (int y = 0; y < out.height; ++y) {
        std::uint32_t* row = out.argb.data() + static_cast<std::size_t>(y) * out.pitch;
        WordsFromBgra(row, out.width);
        // The alpha byte is forced to 255 whatever the decoder left in it, so every JPEG pixel is
        // opaque.
        for (int x = 0; x < out.width; ++x) row[x] |= 0xFF000000u;
    }
    out.hasAlpha = false;
    return true;
}

// Reads n bytes as a little-endian number. Example: the bytes 0x36, 0x00 with n = 2 give 54.
std::uint32_t Le(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Uncompressed BMP of 8 (palette), 24 or 32 bits, either row order.
bool DecodeBmp(const std::uint8_t* b, std::size_t size, Image& out, ImageLayout layout) {
    // 54 bytes is the 14-byte file header plus the smallest (40-byte) info header read below.
    if (size < 54) return false;
    const std::uint32_t dataOffset = Le(b + 10, 4);
    const std::uint32_t headerSize = Le(b + 14, 4);
    // The whole info header must lie inside the file, since the palette starts right after it.
    if (headerSize < 40 || 14 + static_cast<std::size_t>(headerSize) > size) return false;
    const std::int32_t w = static_cast<std::int32_t>(Le(b + 18, 4));
    std::int32_t h = static_cast<std::int32_t>(Le(b + 22, 4));
    const std::uint32_t bpp = Le(b + 28, 2);
    const std::uint32_t compression = Le(b + 30, 4);
    std::uint32_t colours = Le(b + 46, 4);
    const bool topDown = h < 0;
    // INT32_MIN cannot be negated; it becomes 0 so the next check refuses it.
    if (topDown) h = h == INT32_MIN ? 0 : -h;
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) return false;
    if (compression != 0 || (bpp != 8 && bpp != 24 && bpp != 32)) return false;
    // Rows are padded to a multiple of four bytes. Example: w = 3 at 24 bits is (72 + 31) / 32 * 4
    // = 12 bytes, which is 9 pixel bytes and 3 padding bytes.
    const std::size_t stride = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
    // dataOffset is checked first so that size - dataOffset cannot wrap. With both sides capped at
    // 8192, stride * h cannot overflow.
    if (dataOffset > size || stride * h > size - dataOffset) return false;
    std::uint32_t palette[256] = {};
    if (bpp == 8) {
        // A count of 0, or one past 256, means the full 256-entry palette.
        if (colours == 0 || colours > 256) colours = 256;
        const std::size_t palOffset = 14 + headerSize;
        // The palette must fit between the headers and the pixel data.
        if (palOffset + colours * 4 > dataOffset) return false;
        // Each entry's fourth byte is dropped and alpha set to 255. Entries past colours stay 0,
        // so indices pointing there give transparent black.
        for (std::uint32_t i = 0; i < colours; ++i)
            palette[i] = 0xFF000000u | (Le(b + palOffset + i * 4, 4) & 0x00FFFFFFu);
    }
    out.hasAlpha = false;
    Allocate(out, w, h, layout, 0u);
    for (int y = 0; y < h; ++y) {
        // Bottom-up files store the last image row first. Example: with h = 4, output row 0 reads
        // stored row 3.
        const std::uint8_t* row = b + dataOffset + stride * (topDown ? y : h - 1 - y);
        std::uint32_t* dst = out.argb.data() + static_cast<std::size_t>(y) * out.pitch;
        for (int x = 0; x < w; ++x) {
            // An 8-bit index is at most 255, so it always falls inside palette.
            if (bpp == 8)
                dst[x] = palette[row[x]];
            else if (bpp == 24)
                dst[x] = 0xFF000000u | Le(row + 3 * x, 3);
            else
                dst[x] = 0xFF000000u | (Le(row + 4 * x, 4) & 0x00FFFFFFu);  // X8R8G8B8
        }
    }
    return true;
}

}  // namespace

ImageKind SniffImage(const std::uint8_t* b, std::size_t size) {
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The size checks come first so that short buffers are never read past their end. A buffer
    // matching none of the patterns is kUnknown.
    if (size >= 8 && std::memcmp(b, kPng, 8) == 0) return ImageKind::kPng;
    if (size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageKind::kJpeg;
    if (size >= 2 && b[0] == 'B' && b[1] == 'M') return ImageKind::kBmp;
    return ImageKind::kUnknown;
}

bool DecodeImage(const std::uint8_t* bytes, std::size_t size, Image& out, ImageLayout layout) {
    // out is emptied up front and again on any failure, so a caller never sees a half-filled
    // image.
    out = Image{};
    // Negative spare counts are refused; they would make pitch smaller than width.
    if (layout.spareColumns < 0 || layout.spareRows < 0) return false;
    bool ok = false;
    const ImageKind kind = SniffImage(bytes, size);
    switch (kind) {
        case ImageKind::kPng:
            ok = DecodePng(bytes, size, out, layout);
            break;
        case ImageKind::kJpeg:
            ok = DecodeJpeg(bytes, size, out, layout);
            break;
        case ImageKind::kBmp:
            ok = DecodeBmp(bytes, size, out, layout);
            break;
        case ImageKind::kUnknown:
            break;
    }
    if (!ok)
        out = Image{};
    else
        out.kind = kind;
    return ok;
}

bool ReadImageFile(const std::string& path, Image& out, ImageLayout layout) {
    out = Image{};
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Files over 64 MiB are refused before anything is read.
    constexpr std::size_t kMaxFile = 64u << 20;
    in.seekg(0, std::ios::end);
    const std::streamoff len = in.tellg();
    // Zero covers an empty file, and a negative value covers a failed tellg.
    if (len <= 0 || static_cast<std::uint64_t>(len) > kMaxFile) return false;
    in.seekg(0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(len));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), len)) return false;
    return DecodeImage(bytes.data(), bytes.size(), out, layout);
}

bool WritePngFile(const std::string& path, const std::uint32_t* argb, int width, int height,
                  int pitch) {
    // A pitch below width would make the rows overlap.
    if (!argb || width <= 0 || height <= 0 || pitch < width) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    // The words as bytes blue, green, red, alpha, whatever the processor's byte order.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = argb + static_cast<std::size_t>(y) * pitch;
        // The packed rows are width * 4 bytes apart; the spare pitch columns are not copied.
        std::uint8_t* out = bytes.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 4; ++k)
                out[4 * x + k] = static_cast<std::uint8_t>(row[x] >> (8 * k));
    }
    const int ok =
        png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), width * 4, nullptr);
    // This releases whatever libpng still holds, whether or not the write succeeded.
    png_image_free(&image);
    return ok != 0;
}

}  // namespace qv::gfx
