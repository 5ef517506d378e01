// The game-state image: store, check and rebuild.
#include "pc/source/data/tournimage.h"

#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/matchday.h"
#include "pc/source/data/tourncreate.h"
#include "pc/source/data/tournlists.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/data/tournstage.h"
#include "pc/source/match/matchcore.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Keeps a competition as one flat byte image and rebuilds the Cup from it. Scores and result codes
// are logged into the image one by one, while TOURNsaveToState adds the counters, parameters,
// statistics, tables and user flags. TOURNrestoreImage goes the other way: it checks the image,
// clears the tables, creates the Cup again from the stored parameters and lets TOURNloadFromState
// replay the recorded runs. The check has to come before anything is overwritten, and the image
// has to be in place before the replay.
TournamentState defaultState;

// Blob offset slots of the tables, in the image's order.
enum { SLOT_T6 = 0, SLOT_T5 = 1, SLOT_STATS = 2, SLOT_T3 = 3, SLOT_T4 = 4 };
// Ties a table to its offset slot and its record count in the image.
struct TableSlot {
  int table;
  int slot;
  uint32_t countOffset;
};
// Saving packs the tables in this order, which differs from the slot numbers: slot 4 is written
// before slot 3. Loading goes by the stored offsets.
constexpr TableSlot TABLE_SLOTS[4] = {
    {KQDB_MANAGE, SLOT_T6, IMG_COUNT_T6},
    {KQDB_LINKS, SLOT_T5, IMG_COUNT_T5},
    {KQDB_EDITPLAYERS, SLOT_T4, IMG_COUNT_T4},
    {KQDB_EDITTEAMS, SLOT_T3, IMG_COUNT_T3},
};

int recordSizeOf(int table)
{
  switch (table) {
  case KQDB_EDITTEAMS: return KQDB_EDITTEAMREC;
  case KQDB_EDITPLAYERS: return KQDB_EDITPLAYERREC;
  case KQDB_LINKS: return KQDB_LINKREC;
  case KQDB_MANAGE: return KQDB_MANAGEREC;
  default: return 0;
  }
}

// Rounds up to a multiple of 4 and leaves a gap of 1 to 4 bytes even when the size already fits:
// from offset 0, sizes 8 and 10 both give 12, and size 0 gives 4.
uint32_t nextOffset(uint32_t offset, uint32_t size) { return offset + size + 4 - size % 4; }

__attribute__((format(printf, 1, 2))) std::string format(const char *fmt, ...)
{
  char buf[160];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

// The statistics image under the flagged teams' list, the caller's list kept.
template <typename Fn> auto withFlaggedTeams(Cup *t, Fn fn)
{
  KqdbTable *list = KQDBtable(KQDB_TEAMLIST);
  KqdbSavedList *saved = KQDBsaveIdList(list);
  TOURNlistFlaggedTeams(t);
  // The work has to run while the flagged list is in place; its result is held until the caller's
  // list is back.
  auto result = fn();
  KQDBrestoreIdList(saved, list);
  return result;
}

} // namespace

TournamentState *TOURNdefaultState() { return &defaultState; }
// A null Cup, or one without a state block, works on the shared default block.
uint8_t *TOURNimage(Cup *t) { return (t && t->state ? t->state : &defaultState)->image; }

// Bytes are joined one at a time, low byte first, so the offset needs no alignment.
uint16_t TOURNimage16(const uint8_t *img, uint32_t o) { return uint16_t(img[o] | img[o + 1] << 8); }
void TOURNimageSet16(uint8_t *img, uint32_t o, uint16_t v)
{
  img[o] = uint8_t(v);
  img[o + 1] = uint8_t(v >> 8);
}
uint32_t TOURNimage32(const uint8_t *img, uint32_t o)
{
  return uint32_t(img[o]) | uint32_t(img[o + 1]) << 8 | uint32_t(img[o + 2]) << 16 | uint32_t(img[o + 3]) << 24;
}
void TOURNimageSet32(uint8_t *img, uint32_t o, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    img[o + i] = uint8_t(v >> (8 * i));
}

