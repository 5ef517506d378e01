// The club database: fifteen small record tables kept sorted by a 16-bit key
// and searched by bisection. Tables 0-2 are read-only views of the loaded
// database files (competitions, teams, players); tables 3-6 hold the user's
// edits (teams, players, player-team links, team management set-ups), 7-10
// are their undo copies, 11-13 the id lists that queries fill, and the
// statistics table stands apart. The edit tables travel as a compact table
// image (4-byte header, then the records).
//
// The database files are never changed: attaching them checks every offset,
// count and string once and builds a side index of references into the
// bytes, so no reader ever leaves the file.
#pragma once
#include <cstdint>
#include <span>
#include <string>

struct KqdbTable {
  int32_t kind;        // 0..8: selects the key
  int32_t readOnly;    // 1 for the three file views
  int32_t recordSize;
  int32_t capacity;
  int32_t count;       // records 0..count-1, sorted by key in the data tables
  int32_t savedCount;  // count at the last snapshot
  uint8_t *marks;      // one byte a record, moved with the records (undo copies)
  KqdbTable *undo;     // receives the snapshots of this table
  KqdbTable *related;  // the edit table of a file view
  KqdbTable *source;   // the table an id list names
  uint8_t *records;
};

enum {
  KQDB_COMPETITIONS = 0,
  KQDB_TEAMS = 1,
  KQDB_PLAYERS = 2,
  KQDB_EDITTEAMS = 3,
  KQDB_EDITPLAYERS = 4,
  KQDB_LINKS = 5,
  KQDB_MANAGE = 6,
  KQDB_COMPLIST = 11,
  KQDB_TEAMLIST = 12,
  KQDB_PLAYERLIST = 13,
  KQDB_TABLECOUNT = 14,
};

// Record sizes of the files and edit tables.
enum {
  KQDB_TEAMREC = 100,
  KQDB_PLAYERREC = 20,
  KQDB_EDITTEAMREC = 44,
  KQDB_EDITPLAYERREC = 32,
  KQDB_LINKREC = 8,
  KQDB_MANAGEREC = 80,
  KQDB_STATSREC = 16,
  KQDB_NOTEAMINDEX = 511, // a link's "no team"
};

// One loaded database file and the name it is reported under.
struct KqdbFile {
  std::span<const uint8_t> bytes;
  const char *name;
};

KqdbTable *KQDBtable(int number);
KqdbTable *KQDBgetStatsTable();
int32_t KQDBgetStatsCount();
// The 16-bit key of record i.
uint16_t KQDBrecordKey(const KqdbTable *table, int i);
uint8_t *KQDBrecord(KqdbTable *table, int i);
const uint8_t *KQDBrecord(const KqdbTable *table, int i);

int32_t KQDBallocTables(int heapflags, int cap3, int cap4, int cap5, int cap6, int ignored0, int ignored1,
                        int ignored2, int ignored3, int cap11, int cap12, int cap13);
int32_t KQDBallocStats(int heapflags, int capacity);
void KQDBfreeTables();
void KQDBfreeStats();
// Frees the statistics array (what KQDBfreeStats does).
void KQDBreleaseStats();
void KQDBclearTables();
void KQDBclearStats();
void KQDBcreate();

// Checks the three files, builds the side index and points tables 0-2 at
// them: 1 attached; 0 (reported through the error hook, naming the file and
// the fault) when a file is damaged or the counts of the files differ, and
// the database keeps what it had attached before. Attaching the same main
// or player-name bytes again keeps their index.
int KQDBattachFiles(KqdbFile main, KqdbFile language, KqdbFile names, int flags);
int KQDBfilesAttached();
// Drops the references to the files (before they are released).
void KQDBdetachFiles();
// The checks of attaching, alone: "" when the main file is sound, else the fault.
std::string KQDBcheckMainFile(std::span<const uint8_t> bytes);

// Names from the attached files, by record index (nullptr when out of range).
const char *KQDBcompetitionName(int index);
const char *KQDBteamShortName(int index);
const char *KQDBteamMiddleName(int index);
const char *KQDBteamFullName(int index);
const char *KQDBplayerName(int index);
// The competition record of table 0's entry i and the number of its bytes.
const uint8_t *KQDBcompetitionRecord(int index, int *size);

int KQDBfindRecord(const KqdbTable *table, int key, int *insertAt);
int KQDBinsertRecord(KqdbTable *table, int key);
int KQDBfindOrInsert(KqdbTable *table, int key, int teamIndex);
int KQDBremoveRecord(KqdbTable *table, int key, int teamIndex);
int KQDBdeleteKey(KqdbTable *table, int key);
// Removes record i of a writable table: 1 removed, 0 out of range.
int KQDBremoveRecordAt(KqdbTable *table, int i);
KqdbTable *KQDBclearTable(KqdbTable *table);
int32_t KQDBfreeCount(const KqdbTable *table);
void KQDBsnapshotUndo(KqdbTable *table);
KqdbTable *KQDBrestoreUndo(KqdbTable *table);
void KQDBsetProgressHook(void (*hook)());
void KQDBcallProgressHook();

// Table images of tables 3-6. The writer gives the bytes written (0 for a
// read-only table or a buffer too small). The reader accepts an image only
// when its size is 4 + n x record size, n fits the table, the header names
// this table and the keys ascend (links: never descend), plain or bit-plane;
// otherwise it keeps the table, gives 0 and KQDBlastError says why.
int32_t KQDBwriteTableImage(int number, std::span<uint8_t> out);
int32_t KQDBreadTableImage(int number, std::span<const uint8_t> in);
int32_t KQDBtableImageSize(int number);
// The last fault of an image or file reader.
const char *KQDBlastError();
void KQDBsetError(const char *format, ...) __attribute__((format(printf, 1, 2)));

void KQDBcopyString(char *dest, const char *src, int length);

// Little-endian field access within records.
uint32_t KQDBword(const uint8_t *record, int word);
void KQDBsetWord(uint8_t *record, int word, uint32_t value);
uint32_t KQDBbits(const uint8_t *record, int word, int first, int width);
void KQDBsetBits(uint8_t *record, int word, int first, int width, uint32_t value);
