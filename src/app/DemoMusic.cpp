#include "app/DemoMusic.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <utility>

#include "platform/Clock.h"

namespace quorvane {

DemoMusic::DemoMusic(std::string musicFileName_)
    : musicFileName(std::move(musicFileName_)),
      clock(output, {&platform::performanceCounter, &platform::performanceFrequency}) {}

void DemoMusic::readMusicFile() {
    musicData.reset();
    musicSize = 0;
    std::FILE* file = std::fopen(musicFileName.c_str(), "rb");
    if (!file) return;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    const bool fits = size > 0 && size <= std::numeric_limits<std::int32_t>::max();
    if (fits && std::fseek(file, 0, SEEK_SET) == 0) {
        auto bytes = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(size));
        if (std::fread(bytes.get(), 1, static_cast<std::size_t>(size), file) ==
            static_cast<std::size_t>(size)) {
            musicData = std::move(bytes);
            musicSize = static_cast<std::int32_t>(size);
        }
    }
    std::fclose(file);
}

const char* DemoMusic::startSound() {
    if (!sound.init(platform::SoundSystem::defaultDevice, musicFrequency)) {
        if (!sound.init(platform::SoundSystem::silentDevice, musicFrequency)) {
            return "Could not init soundsystem!";
        }
        std::fprintf(stderr, "quorvane: no sound output, playing silently\n");
    }
    musicStream = sound.createStream(musicData.get(), static_cast<std::size_t>(musicSize));
    if (musicStream == 0) return "Could not create the music stream!";
    return nullptr;
}

void DemoMusic::startPlayback(double start) {
    sound.start();
    clock.startPlayback(start);
}

std::string DemoMusic::describeLatency() {
    char text[96];
    std::snprintf(text, sizeof text, "%.1f ms of output latency counted, ",
                  sound.outputLatency() * 1000.0);
    std::string line = text + sound.latencySource();
    if (const double delay = clock.getAudioDelay(); delay != 0.0) {
        std::snprintf(text, sizeof text, "; the sound %.1f ms %s by --audio-delay",
                      std::abs(delay) * 1000.0, delay > 0 ? "later" : "earlier");
        line += text;
    }
    timespec now{};
    const double demo = clock.demoClock().readTime();
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::snprintf(text, sizeof text, "; the clock reads %.6f s at %lld.%09ld s monotonic", demo,
                  static_cast<long long>(now.tv_sec), now.tv_nsec);
    return line + text;
}

void DemoMusic::reportAlignments() {
    clock.setAlignedListener([this](const Alignment& why) {
        std::fprintf(stderr, "quorvane: sound aligned (%s): %s\n", alignmentReason(why).c_str(),
                     describeLatency().c_str());
    });
}

void DemoMusic::stopSound() {
    sound.free();
    musicStream = 0;
}

void DemoMusic::StreamOutput::setPosition(double seconds) {
    owner.sound.setPosition(owner.musicStream, seconds);
}
void DemoMusic::StreamOutput::play() { owner.sound.play(owner.musicStream); }
void DemoMusic::StreamOutput::pause() { owner.sound.pause(owner.musicStream); }
double DemoMusic::StreamOutput::position() const { return owner.sound.position(owner.musicStream); }
double DemoMusic::StreamOutput::length() const { return owner.sound.length(owner.musicStream); }

OutputChange DemoMusic::StreamOutput::takeChange() {
    switch (owner.sound.takeChange()) {
        case platform::SoundSystem::Change::none:
            break;
        case platform::SoundSystem::Change::moved:
            return OutputChange::moved;
        case platform::SoundSystem::Change::lost:
            std::fprintf(stderr, "quorvane: the sound server went away, playing on silently\n");
            std::fflush(stderr);
            return OutputChange::lost;
    }
    return OutputChange::none;
}

}  // namespace quorvane