uint32_t TOURNimageSize(const Cup *) { return IMG_SIZE; }

void TOURNlogResultCode(uint8_t *img, int index, int code)
{
  if (index < 0 || index >= int(IMG_RESULT_MAX))
    return;
  // Four 2-bit codes share a byte: index 6 goes to byte 1, bits 4 and 5. The old bits are cleared
  // first, so a code can be written again.
  uint8_t &b = img[IMG_RESULT_CODES + index / 4];
  int shift = 2 * (index % 4);
  b = uint8_t((b & ~(3 << shift)) | (code & 3) << shift);
}

int TOURNreadResultCode(const uint8_t *img, int index)
{
  // An index outside the log reads as unplayed, not as an error.
  if (index < 0 || index >= int(IMG_RESULT_MAX))
    return RESULT_UNPLAYED;
  return img[IMG_RESULT_CODES + index / 4] >> (2 * (index % 4)) & 3;
}

bool TOURNappendScore(Cup *t, int home, int away)
{
  uint8_t *img = TOURNimage(t);
  int n = TOURNimage16(img, IMG_SCORE_COUNT);
  if (n >= int(IMG_SCORE_MAX)) {
    KQDBsetError("TOURNlogMatchScore - the score log is full (%d scores)", int(IMG_SCORE_MAX));
    return false;
  }
  // Two bytes per score, home first: score 5 lands at bytes 10 and 11 of the log. The count goes
  // up only after the score is in.
  img[IMG_SCORE_LOG + 2 * n] = uint8_t(home);
  img[IMG_SCORE_LOG + 2 * n + 1] = uint8_t(away);
  TOURNimageSet16(img, IMG_SCORE_COUNT, uint16_t(n + 1));
  return true;
}

bool TOURNlogMatchScore(Cup *t)
{
  const MatchPlayState *m = Match_playState();
  return TOURNappendScore(t, m->lastScore[0], m->lastScore[1]);
}

void TOURNimageSetNewestTieCode(Cup *t, int code) { TOURNimageSet16(TOURNimage(t), IMG_NEWEST_TIE, uint16_t(code)); }

void TOURNclearMatchPlayers(Cup *t) { std::memset(TOURNimage(t) + IMG_MATCH_PLAYERS, 0, 60 + 8); }

void TOURNsaveUserFixtureFlags(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (!s || stage != 0 || s->partsDone > 3)
    return;
  // Each part has its own block of 400 flags, so partsDone 2 starts at byte 800; parts above 3
  // have no block and are skipped.
  uint8_t *flags = TOURNimage(t) + IMG_USER_FLAGS + 400 * s->partsDone;
  for (int i = TOURN_FIXTURES - 1; i >= 0; --i)
    flags[i] = s->fixtures[i].user;
}

void TOURNloadUserFixtureFlags(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (!s || stage != 0 || s->partsDone > 3)
    return;
  const uint8_t *flags = TOURNimage(t) + IMG_USER_FLAGS + 400 * s->partsDone;
  for (int i = 0; i < TOURN_FIXTURES; ++i) {
    CupFixture &f = s->fixtures[i];
    f.user = flags[i] & 1;
    // Both legs must agree. Where two legs name each other, the one with the higher index decides,
    // since it is read last and writes back to its partner.
    if (f.partner >= 0 && f.partner < TOURN_FIXTURES)
      s->fixtures[f.partner].user = f.user;
  }
}

