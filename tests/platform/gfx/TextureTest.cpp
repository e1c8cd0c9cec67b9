// Textures from PNG, JPEG and BMP files, told apart by their first bytes; the colour key; the
// plain fallback; malformed files.
#include "GfxTestSupport.h"

#include <cstdio>
#include <fstream>

#include <jpeglib.h>
#include <png.h>

namespace qv::gfx::test {
namespace {

// Writes raw bytes, replacing any existing file; failures go unreported.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

// Reads the whole file as bytes.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Appends the low n bytes of v, least significant first: Put(b, 0x0A0B0C, 3) appends 0C 0B 0A.
void Put(std::vector<std::uint8_t>& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A bottom-up BMP of 24 bits (bpp 24) or 8 bits with a palette of the given colours.
std::vector<std::uint8_t> Bmp(int w, int h, int bpp, const std::vector<std::uint32_t>& px) {
    std::vector<std::uint8_t> b;
    // Rows pad to a multiple of four bytes: w = 3 at 24 bits gives (72 + 31) / 32 * 4 = 12, nine
    // data bytes and three of padding; at 8 bits it gives 4.
    const int stride = ((w * bpp + 31) / 32) * 4;
    const int palette = bpp == 8 ? 256 * 4 : 0;
    // 54 is the 14-byte file header plus the 40-byte info header.
    const int offset = 54 + palette;
    b.push_back('B');
    b.push_back('M');
    // File header: total size, reserved, offset of the pixels; then the info header: its size,
    // width, a positive height meaning bottom-up, one plane, bits per pixel, no compression, image
    // size, two resolutions, colours used, important colours.
    Put(b, offset + stride * h, 4);
    Put(b, 0, 4);
    Put(b, offset, 4);
    Put(b, 40, 4);
    Put(b, w, 4);
    Put(b, h, 4);
    Put(b, 1, 2);
    Put(b, bpp, 2);
    Put(b, 0, 4);
    Put(b, stride * h, 4);
    Put(b, 0, 4);
    Put(b, 0, 4);
    Put(b, bpp == 8 ? 256 : 0, 4);
    Put(b, 0, 4);
    // Palette entries are blue, green, red, zero; the low 24 bits of an ARGB word written
    // little-endian give exactly that, dropping alpha. Entries past px are zero.
    if (bpp == 8)
        for (int i = 0; i < 256; ++i)
            Put(b, i < static_cast<int>(px.size()) ? px[i] & 0xFFFFFF : 0, 4);
    // The last row comes first, as a positive height requires.
    for (int y = h - 1; y >= 0; --y) {
        const std::size_t start = b.size();
        for (int x = 0; x < w; ++x) {
            // Pixel i uses palette entry i, so px[i] is pixel i's colour; this holds only while w
            // * h is at most 256.
            if (bpp == 8)
                b.push_back(static_cast<std::uint8_t>(y * w + x));
            else
                Put(b, px[y * w + x], 3);
        }
        // Pads the row to its stride with zeros.
        b.resize(start + stride, 0);
    }
    return b;
}

// A solid rgb (0xRRGGBB) image of w by h at quality 100.
void WriteJpeg(const std::string& path, int w, int h, std::uint32_t rgb) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_stdio_dest(&c, f);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(w * 3);
    for (int x = 0; x < w; ++x) {
        // Red, green, blue order for JCS_RGB; the narrowing keeps each low byte.
        row[3 * x] = rgb >> 16;
        row[3 * x + 1] = rgb >> 8;
        row[3 * x + 2] = rgb;
    }
    // The same row is written for every scanline.
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    // Finishing writes the remaining data before the compressor is destroyed and the file closed.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

class TextureTest : public DeviceTest {
  protected:
    // One level in A8R8G8B8 in the managed pool, with D3DX_DEFAULT for width and height; the first
    // test expects these to give the file's own 3 by 2 size. The key is passed straight through.
    HRESULT LoadEx(const std::string& path, D3DCOLOR key, ComRef<IDirect3DTexture8>& t) {
        return D3DXCreateTextureFromFileExA(device_.Get(), path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT,
                                            1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                            D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER, D3DX_DEFAULT,
                                            key, nullptr, nullptr, t.Out());
    }
    // Every test in the fixture starts with a device.
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_NE(nullptr, MakeDevice());
    }
};

TEST_F(TextureTest, EachFormatLoadsInItsOwnSizeWhateverTheFileIsCalled) {
    const std::vector<std::uint32_t> px = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                           0xFFFFFFFFu, 0xFF102030u, 0xFF405060u};
    // Each file's extension names a different format from its contents.
    const std::string png = TempPath("a.bmp"), bmp24 = TempPath("b.png"), bmp8 = TempPath("c.jpg"),
                      jpg = TempPath("d.png");
    ASSERT_TRUE(WritePngFile(png, px.data(), 3, 2, 3));  // a PNG named .bmp
    WriteBytes(bmp24, Bmp(3, 2, 24, px));
    WriteBytes(bmp8, Bmp(3, 2, 8, px));
    // JPEG is lossy, so it is checked apart from the others, with a tolerance.
    WriteJpeg(jpg, 5, 3, 0x20C040);
    for (const std::string& path : {png, bmp24, bmp8}) {
        ComRef<IDirect3DTexture8> t;
        ASSERT_EQ(D3D_OK, LoadEx(path, 0, t)) << path;
        D3DSURFACE_DESC d{};
        t->GetLevelDesc(0, &d);
        EXPECT_EQ(3u, d.Width);
        EXPECT_EQ(2u, d.Height);
        EXPECT_EQ(D3DFMT_A8R8G8B8, d.Format);
        // i % 3 and i / 3 walk the 3 by 2 image row by row, so the bottom-up BMP rows must come
        // back top-down.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(px[i], t->Level0().Pixel(i % 3, i / 3)) << path << " " << i;
    }
    ComRef<IDirect3DTexture8> t;
    ASSERT_EQ(D3D_OK, LoadEx(jpg, 0, t));
    EXPECT_EQ(5, t->Level0().Width());
    // Up to three steps per channel for the lossy format.
    EXPECT_LE(ChannelDiff(0xFF20C040u, t->Level0().Pixel(2, 1)), 3);
}

// Files hold bytes in the format's channel order and pixels are words whatever the processor's
// byte order: one pixel of distinct channels written and read back through libpng as bytes.
TEST_F(TextureTest, PixelWordsAndFileBytesKeepTheirChannels) {
    // Every channel distinct, with alphas of 0x44, 0xFF and 0x00.
    const std::vector<std::uint32_t> px = {0x44112233u, 0xFFA0B0C0u, 0x00010203u};
    const std::string path = TempPath("order.png");
    ASSERT_TRUE(WritePngFile(path, px.data(), 3, 1, 3));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    image.format = PNG_FORMAT_RGBA;
    std::uint8_t rgba[12] = {};
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba, 12, nullptr));
    // The word 0x44112233 gives the bytes 11 22 33 44: red, green, blue, alpha.
    const std::uint8_t want[12] = {0x11, 0x22, 0x33, 0x44, 0xA0, 0xB0,
                                   0xC0, 0xFF, 0x01, 0x02, 0x03, 0x00};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(want[i], rgba[i]) << "byte " << i;

    // And the other way: a file made from bytes decodes to the words.
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = 3;
    out.height = 1;
    out.format = PNG_FORMAT_RGBA;
    const std::string bytes = TempPath("bytes.png");
    // Written from the bytes with a row stride of 12; ReadImageFile must return the original
    // words.
    ASSERT_TRUE(png_image_write_to_file(&out, bytes.c_str(), 0, want, 12, nullptr));
    Image decoded;
    ASSERT_TRUE(ReadImageFile(bytes, decoded));
    ASSERT_EQ(3, decoded.width);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(px[i], decoded.argb[i]) << std::hex << decoded.argb[i];
}

