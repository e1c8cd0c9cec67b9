// An image file as anything at all: PNG, JPEG and BMP told apart by their first bytes.
#include <cstdlib>

#include "platform/gfx/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::gfx::Image image;
    const bool ok = qv::gfx::DecodeImage(data, size, image);
    if (ok != (image.width > 0) ||
        image.argb.size() != static_cast<std::size_t>(image.width) * image.height) {
        std::abort();
    }
    return 0;
}