bool TOURNsaveToState(Cup *t)
{
  uint8_t *img = TOURNimage(t);
  TOURNimageSet32(img, 0, IMG_MAGIC);
  TOURNimageSet16(img, IMG_REDRAWS, t->redrawCount);
  TOURNimageSet16(img, IMG_KEPT, t->keptValue);
  TOURNimageSet16(img, IMG_PLAY_UNTIL, t->playUntilCount);
  img[IMG_KIND] = t->kind;
  TOURNimageSet16(img, IMG_RESULT_INDEX, t->resultCodeIndex);
  TOURNimageSet16(img, IMG_FIXTURES_SEEN, t->fixturesSeen);
  TOURNimageSet16(img, IMG_PARTS_DONE, TOURNgetStage(t, 0)->partsDone);
  std::memcpy(img + IMG_PARAMS, &t->params, sizeof t->params);
  for (const TableSlot &ts : TABLE_SLOTS)
    TOURNimageSet16(img, ts.countOffset, uint16_t(KQDBtable(ts.table)->count));
  std::span<uint8_t> blob(img + IMG_BLOB, IMG_BLOB_SIZE);
  uint32_t offset = 0, size = 0;
  if (TOURNisRunning(t)) {
    // The flags have to be set before withFlaggedTeams builds its list from them.
    for (int i = 0; i < t->state->allTeamCount; ++i)
      TOURNsetTeamFlag(t, t->state->allTeams[i]);
    size = uint32_t(withFlaggedTeams(t, [&] { return KQDBwriteStatsImage(blob); }));
    // Size 0 is a failure only if there are statistics to write.
    if (size == 0 && KQDBgetStatsTable()->records)
      return false;
  }
  TOURNimageSet32(img, IMG_BLOB_OFFSETS + 4 * SLOT_STATS, 0);
  for (const TableSlot &ts : TABLE_SLOTS) {
    // Steps past the previous piece. With 10 bytes of statistics the first table starts at 12; if
    // that table is empty, the second starts at 16.
    offset = nextOffset(offset, size);
    size = 0;
    TOURNimageSet32(img, IMG_BLOB_OFFSETS + 4 * ts.slot, offset);
    // An empty table still gets an offset, but its count of 0 makes the readers skip it.
    if (KQDBtable(ts.table)->count == 0)
      continue;
    // The offset is tested first so that the unsigned subtraction cannot wrap.
    if (offset >= IMG_BLOB_SIZE || KQDBtableImageSize(ts.table) > int32_t(IMG_BLOB_SIZE - offset)) {
      KQDBsetError("TOURNsaveToState - table %d does not fit the image", ts.table);
      return false;
    }
    size = uint32_t(KQDBwriteTableImage(ts.table, blob.subspan(offset)));
  }
  if (TOURNisRunning(t))
    for (int i = 0; i < t->stageCount; ++i)
      TOURNsaveUserFixtureFlags(t, i);
  return true;
}

uint32_t TOURNstoreImage(Cup *t, uint8_t *out, const uint8_t *options, int optionsLength, int copyOut)
{
  uint8_t *img = TOURNimage(t);
  // At most 32 option bytes are taken; a shorter block leaves the rest of the stored options as
  // they were.
  if (options && optionsLength > 0)
    std::memcpy(img + IMG_OPTIONS, options, size_t(optionsLength < 32 ? optionsLength : 32));
  if (!TOURNsaveToState(t))
    return 0;
  if (out && copyOut == 1)
    std::memcpy(out, img, IMG_SIZE);
  // The size is returned even when nothing was copied out, as 0 is kept for failure.
  return IMG_SIZE;
}

