// Feeds arbitrary bytes to the picture loader through a file named like the piece's pictures
// (".png" for the PNG target, ".jpg" for the JPEG one: QUORVANE_FUZZ_EXTENSION), and checks
// what a load promises: a success has a usable size and buffer, a failure leaves the image
// empty and says why.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/Image.h"

namespace {

std::string scratchPath() {
    const char* dir = std::getenv("TMPDIR");
    const std::string extension = "." QUORVANE_FUZZ_EXTENSION;
    std::string path =
        std::string(dir && *dir ? dir : "/tmp") + "/quorvane-fuzz-XXXXXX" + extension;
    const int fd = ::mkstemps(path.data(), static_cast<int>(extension.size()));
    if (fd < 0) std::abort();
    ::close(fd);
    static std::string removeAtExit;
    removeAtExit = path;
    std::atexit([] { std::remove(removeAtExit.c_str()); });
    return path;
}

void check(quorvane::Image& image, bool loaded) {
    using namespace quorvane;
    if (!loaded) {
        if (image.error.empty()) std::abort();
        if (image.pixelType != Empty || !image.pixels.empty() || !image.palette.empty() ||
            image.width != 0 || image.height != 0) {
            std::abort();
        }
        return;
    }
    const int bpp = bytesPerPixel(image.pixelType);
    if (bpp == 0 || image.width <= 0 || image.height <= 0 || image.width > maxImageSide ||
        image.height > maxImageSide ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * bpp ||
        image.palette.size() != (image.pixelType == Indexed ? 256u : 0u)) {
        std::abort();
    }
    // Touch every byte the image claims to own, so the sanitiser sees any short buffer.
    const std::size_t bytes = static_cast<std::size_t>(image.width) * image.height * bpp;
    unsigned sum = 0;
    for (std::size_t i = 0; i < bytes; ++i) sum += image.pixels[i];
    for (std::uint32_t entry : image.palette) sum += entry;
    image.flipVertically();
    if (sum == 0xFFFFFFFFu) std::fputc(' ', stderr);  // keeps the reads
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = scratchPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    quorvane::Image image;
    check(image, image.load(path.c_str()));
    return 0;
}
