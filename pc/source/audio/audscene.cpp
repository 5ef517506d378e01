// Presentation and weather commentary; see the header.
#include "pc/source/audio/audscene.h"

#include "pc/source/audio/audevent.h"
#include "pc/source/audio/audfoul.h"
#include "pc/source/audio/audiocmn.h"
#include "pc/source/audio/audsfx.h"
#include "pc/source/data/weather.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"

#include <cstdlib>

namespace {

// Turns scripted scenes, replays, goals in other matches and changes of weather into commentary
// cue numbers, nearly all raised through AudioEvent_raise. Other-match goals map both team ids to
// table slots, then add the offset of the cue group that fits the change of score. Weather remarks
// go through a gate: Commentary_resetScene sets it from the sky and light,
// Commentary_canMakeRemark checks it and stamps the time, and Commentary_makeWeatherRemark closes
// it once a line is raised. The gate is reset for each match but the time stamp is not.
struct SceneState {
  int weatherClosed = 1;
} sc;
// The time of the last weather remark: 0 before the first, kept from match
// to match.
uint32_t lastWeatherRemark = 0;

} // namespace

// 1339 and 1355 appear twice: their later slots are never found.
const uint16_t Commentary_teamSlots[COMMENTARY_TEAM_SLOTS] = {
    1319, 1320, 1321, 1322, 1323, 1324, 1325, 1326, 1327, 0xFFFF, 1328, 1329, 0xFFFF, 1330, 1331,
    1355, 1318, 1332, 1333, 1334, 1335, 1348, 1336, 1337, 1338,   1339, 1340, 1341,   1342, 1343,
    1344, 1345, 1346, 1347, 1349, 1350, 1339, 1351, 1352, 1353,   1354, 1355, 1356,   1357, 1358,
    1359, 1360, 1361, 1362, 1363, 1364, 1365, 1366, 0xFFFF, 1367, 0xFFFF, 1368};

int Commentary_otherTeamSlot(int teamId)
{
  for (int s = 0; s < COMMENTARY_TEAM_SLOTS; s++)
    if (Commentary_teamSlots[s] == teamId)
      return s;
  return -1;
}

void Commentary_resetScene()
{
  sc = SceneState{};
  // Clear and cloudy skies are remarked on in daylight only; rain and snow
  // always; sleet never.
  const int kind = Match_settings()->weatherKind;
  // The gate set here is not final: even after sleet closes it, Commentary_canMakeRemark opens it
  // once more than 72000 ticks have passed since the last stamp.
  const int light = WEATHERgetLightPhase();
  if (kind == 0 || kind == 1)
    sc.weatherClosed = light != 0;
  else
    sc.weatherClosed = !(kind == 2 || kind == 4);
}

void SceneAudio_playCue() { AudioEvent_raise(1109, nullptr); }
void SceneAudio_playCueKind17() { AudioEvent_raise(68, nullptr); }

void SceneAudio_playCueA(int type)
{
  // A 0 marks a type without a line, so types 3 and 4 stay silent; the table in
  // SceneAudio_playCueB has no gap from 1 to 9 and needs no such test.
  static const int kCues[10] = {0, 1111, 1112, 0, 0, 1113, 1116, 1117, 1114, 1115};
  if (type >= 1 && type <= 9 && kCues[type])
    AudioEvent_raise(kCues[type], nullptr);
}

void SceneAudio_playCueB(int type)
{
  static const int kCues[10] = {0, 1094, 1096, 1099, 1104, 1097, 1102, 1103, 1098, 1101};
  if (type >= 1 && type <= 9)
    AudioEvent_raise(kCues[type], nullptr);
}

void SceneAudio_playCrowdCue() { Crowd_playEvent(7); }

void Commentary_onReplayStart() { AudioEvent_raise(Match_playState()->ownGoalPlayer ? 1028 : 1027, nullptr); }

