/*
 * Loads the piece's music into memory, plays it through the sound system and gives the music clock
 * a stream to drive. A failed read is only kept as text, and startSound turns it into a result, so
 * the read comes first and startPlayback last. StreamOutput looks up the owner's current stream on
 * each call, so the clock needs no notice when startSound or stopSound changes it.
 */
#include "app/DemoMusic.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/Clock.h"
#include "platform/SoundFile.h"

namespace quorvane {

// The class declares output before clock, so output is already constructed when the clock receives
// it.
DemoMusic::DemoMusic(std::string musicFileName_)
    : musicFileName(std::move(musicFileName_)),
      clock(output, {&platform::performanceCounter, &platform::performanceFrequency}) {}

void DemoMusic::readMusicFile() {
    musicError.clear();
    platform::readMusicFile(musicFileName, musicBytes, musicError);
}

const char* DemoMusic::startSound() {
    if (!sound.init(platform::SoundSystem::defaultDevice, musicFrequency)) {
        if (!sound.init(platform::SoundSystem::silentDevice, musicFrequency)) {
            return "Could not init soundsystem!";
        }
        std::fprintf(stderr, "quorvane: no sound output, playing silently\n");
    }
    std::string why = musicError;
    // After a failed read no stream is tried and musicStream keeps its 0, so both kinds of failure
    // end in the branch below, with the reason in why.
    if (why.empty()) musicStream = sound.createStream(musicBytes.data(), musicBytes.size(), why);
    if (musicStream == 0) {
        std::fprintf(stderr, "quorvane: cannot load music %s: %s\n", musicFileName.c_str(),
                     why.c_str());
        return "Could not create the music stream!";
    }
    sound.setVolume(musicStream, volume);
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
    // The sign picks the word and the size is printed without it: -0.02 s gives "20.0 ms earlier".
    if (const double delay = clock.getAudioDelay(); delay != 0.0) {
        std::snprintf(text, sizeof text, "; the sound %.1f ms %s by --audio-delay",
                      std::abs(delay) * 1000.0, delay > 0 ? "later" : "earlier");
        line += text;
    }
    timespec now{};
    // Both clocks are read back to back, before any formatting, so the two figures belong to
    // nearly the same moment.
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

void DemoMusic::setVolume(double gain) {
    volume = gain;
    if (musicStream != 0) sound.setVolume(musicStream, gain);
}

void DemoMusic::stopSound() {
    sound.free();
    // With 0 here, setVolume only stores the gain, and a later startSound cannot mistake the freed
    // stream for a new one.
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
