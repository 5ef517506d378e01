// The highlight store: up to twenty replay clips in memory, each with the
// two line-ups and the score when it was stored and a priority; a new clip
// replaces the stored one of lowest priority below 9.
#include "pc/source/present/replay.h"

#include "pc/source/data/kqdbrec.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The blocks own the memory, and each slot's clip and definition point into them. A block must not
// be resized while its slot is in use. The count is 0 until allocation, which makes the lookups
// return null and stores fail.
struct Store {
  bool allocated;
  int count;
  HighlightSlot slots[HIGHLIGHT_SLOTS];
  std::vector<uint8_t> blocks[HIGHLIGHT_SLOTS][2];
};

Store hs{};
int32_t storeCounter = 0;  // counts every store of the program's run

} // namespace

void Highlight_allocSlots(int count, int32_t clipSize, int)
{
  // A second call changes nothing; another count or clip size needs Highlight_freeSlots first.
  if (hs.allocated || count <= 0 || clipSize <= 0)
    return;
  hs.count = std::min(count, int(HIGHLIGHT_SLOTS));
  for (int i = 0; i < hs.count; i++) {
    hs.blocks[i][0].assign(size_t(clipSize), 0);
    hs.blocks[i][1].assign(HIGHLIGHT_DEFINITION_BYTES, 0);
    // Empty slots start with priority 0, so a store takes them before any clip of priority 1 or
    // more.
    hs.slots[i] = HighlightSlot{hs.blocks[i][0].data(), hs.blocks[i][1].data(), clipSize, 0, 0, 0, 0, 0};
  }
  hs.allocated = true;
}

void Highlight_freeSlots()
{
  if (!hs.allocated)
    return;
  for (int i = 0; i < HIGHLIGHT_SLOTS; i++) {
    hs.blocks[i][0].clear();
    hs.blocks[i][0].shrink_to_fit();
    hs.blocks[i][1].clear();
    hs.blocks[i][1].shrink_to_fit();
    hs.slots[i] = HighlightSlot{};
  }
  hs.count = 0;
  hs.allocated = false;
}

HighlightSlot *Highlight_slot(int index) { return index >= 0 && index < hs.count ? &hs.slots[index] : nullptr; }
int Highlight_slotCount() { return hs.count; }

HighlightSlot *Highlight_store(int32_t priority, int32_t frames, int32_t value)
{
  HighlightSlot *found = nullptr;
  int32_t lowest = 9;
  // The comparison is strict, so the first of equal slots is taken, and priorities of 9 and up are
  // never replaced. With priorities 1, 9, 1 a new clip of priority 1 replaces slot 0, and one of
  // priority 0 is refused.
  for (int i = 0; i < hs.count; i++)
    if (hs.slots[i].priority < lowest) {
      lowest = hs.slots[i].priority;
      found = &hs.slots[i];
    }
  if (!found || priority < found->priority)
    return nullptr;
  // The slot's priority, value, sequence and scores change only after the copy has succeeded.
  if (!Replay_copyClip(frames, found->clip, found->clipSize))
    return nullptr;
  found->priority = priority;
  found->value = value;
  found->sequence = ++storeCounter;
  const MatchRecord &r = *MatchRecord_get();
  found->scoreA = r.score[0];
  found->scoreB = r.score[1];
  Replay_fillHighlightInfo(static_cast<uint8_t *>(found->definition));
  return found;
}

// The block holds 11 four-byte ids per team from 0, 11 goalkeeper flags per team from 88 and the
// two player counts at 110. Player 3 of team 1 has the id at 56 and the flag at 102. A missing
// player still counts but leaves zeros.
void Replay_fillHighlightInfo(uint8_t *d)
{
  std::memset(d, 0, HIGHLIGHT_DEFINITION_BYTES);
  for (int t = 0; t < 2; t++) {
    const TeamRecord *team = Team_get(t);
    const int n = team ? std::clamp(team->playerCount, 0, 11) : 0;
    d[110 + t] = uint8_t(n);
    for (int i = 0; i < n; i++) {
      const PlayerObject *p = team->players[i];
      if (!p)
        continue;
      const uint32_t id = p->squadMember ? p->squadMember->id : 0;
      std::memcpy(d + 44 * t + 4 * i, &id, 4);
      d[88 + 11 * t + i] = team->goalkeeper == p ? 1 : 0;
    }
  }
}