void Commentary_onOtherMatchGoal(const OtherMatchEvent *events, int count, int k)
{
  if (!events || k < 0 || k >= count)
    return;
  const OtherMatchEvent &e = events[k];
  const int home = Commentary_otherTeamSlot(e.home), away = Commentary_otherTeamSlot(e.away);
  if (home < 0 || away < 0)
    return;
  const int h = e.homeGoals, a = e.awayGoals;
  // The entry before k is read as the score before this goal, so the order of the list matters.
  // Going from 2-0 to 2-1 gives h - a = 1 with only a above pa: the away side pulls one back.
  // Going from 1-0 to 1-1 makes it an equaliser.
  const int ph = k > 0 ? events[k - 1].homeGoals : 0, pa = k > 0 ? events[k - 1].awayGoals : 0;
  if (e.minute < 90) {
    if (h - a == 1 && h > ph)
      AudioEvent_raise(home + OTHER_LEADS, nullptr);
    if (a - h == 1 && a > pa)
      AudioEvent_raise(away + OTHER_LEADS, nullptr);
    if (h - a > 1 && h > ph)
      AudioEvent_raise(home + OTHER_LEADS_BY_TWO, nullptr);
    if (a - h > 1 && a > pa)
      AudioEvent_raise(away + OTHER_LEADS_BY_TWO, nullptr);
    if (a - h >= 1 && h > ph)
      AudioEvent_raise(home + OTHER_PULLS_BACK, nullptr);
    if (h - a >= 1 && a > pa)
      AudioEvent_raise(away + OTHER_PULLS_BACK, nullptr);
    if (h == a && h > ph)
      AudioEvent_raise(home + OTHER_EQUALISES, nullptr);
    else if (h == a && a > pa)
      AudioEvent_raise(away + OTHER_EQUALISES, nullptr);
    return;
  }
  // A draw has a cue under either team's slot, so one of the two is picked at even odds.
  if (h == a)
    AudioEvent_raise((Audio_random() % 100 < 50 ? home : away) + OTHER_DRAWN, nullptr);
  if (h > a)
    AudioEvent_raise(home + OTHER_WINS, nullptr);
  else if (h < a)
    AudioEvent_raise(away + OTHER_WINS, nullptr);
}

int Commentary_canMakeRemark()
{
  const uint32_t now = AUDIOCMN_now();
  if (now - lastWeatherRemark > 72000)
    sc.weatherClosed = 0;
  const MatchClock &c = *Match_clock();
  const BallRecord &b = *Ball_record();
  uint32_t seconds = 0;
  Clock_getDisplayTime(&seconds, nullptr);
  if (sc.weatherClosed || c.periodIndex > 3 || std::abs(b.position.z) > 320 || b.speed >= 14 ||
      now - AudioEvent_lastSpeechTime() < 180 || c.periodLength <= 0 || Match_playState()->phase != PHASE_OPEN_PLAY ||
      seconds / 60 < 8)
    return 0;
  // The stamp is taken when permission is given, not when a line is spoken, so a caller that asks
  // and then says nothing still restarts the 72000-tick wait.
  lastWeatherRemark = now;
  return 1;
}

void Commentary_makeWeatherRemark(int old, int now, int a, int b)
{
  // By sky: rain 2, sleet 3, snow 4; 0 for no line.
  auto by = [](int sky, int rain, int sleet, int snow) { return sky == 2 ? rain : sky == 3 ? sleet : sky == 4 ? snow : 0; };
  int cue = 0;
  // Under an unchanged sky the intensities decide, and the first match wins. Rain going from 40 to
  // 65 rises by 25 and ends above 50, which gives 351; the same rise in sleet gives 0, so nothing
  // is said.
  if (old == now) {
    if (b == 0)
      cue = by(now, 355, 360, 366);
    else if (a == 0 && b > 30)
      cue = by(now, 354, 359, 365);
    else if (b - a > 20 && b > 50)
      cue = by(now, 351, 0, 362);
    else if (b - a < -10)
      cue = by(now, 352, 0, 363);
  } else if (old == 0 || (old == 1 && b > 20)) {
    cue = by(now, 354, 359, 365);
  } else if (now == 0 || now == 1) {
    // The old sky picks the line here, because the new one is 0 or 1 and has no entry in by.
    cue = by(old, 355, 360, 366);
  } else if (old == 2 && now == 3) {
    cue = 353;
  } else if (old == 3 && now == 4) {
    cue = 358;
  }
  // A change without a cue leaves the gate open for a later one.
  if (cue) {
    AudioEvent_raise(cue, nullptr);
    sc.weatherClosed = 1;
  }
}
