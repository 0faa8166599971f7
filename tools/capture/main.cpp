#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CaptureOptions.h"
#include "OffscreenRenderer.h"
#include "image/PngWriter.h"

using namespace quorvane;
using namespace quorvane::capture;

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "quorvane-capture: %s\n", message.c_str());
    return 2;
}

// Catches an unwritable output before any rendering starts.
bool canWrite(const std::string& path, std::string& error) {
    const bool existed = access(path.c_str(), F_OK) == 0;
    FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::fclose(f);
    if (!existed) std::remove(path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = parseCaptureOptions(argc, argv, error);
    if (!options) return fail(error);
    if (options->help) {
        std::fputs(captureUsage().c_str(), stdout);
        return 0;
    }
    if (!options->directory.empty() && chdir(options->directory.c_str()) != 0) {
        return fail("-C " + options->directory + ": " + std::strerror(errno));
    }
    if (!canWrite(options->output, error)) return fail(error);

    OffscreenRenderer renderer;
    if (!renderer.open(options->width, options->height, error)) return fail(error);
    renderer.buildEffects();
    renderer.drawFrame(*options->at);
    std::vector<std::uint8_t> rgb;
    renderer.readPixels(rgb);
    if (!writePng(options->output, rgb.data(), options->width, options->height, 3, &error)) {
        return fail(error);
    }
    return 0;
}