TEST_F(TextureTest, ColourKeyComparesAllThirtyTwoBits) {
    // Only the first matches the key: the second differs in alpha alone, the third by one in
    // green, the fourth entirely.
    const std::vector<std::uint32_t> px = {0xFF00FF00u, 0x8000FF00u, 0xFF00FE00u, 0xFFFF0000u};
    const std::string path = TempPath("key.png");
    ASSERT_TRUE(WritePngFile(path, px.data(), 4, 1, 4));
    ComRef<IDirect3DTexture8> keyed, plain;
    ASSERT_EQ(D3D_OK, LoadEx(path, 0xFF00FF00u, keyed));
    // A keyed pixel becomes the whole word zero, not only alpha zero.
    EXPECT_EQ(0u, keyed->Level0().Pixel(0, 0));
    for (int x = 1; x < 4; ++x) EXPECT_EQ(px[x], keyed->Level0().Pixel(x, 0));
    // Key 0 disables keying, so the same pixel keeps its colour.
    ASSERT_EQ(D3D_OK, LoadEx(path, 0, plain));
    EXPECT_EQ(px[0], plain->Level0().Pixel(0, 0));
}

TEST_F(TextureTest, PlainFallbackHasAFullMipChainAndNoKey) {
    // Every pixel equals the key used below, so an untouched pixel shows the plain loader applies
    // no key.
    const std::vector<std::uint32_t> px(8 * 4, 0xFF00FF00u);
    const std::string path = TempPath("mips.png");
    ASSERT_TRUE(WritePngFile(path, px.data(), 8, 4, 8));
    // The injected fault makes the Ex loader fail, and it must leave no texture behind.
    Environment().faults.textureEx = true;
    ComRef<IDirect3DTexture8> t;
    EXPECT_TRUE(FAILED(LoadEx(path, 0xFF00FF00u, t)));
    EXPECT_FALSE(t);
    ASSERT_EQ(D3D_OK, D3DXCreateTextureFromFileA(device_.Get(), path.c_str(), t.Out()));
    EXPECT_EQ(4u, t->GetLevelCount());  // 8x4, 4x2, 2x1, 1x1
    D3DSURFACE_DESC d{};
    ASSERT_EQ(D3D_OK, t->GetLevelDesc(3, &d));
    EXPECT_EQ(1u, d.Width);
    EXPECT_EQ(0xFF00FF00u, t->Level0().Pixel(0, 0));
    // A second fault makes the plain loader fail too.
    Environment().faults.texturePlain = true;
    EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileA(device_.Get(), path.c_str(), t.Out())));
}