std::string TOURNcheckImage(std::span<const uint8_t> img)
{
  // The length comes first because all the reads below use fixed offsets into the image.
  if (img.size() != IMG_SIZE)
    return format("image of %d bytes, expected %d", int(img.size()), int(IMG_SIZE));
  const uint8_t *p = img.data();
  if (TOURNimage32(p, 0) != IMG_MAGIC)
    return "not a game-state image of this version";
  TournamentParams params;
  std::memcpy(&params, p + IMG_PARAMS, sizeof params);
  // The kind is stored twice, alone and inside the parameters, and both must agree.
  if (p[IMG_KIND] > 18 || params.kind != p[IMG_KIND])
    return format("kind %d, parameters of kind %d", p[IMG_KIND], params.kind);
  if (params.userCount > 32)
    return format("%d user teams, room for 32", params.userCount);
  struct Count {
    uint32_t offset, max;
    const char *what;
  } counts[] = {{IMG_SAVED_COUNT, IMG_SAVED_MAX, "saved fixtures"},
                {IMG_SCORE_COUNT, IMG_SCORE_MAX, "scores"},
                {IMG_RESULT_INDEX, IMG_RESULT_MAX, "result codes"},
                {IMG_PARTS_DONE, 3, "parts done"},
                {IMG_PLAY_UNTIL, IMG_RESULT_MAX + 8, "play-until runs"}};
  for (const Count &c : counts)
    if (TOURNimage16(p, c.offset) > c.max) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "%d %s, at most %d", int(TOURNimage16(p, c.offset)), c.what, int(c.max));
      return buf;
    }
  if (TOURNimage32(p, IMG_BLOB_OFFSETS + 4 * SLOT_STATS) != 0)
    return "statistics image not at the blob's start";
  for (const TableSlot &ts : TABLE_SLOTS) {
    uint32_t n = TOURNimage16(p, ts.countOffset);
    uint32_t offset = TOURNimage32(p, IMG_BLOB_OFFSETS + 4 * ts.slot);
    if (n == 0)
      continue;
    // The table's image is a 4-byte head plus its records. The product is taken in 64 bits so that
    // it cannot wrap.
    uint64_t size = 4 + uint64_t(n) * uint32_t(recordSizeOf(ts.table));
    if (offset % 4 || offset >= IMG_BLOB_SIZE || size > IMG_BLOB_SIZE - offset)
      return format("table %d image at blob offset %d lies outside the blob", ts.table, int(offset));
    // The low 24 bits of the head repeat the record count and must match the one stored outside
    // the blob.
    if ((TOURNimage32(p, IMG_BLOB + offset) & 0xffffff) != n)
      return format("table %d image does not hold its %d records", ts.table, int(n));
  }
  return "";
}

bool TOURNputImage(Cup *t, std::span<const uint8_t> source, std::string *why)
{
  // The image is replaced only after the whole check passes, so a refused source leaves the old
  // one in place.
  std::string fault = TOURNcheckImage(source);
  if (!fault.empty()) {
    if (why)
      *why = fault;
    return false;
  }
  std::memcpy(TOURNimage(t), source.data(), IMG_SIZE);
  return true;
}

void TOURNgetImage(Cup *t, std::span<uint8_t> dest)
{
  if (dest.size() >= IMG_SIZE)
    std::memcpy(dest.data(), TOURNimage(t), IMG_SIZE);
}

bool TOURNloadFromState(Cup *t)
{
  uint8_t *img = TOURNimage(t);
  // Marks the Cup as rebuilding; a redraw made meanwhile does not overwrite the stored generator
  // words.
  t->replaying = 1;
  int runs = TOURNimage16(img, IMG_PLAY_UNTIL);
  t->playUntilCount = uint16_t(runs);
  t->redrawCount = TOURNimage16(img, IMG_REDRAWS);
  t->keptValue = TOURNimage16(img, IMG_KEPT);
  // A redrawn competition needs its drawn groups back before any run is replayed.
  if (t->redrawCount)
    TOURNrestoreGroupDraw(t);
  bool ok = true;
  for (const TableSlot &ts : TABLE_SLOTS) {
    uint32_t n = TOURNimage16(img, ts.countOffset);
    if (n == 0)
      continue;
    uint32_t offset = TOURNimage32(img, IMG_BLOB_OFFSETS + 4 * ts.slot);
    size_t size = 4 + size_t(n) * size_t(recordSizeOf(ts.table));
    // A table that cannot be read makes the result false, but loading goes on with the others.
    if (offset >= IMG_BLOB_SIZE || size > IMG_BLOB_SIZE - offset ||
        !KQDBreadTableImage(ts.table, std::span<const uint8_t>(img + IMG_BLOB + offset, size)))
      ok = false;
  }
  if (TOURNisRunning(t)) {
    for (int i = 0; i < t->stageCount; ++i)
      TOURNloadUserFixtureFlags(t, i);
    // The recorded runs are repeated one by one; the loop also ends early if replaying is cleared
    // during a run.
    for (int k = 0; k < runs && t->replaying; ++k)
      TOURNplayUntil(t, 0, 0, 0);
    std::span<const uint8_t> blob(img + IMG_BLOB, IMG_BLOB_SIZE);
    // The read stands left of the test, so it runs even when a table has already failed.
    ok = withFlaggedTeams(t, [&] { return KQDBreadStatsImage(blob) != 0; }) && ok;
  }
  t->replaying = 0;
  TOURNsortStageFixtures(t, 0, 3);
  return ok;
}

