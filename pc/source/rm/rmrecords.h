// The match renderer's player render records (the 11 players of each side
// and the referee), the highlight snapshot of their looks and the marker
// colours. A restored snapshot goes into the records and their own look
// copies: the live database's player records are never written.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/source/data/kqdbrec.h"

struct PlayerObject;

enum { RENDER_RECORDS = 23, RENDER_SNAPSHOT_ENTRY = 276, RENDER_RECORD_WORDS = 55 };
enum { RENDER_SNAPSHOT_BYTES = RENDER_RECORDS * RENDER_SNAPSHOT_ENTRY };

struct IndicatorSlot {
  int32_t kind, colour;
  float value;
};

struct PlayerRenderRecord {
  float x, y, z;
  IndicatorSlot slot[3];
  int32_t marker;
  int32_t change;    // or-ed requests: 1 kit, 4 body elements, 8 hands, 16 wear
  int32_t visible;
  const char *name;
  const char *shortText;
  int32_t shirt;     // -1 for the referee
  int32_t playerId;
  int32_t playerKey;
  int32_t look[7];   // 0, hair style, 0, goalkeeper, right hand closed, left hand closed, 0
  int32_t headTexture;
  int32_t hairColour;
  int32_t zero;
  int32_t skinTone, hairPalette, face[3], variantBits, wearSteps;
  int32_t reserved1[2];
  int32_t side, indexInSide, kitKind;
  int32_t reserved2[12];
  PlayerObject *object;
};

enum { RR_KIT = 1, RR_BODY = 4, RR_HANDS = 8, RR_WEAR = 16 };

PlayerRenderRecord *RenderPlayers_record(int i);
// The record's own copy of its person's 56-byte player record (the look it
// is drawn with; all zero for the referee).
PlayerInfo *RenderPlayers_look(int i);
void RenderPlayers_clearRecords();
// Fills a record's look words and its look copy from a player record.
void RenderPlayers_takeLook(int i, const PlayerInfo &info);

// Ors the requests into one record's change word (0..22) or all (-1).
void RenderPlayers_markChanged(int person, int requests);

// 23 entries of 276 bytes: the look copy, then the record's 55 little-endian
// words with the name, short-text and object words written as 0.
void RenderPlayers_saveSnapshot(uint8_t *buffer);
// Keeps each record's pointers, takes the other words and the look copy
// from the entry, every look value held to its range; marks the record
// changed with kit and body requests. size below the snapshot's is refused.
bool RenderPlayers_restoreSnapshot(const uint8_t *buffer, size_t size = RENDER_SNAPSHOT_BYTES);

uint32_t Indicator_colourArgb(int colour);
int Indicator_sideColour(int number);
int Indicator_codeColour(int code);
