// Sound capture: a looping buffer of mono samples filled by a capture
// device, with a read position that moves as sound arrives, in two forms:
//  - the SDL capture device: SDL2's capture callback appends into the ring;
//  - the fake device: the caller feeds samples (HOST_capturefeed), so tests
//    control what arrives and when.
#pragma once
#include <cstdint>

struct HostCapture;

enum HostCaptureKind { HOST_CAPTURE_SDL = 0, HOST_CAPTURE_FAKE = 1 };

// Chooses the device kind later opens use.
void HOST_setcapturekind(HostCaptureKind kind);
// Opens a looping buffer of bytes bytes of mono samples of bits 8 or 16 at
// rate Hz and starts capture. Null on failure.
HostCapture *HOST_captureopen(int rate, int bits, uint32_t bytes);
void HOST_captureclose(HostCapture *c);
// The read position in bytes: everything before it (wrapping) has arrived.
uint32_t HOST_capturereadpos(HostCapture *c);
// Copies len bytes from offset (wrapping) out of the buffer.
void HOST_capturecopy(HostCapture *c, uint32_t offset, uint32_t len, uint8_t *out);
// Fake device: bytes arrive.
void HOST_capturefeed(HostCapture *c, const uint8_t *bytes, uint32_t len);
