// Draws the seek bar's previews: the piece's frame every storyboardStep seconds, exactly as a
// run from 0 at 60 frames a second shows it (an exact seek before each), in the offscreen
// context the capture tool draws with, put together into one JPEG. Run in the folder that
// holds the rest of data/.
//
//   quorvane-storyboard OUT.jpg

#include <cstdint>
#include <string>
#include <vector>

#include "OffscreenRenderer.h"
#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "pictures/Canvas.h"
#include "player/Storyboard.h"

namespace {

const char* const usage =
    "usage: quorvane-storyboard OUT.jpg\n"
    "\n"
    "Draws the frame of the piece every 2 seconds at 160x80, as a run from 0 at 60 fps shows\n"
    "it, into one picture: the seek bar's previews. Reads data/ from the working folder.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace quorvane;
    cli::CommandLine line("quorvane-storyboard", usage, {});
    if (const auto code = line.parse(argc, argv)) return *code;
    if (line.operands().size() != 1) {
        return line.refuse(line.operands().empty() ? "no output: give OUT.jpg (see --help)"
                                                   : "one output only (see --help)");
    }
    capture::OffscreenRenderer renderer;
    std::string error;
    if (!renderer.open(storyboardCellWidth, storyboardCellHeight, error)) return line.fail(error);
    renderer.buildEffects();
    pictures::Canvas sheet(storyboardWidth, storyboardHeight, 3);
    std::vector<std::uint8_t> rgb;
    for (int cell = 0; cell < storyboardCells; ++cell) {
        const double t = storyboardTime(cell);
        renderer.seek(t, 60.0);
        renderer.drawFrame(t);
        renderer.readPixels(rgb);
        const int left = cell % storyboardColumns * storyboardCellWidth;
        const int top = cell / storyboardColumns * storyboardCellHeight;
        for (int y = 0; y < storyboardCellHeight; ++y) {
            for (int x = 0; x < storyboardCellWidth; ++x) {
                const std::uint8_t* from =
                    &rgb[(static_cast<std::size_t>(y) * storyboardCellWidth + x) * 3];
                float* to = sheet.at(left + x, top + y);
                for (int c = 0; c < 3; ++c) to[c] = static_cast<float>(from[c]) / 255.0f;
            }
        }
    }
    if (!pictures::writeJpeg(line.operands().front(), sheet, 90, &error)) return line.fail(error);
    return cli::exitDone;
}