TEST_F(TextureTest, MalformedFilesFailCleanly) {
    const std::vector<std::uint32_t> px(16 * 16, 0xFF123456u);
    const std::string good = TempPath("good.png");
    ASSERT_TRUE(WritePngFile(good, px.data(), 16, 16, 16));
    const auto pngBytes = ReadBytes(good);
    auto bmp = Bmp(4, 4, 24, px);
    std::vector<std::uint8_t> hugeBmp = bmp;
    // Bytes 18 and 19 are the low half of the width field, so width 4 becomes 65535, far more than
    // the 48 bytes of pixels.
    hugeBmp[18] = 0xFF;  // width far beyond the data
    hugeBmp[19] = 0xFF;
    // In order: empty, a GIF signature, half a PNG, a BMP cut at 60 bytes (header plus six pixel
    // bytes), the oversized width, and a JPEG start marker with a JFIF header and nothing after.
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        {'G', 'I', 'F', '8', '9', 'a'},
        std::vector<std::uint8_t>(pngBytes.begin(), pngBytes.begin() + pngBytes.size() / 2),
        std::vector<std::uint8_t>(bmp.begin(), bmp.begin() + 60),
        hugeBmp,
        {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'},
    };
    for (std::size_t i = 0; i < bad.size(); ++i) {
        const std::string path = TempPath("bad" + std::to_string(i));
        WriteBytes(path, bad[i]);
        ComRef<IDirect3DTexture8> t;
        // Each must fail and leave the texture null.
        EXPECT_TRUE(FAILED(LoadEx(path, 0, t))) << i;
        EXPECT_FALSE(t) << i;
    }
    ComRef<IDirect3DTexture8> t;
    // A path to no file fails as well.
    EXPECT_TRUE(FAILED(LoadEx(TempPath("no such file.png"), 0, t)));
}

}  // namespace
}  // namespace qv::gfx::test
