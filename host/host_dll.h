// Shared libraries loaded at run time (the rasterizer drivers).
//
// Libraries are opened only by absolute path, so that nothing is taken from
// the loader's search path; symbols resolve when the library loads.
#pragma once
#include <string>

using HostDll = void *;

// The library at an absolute path, or null (also for a relative path).
HostDll HOST_dllopen(const char *path);
// An exported symbol, or null.
void *HOST_dllsym(HostDll dll, const char *name);
void HOST_dllclose(HostDll dll);
// The loader's last failure text ("" when none).
std::string HOST_dllerror();
