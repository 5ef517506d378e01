/*
 * Keeps a looping ring of 16-bit frames and moves a play or write position through it. A caller
 * asks for the write cursor, locks a region there, fills the staging copy it is handed and
 * unlocks, which copies the bytes into the ring. The SDL kind plays the ring from a callback on
 * SDL's own thread, so ring, flags and position change under the mutex. The clocked kind has no
 * device: its cursor follows the reported frame count, and unlocked pieces also go to a WAV whose
 * header is rewritten at close with the final sizes.
 */
#include "host/host_audio.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

struct HostAudio {
  HostAudioKind kind = HOST_AUDIO_VIRTUAL;
  int rate = 0, channels = 0, frames = 0;
  // A frame holds one 16-bit sample per channel: in stereo framebytes is 4, and a ring of 1024
  // frames has bytes 4096.
  uint32_t bytes = 0, framebytes = 0;
  // The ring the device plays, and the staging copy that lock hands out
  // (the SDL callback reads the ring on its own thread; unlock copies the
  // staged bytes in under the mutex).
  std::vector<uint8_t> ring, stage;
  std::mutex m;
  std::atomic<uint32_t> play{0}; // play position, bytes
  bool playing = false, lost = false;
  int restores = 0;
  // SDL
  SDL_AudioDeviceID dev = 0;
  uint32_t period = 0; // bytes of one callback period
  // clocked sink
  int64_t reported = 0;
  int latency = 0;
  FILE *wav = nullptr;
  int64_t wavframes = 0;
};

namespace {

// The first SDL open starts the audio subsystem; it stays up after close, so later opens skip the
// start.
bool g_sdlaudio = false;

void put32(uint8_t *p, uint32_t v)
{
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Runs at open with no frames yet, to reserve the 44 bytes, and again at close. It ends at the end
// of the file so that samples written next follow the data. For 1000 stereo frames data is 4000
// and the RIFF size 4036, the file less its first 8 bytes.
void writewavheader(HostAudio *a)
{
  uint8_t h[44] = {};
  uint32_t data = uint32_t(a->wavframes * a->framebytes);
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  h[20] = 1;
  h[22] = uint8_t(a->channels);
  put32(h + 24, uint32_t(a->rate));
  put32(h + 28, uint32_t(a->rate) * a->framebytes);
  h[32] = uint8_t(a->framebytes);
  h[34] = 16;
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, data);
  std::fseek(a->wav, 0, SEEK_SET);
  std::fwrite(h, 1, 44, a->wav);
  std::fseek(a->wav, 0, SEEK_END);
}

// Little-endian 16-bit samples in the WAV whatever the machine's order.
void appendwav(HostAudio *a, const uint8_t *p, uint32_t n)
{
  if (!a->wav || n == 0) return;
  std::vector<uint8_t> out(n);
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    int16_t v;
    std::memcpy(&v, p + i, 2);
    out[i] = uint8_t(uint16_t(v) & 0xFF);
    out[i + 1] = uint8_t(uint16_t(v) >> 8);
  }
  std::fwrite(out.data(), 1, n, a->wav);
  a->wavframes += n / a->framebytes;
}

// SDL may ask for more than is left before the ring's end, so the copy goes in runs: with 4096
// bytes, pos 4000 and len 200 it takes 96 bytes, then 104 from the start. A stopped buffer still
// has to fill the stream, with silence, and keeps its position for the next play.
void SDLCALL callback(void *user, Uint8 *stream, int len)
{
  HostAudio *a = static_cast<HostAudio *>(user);
  std::lock_guard<std::mutex> g(a->m);
  uint32_t pos = a->play.load(std::memory_order_relaxed);
  uint32_t done = 0;
  while (done < uint32_t(len)) {
    uint32_t n = std::min<uint32_t>(uint32_t(len) - done, a->bytes - pos);
    if (a->playing)
      std::memcpy(stream + done, a->ring.data() + pos, n);
    else
      std::memset(stream + done, 0, n);
    done += n;
    pos = (pos + n) % a->bytes;
  }
  if (a->playing) a->play.store(pos, std::memory_order_relaxed);
}

} // namespace

HostAudio *HOST_audioopen(HostAudioKind kind, int rate, int channels, int frames, const char *wav,
                          int latency, int *err)
{
  *err = -1;
  if (rate <= 0 || channels < 1 || channels > 4 || frames <= 0) return nullptr;
  HostAudio *a = new HostAudio;
  a->kind = kind;
  a->rate = rate;
  a->channels = channels;
  a->frames = frames;
  a->framebytes = uint32_t(2 * channels);
  a->bytes = uint32_t(frames) * a->framebytes;
  a->ring.assign(a->bytes, 0);
  a->stage.assign(a->bytes, 0);
  a->latency = latency;
  if (kind == HOST_AUDIO_SDL) {
    if (!g_sdlaudio) {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *err = -10;
        delete a;
        return nullptr;
      }
      g_sdlaudio = true;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(channels);
    want.samples = 512;
    want.callback = callback;
    want.userdata = a;
    a->dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (a->dev == 0) {
      *err = SDL_GetNumAudioDevices(0) == 0 && !SDL_GetCurrentAudioDriver() ? -10 : -1;
      delete a;
      return nullptr;
    }
    a->period = uint32_t(have.samples) * a->framebytes;
    // SDL opens a device paused. From here the callback runs, giving silence until HOST_audioplay.
    SDL_PauseAudioDevice(a->dev, 0);
  } else if (kind == HOST_AUDIO_CLOCKED && wav) {
    a->wav = std::fopen(wav, "wb");
    if (!a->wav) {
      delete a;
      return nullptr;
    }
    writewavheader(a);
  }
  *err = 0;
  return a;
}

