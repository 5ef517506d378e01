// Asynchronous file requests: whole-file loads and reads that run in the
// background while the caller goes on. A request queues its first file-system
// op and returns at once; the rest is chained from op to op by completion
// callbacks on the device's worker thread, in pieces of at most 8 KiB so that
// other traffic on the drive interleaves. The caller polls ASYNCFILE_isdone or
// installs a callback, then takes the data with ASYNCFILE_release or gives the
// request up with ASYNCFILE_cancel.
//
// Handles are sequence << 8 | index and never below 256; a free record holds
// its bare index, so a stale handle never matches. Every request ends: a file
// that cannot be opened, a failed read, a buffer that cannot be had or an op
// that cannot be queued all finish the request (with what was read so far)
// and call its callback.
#pragma once
#include <cstdint>

using AsyncCallback = void (*)(uint32_t handle);

enum { ASYNCFILE_MAX = 256, ASYNCFILE_PIECE = 8192 };

void ASYNCFILE_init(int count, int memflags);
void ASYNCFILE_shutdown();
uint32_t ASYNCFILE_load(const char *path, int memflags);
uint32_t ASYNCFILE_loadat(const char *path, void *buffer, int32_t maxlen);
uint32_t ASYNCFILE_read(int32_t file, int32_t offset, void *buffer, int32_t length);
int ASYNCFILE_isdone(uint32_t handle);
void ASYNCFILE_setcallback(uint32_t handle, AsyncCallback fn);
// 1 with the data (a heap block named "ASYNCFILEBUF" for a load, which the
// caller then owns, else the caller's buffer) and its size, or -1.
int ASYNCFILE_release(uint32_t handle, void **data, int32_t *size);
int ASYNCFILE_cancel(uint32_t handle);
