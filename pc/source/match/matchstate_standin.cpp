// Stand-in match settings and the invented roster; see the header.
#include "pc/source/match/matchstate_standin.h"

#include "pc/source/match/formation.h"
#include "pc/source/match/record_standin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

// The roster text, built into the game from content/teams/roster.txt.
extern const char ROSTER_TEXT[];
// Parses a text roster into teams and copies chosen teams into the two sides of the match
// settings. The built-in text is parsed on first need, unless a caller has already loaded a roster
// of its own. A team then passes from the roster through Match_setTeamPart, which makes separate
// copies for each side, so the match can alter its squads without touching the roster. Resetting
// the match state clears the settings but keeps the roster, so teams must be chosen again after a
// reset.
extern const size_t ROSTER_TEXT_SIZE;

namespace {

// One parsed team. playerCount is also the index of the next free place while the player lines are
// read, and must reach SQUAD_MAX by the end of the text.
struct RosterTeam {
  TeamInfo info;
  PlayerInfo players[SQUAD_MAX];
  int playerCount;
  MatchTeamData setup;  // slots hold database ids
};

// The settings point into the side arrays below, never into the roster, so the roster vector may
// be replaced while a match is set up.
struct StandinState {
  MatchSettings settings;
  std::vector<RosterTeam> roster;
  bool rosterLoaded = false;
  // Each side's own copies: the match may write into its squad records.
  TeamInfo sideInfo[2];
  PlayerInfo sidePlayers[2][SQUAD_MAX];
  PlayerStatus sideStatus[2][SQUAD_MAX];
};

StandinState st;

// Writes the low byte first, so 258 becomes the bytes 2, 1 whatever the host's byte order.
void put16(uint8_t *p, uint16_t v)
{
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
uint16_t get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

// Tokens of one roster line: words and "quoted texts".
bool tokenize(std::string_view line, std::vector<std::string> *out)
{
  // The caller reuses one vector for all lines, so the last line's tokens must go first.
  out->clear();
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      i++;
    } else if (c == '#') {
      // A # starts a comment only where a token could begin; inside quotes or in the middle of a
      // word it is kept as text.
      break;
    } else if (c == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string_view::npos)
        return false;
      // The quotes are dropped, and "" still yields an empty token, so an empty name keeps its
      // place in the token count.
      out->emplace_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
        end++;
      out->emplace_back(line.substr(i, end - i));
      i = end;
    }
  }
  return true;
}

// Takes a whole token as a decimal number from lo to hi, both included. On failure *out keeps its
// old value.
bool number(const std::string &s, long lo, long hi, long *out)
{
  // Nine characters at most keep the sum below within a 32-bit long; the largest is 999999999.
  if (s.empty() || s.size() > 9)
    return false;
  size_t i = s[0] == '-' ? 1 : 0;
  // A lone minus sign has no digits and is refused.
  if (i == s.size())
    return false;
  long v = 0;
  for (; i < s.size(); i++) {
    if (s[i] < '0' || s[i] > '9')
      return false;
    v = v * 10 + (s[i] - '0');
  }
  if (s[0] == '-')
    v = -v;
  if (v < lo || v > hi)
    return false;
  *out = v;
  return true;
}

// Cuts the text to size - 1 bytes, so the last byte stays zero as the terminator. The size must be
// at least 1, or size - 1 would wrap round.
void copyText(char *to, size_t size, const std::string &from)
{
  std::memset(to, 0, size);
  std::memcpy(to, from.data(), from.size() < size - 1 ? from.size() : size - 1);
}

