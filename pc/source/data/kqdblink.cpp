// Player-team links and transfers.
#include "pc/source/data/kqdblink.h"

#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/kqdbteam.h"

#include <cstring>

namespace {

// The team index of a team id; 511 for none (0) or an unknown team.
int indexOf(int teamId)
{
  if (teamId == 0)
    return KQDB_NOTEAMINDEX;
  int i = KQDBteamIndex(teamId);
  return i < 0 ? KQDB_NOTEAMINDEX : i;
}

bool inSquad(const TeamInfo &t, int playerId)
{
  for (int i = 0; i < t.squadCount; ++i)
    if (t.squad[i] == playerId)
      return true;
  return false;
}

// Scratch teams of KQDBcheckTransfer. Each is loaded only when its team id is not 0; otherwise it
// still holds the team of an earlier call, so test the id before reading it.
TeamInfo g_from, g_to;

} // namespace

// The first team sits in bits 16 to 26 of word 0, above the player id, and the second in bits 0 to
// 10 of word 1. KQDBmakeLink packs the same layout.
int KQDBlinkFirst(const uint8_t *link) { return int(KQDBbits(link, 0, 16, 11)); }
int KQDBlinkSecond(const uint8_t *link) { return int(KQDBbits(link, 1, 0, 11)); }

// A nonzero matchFirst selects the first team field, otherwise the second is compared. Only when
// teamIndex is -1 do matchFirst and matchSecond also serve as team ids to be converted; callers
// that pass an index use them as plain flags. Gives the record index or -1.
int KQDBfindLink(const KqdbTable *links, int playerId, int matchFirst, int matchSecond, int teamIndex)
{
  if (!links || !links->records)
    return -1;
  if (teamIndex == -1)
    teamIndex = indexOf(matchFirst ? matchFirst : matchSecond);
  bool first = matchFirst != 0;
  int i = KQDBfindRecord(links, playerId, nullptr);
  if (i < 0)
    return -1;
  // A player may have several links, and the search may land on any of them. Stepping back to the
  // first of the run lets the loop below see them all.
  while (i > 0 && KQDBrecordKey(links, i - 1) == playerId)
    --i;
  for (; i < links->count && KQDBrecordKey(links, i) == playerId; ++i) {
    const uint8_t *r = KQDBrecord(links, i);
    if ((first ? KQDBlinkFirst(r) : KQDBlinkSecond(r)) == teamIndex)
      return i;
  }
  return -1;
}

uint8_t *KQDBfindLinkByFirstTeam(int playerId, int teamId)
{
  KqdbTable *t = KQDBtable(KQDB_LINKS);
  int i = KQDBfindLink(t, playerId, 1, 0, indexOf(teamId));
  return i < 0 ? nullptr : KQDBrecord(t, i);
}

uint8_t *KQDBfindLinkBySecondTeam(int playerId, int teamId)
{
  KqdbTable *t = KQDBtable(KQDB_LINKS);
  int i = KQDBfindLink(t, playerId, 0, 1, indexOf(teamId));
  return i < 0 ? nullptr : KQDBrecord(t, i);
}

// Appends behind the `count` ids already in the array and gives the new total. It stops at 50, so
// `ids` needs room for 50 entries whatever count is passed in.
int KQDBlistLinkedPlayers(int teamId, uint16_t *ids, int count)
{
  KqdbTable *t = KQDBtable(KQDB_LINKS);
  int index = indexOf(teamId);
  if (!t->records || index == KQDB_NOTEAMINDEX)
    return count;
  for (int i = 0; i < t->count && count < 50; ++i) {
    const uint8_t *r = KQDBrecord(t, i);
    if (KQDBlinkSecond(r) == index)
      ids[count++] = KQDBrecordKey(t, i);
  }
  return count;
}

// The tests run in order and the first that fails decides the code, so a squad of 16 gives 2 even
// if the player is not in it. Equal ids, including 0 and 0, are refused before any team is loaded.
int KQDBcheckTransfer(int playerId, int fromId, int toId)
{
  KqdbTable *links = KQDBtable(KQDB_LINKS);
  if (!links->records || KQDBfreeCount(links) <= 0 || fromId == toId)
    return 1;
  if (fromId) {
    if (!KQDBgetTeam(&g_from, fromId))
      return 1;
    if (g_from.squadCount <= 16)
      return 2;
    if (!inSquad(g_from, playerId))
      return 1;
    // A player leaving a club must go to another team, while one leaving a team without clubFlag
    // can only go to none.
    if (g_from.clubFlag ? toId == 0 : toId != 0)
      return 1;
  }
  if (toId) {
    if (!KQDBgetTeam(&g_to, toId))
      return 1;
    if (g_to.squadCount >= 30)
      return 3;
    if (inSquad(g_to, playerId))
      return 1;
    // A club takes players only from another club. Any other team takes them only from none, and
    // only when their nationality equals its country code. The test of fromId comes first because
    // g_from is not loaded for 0.
    if (g_to.clubFlag) {
      if (fromId == 0 || !g_from.clubFlag)
        return 1;
    } else {
      PlayerInfo p{};
      if (fromId != 0 || !KQDBgetPlayer(&p, playerId, 1) || p.nationality != g_to.countryCode)
        return 1;
    }
  }
  // Id 0 turns into index 511 here, so "no team" is matched like a team. A second link with the
  // same first or the same second team is refused.
  if (KQDBfindLinkByFirstTeam(playerId, fromId) || KQDBfindLinkBySecondTeam(playerId, toId))
    return 1;
  return 0;
}

