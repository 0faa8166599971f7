#include "platform/Sound.h"

#include <SDL2/SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/QuietStderr.h"

namespace quorvane::platform {

namespace {

constexpr int outputChannels = 2;
constexpr int bufferFrames = 1024;

// The bytes of one stream, read through libvorbisfile's callbacks.
struct MemoryReader {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t offset = 0;
};

std::size_t readMemory(void* out, std::size_t size, std::size_t count, void* source) {
    auto* r = static_cast<MemoryReader*>(source);
    if (size == 0) return 0;
    const std::size_t n = std::min(count, (r->size - r->offset) / size);
    std::memcpy(out, r->data + r->offset, n * size);
    r->offset += n * size;
    return n;
}

int seekMemory(void* source, ogg_int64_t offset, int whence) {
    auto* r = static_cast<MemoryReader*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(r->offset);
    if (whence == SEEK_END) base = static_cast<ogg_int64_t>(r->size);
    const ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(r->size)) return -1;
    r->offset = static_cast<std::size_t>(target);
    return 0;
}

long tellMemory(void* source) {
    return static_cast<long>(static_cast<MemoryReader*>(source)->offset);
}

double secondsSince(std::uint64_t ticks, std::uint64_t now) {
    if (now <= ticks) return 0.0;
    return static_cast<double>(now - ticks) / static_cast<double>(SDL_GetPerformanceFrequency());
}

struct StreamState {
    MemoryReader reader;
    OggVorbis_File file{};
    bool open = false;
    int channels = 0;
    long rate = 0;
    ogg_int64_t totalFrames = 0;
    SDL_AudioStream* convert = nullptr;  // decoded audio in the device's format
    std::vector<std::int16_t> scratch;
    bool decoderDone = false;
    bool playing = false;

    // Position bookkeeping: `base` is where the last set-position put the stream.
    double base = 0.0;
    // Device frames of this stream handed to the output since `base`, the share of the most
    // recent hand-over, and when it happened.
    std::int64_t deliveredFrames = 0;
    std::int64_t lastFrames = 0;
    std::uint64_t lastTicks = 0;
    // The silent output: when playing began (at `base`).
    std::uint64_t playTicks = 0;

    ~StreamState() {
        if (convert) SDL_FreeAudioStream(convert);
        if (open) ov_clear(&file);
    }

    double lengthSeconds() const {
        return rate > 0 ? static_cast<double>(totalFrames) / static_cast<double>(rate) : 0.0;
    }

    // Decodes until `bytes` converted bytes are ready or the stream ends.
    void decodeAhead(int bytes) {
        char pcm[4096];
        while (!decoderDone && SDL_AudioStreamAvailable(convert) < bytes) {
            int section = 0;
            const long got =
                ov_read(&file, pcm, sizeof pcm, SDL_BYTEORDER == SDL_BIG_ENDIAN, 2, 1, &section);
            if (got == OV_HOLE) continue;  // a gap in the data; decoding goes on after it
            const vorbis_info* info = got > 0 ? ov_info(&file, section) : nullptr;
            if (got <= 0 || !info || info->channels != channels || info->rate != rate) {
                // End, an unreadable stretch, or a chained part in another format: the
                // stream ends here.
                decoderDone = true;
                SDL_AudioStreamFlush(convert);
                break;
            }
            if (SDL_AudioStreamPut(convert, pcm, static_cast<int>(got)) != 0) {
                decoderDone = true;
                SDL_AudioStreamFlush(convert);
            }
        }
    }
};

}  // namespace

struct SoundSystem::State {
    bool initialised = false;
    bool silent = false;
    int frequency = 0;
    SDL_AudioDeviceID device = 0;
    std::vector<std::unique_ptr<StreamState>> streams;

    StreamState* find(Stream handle) const {
        if (handle == 0 || handle > streams.size()) return nullptr;
        return streams[handle - 1].get();
    }

    // SDL's audio thread: mixes the playing streams into the device buffer.
    static void fill(void* self, Uint8* out, int len) {
        auto* s = static_cast<State*>(self);
        std::memset(out, 0, static_cast<std::size_t>(len));
        auto* mix = reinterpret_cast<std::int16_t*>(out);
        const int samples = len / static_cast<int>(sizeof(std::int16_t));
        const std::uint64_t now = SDL_GetPerformanceCounter();
        for (auto& stream : s->streams) {
            if (!stream->playing) continue;
            if (static_cast<int>(stream->scratch.size()) < samples) continue;
            stream->decodeAhead(len);
            const int got =
                std::max(0, SDL_AudioStreamGet(stream->convert, stream->scratch.data(), len));
            const int gotSamples = got / static_cast<int>(sizeof(std::int16_t));
            for (int i = 0; i < gotSamples; ++i) {
                const int v = mix[i] + stream->scratch[i];
                mix[i] = static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
            }
            stream->lastFrames = gotSamples / outputChannels;
            stream->deliveredFrames += stream->lastFrames;
            stream->lastTicks = now;
        }
    }

