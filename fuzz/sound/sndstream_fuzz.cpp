// A sound stream's chunks from the fuzzer: every header is parsed and every
// data block laid out for the format the last good header gave; a block is
// either refused or its channel data lies inside its chunk.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mosk/sound/snd_src.h"
#include "mosk/sound/snd_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  SndStreamFormat f{22050, 1, 10};
  int layout = 0;
  size_t at = 0;
  while (at + 8 <= size) {
    uint32_t tag, len;
    std::memcpy(&tag, data + at, 4);
    std::memcpy(&len, data + at + 4, 4);
    if (len < 8 || len > size - at) break;
    std::vector<uint8_t> chunk(data + at + 8, data + at + len);
    uint32_t n = len - 8;
    if (tag == SND_TAG_SCHL) {
      SndStreamFormat nf;
      SndStreamPlay p;
      int32_t count;
      if (SND_parsestreamheader(chunk.data(), n, &nf, &p, &count)) {
        f = nf;
        layout = p.layout;
      }
    } else if (tag == SND_TAG_SCDL) {
      int32_t count;
      uint8_t *ch[4];
      if (SND_parsestreamdata(chunk.data(), n, f, layout, &count, ch)) {
        // The mixer's coding of the format; the speech coding of layout 0 is
        // read up to its chunk's end, so only its start is known.
        int mc = f.codec == 0 || f.codec == 8 ? 8 : f.codec == 2 || f.codec == 9 ? 9 : f.codec == 3 || f.codec == 10 ? 10 : f.codec;
        int64_t need = mc == 4 && layout == 0 ? 0 : SND_planebytes(mc, count) + (mc == 10 ? 4 : 0);
        for (int c = 0; c < f.channels; c++)
          if (ch[c] < chunk.data() || ch[c] + need > chunk.data() + n) std::abort();
      }
    }
    at += len;
  }
  return 0;
}
