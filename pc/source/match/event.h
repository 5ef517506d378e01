// The match event bus. Match modules (simulation, referee, player actions)
// and presentation modules (audio, choreographer, replay, renderer, menus)
// meet here: a broadcaster names an event code and may hand a payload, and
// every subscriber of that code is called at once, in subscription order, on
// the broadcaster's thread (the main thread). The broadcaster does not know
// its subscribers. Subscriptions are made when a match session opens and all
// dropped when it closes.
//
// Each code carries a payload size: the largest size any of its subscribers
// asked for (at most 100 bytes). Every broadcast hands its handlers a copy of
// its own, so a handler that broadcasts again does not disturb the payload
// the remaining handlers of the outer broadcast see. A broadcast without a
// payload hands on the last payload broadcast; a payload shorter than the
// code's size is padded with zeros.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
  EV_CODES = 139,
  EV_MAX_SUBSCRIBERS = 5,
  EV_MAX_PAYLOAD = 100,
};

// The event codes. Codes 3, 13, 15, 24, 26, 28, 30, 34, 37, 41, 49 and 77 are
// unused.
enum EventCode {
  EV_PLAY_RESUMED = 0,
  EV_KICK_OFF_AWARDED = 1,
  EV_STOPPAGE_SCENE = 2,
  EV_BOOKING_START = 4,
  EV_BOOKING_NO_CARD = 5,
  EV_BOOKING_CARD = 6,
  EV_PLAYER_SENT_OFF = 7,
  EV_FOUL_WHISTLE = 8,
  EV_RESTART_READY = 9,
  EV_MATCH_FORFEITED = 10,
  EV_ADDED_TIME_STARTED = 11,
  EV_SUBSTITUTIONS_PENDING = 12,
  EV_SUBSTITUTION_DONE = 14,
  EV_SUBSTITUTIONS_OVER = 16,
  EV_FRAME_HIT_KEEPER = 17,
  EV_BALL_DEFLECTED = 18,
  EV_SHOT_WIDE = 19,
  EV_RESTART_SET_UP = 20,
  EV_SHOOTOUT_MATCH_RESET = 21,
  EV_SETPIECE_AI_AIM = 22,
  EV_SETPIECE_HUMAN_AIM = 23,
  EV_TAKER_IN_POSITION = 25,
  EV_PLAYER_INJURED_OUT = 27,
  EV_PENALTY_TAKER_READY = 29,
  EV_GOAL_SCORED = 31,
  EV_FAST_FORWARD_START = 32,
  EV_FAST_FORWARD_END = 33,
  EV_CONTINUE_REQUESTED = 35,
  EV_SKIP_END = 36,
  EV_REFEREE_TO_SPOT = 38,
  EV_FAST_FORWARD_CHUNK = 39,
  EV_SHOOTOUT_KICK_DONE = 40,
  EV_SCENE_STARTED = 42,
  EV_SCENE_SELECTED = 43,
  EV_SCENE_SKIPPED = 44,
  EV_SCENE_ENDED = 45,
  EV_SCENE_ENDED_CHOSEN = 46,
  EV_SCENE_SCRIPT_DONE = 47,
  EV_PLAYER_CONTACT = 48,
  EV_PERIOD_START = 50,
  EV_BALL_GAINED = 51,
  EV_BALL_LOST = 52,
  EV_THROW_IN_AWARDED = 53,
  EV_CORNER_AWARDED = 54,
  EV_GOAL_KICK_AWARDED = 55,
  EV_BALL_FRAME_HIT_A = 56,
  EV_BALL_FRAME_HIT_B = 57,
  EV_BALL_NET_HIT = 58,
  EV_BALL_BOUNCE = 59,
  EV_BALL_GOAL_ZONE = 60,
  EV_ATTEMPT_ON_GOAL = 61,
  EV_BALL_HITS_PLAYER = 62,
  EV_AERIAL_PLAY = 63,
  EV_BALL_MET = 64,
  EV_BALL_CONTROLLED = 65,
  EV_BALL_MISCONTROLLED = 66,
  EV_SPECIAL_KICK = 67,
  EV_BALL_KICKED = 68,
  EV_KEEPER_TAKES_BALL = 69,
  EV_KEEPER_HOLDS_BALL = 70,
  EV_KICK_OFF_TAKEN = 71,
  EV_PENALTY_TAKEN = 72,
  EV_THROW_IN_TAKEN = 73,
  EV_SETPIECE_TAKEN = 74,
  EV_FREE_KICK_TAKEN = 75,
  EV_CORNER_TAKEN = 76,
  EV_GOAL_KICK_TAKEN = 78,
  EV_ADDED_TIME_ANNOUNCED = 79,
  EV_MATCH_OVER = 80,
  EV_PERIOD_END = 81,
  EV_RESTART_TAKEN_READY = 82,
  EV_CARD_SHOWN = 83,
  EV_INCIDENT_JUDGED = 84,
  EV_FOUL_PUNISHED = 85,
  EV_ADVANTAGE_WAIT = 86,
  EV_ADVANTAGE_OVER = 87,
  EV_PLAYER_DIVES = 88,
  EV_TACKLE = 89,
  EV_TACKLE_RESULT = 90,
  EV_TACKLE_FOUL = 91,
  EV_TACKLE_FROM_BEHIND = 92,
  EV_TACKLE_OVER = 93,
  EV_PLAYER_INJURED = 94,
  EV_PLAYER_FALLS = 95,
  EV_PLAYER_KNOCKED_DOWN = 96,
  EV_TACKLE_LUNGE = 97,
  EV_AUDIO_98 = 98,
  EV_GOAL_DETAILS = 99,
  EV_THROW_IN_STRAIGHT_OUT = 100,
  EV_SHOOTOUT_GOAL = 101,
  EV_SUBSTITUTION_START = 102,
  EV_FOUL_STOPPAGE = 103,
  EV_BALL_HITS_PLAYER_B = 104,
  EV_BALL_HITS_PLAYER_C = 105,
  EV_WALL_PLAYER = 106,
  EV_REPLAY_STARTED = 107,
  EV_REPLAY_STOPPED = 108,
  EV_INFO_BOX_SHOW = 109,
  EV_INFO_BOX_HIDE = 110,
  EV_SCENE_AUDIO_111 = 111,
  EV_SCREEN_FADE_OUT = 112,
  EV_SCREEN_FADE_IN = 113,
  EV_MENU_REQUEST_PAUSE = 114,
  EV_SCENE_AUDIO_115 = 115,
  EV_FLOW_WAIT_END = 116,
  EV_FLOW_AWAIT_RESUME = 117,
  EV_SCENE_AUDIO_118 = 118,
  EV_SCENE_AUDIO_CUE = 119,
  EV_REPLAY_REQUEST = 120,
  EV_SCENE_SEQUENCE_STEP = 121,
  EV_REPLAY_STEPPED = 122,
  EV_PITCH_LINES = 123,
  EV_MENU_REQUEST_SIDES = 124,
  EV_MENU_CLOSED = 125,
  EV_CHOREO_126 = 126,
  EV_SEND_OFF_ORDERED = 127,
  EV_CHOREO_128 = 128,
  EV_CHOREO_129 = 129,
  EV_KEEPER_RELEASES = 130,
  EV_OUTCOME_APPLIED = 131,
  EV_RESTART_TAKE = 132,
  EV_PERIOD_OVER = 133,
  EV_DRILL_RESULT = 134,
  EV_MINUTE_MARK = 135,
  EV_CHOREO_136 = 136,
  EV_PERIOD_FOUR_SECONDS = 137,
  EV_NEAR_MISS = 138,
};

// A subscriber: (code, payload). The payload is the broadcast's own copy and
// holds the code's payload size in bytes.
using MatchEventHandler = void (*)(int code, const void *payload);

// 1 when one of the code's five places was free; 0 otherwise (reported, and
// nothing changes). The code's payload size rises to payloadSize, capped at
// 100; a smaller request never lowers it.
int Event_subscribe(int code, int payloadSize, MatchEventHandler handler);
// Calls every subscriber of the code with the first bytes of the payload (as
// many as the code's payload size; missing bytes are zero).
void Event_broadcast(int code, const void *payload, size_t size);
// Calls every subscriber of the code with the last payload broadcast.
void Event_broadcast(int code);
// Empties all 139 codes.
void Event_clearAll();
// Empties all codes and forgets the last payload (for tests).
void Event_reset();