bool TOURNrestoreImage(Cup *t, const uint8_t *image, size_t imageLength, uint8_t *outOptions, int optionsLength,
                       int fromImage, int notCounted, std::string *why)
{
  TournamentState *state = t->state ? t->state : TOURNdefaultState();
  std::vector<uint8_t> given;
  if (fromImage) {
    if (!image) {
      if (why)
        *why = "no image given";
      return false;
    }
    // A copy is taken because the caller's pointer may lead into the state block that creation
    // clears.
    given.assign(image, image + imageLength);
  }
  std::string fault = TOURNcheckImage(fromImage ? std::span<const uint8_t>(given)
                                                : std::span<const uint8_t>(state->image, IMG_SIZE));
  if (!fault.empty()) {
    if (why)
      *why = fault;
    return false;
  }
  for (int table : {KQDB_EDITTEAMS, KQDB_EDITPLAYERS, KQDB_LINKS, KQDB_MANAGE})
    KQDBclearTable(KQDBtable(table));
  KQDBclearStats();
  // Needed before creation as well: TOURNcreate keeps the final-round list found here and fills
  // the groups from it.
  if (fromImage)
    std::memcpy(state->image, given.data(), IMG_SIZE);
  TournamentParams params;
  std::memcpy(&params, state->image + IMG_PARAMS, sizeof params);
  // Without a given image the state block holds the only copy, so mode 1 leaves it uncleared.
  params.mode = fromImage ? 0 : 1;
  // Read ahead because TOURNcreate writes group 0's code over the stored tie code; both values go
  // back in afterwards.
  uint16_t tie = TOURNimage16(state->image, IMG_NEWEST_TIE), parts = TOURNimage16(state->image, IMG_PARTS_DONE);
  t->state = state;
  TOURNcreate(t, &params);
  // Creation in mode 0 cleared the block, so the whole image goes in again for the replay to read.
  if (fromImage)
    std::memcpy(state->image, given.data(), IMG_SIZE);
  TOURNimageSet16(state->image, IMG_NEWEST_TIE, tie);
  TOURNimageSet16(state->image, IMG_PARTS_DONE, parts);
  if (!fromImage) {
    // A match that does not count is marked unplayed at the current result index and adds no
    // score. Setting statsRecorded makes the later TOURNrecordMatchStats call return at once.
    if (notCounted) {
      t->statsRecorded = 1;
      TOURNlogResultCode(state->image, TOURNimage16(state->image, IMG_RESULT_INDEX), RESULT_UNPLAYED);
    } else if (!TOURNlogMatchScore(t)) {
      if (why)
        *why = KQDBlastError();
      return false;
    }
  }
  bool ok = TOURNloadFromState(t);
  // Follows the replay because it reads the Cup's current fixture. A given image brings no newly
  // played match, so nothing is recorded for it.
  if (TOURNisRunning(t) && !fromImage)
    TOURNrecordMatchStats(t);
  if (outOptions && optionsLength > 0)
    std::memcpy(outOptions, state->image + IMG_OPTIONS, size_t(optionsLength < 32 ? optionsLength : 32));
  if (TOURNisRunning(t))
    TOURNupdateUserTeamStatus(t);
  if (!ok && why)
    *why = KQDBlastError();
  return ok;
}
