// The match audio engine's per-match set-up; see the header.
#include "pc/source/audio/audmatch.h"

#include "pc/source/audio/audhook.h"
#include "pc/source/audio/audiocmn.h"
#include "pc/source/audio/audload.h"
#include "pc/source/audio/audrecord.h"
#include "pc/source/data/fetm.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/shell/system.h"

#include "mosk/cmn/mem.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int blocksHeld = 0;

void *heapFree(void *block)
{
  if (block) {
    std::free(block);
    blocksHeld--;
  }
  return nullptr;
}

int heapAlloc(const char *, void **block, uint32_t size)
{
  *block = std::calloc(1, size ? size : 1);
  if (*block)
    blocksHeld++;
  return *block != nullptr;
}

// The tuning file from the match data folder, bounded to the block.
int dataLoad(const char *name, void *buffer)
{
  const std::string path = std::string("data\\cmn\\be\\") + name;
  if (!SYSdataFileExists(path.c_str()))
    return 0;
  int32_t size = 0;
  void *block = SYSloadFile(path.c_str(), nullptr, 0, 0, 0, 1, &size);
  if (!block)
    return 0;
  AudioMatch_copyParams(std::span<const uint8_t>((const uint8_t *)block, size_t(size > 0 ? size : 0)),
                        (uint8_t *)buffer, AUDIO_PARAMS_SIZE);
  MEM_free(block);
  return 1;
}

} // namespace

int32_t AudioMatch_copyParams(std::span<const uint8_t> file, uint8_t *block, int32_t blockSize)
{
  const size_t n = file.size() < size_t(blockSize) ? file.size() : size_t(blockSize);
  if (n)
    std::memcpy(block, file.data(), n);
  return int32_t(n);
}

void AudioMatch_open()
{
  const MatchSettings &s = *Match_settings();
  // Lines are spoken in training only in the front end's training mode.
  Audio_setTrainingSpeech(s.matchKind == 1 && FETMglobals()->gameMode == 25);
  Audio_installHostHooks(heapFree, heapAlloc, dataLoad, nullptr);
  // The game's hooks for the sound data loaded (the defaults without it);
  // a recorder logs every call and passes it on to them.
  if (Audio_matchLoaded())
    Audio_installGameHooks();
  else
    Audio_installDefaultHooks();
  if (AudioRecord_active())
    AudioRecord_installHooks();
  AUDIOCMN_init();
  AUDIOCMN_start();
}

void AudioMatch_close()
{
  AUDIOCMN_free();
  Audio_installDefaultHooks();
}

int AudioMatch_blocksHeld() { return blocksHeld; }
