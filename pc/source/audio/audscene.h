// Presentation and weather commentary: the lines the cut-scene scripts call,
// the line that opens the replay of a goal, the news of goals in the other
// matches of the group and the remarks on the weather as it changes.
#pragma once
#include <cstdint>

enum { COMMENTARY_TEAM_SLOTS = 57, COMMENTARY_NO_TEAM = 0xFFFF };

// The national teams the other-match lines name, by slot (0xFFFF empty). A
// slot s names its team in six cue groups: s a one-goal lead, s + 290 a
// draw, s + 407 a lead of two or more, s + 913 a goal pulled back, s + 970
// an equaliser, s + 1220 a win.
extern const uint16_t Commentary_teamSlots[COMMENTARY_TEAM_SLOTS];
enum { OTHER_LEADS = 0, OTHER_DRAWN = 290, OTHER_LEADS_BY_TWO = 407, OTHER_PULLS_BACK = 913, OTHER_EQUALISES = 970,
       OTHER_WINS = 1220 };

// The first slot of the team id, or -1.
int Commentary_otherTeamSlot(int teamId);

// One goal event of another match of the group.
struct OtherMatchEvent {
  uint16_t home, away;  // team ids
  uint8_t homeGoals, awayGoals;
  uint8_t minute;  // 90 or more: its final whistle
};

// Match start: the weather-remark gate by the weather kind and the light.
void Commentary_resetScene();
void SceneAudio_playCue();
void SceneAudio_playCueKind17();
void SceneAudio_playCueA(int type);
void SceneAudio_playCueB(int type);
void SceneAudio_playCrowdCue();
// Event 120: the action replay of a goal starts.
void Commentary_onReplayStart();
// Event k of the list is shown.
void Commentary_onOtherMatchGoal(const OtherMatchEvent *events, int count, int k);
int Commentary_canMakeRemark();
void Commentary_makeWeatherRemark(int oldState, int newState, int oldIntensity, int newIntensity);
