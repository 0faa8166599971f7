// Feeds arbitrary bytes to the music's two readers: the player's stream over the bytes in
// memory (SoundSystem::createStream on the silent output, its length and seeks into it), and
// the capture's decoder of a span from a file (decodeOggSpan, at the start and half way).
// Checks what each promises: a stream's length is a finite time and a seek lands inside it; a
// decoded span has exactly the frames asked for, in a format the WAV writer takes.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Sound.h"
#include "platform/SoundFile.h"

using namespace quorvane::platform;

namespace {

std::string scratchPath() {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/quorvane-fuzz-XXXXXX.ogg";
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0) std::abort();
    ::close(fd);
    static std::string removeAtExit;
    removeAtExit = path;
    std::atexit([] { std::remove(removeAtExit.c_str()); });
    return path;
}

void checkStream(const std::uint8_t* data, std::size_t size) {
    SoundSystem sound;
    if (!sound.init(SoundSystem::silentDevice, 44100)) std::abort();
    const SoundSystem::Stream stream = sound.createStream(data, size);
    if (stream == 0) return;
    const double length = sound.length(stream);
    if (!std::isfinite(length) || length < 0.0) std::abort();
    for (const double at : {0.0, length / 2.0, length, length + 1.0, -1.0}) {
        sound.setPosition(stream, at);
        const double position = sound.position(stream);
        if (!(position >= 0.0 && position <= length)) std::abort();
    }
    sound.free();
}

void checkSpan(const std::string& path, double start, double seconds) {
    PcmAudio audio;
    std::string error;
    if (!decodeOggSpan(path, start, seconds, audio, error)) {
        if (error.empty()) std::abort();  // a refusal says why
        return;
    }
    if (audio.rate <= 0 || audio.channels < 1) std::abort();
    const auto frames = static_cast<std::size_t>(std::llround(seconds * audio.rate));
    if (audio.frames() != frames ||
        audio.samples.size() != frames * static_cast<std::size_t>(audio.channels)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkStream(data, size);

    static const std::string path = scratchPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    // A quarter of a second at the start, and one from 1.5 s: inside a longer stream, past
    // the end of a short one (silence).
    checkSpan(path, 0.0, 0.25);
    checkSpan(path, 1.5, 0.25);
    return 0;
}
