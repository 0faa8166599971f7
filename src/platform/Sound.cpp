#include "platform/Sound.h"

#include <SDL2/SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/QuietStderr.h"
#include "platform/SoundOutput.h"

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

// Decoded audio on its way to the device: one converter per stretch of one format, since the
// links of a chained file may differ in rate and channel count.
struct Converter {
    SDL_AudioStream* stream = nullptr;
    int channels = 0;
    long rate = 0;
};

struct StreamState {
    MemoryReader reader;
    OggVorbis_File file{};
    bool open = false;
    int channels = 0;  // of the first link
    long rate = 0;
    double seconds = 0.0;  // all links
    int deviceFrequency = 0;
    // Front: what the output takes from; back: where decoding goes. More than one only
    // across a change of format.
    std::deque<Converter> converters;
    std::vector<std::int16_t> scratch;
    bool decoderDone = false;
    bool playing = false;
    float gain = 1.0f;  // the stream's level in the mix

    // Keeping time across damage. `nextFrame` is where, in the whole stream's frames, the
    // next decoded sample belongs. After a hole, decoded audio is held back until a page's
    // granule position tells where it really starts; the lost stretch becomes silence.
    ogg_int64_t nextFrame = 0;
    bool afterHole = false;
    std::vector<char> held;
    long heldFrames = 0;
    ogg_int64_t pendingSilence = 0;  // frames of silence owed before `held`
    int heldChannels = 0;            // the format of the audio decoded last
    long heldRate = 0;

    // Position bookkeeping: `base` is where the last set-position or play put the stream, and
    // `anchor` the output frame its audio from there begins at. `delivered`: the frames of it
    // mixed since.
    double base = 0.0;
    std::int64_t anchor = 0;
    std::int64_t delivered = 0;
    // The silent output: when playing began (at `base`).
    std::uint64_t playTicks = 0;

    StreamState() = default;
    StreamState(const StreamState&) = delete;
    StreamState& operator=(const StreamState&) = delete;
    ~StreamState() {
        clearConverters();
        if (open) ov_clear(&file);
    }

    double lengthSeconds() const { return seconds; }

    void clearConverters() {
        for (Converter& c : converters) SDL_FreeAudioStream(c.stream);
        converters.clear();
    }

    // Drops everything decoded but not yet played, as a seek does.
    void resetDecoding() {
        clearConverters();
        decoderDone = false;
        afterHole = false;
        held.clear();
        heldFrames = 0;
        pendingSilence = 0;
        nextFrame = ov_pcm_tell(&file);
    }

