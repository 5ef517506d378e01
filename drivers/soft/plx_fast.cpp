#include "drivers/soft/plx_span.h"

namespace plx {
SpanFn pick_fast(int, bool, bool, const Ctx &) { return nullptr; }
} // namespace plx
