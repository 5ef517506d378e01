// The match settings; see the header.
#include "pc/source/match/matchsettings.h"

#include "pc/source/match/record.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps the one set of match settings in static storage and fills its team parts. Squad, status
// and reserve records are copied in, and the settings point at the copies, so the caller's records
// may change or go away afterwards. The home squad must be set before its reserves, because
// setting a squad drops the reserve block and the block takes over the squad's pointers. A
// separate pair of routines turns the 416-byte team set-up into a record and back at fixed byte
// offsets.
struct StandinState {
  MatchSettings settings;
  // Each side's own copies: the match may write into its squad records.
  TeamInfo sideInfo[2];
  PlayerInfo sidePlayers[2][SQUAD_MAX];
  PlayerStatus sideStatus[2][SQUAD_MAX];
  MatchReserves reserves;
  PlayerInfo reservePlayers[RESERVES_MAX];
  PlayerStatus reserveStatus[RESERVES_MAX];
};

StandinState st;

// Low byte first on any host: 0x1234 is stored as 0x34, 0x12, and get16 joins them again.
void put16(uint8_t *p, uint16_t v)
{
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
uint16_t get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

} // namespace

MatchSettings *Match_settings() { return &st.settings; }

void Match_resetStandinState()
{
  *Match_clock() = MatchClock{};
  *Match_playState() = MatchPlayState{};
  // This also nulls the team and reserve pointers, so the old copies in st remain in memory but
  // the settings no longer reach them.
  st.settings = MatchSettings{};
  // The step and the phase come last, since the whole-struct assignments above would overwrite
  // them.
  Match_clock()->stepTicks = 2;
  Match_playState()->phase = PHASE_OPEN_PLAY;
}

void MatchTeamData_read(const uint8_t b[TEAM_SETUP_BYTES], MatchTeamData *out)
{
  MatchTeamData &d = *out;
  d.teamId = get16(b);
  d.presetsReady = b[2];
  d.playerTotal = b[3];
  d.currentPreset = b[4];
  std::memcpy(d.setupOptions, b + 5, 7);
  for (int i = 0; i < 3; i++) {
    // A preset takes 20 bytes of options and lines, 16 slots of 6 bytes and 4 bytes of mentality:
    // 20 + 96 + 4 = 120. Three of them after the 12-byte head end at 372, where the specialists
    // begin.
    const uint8_t *p = b + 12 + 120 * i;
    TacticPreset &pr = d.presets[i];
    std::memcpy(pr.tacticOptions, p, 5);
    std::memcpy(pr.lineCounts, p + 5, 4);
    std::memcpy(pr.lineShapes, p + 9, 4);
    std::memcpy(pr.linePatterns, p + 13, 6);
    pr.spare = p[19];
    for (int s = 0; s < 16; s++) {
      const uint8_t *q = p + 20 + 6 * s;
      pr.slots[s] = TacticSlot{q[0], q[1], q[2], q[3], get16(q + 4)};
    }
    // Joined as unsigned, so that a top byte of 128 or more does not overflow a signed shift.
    pr.mentality = int32_t(uint32_t(p[116]) | uint32_t(p[117]) << 8 | uint32_t(p[118]) << 16 | uint32_t(p[119]) << 24);
  }
  for (int r = 0; r < 9; r++)
    d.specialists[r] = get16(b + 372 + 2 * r);
  for (int r = 0; r < 12; r++)
    d.reserveIds[r] = get16(b + 390 + 2 * r);
  d.spare[0] = b[414];
  d.spare[1] = b[415];
}