    // The converter for audio of `ch` channels at `hz`, started when the format changes.
    Converter* converterFor(int ch, long hz) {
        if (!converters.empty() && converters.back().channels == ch && converters.back().rate == hz)
            return &converters.back();
        if (!converters.empty()) SDL_AudioStreamFlush(converters.back().stream);
        SDL_AudioStream* s =
            SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(ch), static_cast<int>(hz),
                               AUDIO_S16SYS, outputChannels, deviceFrequency);
        if (!s) return nullptr;
        converters.push_back({s, ch, hz});
        return &converters.back();
    }

    int available() const {
        int bytes = 0;
        for (const Converter& c : converters) bytes += SDL_AudioStreamAvailable(c.stream);
        return bytes;
    }

    void finish() {
        decoderDone = true;
        if (!converters.empty()) SDL_AudioStreamFlush(converters.back().stream);
    }

    bool put(const void* pcm, long bytes, int ch, long hz) {
        Converter* c = converterFor(ch, hz);
        return c && SDL_AudioStreamPut(c->stream, pcm, static_cast<int>(bytes)) == 0;
    }

    // Hands on a piece of the silence owed for a hole, or once that is done, what was held.
    bool releaseHeld() {
        static const std::int16_t zeros[4096] = {};
        if (pendingSilence > 0) {
            const long fit = static_cast<long>(std::size(zeros)) / heldChannels;
            const long n = static_cast<long>(std::min<ogg_int64_t>(pendingSilence, fit));
            pendingSilence -= n;
            return put(zeros, n * heldChannels * 2L, heldChannels, heldRate);
        }
        const bool ok = put(held.data(), static_cast<long>(held.size()), heldChannels, heldRate);
        held.clear();
        heldFrames = 0;
        return ok;
    }

    // After a hole, the held audio starts at `start` in the stream; anything between the
    // audio before the hole and `start` is what the damage took, and is owed as silence.
    void placeHeld(ogg_int64_t start) {
        ogg_int64_t gap = start - nextFrame;
        if (gap < 0) {
            // The position went back: what overlaps is dropped.
            const long drop = static_cast<long>(std::min<ogg_int64_t>(-gap, heldFrames));
            held.erase(held.begin(), held.begin() + drop * 2L * heldChannels);
            heldFrames -= drop;
            gap = 0;
        }
        const ogg_int64_t left = std::max<ogg_int64_t>(0, ov_pcm_total(&file, -1) - nextFrame);
        pendingSilence = std::min(gap, left);
        nextFrame += pendingSilence + heldFrames;
        afterHole = false;
    }

    // Decodes until `bytes` converted bytes are ready or the stream ends.
    void decodeAhead(int bytes) {
        char pcm[4096];
        while (!decoderDone && available() < bytes) {
            if (!afterHole && (pendingSilence > 0 || heldFrames > 0)) {
                if (!releaseHeld()) finish();
                continue;
            }
            const ogg_int64_t before = ov_pcm_tell(&file);
            int section = 0;
            const long got =
                ov_read(&file, pcm, sizeof pcm, SDL_BYTEORDER == SDL_BIG_ENDIAN, 2, 1, &section);
            if (got == OV_HOLE) {
                // Decoding goes on after the gap; what follows is held until a granule
                // position tells where it belongs.
                afterHole = true;
                continue;
            }
            const vorbis_info* info = got > 0 ? ov_info(&file, section) : nullptr;
            if (got <= 0 || !info || info->channels < 1 || info->rate <= 0) {
                // The end, or an unreadable stretch: the stream ends after what is held.
                if (afterHole) placeHeld(nextFrame);
                if (heldFrames > 0) releaseHeld();
                finish();
                break;
            }
            const long frames = got / (2L * info->channels);
            const ogg_int64_t tell = ov_pcm_tell(&file);
            if (afterHole && heldFrames > 0 &&
                (info->channels != heldChannels || info->rate != heldRate)) {
                // A new link after the hole begins where the held audio ends.
                placeHeld(tell - frames - heldFrames);
                if (!releaseHeld()) finish();
            }
            heldChannels = info->channels;
            heldRate = info->rate;
            if (afterHole) {
                held.insert(held.end(), pcm, pcm + got);
                heldFrames += frames;
                // The position jumps when a page's granule position is reached. A stream
                // that says nothing for seconds is played on where it is.
                if (tell != before + frames) {
                    placeHeld(tell - heldFrames);
                } else if (heldFrames > 2 * info->rate) {
                    placeHeld(nextFrame);
                }
                continue;
            }
            nextFrame += frames;
            if (!put(pcm, got, info->channels, info->rate)) finish();
        }
    }

    // Takes up to `len` bytes of device audio into `out`; the bytes it got.
    int take(std::int16_t* out, int len) {
        int got = 0;
        while (got < len && !converters.empty()) {
            const int n = SDL_AudioStreamGet(converters.front().stream,
                                             reinterpret_cast<char*>(out) + got, len - got);
            if (n > 0) got += n;
            if (n <= 0 || got < len) {
                // A drained converter that is not the last gives way to the next format.
                if (converters.size() < 2 ||
                    SDL_AudioStreamAvailable(converters.front().stream) > 0)
                    break;
                SDL_FreeAudioStream(converters.front().stream);
                converters.pop_front();
            }
        }
        return got;
    }
};

// The link holding `seconds` of a chained stream and the stream frame there, clamped to the
// stream.
ogg_int64_t frameAt(OggVorbis_File& file, double seconds, double& placed) {
    const int links = static_cast<int>(ov_streams(&file));
    double linkStart = 0.0;
    ogg_int64_t firstFrame = 0;
    seconds = std::max(0.0, seconds);
    for (int i = 0; i < links; ++i) {
        const double linkSeconds = ov_time_total(&file, i);
        const ogg_int64_t linkFrames = std::max<ogg_int64_t>(0, ov_pcm_total(&file, i));
        const vorbis_info* info = ov_info(&file, i);
        if (!info || info->rate <= 0 || (seconds >= linkStart + linkSeconds && i + 1 < links)) {
            linkStart += std::max(0.0, linkSeconds);
            firstFrame += linkFrames;
            continue;
        }
        const double rate = static_cast<double>(info->rate);
        const ogg_int64_t into = std::clamp<ogg_int64_t>(
            static_cast<ogg_int64_t>((seconds - linkStart) * rate + 0.5), 0, linkFrames);
        placed = linkStart + static_cast<double>(into) / rate;
        return firstFrame + into;
    }
    placed = linkStart;
    return firstFrame;
}

