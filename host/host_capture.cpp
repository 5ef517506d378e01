/*
 * Records mono sound into a looping byte ring. Either SDL's callback thread or HOST_capturefeed
 * appends to it, while the caller polls the read position and copies out what has arrived; a mutex
 * keeps the two sides apart. Nothing tells the caller of an overrun, so it must copy before the
 * ring comes round again.
 */
#include "host/host_capture.h"

#include <SDL.h>

#include <mutex>
#include <vector>

struct HostCapture {
  HostCaptureKind kind;
  SDL_AudioDeviceID dev = 0;
  std::mutex lock;
  std::vector<uint8_t> ring;
  uint32_t pos = 0; // next byte written
};

namespace {

HostCaptureKind g_kind = HOST_CAPTURE_SDL;

// A block longer than the ring leaves only its last bytes. The ring is never empty, as open
// refuses a size of 0.
void append(HostCapture *c, const uint8_t *b, uint32_t len)
{
  std::lock_guard<std::mutex> g(c->lock);
  uint32_t n = uint32_t(c->ring.size());
  for (uint32_t i = 0; i < len; i++) {
    c->ring[c->pos] = b[i];
    c->pos = (c->pos + 1) % n;
  }
}

void callback(void *user, Uint8 *stream, int len)
{
  append(static_cast<HostCapture *>(user), stream, uint32_t(len));
}

} // namespace

void HOST_setcapturekind(HostCaptureKind kind) { g_kind = kind; }

HostCapture *HOST_captureopen(int rate, int bits, uint32_t bytes)
{
  if (rate <= 0 || (bits != 8 && bits != 16) || bytes == 0) return nullptr;
  HostCapture *c = new HostCapture;
  c->kind = g_kind;
  // Silence is the middle value 0x80 in unsigned 8-bit samples and 0 in signed 16-bit ones.
  c->ring.assign(bytes, bits == 8 ? 0x80 : 0);
  if (c->kind == HOST_CAPTURE_SDL) {
    // SDL counts these starts, so each successful one is paired with a quit, on a failed open or
    // at close.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      delete c;
      return nullptr;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 256;
    want.callback = callback;
    want.userdata = c;
    c->dev = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (c->dev == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      delete c;
      return nullptr;
    }
    SDL_PauseAudioDevice(c->dev, 0);
  }
  return c;
}

void HOST_captureclose(HostCapture *c)
{
  if (!c) return;
  if (c->dev) {
    SDL_CloseAudioDevice(c->dev);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  delete c;
}

uint32_t HOST_capturereadpos(HostCapture *c)
{
  std::lock_guard<std::mutex> g(c->lock);
  return c->pos;
}

void HOST_capturecopy(HostCapture *c, uint32_t offset, uint32_t len, uint8_t *out)
{
  std::lock_guard<std::mutex> g(c->lock);
  uint32_t n = uint32_t(c->ring.size());
  for (uint32_t i = 0; i < len; i++) out[i] = c->ring[(offset + i) % n];
}

void HOST_capturefeed(HostCapture *c, const uint8_t *bytes, uint32_t len)
{
  if (c && c->kind == HOST_CAPTURE_FAKE) append(c, bytes, len);
}