    // Where the stream's listener is at `now`, in seconds; called under the lock.
    double playedUntil(const StreamState& s, std::uint64_t now) const {
        double seconds = s.base;
        if (s.playing && silent) {
            seconds += secondsSince(s.playTicks, now);
        } else if (s.playing) {
            // What was handed over before the latest buffer has been played; the latest
            // buffer is playing since it was taken, at the output's rate.
            const double rate = frequency;
            const double intoLast =
                std::min(static_cast<double>(s.lastFrames), secondsSince(s.lastTicks, now) * rate);
            seconds += (static_cast<double>(s.deliveredFrames - s.lastFrames) + intoLast) / rate;
        }
        return std::min(seconds, s.lengthSeconds());
    }

    void lock() const {
        if (device) SDL_LockAudioDevice(device);
    }
    void unlock() const {
        if (device) SDL_UnlockAudioDevice(device);
    }
};

SoundSystem::SoundSystem() : state(std::make_unique<State>()) {}

SoundSystem::~SoundSystem() { free(); }

bool SoundSystem::init(int device, int frequency) {
    if (state->initialised || frequency <= 0) return false;
    if (device == silentDevice) {
        state->silent = true;
    } else if (device == defaultDevice) {
        const QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        SDL_AudioSpec want{};
        want.freq = frequency;
        want.format = AUDIO_S16SYS;
        want.channels = outputChannels;
        want.samples = bufferFrames;
        want.callback = &State::fill;
        want.userdata = state.get();
        SDL_AudioSpec have{};
        // SDL converts to whatever the hardware wants; we always see this format.
        state->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (state->device == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        state->silent = false;
    } else {
        return false;
    }
    state->frequency = frequency;
    state->initialised = true;
    return true;
}

void SoundSystem::free() {
    if (!state->initialised) return;
    if (state->device) {
        const QuietStderr quiet;
        SDL_CloseAudioDevice(state->device);  // waits for the audio thread to finish
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        state->device = 0;
    }
    state->streams.clear();
    state->initialised = false;
    state->silent = false;
}

bool SoundSystem::start() {
    if (!state->initialised) return false;
    if (state->device) SDL_PauseAudioDevice(state->device, 0);
    return true;
}

SoundSystem::Stream SoundSystem::createStream(const std::uint8_t* data, std::size_t size) {
    if (!state->initialised || !data || size == 0) return 0;
    auto stream = std::make_unique<StreamState>();
    stream->reader = {data, size, 0};
    const ov_callbacks callbacks{&readMemory, &seekMemory, nullptr, &tellMemory};
    if (ov_open_callbacks(&stream->reader, &stream->file, nullptr, 0, callbacks) != 0) return 0;
    stream->open = true;
    const vorbis_info* info = ov_info(&stream->file, -1);
    if (!info || info->channels < 1 || info->rate <= 0 || !ov_seekable(&stream->file)) return 0;
    stream->channels = info->channels;
    stream->rate = info->rate;
    stream->totalFrames = std::max<ogg_int64_t>(0, ov_pcm_total(&stream->file, -1));
    if (state->device) {
        stream->convert = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(stream->channels),
                                             static_cast<int>(stream->rate), AUDIO_S16SYS,
                                             outputChannels, state->frequency);
        if (!stream->convert) return 0;
        stream->scratch.resize(static_cast<std::size_t>(bufferFrames * outputChannels) * 4);
    }
    state->lock();
    state->streams.push_back(std::move(stream));
    const auto handle = static_cast<Stream>(state->streams.size());
    state->unlock();
    return handle;
}

bool SoundSystem::setPosition(Stream handle, double seconds) {
    StreamState* s = state->find(handle);
    if (!s) return false;
    const ogg_int64_t frame = std::clamp<ogg_int64_t>(
        static_cast<ogg_int64_t>(seconds * static_cast<double>(s->rate) + 0.5), 0, s->totalFrames);
    state->lock();
    const bool ok = ov_pcm_seek(&s->file, frame) == 0;
    if (s->convert) SDL_AudioStreamClear(s->convert);
    s->decoderDone = false;
    s->base = static_cast<double>(frame) / static_cast<double>(s->rate);
    s->deliveredFrames = 0;
    s->lastFrames = 0;
    s->lastTicks = s->playTicks = SDL_GetPerformanceCounter();
    state->unlock();
    return ok;
}

bool SoundSystem::play(Stream handle) {
    StreamState* s = state->find(handle);
    if (!s) return false;
    state->lock();
    if (!s->playing) {
        s->playing = true;
        s->lastTicks = s->playTicks = SDL_GetPerformanceCounter();
    }
    state->unlock();
    return true;
}

bool SoundSystem::pause(Stream handle) {
    StreamState* s = state->find(handle);
    if (!s) return false;
    state->lock();
    if (s->playing) {
        // From here on the stream stands still where the output has got to.
        s->base = state->playedUntil(*s, SDL_GetPerformanceCounter());
        s->playing = false;
        s->deliveredFrames = 0;
        s->lastFrames = 0;
    }
    state->unlock();
    return true;
}

double SoundSystem::position(Stream handle) const {
    const StreamState* s = state->find(handle);
    if (!s) return 0.0;
    const std::uint64_t now = SDL_GetPerformanceCounter();
    state->lock();
    const double seconds = state->playedUntil(*s, now);
    state->unlock();
    return seconds;
}

double SoundSystem::length(Stream handle) const {
    const StreamState* s = state->find(handle);
    return s ? s->lengthSeconds() : 0.0;
}

bool SoundSystem::initialised() const { return state->initialised; }

bool SoundSystem::silent() const { return state->silent; }

}  // namespace quorvane::platform