// SDL's audio device, for systems without a sound server that reports its latency. SDL says
// nothing of what lies past its callback, so the latency counted is an estimate: one more
// buffer of the device's size, which its drivers keep queued behind the one being filled.
class SdlOutput final : public SoundOutput {
  public:
    SdlOutput(int frequency_, MixFunction mix_, void* user_)
        : frequency(frequency_), mix(mix_), user(user_) {}
    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;
    ~SdlOutput() override {
        if (!device) return;
        const QuietStderr quiet;
        SDL_CloseAudioDevice(device);  // waits for the audio thread to finish
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open() {
        const QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        SDL_AudioSpec want{};
        want.freq = frequency;
        want.format = AUDIO_S16SYS;
        want.channels = outputChannels;
        want.samples = bufferFrames;
        want.callback = &SdlOutput::fill;
        want.userdata = this;
        SDL_AudioSpec have{};
        // SDL converts to whatever the hardware wants; we always see this format. Its buffer
        // may differ in size: the estimate follows the device's.
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        if (device == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        deviceFrames = have.samples > 0 ? have.samples : bufferFrames;
        const char* name = SDL_GetCurrentAudioDriver();
        driver = name ? name : "unknown";
        return true;
    }

    bool start() override {
        SDL_PauseAudioDevice(device, 0);
        return true;
    }
    void lock() override { SDL_LockAudioDevice(device); }
    void unlock() override { SDL_UnlockAudioDevice(device); }
    std::int64_t mixedFrames() const override { return mixed; }

    double heardFrame() override {
        // The latest buffer plays out at the device's rate from when it was taken, an
        // estimated latency after the mixer filled it.
        const double into = std::min(
            static_cast<double>(lastFrames),
            secondsSince(lastTicks, SDL_GetPerformanceCounter()) * static_cast<double>(frequency));
        return static_cast<double>(mixed - lastFrames) + into - static_cast<double>(deviceFrames);
    }
    double latency() override {
        return static_cast<double>(deviceFrames) / static_cast<double>(frequency);
    }
    std::string latencySource() const override {
        return "estimated: SDL's " + driver + " output reports none, so one more device buffer (" +
               std::to_string(deviceFrames) + " frames)";
    }

  private:
    // SDL's audio thread, with the device locked.
    static void fill(void* self, Uint8* out, int len) {
        auto* o = static_cast<SdlOutput*>(self);
        const std::uint64_t now = SDL_GetPerformanceCounter();
        const int frames = len / static_cast<int>(outputChannels * sizeof(std::int16_t));
        o->mix(o->user, reinterpret_cast<std::int16_t*>(out), frames);
        o->mixed += frames;
        o->lastFrames = frames;
        o->lastTicks = now;
    }

    int frequency;
    MixFunction mix;
    void* user;
    SDL_AudioDeviceID device = 0;
    int deviceFrames = bufferFrames;
    std::string driver;
    std::int64_t mixed = 0;
    std::int64_t lastFrames = 0;
    std::uint64_t lastTicks = 0;
};

// A sound server that reports its latency, unless SDL_AUDIODRIVER asks SDL for another driver
// (as it does for every SDL program; the tests' "dummy" among them).
std::unique_ptr<SoundOutput> openReportingOutput(int frequency, MixFunction mix, void* user) {
#ifdef __EMSCRIPTEN__
    return openWorkletOutput(frequency, mix, user);
#else
    const char* asked = std::getenv("SDL_AUDIODRIVER");
    if (asked && *asked && std::strcmp(asked, "pulseaudio") != 0 &&
        std::strcmp(asked, "pipewire") != 0) {
        return nullptr;
    }
    return openPulseOutput(frequency, mix, user);
#endif
}

}  // namespace

std::string oggOpenProblem(int code) {
    switch (code) {
        case OV_ENOTVORBIS:
            return "not an OGG Vorbis file";
        case OV_EBADHEADER:
            return "damaged Vorbis headers";
        case OV_EVERSION:
            return "a Vorbis version this decoder does not know";
        case OV_EREAD:
            return "the file could not be read";
        default:
            return "unreadable OGG Vorbis (decoder error " + std::to_string(code) + ")";
    }
}

struct SoundSystem::State {
    bool initialised = false;
    bool silent = false;
    int frequency = 0;
    std::unique_ptr<SoundOutput> output;
    std::vector<std::unique_ptr<StreamState>> streams;