// Reads the text line by line, with player and preset lines going to the latest team line. The
// first bad line ends the parse and returns false, leaving the teams read so far in *teams, so
// callers must discard them.
bool parseRoster(std::string_view text, std::vector<RosterTeam> *teams, std::string *error)
{
  std::vector<std::string> tok;
  RosterTeam *team = nullptr;
  int lineNumber = 0;
  // Returns false so that a caller can return its result directly. It captures lineNumber by
  // reference and so names the line being read; a null error only drops the message.
  auto fail = [&](const char *what) {
    if (error) {
      char text[160];
      std::snprintf(text, sizeof text, "roster line %d: %s", lineNumber, what);
      *error = text;
    }
    return false;
  };
  size_t pos = 0;
  // The test is <= so that a last line without a newline is handled like the others: its end is
  // text.size(), and pos then steps one past it and stops the loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
      end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Counted before blank and comment lines are skipped, so messages match the line numbers of
    // the text.
    lineNumber++;
    if (!tokenize(line, &tok))
      return fail("unclosed quote");
    if (tok.empty())
      continue;
    long v[24];
    const std::string &kind = tok[0];
    if (kind == "team") {
      // team ID "full name" "short" "middle" STYLE
      if (tok.size() != 6 || !number(tok[1], 0, 65534, &v[0]) || !number(tok[5], 0, 14, &v[1]))
        return fail("expected: team ID \"full name\" \"short\" \"middle\" STYLE (0..14)");
      teams->emplace_back();
      // Taken afresh for each team, because growing the vector may move the earlier ones.
      team = &teams->back();
      // From zero, playerCount and each skillSum can count up, and a preset without a line of its
      // own stays empty.
      std::memset(team, 0, sizeof *team);
      copyText(team->info.fullName, sizeof team->info.fullName, tok[2]);
      copyText(team->info.shortName, sizeof team->info.shortName, tok[3]);
      copyText(team->info.middleName, sizeof team->info.middleName, tok[4]);
      team->info.teamId = uint16_t(v[0]);
      team->info.speechId = uint16_t(v[0]);
      team->info.a141 = uint8_t(v[1]);
      team->setup.teamId = uint16_t(v[0]);
      for (uint16_t &s : team->setup.specialists)
        s = 255;
    } else if (!team) {
      return fail("a team line must come first");
    } else if (kind == "player") {
      // player ID POSITION SHIRT RATING SKILL*12 "name"
      if (tok.size() != 18 || team->playerCount >= SQUAD_MAX)
        return fail("expected: player ID POSITION SHIRT RATING and twelve skills, then \"name\"; 22 a team");
      if (!number(tok[1], 0, 65534, &v[0]) || !number(tok[2], 0, 18, &v[1]) || !number(tok[3], 0, 99, &v[2]) ||
          !number(tok[4], 0, 127, &v[3]))
        return fail("player id, position 0..18, shirt 0..99 or rating 0..127 out of range");
      // The count was checked above, so the index stays below SQUAD_MAX.
      PlayerInfo &p = team->players[team->playerCount++];
      p.id = p.speechId = uint16_t(v[0]);
      p.position = p.dbPosition = uint8_t(v[1]);
      p.shirt = uint8_t(v[2]);
      p.rating = uint8_t(v[3]);
      for (int k = 0; k < 12; k++) {
        // Skills are tokens 5 to 16, between the rating in token 4 and the name in token 17, which
        // makes the 18 tokens checked above.
        if (!number(tok[5 + k], 0, 6, &v[4]))
          return fail("skills are 0..6");
        p.skill[k] = uint8_t(v[4]);
        p.skillSum = uint16_t(p.skillSum + v[4]);
      }
      copyText(p.name, sizeof p.name, tok[17]);
    } else if (kind == "preset") {
      // preset N MENTALITY OPTION*4 GK DEF MID ATT then the players' ids in
      // slot order
      if (tok.size() < 11 || !number(tok[1], 0, 2, &v[0]))
        return fail("expected: preset 0..2 MENTALITY OPTIONS*4 SHAPES*4 PLAYER-IDS");
      // Fills v[1] with the mentality, v[2] to v[5] with the options and v[6] to v[9] with the
      // four line shapes.
      for (int k = 0; k < 9; k++)
        if (!number(tok[2 + k], 0, 255, &v[1 + k]))
          return fail("preset values are 0..255");
      TacticPreset &pr = team->setup.presets[v[0]];
      // A second line for the same preset number replaces the first one completely.
      std::memset(&pr, 0, sizeof pr);
      pr.tacticOptions[0] = uint8_t(v[1]);
      for (int k = 0; k < 4; k++)
        pr.tacticOptions[1 + k] = uint8_t(v[2 + k]);
      for (int k = 0; k < 4; k++)
        pr.lineShapes[k] = uint8_t(v[6 + k]);
      // The shapes must pass this check before the calls below use them.
      if (!Formation_shapesValid(pr.lineShapes))
        return fail("formation shapes outside the tables");
      Formation_decodeCode(pr.lineShapes, pr.lineCounts);
      Formation_expandLines(pr.lineShapes, pr.linePatterns);
      // The memset cleared the used flags, so this has to run before the loop below looks for used
      // slots.
      Formation_markUsedSlots(&pr);
      uint8_t slots[16];
      int n = 0;
      for (int s = 0; s < 16; s++)
        if (pr.slots[s].used)
          slots[n++] = uint8_t(s);
      // Eleven tokens come before the ids, so a formation that uses 11 slots needs a line of 22
      // tokens.
      if (int(tok.size()) - 11 != n)
        return fail("a preset names one player for every slot its formation uses");
      for (int k = 0; k < n; k++) {
        if (!number(tok[11 + k], 0, 65534, &v[23]))
          return fail("bad player id");
        // The k-th id goes to the k-th used slot: with slots 0, 2 and 5 used, the second id lands
        // in slot 2. Ids are stored without a lookup, so a preset line may stand before the player
        // lines.
        pr.slots[slots[k]].squad = uint16_t(v[23]);
      }
      pr.mentality = pr.tacticOptions[0];
    } else {
      return fail("unknown line");
    }
  }
  // Too many players were refused line by line, so this finds teams with too few. The message then
  // carries the number of the last line. A text with no team lines passes.
  for (const RosterTeam &t : *teams)
    if (t.playerCount != SQUAD_MAX)
      return fail("every team has 22 players");
  return true;
}

