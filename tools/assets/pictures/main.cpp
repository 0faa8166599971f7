// quorvane-pictures: writes every picture of the piece into a folder.
//   quorvane-pictures OUT_DIR [--font FILE] [--only NAME]... [--stats]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Pictures.h"
#include "cli/CommandLine.h"

using namespace quorvane::pictures;

namespace {

// One row of the picture list. The width and height are not handed to `make`; they are what the
// finished canvas is checked against, so a changed generator size must be changed here too.
struct Entry {
    const char* file;
    int width, height;
    std::function<Canvas(std::string*)> make;
};

// Compares case exactly, which suits the file names of the table below. The size test comes first
// so that the subtraction cannot wrap around.
bool endsWith(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

constexpr const char* usage =
    "usage: quorvane-pictures OUT_DIR [--font FILE] [--only NAME]... [--stats]\n"
    "\n"
    "Draws every picture of the piece into OUT_DIR (the same bytes on every run).\n"
    "\n"
    "  --font FILE    the TrueType font of the credits (default DejaVu Sans Bold)\n"
    "  --only NAME    write only this picture (dom.jpg, move.png, ...); may be repeated\n"
    "  --stats        print each picture's size, mean level and drawing time\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

}  // namespace

int main(int argc, char** argv) {
    quorvane::cli::CommandLine line(
        "quorvane-pictures", usage,
        {{"font", 0, true}, {.name = "only", .takesValue = true, .repeatable = true}, {"stats"}});
    if (const auto code = line.parse(argc, argv)) return *code;
    std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    std::vector<std::string> only;
    bool stats = false;
    for (const auto& [name, value] : line.given()) {
        if (name == "font") font = value;
        if (name == "only") only.push_back(value);
        if (name == "stats") stats = true;
    }
    if (line.operands().size() != 1) {
        return line.refuse(line.operands().empty() ? "no output folder: give OUT_DIR (see --help)"
                                                   : "one output folder only (see --help)");
    }
    const std::string outDir = line.operands().front();

    // Wraps a generator that takes no arguments in the signature of Entry::make and ignores the
    // error pointer, so these pictures can report trouble only through their size.
    auto plain = [](Canvas (*f)()) { return [f](std::string*) { return f(); }; };
    // The credits row holds `font` by reference, so the list must not outlive that variable. The
    // rows are also the order of drawing.
    const std::vector<Entry> entries = {
        {"dom.jpg", 1024, 512, [](std::string*) { return makeDusk(1024, 512); }},
        {"move.png", 512, 128, plain(makeNameStrip)},
        {"credits.png", 1024, 128, [&font](std::string* e) { return makeCredits(font, e); }},
        {"1simple.jpg", 256, 256, plain(makeSimpleChecker)},
        {"2obr.jpg", 256, 256, plain(makePainterlyWarm)},
        {"3alphabar.png", 256, 256, plain(makeAlphaBars)},
        {"4stars.png", 256, 256, plain(makeStarField)},
        {"5fractal.jpg", 256, 256, plain(makeFractal)},
        {"6simple.jpg", 256, 256, plain(makeSimpleDots)},
        {"7envmap.jpg", 256, 256, plain(makeSphereEnvironment)},
        {"8obr.jpg", 256, 256, plain(makePainterlyDark)},
        {"circles1.png", 256, 256, plain(makeCircles)},
        {"circles2.png", 256, 256, plain(makeRings)},
        {"concentric5.png", 256, 256, plain(makeConcentric)},
        {"ktex.jpg", 256, 256, plain(makeMarble)},
        {"distorted.jpg", 256, 256, plain(makeWarpedGrid)},
    };

    // A failed picture is reported and counted, and the loop goes on, so one missing font does not
    // keep the other pictures from being written. Any failure still decides the exit status.
    int failures = 0;
    for (const Entry& entry : entries) {
        // Without --only every row is drawn; with it, a row needs an exact match with one of the
        // names given.
        if (!only.empty()) {
            bool wanted = false;
            for (const auto& o : only) wanted = wanted || o == entry.file;
            if (!wanted) continue;
        }
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        Canvas canvas = entry.make(&error);
        const std::string path = outDir + "/" + entry.file;
        // This one test also catches a generator that gave up: makeCredits returns an empty
        // canvas, 0 x 0 instead of 1024 x 128, and its `error` then replaces the general message.
        if (canvas.width != entry.width || canvas.height != entry.height) {
            line.fail(path + ": " + (error.empty() ? "picture has the wrong size" : error));
            ++failures;
            continue;
        }
        // The extension in the table picks the format: .jpg is written as JPEG at quality 94, and
        // other names become PNG with the canvas's own channel count.
        const bool ok = endsWith(path, ".jpg") ? writeJpeg(path, canvas, 94, &error)
                                               : writePngCanvas(path, canvas, &error);
        if (!ok) {
            line.fail(error);
            ++failures;
            continue;
        }
        if (stats) {
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            std::printf("%-16s %4dx%-4d mean %.3f  %7.1f ms\n", entry.file, canvas.width,
                        canvas.height, canvas.meanLevel(), ms);
        }
    }
    return failures == 0 ? quorvane::cli::exitDone : quorvane::cli::exitFailed;
}