    StreamState* find(Stream handle) const {
        if (handle == 0 || handle > streams.size()) return nullptr;
        return streams[handle - 1].get();
    }

    // The output's thread, under its lock: mixes the playing streams, a block at a time.
    static void mix(void* self, std::int16_t* out, int frames) {
        auto* s = static_cast<State*>(self);
        for (int done = 0; done < frames;) {
            const int n = std::min(frames - done, bufferFrames);
            s->mixBlock(out + static_cast<std::ptrdiff_t>(done) * outputChannels, n);
            done += n;
        }
    }

    void mixBlock(std::int16_t* out, int frames) {
        const int samples = frames * outputChannels;
        const int len = samples * static_cast<int>(sizeof(std::int16_t));
        std::memset(out, 0, static_cast<std::size_t>(len));
        for (auto& stream : streams) {
            if (!stream->playing) continue;
            stream->decodeAhead(len);
            const int got = stream->take(stream->scratch.data(), len);
            const int gotSamples = got / static_cast<int>(sizeof(std::int16_t));
            const float gain = stream->gain;
            for (int i = 0; i < gotSamples; ++i) {
                const int sample =
                    gain == 1.0f ? stream->scratch[i]
                                 : static_cast<int>(
                                       std::lround(static_cast<float>(stream->scratch[i]) * gain));
                const int v = out[i] + sample;
                out[i] = static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
            }
            stream->delivered += gotSamples / outputChannels;
        }
    }

    // Where the stream's listener is at `now`, in seconds; called under the lock. Just after
    // a set-position or play that is behind `base` by the output's latency: the audio before
    // it is still being heard.
    double playedUntil(const StreamState& s, std::uint64_t now) const {
        double seconds = s.base;
        if (s.playing && silent) {
            seconds += secondsSince(s.playTicks, now);
        } else if (s.playing) {
            const double heard = output->heardFrame();  // may let the mixer run: read it first
            const double into =
                std::min(heard - static_cast<double>(s.anchor), static_cast<double>(s.delivered));
            seconds += into / static_cast<double>(frequency);
        }
        return std::min(seconds, s.lengthSeconds());
    }

    // Where the stream's audio from `base` on begins: the next frame the output mixes.
    void anchorAtNextMix(StreamState& s) const {
        s.anchor = output ? output->mixedFrames() : 0;
        s.delivered = 0;
        s.playTicks = SDL_GetPerformanceCounter();
    }

    // Whether the server went away, and it has not been told yet.
    bool lostUntold = false;

    // Once the server is gone, whoever asks first: every stream goes on, on the wall clock,
    // from where it was heard.
    void checkLost() {
        if (!output || !output->lost()) return;
        playOnSilently();
        lostUntold = true;
    }

    void playOnSilently() {
        const std::uint64_t now = SDL_GetPerformanceCounter();
        lock();
        for (auto& stream : streams) {
            stream->base = playedUntil(*stream, now);
            stream->playTicks = now;
        }
        unlock();
        output.reset();
        silent = true;
    }