void ensureRoster()
{
  if (st.rosterLoaded)
    return;
  // Set before the parse, so a text that fails is reported once and not tried again; the roster
  // then stays empty.
  st.rosterLoaded = true;
  std::string error;
  if (!parseRoster(std::string_view(ROSTER_TEXT, ROSTER_TEXT_SIZE), &st.roster, &error)) {
    std::fprintf(stderr, "built-in %s\n", error.c_str());
    st.roster.clear();
  }
}

} // namespace

MatchSettings *Match_settings() { return &st.settings; }

void Match_resetStandinState()
{
  *Match_clock() = MatchClock{};
  *Match_playState() = MatchPlayState{};
  // Only the settings are cleared; st.roster and rosterLoaded keep their values.
  st.settings = MatchSettings{};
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
    // Preset i starts at 12 + 120 * i, so at 12, 132 and 252, and its last slot begins at p + 110.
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
    pr.mentality = int32_t(uint32_t(p[116]) | uint32_t(p[117]) << 8 | uint32_t(p[118]) << 16 | uint32_t(p[119]) << 24);
  }
  // Nine specialists from 372 take 18 bytes and twelve reserve ids from 390 take 24, which leaves
  // bytes 414 and 415 to fill the 416.
  for (int r = 0; r < 9; r++)
    d.specialists[r] = get16(b + 372 + 2 * r);
  for (int r = 0; r < 12; r++)
    d.reserveIds[r] = get16(b + 390 + 2 * r);
  d.spare[0] = b[414];
  d.spare[1] = b[415];
}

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
    // Shifted as unsigned, so a negative mentality is written as its two's complement bytes and
    // reads back unchanged.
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

bool Roster_parse(std::string_view text, std::string *error)
{
  // Parsed into a local list, so a text that fails leaves the current roster as it was.
  std::vector<RosterTeam> teams;
  if (!parseRoster(text, &teams, error))
    return false;
  st.roster = std::move(teams);
  // Keeps ensureRoster from adding the built-in text to the roster just loaded.
  st.rosterLoaded = true;
  return true;
}

// Gives 0 when the built-in text could not be parsed.
int Roster_teamCount()
{
  ensureRoster();
  return int(st.roster.size());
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
    // Without status records each player gets a blank one, so part.status is non-null wherever
    // part.players is.
    st.sideStatus[side][i] = here && status ? status[i] : PlayerStatus{};
    part.players[i] = here ? &st.sidePlayers[side][i] : nullptr;
    part.status[i] = here ? &st.sideStatus[side][i] : nullptr;
    // A fresh squad starts the match at full stamina.
    MatchRecord_team(side)->squad[i].startStamina = 100;
  }
  part.squadSize = count;
  part.playersOnPitch = std::min(setup.playerTotal ? int(setup.playerTotal) : 11, std::min(11, count));
  part.setup = setup;
  // The stored mentality lies in byte 0 of each preset's options.
  for (TacticPreset &p : part.setup.presets)
    p.mentality = p.tacticOptions[0];
  // Whatever the given set-up held, the side starts on preset 0 with presetsReady at 0.
  part.setup.presetsReady = 0;
  part.setup.currentPreset = 0;
  // A single match: no first leg and no deciding limits.
  part.firstLegGoals = 0;
  part.decidingLimits[0] = part.decidingLimits[1] = part.decidingLimits[2] = -1;
  return true;
}

bool Roster_useTeam(int side, int index)
{
  // Must come before the range test, which would otherwise see an empty roster on the first call.
  ensureRoster();
  if (index < 0 || index >= int(st.roster.size()))
    return false;
  const RosterTeam &t = st.roster[size_t(index)];
  // The side is checked in Match_setTeamPart, whose false is passed on.
  return Match_setTeamPart(side, t.info, t.players, nullptr, SQUAD_MAX, t.setup);
}

bool Roster_useDefaultTeams()
{
  // Needs at least two teams. With just one, side 0 is already filled when this returns false, and
  // the substitution limit is left alone.
  if (!Roster_useTeam(0, 0) || !Roster_useTeam(1, 1))
    return false;
  st.settings.maxSubstitutions = 3;
  return true;
}


// Gives the origin on every call, whatever the settings or the teams.
void Training_getDrillBallSpot(Point3 *out) { *out = {0, 0, 0}; }