int KQDBmakeLink(int playerId, int fromId, int toId, uint8_t *out)
{
  const uint8_t *earlier = KQDBfindLinkBySecondTeam(playerId, fromId);
  // A move that continues an earlier one keeps the team where the chain began: after a link 3 to
  // 7, a move from 7 to 9 gives 3 to 9, and a move from 7 to 3 gives 3 to 3, which is kind 2.
  int f = earlier ? KQDBlinkFirst(earlier) : indexOf(fromId);
  int sIndex = indexOf(toId);
  if (out) {
    std::memset(out, 0, KQDB_LINKREC);
    KQDBsetWord(out, 0, uint32_t(playerId & 0xffff) | uint32_t(f & 0x7ff) << 16);
    KQDBsetWord(out, 1, uint32_t(sIndex & 0x7ff));
  }
  if (f == sIndex)
    return 2;
  return earlier ? 0 : 1;
}

int KQDBtransferPlayer(int playerId, int fromId, int toId)
{
  if (KQDBcheckTransfer(playerId, fromId, toId) != 0)
    return 0;
  uint8_t link[KQDB_LINKREC];
  int kind = KQDBmakeLink(playerId, fromId, toId, link);
  KqdbTable *t = KQDBtable(KQDB_LINKS);
  int f = KQDBlinkFirst(link);
  // The search uses the first team as well as the player, because the player id alone does not
  // single out a link. For a continued move f is the chain's starting team, not fromId.
  int i = KQDBfindOrInsert(t, playerId, f);
  if (i < 0)
    return 0;
  std::memcpy(KQDBrecord(t, i), link, KQDB_LINKREC);
  KQDBsetStatsTeam(playerId, toId);
  // Back at the starting team the link says nothing any more, so it is dropped after the
  // statistics team has been set.
  if (kind == 2)
    KQDBremoveRecord(t, playerId, f);
  return 1;
}

namespace {

int countLinks(bool (*test)(int first, int second, int index), int index)
{
  const KqdbTable *t = KQDBtable(KQDB_LINKS);
  int n = 0;
  for (int i = 0; t->records && i < t->count; ++i) {
    const uint8_t *r = KQDBrecord(t, i);
    n += test(KQDBlinkFirst(r), KQDBlinkSecond(r), index) ? 1 : 0;
  }
  return n;
}

bool complete(int first, int second, int) { return first != KQDB_NOTEAMINDEX && second != KQDB_NOTEAMINDEX; }
// Comparing the two tests with `!=` demands exactly one unset team; a link with neither team set
// counts as neither complete nor incomplete.
bool incomplete(int first, int second, int) { return (first == KQDB_NOTEAMINDEX) != (second == KQDB_NOTEAMINDEX); }
bool namesTeam(int first, int second, int index) { return first == index || second == index; }

} // namespace

int KQDBcountCompleteLinks() { return countLinks(complete, 0); }
int KQDBcountIncompleteLinks() { return countLinks(incomplete, 0); }
int KQDBclassifyMove(int playerId, int fromId, int toId) { return KQDBmakeLink(playerId, fromId, toId, nullptr); }

int KQDBcountTeamLinks(int teamId)
{
  int index = indexOf(teamId);
  // An unknown team has index 511, which would match every link with an unset field, so it is
  // answered with 0 before counting.
  return index == KQDB_NOTEAMINDEX ? 0 : countLinks(namesTeam, index);
}

int KQDBremoveTeamLinks(int teamId)
{
  KqdbTable *t = KQDBtable(KQDB_LINKS);
  int index = indexOf(teamId);
  if (!t->records || index == KQDB_NOTEAMINDEX)
    return 0;
  int n = 0;
  // Going from the last record down, a removal shifts only records already visited, so no link is
  // skipped.
  for (int i = t->count - 1; i >= 0; --i) {
    const uint8_t *r = KQDBrecord(t, i);
    if (namesTeam(KQDBlinkFirst(r), KQDBlinkSecond(r), index))
      n += KQDBremoveRecordAt(t, i);
  }
  return n;
}