    void lock() const {
        if (output) output->lock();
    }
    void unlock() const {
        if (output) output->unlock();
    }
};

SoundSystem::SoundSystem() : state(std::make_unique<State>()) {}

SoundSystem::~SoundSystem() { free(); }

bool SoundSystem::init(int device, int frequency) {
    if (state->initialised || frequency <= 0) return false;
    if (device == silentDevice) {
        state->silent = true;
    } else if (device == defaultDevice) {
        state->output = openReportingOutput(frequency, &State::mix, state.get());
        if (!state->output) {
            auto sdl = std::make_unique<SdlOutput>(frequency, &State::mix, state.get());
            if (!sdl->open()) return false;
            state->output = std::move(sdl);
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
    state->output.reset();  // its thread has ended once this returns
    state->streams.clear();
    state->initialised = false;
    state->silent = false;
    state->lostUntold = false;
}

bool SoundSystem::start() {
    if (!state->initialised) return false;
    return !state->output || state->output->start();
}

SoundSystem::Stream SoundSystem::createStream(const std::uint8_t* data, std::size_t size) {
    std::string error;
    return createStream(data, size, error);
}

SoundSystem::Stream SoundSystem::createStream(const std::uint8_t* data, std::size_t size,
                                              std::string& error) {
    if (!state->initialised) {
        error = "no sound output";
        return 0;
    }
    if (!data || size == 0) {
        error = "no music data";
        return 0;
    }
    auto stream = std::make_unique<StreamState>();
    stream->reader = {data, size, 0};
    const ov_callbacks callbacks{&readMemory, &seekMemory, nullptr, &tellMemory};
    if (const int code = ov_open_callbacks(&stream->reader, &stream->file, nullptr, 0, callbacks);
        code != 0) {
        error = oggOpenProblem(code);
        return 0;
    }
    stream->open = true;
    const vorbis_info* info = ov_info(&stream->file, -1);
    if (!info || info->channels < 1 || info->rate <= 0) {
        error = "an unusable Vorbis stream (no channels or no rate)";
        return 0;
    }
    if (!ov_seekable(&stream->file)) {
        error = "a Vorbis stream that cannot be sought in";
        return 0;
    }
    stream->channels = info->channels;
    stream->rate = info->rate;
    // A chained file plays all its links, one after the other.
    stream->seconds = std::max(0.0, ov_time_total(&stream->file, -1));
    stream->deviceFrequency = state->frequency;
    if (state->output) {
        if (!stream->converterFor(stream->channels, stream->rate)) {
            error = std::string("the sound output cannot take its format: ") + SDL_GetError();
            return 0;
        }
        stream->scratch.resize(static_cast<std::size_t>(bufferFrames * outputChannels));
    }
    state->lock();
    state->streams.push_back(std::move(stream));
    const auto handle = static_cast<Stream>(state->streams.size());
    state->unlock();
    return handle;
}

bool SoundSystem::setPosition(Stream handle, double seconds) {
    state->checkLost();
    StreamState* s = state->find(handle);
    if (!s) return false;
    double placed = 0.0;
    const ogg_int64_t frame = frameAt(s->file, seconds, placed);
    state->lock();
    const bool ok = ov_pcm_seek(&s->file, frame) == 0;
    s->resetDecoding();
    s->base = placed;
    state->anchorAtNextMix(*s);
    state->unlock();
    return ok;
}

bool SoundSystem::setVolume(Stream handle, double gain) {
    StreamState* s = state->find(handle);
    if (!s) return false;
    state->lock();
    s->gain = static_cast<float>(std::clamp(gain, 0.0, 1.0));
    state->unlock();
    return true;
}

bool SoundSystem::play(Stream handle) {
    state->checkLost();
    StreamState* s = state->find(handle);
    if (!s) return false;
    state->lock();
    if (!s->playing) {
        s->playing = true;
        state->anchorAtNextMix(*s);
    }
    state->unlock();
    return true;
}

bool SoundSystem::pause(Stream handle) {
    state->checkLost();
    StreamState* s = state->find(handle);
    if (!s) return false;
    state->lock();
    if (s->playing) {
        // From here on the stream stands still where the output has got to.
        s->base = state->playedUntil(*s, SDL_GetPerformanceCounter());
        s->playing = false;
    }
    state->unlock();
    return true;
}

double SoundSystem::position(Stream handle) const {
    state->checkLost();
    const StreamState* s = state->find(handle);
    if (!s) return 0.0;
    const std::uint64_t now = SDL_GetPerformanceCounter();
    state->lock();
    const double seconds = state->playedUntil(*s, now);
    state->unlock();
    return seconds;
}

double SoundSystem::outputLatency() const {
    if (!state->output) return 0.0;
    state->lock();
    const double seconds = state->output->latency();
    state->unlock();
    return seconds;
}

std::string SoundSystem::latencySource() const {
    if (!state->initialised) return "no output";
    if (!state->output) return "none: the silent output is heard as it plays";
    state->lock();  // the server's name may arrive late, on the output's thread
    std::string source = state->output->latencySource();
    state->unlock();
    return source;
}

SoundSystem::Change SoundSystem::takeChange() {
    state->checkLost();
    if (std::exchange(state->lostUntold, false)) return Change::lost;
    if (!state->output) return Change::none;
    return state->output->takeMoved() ? Change::moved : Change::none;
}

double SoundSystem::length(Stream handle) const {
    const StreamState* s = state->find(handle);
    return s ? s->lengthSeconds() : 0.0;
}

bool SoundSystem::initialised() const { return state->initialised; }

bool SoundSystem::silent() const { return state->silent; }

}  // namespace quorvane::platform