// Uses the same offsets as MatchTeamData_read; a change to one needs the same change in the other.
void MatchTeamData_write(const MatchTeamData &d, uint8_t b[TEAM_SETUP_BYTES])
{
  put16(b, d.teamId);
  b[2] = d.presetsReady;
  b[3] = d.playerTotal;
  b[4] = d.currentPreset;
  std::memcpy(b + 5, d.setupOptions, 7);
  for (int i = 0; i < 3; i++) {
    uint8_t *p = b + 12 + 120 * i;
    const TacticPreset &pr = d.presets[i];
    std::memcpy(p, pr.tacticOptions, 5);
    std::memcpy(p + 5, pr.lineCounts, 4);
    std::memcpy(p + 9, pr.lineShapes, 4);
    std::memcpy(p + 13, pr.linePatterns, 6);
    p[19] = pr.spare;
    for (int s = 0; s < 16; s++) {
      uint8_t *q = p + 20 + 6 * s;
      const TacticSlot &sl = pr.slots[s];
      q[0] = sl.used;
      q[1] = sl.role;
      q[2] = sl.position;
      q[3] = sl.spare;
      put16(q + 4, sl.squad);
    }
    const uint32_t m = uint32_t(pr.mentality);
    for (int k = 0; k < 4; k++)
      p[116 + k] = uint8_t(m >> (8 * k));
  }
  for (int r = 0; r < 9; r++)
    put16(b + 372 + 2 * r, d.specialists[r]);
  for (int r = 0; r < 12; r++)
    put16(b + 390 + 2 * r, d.reserveIds[r]);
  b[414] = d.spare[0];
  b[415] = d.spare[1];
}

bool Match_setTeamPart(int side, const TeamInfo &info, const PlayerInfo *players, const PlayerStatus *status,
                       int count, const MatchTeamData &setup)
{
  if (side < 0 || side > 1 || count < 0 || count > SQUAD_MAX)
    return false;
  MatchSettingsTeam &part = st.settings.teams[side];
  st.sideInfo[side] = info;
  part.teamInfo = &st.sideInfo[side];
  for (int i = 0; i < SQUAD_MAX; i++) {
    const bool here = i < count;
    st.sidePlayers[side][i] = here ? players[i] : PlayerInfo{};
    st.sideStatus[side][i] = here && status ? status[i] : PlayerStatus{};
    // Places from count on get null pointers, and their stored copies are blanked so no record of
    // an earlier squad lingers.
    part.players[i] = here ? &st.sidePlayers[side][i] : nullptr;
    part.status[i] = here ? &st.sideStatus[side][i] : nullptr;
    // A fresh squad starts the match at full stamina.
    MatchRecord_team(side)->squad[i].startStamina = 100;
  }
  part.squadSize = count;
  part.reserves = nullptr;  // a new squad has its reserves handed again
  // A playerTotal of 0 counts as 11, and the squad size caps the result: 0 with 22 players gives
  // 11, 16 with 9 players gives 9.
  part.playersOnPitch = std::min(setup.playerTotal ? int(setup.playerTotal) : 11, std::min(11, count));
  part.setup = setup;
  // The stored mentality lies in byte 0 of each preset's options.
  for (TacticPreset &p : part.setup.presets)
    p.mentality = p.tacticOptions[0];
  part.setup.presetsReady = 0;
  part.setup.currentPreset = 0;
  // A single match: no first leg and no deciding limits.
  part.firstLegGoals = 0;
  part.decidingLimits[0] = part.decidingLimits[1] = part.decidingLimits[2] = -1;
  return true;
}

bool Match_setReserves(const PlayerInfo *players, const PlayerStatus *status, int count)
{
  if (count < 0 || count > RESERVES_MAX)
    return false;
  MatchSettingsTeam &home = st.settings.teams[0];
  if (count == 0) {
    home.reserves = nullptr;
    return true;
  }
  MatchReserves &r = st.reserves;
  // Clears the pointers of a longer earlier list before the new ones go in.
  r = MatchReserves{};
  r.count = uint8_t(count);
  for (int i = 0; i < count; i++) {
    st.reservePlayers[i] = players[i];
    st.reserveStatus[i] = status ? status[i] : PlayerStatus{};
    r.players[i] = &st.reservePlayers[i];
    r.status[i] = &st.reserveStatus[i];
  }
  // These are the squad's own pointers, so a change to a squad record shows through both lists.
  // Empty squad places stay null here.
  for (int i = 0; i < MATCH_SQUAD; i++) {
    r.allPlayers[i] = home.players[i];
    r.allStatus[i] = home.status[i];
  }
  for (int i = 0; i < count; i++) {
    // Reserves start at MATCH_SQUAD even when the squad is shorter, so reserve i is found at
    // MATCH_SQUAD + i.
    r.allPlayers[MATCH_SQUAD + i] = r.players[i];
    r.allStatus[MATCH_SQUAD + i] = r.status[i];
  }
  home.reserves = &r;
  return true;
}