void HOST_audioclose(HostAudio *a)
{
  if (!a) return;
  // Closing the device ends its callbacks, so it must come before the delete.
  if (a->dev) SDL_CloseAudioDevice(a->dev);
  if (a->wav) {
    writewavheader(a);
    std::fclose(a->wav);
  }
  delete a;
}

HostAudioKind HOST_audiokind(const HostAudio *a) { return a->kind; }

uint32_t HOST_audiostatus(HostAudio *a)
{
  std::lock_guard<std::mutex> g(a->m);
  return (a->playing ? HOST_AUDIO_PLAYING : 0) | (a->lost ? HOST_AUDIO_LOST : 0);
}

bool HOST_audioplay(HostAudio *a)
{
  std::lock_guard<std::mutex> g(a->m);
  if (a->lost) return false;
  a->playing = true;
  return true;
}

// Play does not resume by itself: HOST_audiosetlost cleared the playing flag, so the caller must
// start it again.
bool HOST_audiorestore(HostAudio *a)
{
  std::lock_guard<std::mutex> g(a->m);
  a->lost = false;
  std::fill(a->ring.begin(), a->ring.end(), 0);
  a->restores++;
  return true;
}

int HOST_audiorestores(const HostAudio *a) { return a->restores; }

uint32_t HOST_audiowritecursor(HostAudio *a)
{
  std::lock_guard<std::mutex> g(a->m);
  if (a->kind == HOST_AUDIO_CLOCKED) {
    // With 1000 frames reported, latency 200 and a ring of 512, f is 800 and the cursor frame 288,
    // byte 1152 in stereo. Early on f is held at 0.
    int64_t f = a->reported - a->latency;
    if (f < 0) f = 0;
    return uint32_t((f % a->frames) * a->framebytes);
  }
  uint32_t pos = a->play.load(std::memory_order_relaxed);
  // The device takes a whole period at a time, so the cursor stays one period ahead of the play
  // position.
  if (a->kind == HOST_AUDIO_SDL) pos = (pos + a->period) % a->bytes;
  return pos;
}

bool HOST_audiolock(HostAudio *a, uint32_t offset, uint32_t len, void **p1, uint32_t *n1, void **p2,
                    uint32_t *n2)
{
  // A region may wrap once: in a ring of 4096, offset 4000 and len 200 give 96 bytes at the end
  // and 104 at the start.
  if (offset >= a->bytes || len > a->bytes) return false;
  *p1 = a->stage.data() + offset;
  *n1 = std::min(len, a->bytes - offset);
  *p2 = len > *n1 ? a->stage.data() : nullptr;
  *n2 = len - *n1;
  return true;
}

// The ring offset is worked out from the pointers, so they must be the ones HOST_audiolock gave;
// the sizes may be smaller if less was filled. The first piece goes before the second, which keeps
// the WAV in sound order.
void HOST_audiounlock(HostAudio *a, void *p1, uint32_t n1, void *p2, uint32_t n2)
{
  std::lock_guard<std::mutex> g(a->m);
  const uint8_t *base = a->stage.data();
  for (int k = 0; k < 2; k++) {
    const uint8_t *p = static_cast<const uint8_t *>(k ? p2 : p1);
    uint32_t n = k ? n2 : n1;
    if (!p || n == 0) continue;
    size_t off = size_t(p - base);
    if (off > a->bytes || n > a->bytes - off) continue;
    std::memcpy(a->ring.data() + off, p, n);
    if (a->kind == HOST_AUDIO_CLOCKED) appendwav(a, p, n);
  }
}

void HOST_audiomove(HostAudio *a, int frames)
{
  std::lock_guard<std::mutex> g(a->m);
  int64_t b = int64_t(frames) * a->framebytes;
  // A negative step wraps backwards: one stereo frame back from 0 in a ring of 4096 becomes a step
  // of 4092.
  b %= a->bytes;
  if (b < 0) b += a->bytes;
  a->play.store(uint32_t((a->play.load() + uint32_t(b)) % a->bytes));
}

void HOST_audiosetlost(HostAudio *a)
{
  std::lock_guard<std::mutex> g(a->m);
  a->lost = true;
  a->playing = false;
}

const uint8_t *HOST_audioring(const HostAudio *a) { return a->ring.data(); }

void HOST_audioadvance(HostAudio *a, int frames)
{
  std::lock_guard<std::mutex> g(a->m);
  if (frames > 0) a->reported += frames;
}

int64_t HOST_audiowavframes(const HostAudio *a) { return a->wavframes; }
