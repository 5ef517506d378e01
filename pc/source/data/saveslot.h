// Save slots and database saves: twenty competitions in progress, each a
// slot file in the user's save folder guarded by a CRC-16 (a head with a
// title and two description lines, then the game-state image), the user's
// database edits in four files written as a set, and the small settings
// file with the last team pair, the goal target and the unlock level.
// Every file is written beside its target and renamed over it, so a failed
// write keeps the old file; a file that fails its checks is shown damaged
// and left on disk as it is.
#pragma once
#include "pc/source/data/tournimage.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

enum {
  SAVE_SLOTS = 20,
  SAVE_HEAD = 196,
  SAVE_SLOT_BYTES = SAVE_HEAD + int(IMG_SIZE),
  SAVE_FILE_HEADER = 12,
  SAVE_FILE_BYTES = SAVE_FILE_HEADER + SAVE_SLOT_BYTES,
};
// Result codes: 0 success, -3 a file could not be written, -4 a slot file
// is damaged (shown as such and left on disk).
enum { SAVE_OK = 0, SAVE_WRITE_FAILED = -3, SAVE_DAMAGED = -4 };

struct SaveSlot {
  uint16_t crc;     // CRC-16 of the bytes after it
  uint8_t inUse;    // 0 free, 1 a game, 2 locked
  char title[32];
  char line1[80];
  char line2[81];
  uint8_t image[IMG_SIZE];
};
static_assert(sizeof(SaveSlot) == SAVE_SLOT_BYTES && offsetof(SaveSlot, image) == SAVE_HEAD);

// "saves\tavodata.sNN"; false for a slot outside 0-19.
bool SAVEslotFileName(int slot, char *out, size_t size);
void SAVEloadAllSlots(int flag);
void SAVEclearSlots();
const SaveSlot *SAVEgetSlot(int slot);
int SAVEisSlotUsed(int slot);
// True when the slot's file exists but failed its checks.
bool SAVEisSlotDamaged(int slot);
// Why a damaged slot was refused ("the checksum does not match"), "" else.
const char *SAVEslotDamage(int slot);
int SAVEwriteSlot(int slot);
int SAVEreadSlotFile(int slot);
int SAVErestoreSlot(int slot, uint32_t *nextScreen);
int SAVEshowWriteError(int code);
void SAVEsetErrorAnswer(int button);
int SAVEtakeResult();
void SAVEonScreenExit();
int SAVEwriteDatabaseEdits();
int SAVEloadDatabaseEdits();
int SAVEwriteFrontEndOptions();
int SAVEwriteConfigOptions();
int SAVEloadConfigOptions();

// A slot file's bytes checked: "" when good (the slot is copied to out
// when given), else what is wrong.
std::string SAVEcheckSlotFile(std::span<const uint8_t> file, SaveSlot *out);
// Tests: the failure box's opening and the writer of the files (nullptr
// restores the real one, which writes a temporary and renames it).
bool SAVEfailureBoxOpen();
using SaveWriteFn = bool (*)(const char *path, const void *data, size_t length);
void SAVEsetWriter(SaveWriteFn fn);
