// Highlight files: building, writing, reading and listing them, and the
// presence marks of the 200 numbers.
#include "pc/source/present/hilitefile.h"

#include "host/host_file.h"
#include "mosk/cmn/crc.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/file.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/weather.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/rm/rmrecords.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr const char *HEADER_TAG = "LSHILIGHT_HEADER_DEF";
constexpr const char *FOLDER = "saves\\hilights";

// Bit 0 of an entry: that file exists. The writer sets automatic marks.
std::atomic<uint8_t> manualMarks[HLT_FILES];
// Bit 1 of an automatic entry reserves a number whose file is still queued. The entries are atomic
// because the writer thread stores its results while other threads read them.
std::atomic<uint8_t> autoMarks[HLT_FILES];
// One entry for each header kept by the last Highlight_loadAllHeaders, indexed by list position
// and not by file number.
std::vector<uint8_t> listedDamaged;

std::atomic<uint8_t> *marksOf(int automatic) { return automatic ? autoMarks : manualMarks; }
bool validNumber(int n) { return n >= 0 && n < HLT_FILES; }

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of p
// matters.
uint32_t get32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put32(uint8_t *p, uint32_t v) { MEM_putle(p, v, 4); }

// Fails on a number out of range and also when the path does not fit, so a shortened path is never
// used. Automatic file 7 becomes saves\hilights\auto_hilight07.hlt.
bool formatPath(int automatic, int number, char *out, size_t size)
{
  if (!validNumber(number) || !out)
    return false;
  const int n = std::snprintf(out, size, "%s\\hilights\\%s%02d.hlt", "saves", automatic ? "auto_hilight" : "hilight",
                              number);
  return n > 0 && size_t(n) < size;
}

// Searches only the n bytes of the field, so a missing terminator cannot lead the search into the
// next field.
bool terminated(const uint8_t *p, size_t n) { return std::memchr(p, 0, n) != nullptr; }

// A written file: the whole image, kept until the writer has it on disk.
struct WriteJob {
  std::string path;
  std::vector<uint8_t> image;
  int number;
};

bool writeImage(const char *path, const std::vector<uint8_t> &image)
{
  char folder[4096];
  // The folder may not exist yet. A failure here is not reported separately, because the save
  // below then fails and reports it.
  if (HOST_translatepath(FOLDER, folder, sizeof folder))
    HOST_makefolders(folder);
  if (FILE_savequiet(path, image.data(), int32_t(image.size())))
    return true;
  PRINT_printf(PRINT_CH_FILE, "%s: the highlight could not be written\n", path);
  return false;
}

// An automatic highlight lives only as long as its match: written beside
// its name and renamed over it (never a torn file), but not synced, and past
// the file system's device lock, so the match never waits for the disk.
bool writeQuick(const char *path, const std::vector<uint8_t> &image)
{
  char target[4096], folder[4096];
  if (!HOST_translatepath(path, target, sizeof target))
    return false;
  if (HOST_translatepath(FOLDER, folder, sizeof folder))
    HOST_makefolders(folder);
  char suffix[48];
  HOST_tempsuffix(suffix, sizeof suffix);
  const std::string tmp = std::string(target) + suffix;
  const int fd = HOST_fileopen(tmp.c_str(), HOST_FILE_WRITE | HOST_FILE_CREATE | HOST_FILE_EXCL);
  // A short write counts as a failure, and so does an error that appears only on closing. The
  // descriptor is closed in either case, and only a complete file is renamed over the target.
  bool ok = fd >= 0 && HOST_filewrite(fd, image.data(), image.size()) == int64_t(image.size());
  if (fd >= 0)
    ok = HOST_fileclose(fd) == 0 && ok;
  ok = ok && HOST_filerename(tmp.c_str(), target) == 0;
  if (!ok) {
    HOST_filedelete(tmp.c_str());
    PRINT_printf(PRINT_CH_FILE, "%s: the highlight could not be written\n", path);
  }
  return ok;
}

// The automatic highlights' writer: one thread, started at the first job,
// ended with the program.
struct Writer {
  // The mutex guards jobs, busy and stop, and the start of the thread. The disk work is done
  // without it, so queueing a job does not wait for a write in progress.
  std::mutex m;
  std::condition_variable wake, idle;
  std::deque<WriteJob> jobs;
  bool busy = false, stop = false;
  std::thread thread;

  void run()
  {
    std::unique_lock<std::mutex> lk(m);
    for (;;) {
      wake.wait(lk, [&] { return stop || !jobs.empty(); });
      // Reached with no jobs only when stop is set, so everything queued before the end of the
      // program is still written.
      if (jobs.empty())
        break;
      WriteJob job = std::move(jobs.front());
      jobs.pop_front();
      // Once popped, the job is no longer in the queue, and busy is what tells flush that it is
      // still being written.
      busy = true;
      lk.unlock();
      // Replaces the whole entry, reservation included: 1 when the file is there, 0 when the write
      // failed and the number is free again. It is stored before busy is cleared, so the marks are
      // settled when flush returns.
      autoMarks[job.number] = writeQuick(job.path.c_str(), job.image) ? 1 : 0;
      lk.lock();
      busy = false;
      idle.notify_all();
    }
  }
  void queue(WriteJob job)
  {
    std::lock_guard<std::mutex> lk(m);
    if (!thread.joinable())
      thread = std::thread([this] { run(); });
    jobs.push_back(std::move(job));
    wake.notify_one();
  }
  void flush()
  {
    std::unique_lock<std::mutex> lk(m);
    idle.wait(lk, [&] { return jobs.empty() && !busy; });
  }
  // The inner block releases the mutex before the join; run needs it to wake and finish, and
  // holding it here would block both threads for good.
  ~Writer()
  {
    {
      std::lock_guard<std::mutex> lk(m);
      stop = true;
      wake.notify_one();
    }
    if (thread.joinable())
      thread.join();
  }
};
Writer writer;

// Without info only the kind is written. The remaining fields rely on the zero-filled image.
void putInfo(uint8_t *d, const HighlightInfo *info)
{
  if (!info) {
    put32(d, HLT_MANUAL_KIND);
    return;
  }
  put32(d, uint32_t(info->kind));
  MEM_putle(d + 4, info->minute, 2);
  MEM_putle(d + 6, info->second, 2);
  put32(d + 8, uint32_t(info->team));
  put32(d + 12, uint32_t(info->playerId));
  std::memcpy(d + 16, info->name, sizeof info->name);
}

// The file image of a stored slot.
std::vector<uint8_t> buildImage(const HighlightSlot &slot, const char *title, int number, const HighlightInfo *info)
{
  // A negative clip size counts as 0, which leaves an image without clip data.
  const size_t total = size_t(HLT_CLIP_OFFSET) + size_t(std::max(slot.clipSize, 0));
  // The zero fill is part of the format: absent conditions, date, team or title stay zero, and the
  // names and title are copied below without their terminators.
  std::vector<uint8_t> f(total, 0);
  uint8_t *s = f.data() + HLT_SLOT_OFFSET;
  // Highlight_checkFile compares this size with the number of bytes after HLT_CLIP_OFFSET, so it
  // has to match the space reserved above.
  put32(s + 8, uint32_t(slot.clipSize));
  put32(s + 12, uint32_t(slot.value));
  put32(s + 16, uint32_t(slot.priority));
  put32(s + 20, uint32_t(slot.sequence));
  put32(s + 24, uint32_t(slot.scoreA));
  put32(s + 28, uint32_t(slot.scoreB));
  if (slot.definition)
    std::memcpy(f.data() + HLT_DEFINITION_OFFSET, slot.definition, HIGHLIGHT_DEFINITION_BYTES);
  if (slot.clip && slot.clipSize > 0)
    std::memcpy(f.data() + HLT_CLIP_OFFSET, slot.clip, size_t(slot.clipSize));

  put32(f.data() + HLT_GAME_MODE, uint32_t(FETMgetGameMode()));
  if (const MatchConditions *c = WEATHERconditions())
    std::memcpy(f.data() + HLT_CONDITIONS, c, 72);
  if (const MatchDate *d = WEATHERmatchDate())
    std::memcpy(f.data() + HLT_DATE, d, sizeof *d);
  putInfo(f.data() + HLT_INFO, info);
  put32(f.data() + HLT_HEADER_SIZE, HLT_HEADER_BYTES);
  put32(f.data() + HLT_TOTAL_SIZE, uint32_t(total));
  put32(f.data() + HLT_SLOT_NUMBER, uint32_t(number));
  const MatchSettings *ms = Match_settings();
  for (int t = 0; t < 2; t++) {
    const MatchSettingsTeam &team = ms->teams[t];
    if (const TeamInfo *ti = team.teamInfo) {
      put32(f.data() + HLT_TEAM_IDS + 4 * t, ti->teamId);
      const size_t n = strnlen(ti->fullName, sizeof ti->fullName - 1);
      std::memcpy(f.data() + HLT_TEAM_NAMES + 32 * t, ti->fullName, n);
    }
    MatchTeamData_write(team.setup, f.data() + HLT_TEAM_DATA + TEAM_SETUP_BYTES * t);
  }
  RenderPlayers_saveSnapshot(f.data() + HLT_SNAPSHOT);
  if (title && *title)
    std::memcpy(f.data() + HLT_TITLE, title, strnlen(title, HLT_TITLE_MAX));
  // Must stay the last write: the checksum covers everything from byte 4 to the end, and a later
  // change would make Highlight_checkFile reject the file.
  put32(f.data() + HLT_CRC, CRC_calc16(f.data() + 4, int32_t(total - 4)) & 0xFFFFu);
  return f;
}

void report(const char *path, const std::string &why)
{
  PRINT_printf(PRINT_CH_FILE, "%s: not a sound highlight file: %s\n", path, why.c_str());
}

} // namespace

// Returns an empty string for a sound header and otherwise the reason. It needs only the header's
// bytes, so the list can use it without reading the clips.
std::string Highlight_checkHeader(const uint8_t *d, size_t size)
{
  if (size < size_t(HLT_HEADER_BYTES))
    return "the header is cut short at " + std::to_string(size) + " bytes";
  if (get32(d + HLT_HEADER_SIZE) != HLT_HEADER_BYTES)
    return "the header size is " + std::to_string(get32(d + HLT_HEADER_SIZE)) + ", not 7420";
  // The unsigned comparison rejects negative numbers as well.
  if (get32(d + HLT_SLOT_NUMBER) >= uint32_t(HLT_FILES))
    return "the slot number " + std::to_string(get32(d + HLT_SLOT_NUMBER)) + " is outside 0-99";
  // Once these pass, the title and both team names can be read as C strings.
  if (!terminated(d + HLT_TITLE, 32) || !terminated(d + HLT_TEAM_NAMES, 32) ||
      !terminated(d + HLT_TEAM_NAMES + 32, 32))
    return "a title or team name is not terminated";
  return "";
}

// The tests build on each other: the size is known to reach the clip offset before it is
// subtracted from, and the clip's records are walked only after the sizes and the checksum agree.
// For a clip of 1000 bytes, the file must be HLT_CLIP_OFFSET + 1000 long and the slot must say
// 1000.
std::string Highlight_checkFile(const uint8_t *d, size_t size)
{
  std::string why = Highlight_checkHeader(d, size);
  if (!why.empty())
    return why;
  if (size < size_t(HLT_CLIP_OFFSET))
    return "the file is cut short at " + std::to_string(size) + " bytes";
  if (get32(d + HLT_TOTAL_SIZE) != size)
    return "the total size is " + std::to_string(get32(d + HLT_TOTAL_SIZE)) + ", the file has " +
           std::to_string(size) + " bytes";
  if ((get32(d + HLT_CRC) & 0xFFFFu) != (CRC_calc16(d + 4, int32_t(size - 4)) & 0xFFFFu))
    return "the checksum does not match";
  if (get32(d + HLT_SLOT_OFFSET + 8) != size - HLT_CLIP_OFFSET)
    return "the slot's clip size is not the clip's";
  if (Replay_checkClip(d + HLT_CLIP_OFFSET, size - HLT_CLIP_OFFSET) < 0)
    return "the clip's record count or a record's length lies outside the clip";
  return "";
}

int Highlight_filePath(int number, char *out, size_t size) { return formatPath(0, number, out, size) ? 1 : 0; }
int Highlight_autoFilePath(int number, char *out, size_t size) { return formatPath(1, number, out, size) ? 1 : 0; }

// Writes on the calling thread and marks the number at once. Whether the manual or the automatic
// mark is set depends only on info, so the caller must pass a path that belongs to the same set
// and number.
int Highlight_writeFile(const HighlightSlot *slot, const char *path, const char *title, int number,
                        const HighlightInfo *info)
{
  if (!slot || !path || !validNumber(number))
    return 0;
  const std::vector<uint8_t> image = buildImage(*slot, title, number, info);
  if (!writeImage(path, image))
    return 0;
  marksOf(info != nullptr)[number] |= 1;
  return 1;
}

int Highlight_saveFile(int number, const char *title, const HighlightInfo *info)
{
  const int automatic = info != nullptr;
  // With all numbers taken the search returns -1 again, and formatPath then refuses it. That
  // happens before Highlight_store, so a save without a number does not cost a stored clip its
  // slot.
  if (number == -1)
    number = automatic ? Highlight_firstFreeAutoSlot() : Highlight_firstFreeSlot();
  char path[128];
  if (!formatPath(automatic, number, path, sizeof path))
    return 0;
  // A store the highlight store refuses writes nothing.
  const HighlightSlot *slot = Highlight_store(1, Replay_getFrameCount(), 1);
  if (!slot)
    return 0;
  if (!automatic)
    return Highlight_writeFile(slot, path, title, number, nullptr);
  // The number is taken now, so the next automatic save takes another; the
  // mark is set when the file is on disk.
  autoMarks[number] |= 2;
  // The image is built here and not by the writer, because the slot may be replaced by a later
  // store before the job's turn comes.
  writer.queue(WriteJob{path, buildImage(*slot, title, number, info), number});
  return 1;
}

void Highlight_flushWrites() { writer.flush(); }

// With a null buffer the whole file is loaded and checked, and the caller must release the
// returned block with MEM_free. With a buffer at most size bytes are read, only the header is
// checked, and the returned block is the caller's own buffer.
HighlightRead Highlight_readFile(const char *path, void *buffer, int32_t size)
{
  HighlightRead r;
  if (!path)
    return r;
  const int32_t fileSize = FILE_sizequiet(path);
  if (fileSize <= 0)
    return r;
  const bool whole = buffer == nullptr;
  const int32_t want = whole ? fileSize : std::min(size, fileSize);
  if (want <= 0)
    return r;
  uint8_t *block = whole ? static_cast<uint8_t *>(MEM_alloc(HEADER_TAG, want, MEM_FROMTOP))
                         : static_cast<uint8_t *>(buffer);
  if (!block)
    return r;
  const int32_t got = FILE_loadatquiet(path, block, want);
  // Frees the block only when it was allocated here. The returned block stays unset, so callers
  // can test it alone.
  auto fail = [&](HighlightReadStatus status) {
    if (whole)
      MEM_free(block);
    r.status = status;
    return r;
  };
  if (got != want)
    return fail(HLT_READ_MISSING);
  // A header alone (the list) is not checked against the whole file.
  r.why = whole ? Highlight_checkFile(block, size_t(got)) : Highlight_checkHeader(block, size_t(got));
  if (!r.why.empty()) {
    // Called before the path is put in front of the reason, because report prints the path itself.
    report(path, r.why);
    r.why = std::string(path) + ": " + r.why;
    return fail(HLT_READ_DAMAGED);
  }
  r.block = block;
  r.status = HLT_READ_OK;
  return r;
}

HighlightRead Highlight_loadFile(int number, void *buffer, int32_t size, int automatic)
{
  char path[128];
  if (!formatPath(automatic, number, path, sizeof path))
    return HighlightRead{};
  return Highlight_readFile(path, buffer, size);
}

// Returns the headers packed one after another in a block the caller has to free. The block is
// null when no file is marked or memory runs out, but it can also be non-null with a count of 0
// when every header was refused.
uint8_t *Highlight_loadAllHeaders(int *count, int automatic, HighlightFilterFn filter)
{
  listedDamaged.clear();
  const int n = automatic ? Highlight_countAutoFiles() : Highlight_countFiles();
  if (count)
    *count = 0;
  if (n == 0)
    return nullptr;
  auto *block = static_cast<uint8_t *>(MEM_alloc(HEADER_TAG, n * HLT_HEADER_BYTES, MEM_FROMTOP));
  if (!block)
    return nullptr;
  int kept = 0;
  // The kept < n test protects the block: the writer may mark another automatic file after the
  // count was taken.
  for (int i = 0; i < HLT_FILES && kept < n; i++) {
    if (!(marksOf(automatic)[i] & 1))
      continue;
    uint8_t *entry = block + kept * HLT_HEADER_BYTES;
    const HighlightRead r = Highlight_loadFile(i, entry, HLT_HEADER_BYTES, automatic);
    // A refused entry does not advance kept, so the next header is read over it.
    if (!r.block || (filter && !filter(entry)))
      continue;
    // Listed; the whole file decides whether it can be shown.
    HighlightRead whole = Highlight_loadFile(i, nullptr, 0, automatic);
    // Added only for kept entries, which keeps the flags in step with the headers in the block.
    listedDamaged.push_back(whole.block ? 0 : 1);
    if (whole.block)
      MEM_free(whole.block);
    kept++;
  }
  if (count)
    *count = kept;
  return block;
}

int Highlight_listedDamaged(int index)
{
  // An index outside the last list answers 0, the same as an undamaged entry.
  return index >= 0 && size_t(index) < listedDamaged.size() ? listedDamaged[size_t(index)] : 0;
}

// Sets the marks from the disk, going by existence and size alone; the contents are checked when a
// file is read. Until it has run, files of earlier runs are not counted or listed, and their
// numbers look free.
int Highlight_scanFiles()
{
  for (int a = 0; a < 2; a++)
    for (int i = 0; i < HLT_FILES; i++) {
      char path[128];
      formatPath(a, i, path, sizeof path);
      marksOf(a)[i] = FILE_sizequiet(path) > 0 ? 1 : 0;
    }
  return 1;
}

namespace {

// Deletes only files marked as present, so a merely reserved number is refused. If the deletion
// fails the mark stays, since the file is still there.
int deleteOne(int automatic, int number)
{
  if (!validNumber(number) || !(marksOf(automatic)[number] & 1))
    return 0;
  char path[128];
  formatPath(automatic, number, path, sizeof path);
  const int r = deletefile(path);
  if (r)
    marksOf(automatic)[number] = 0;
  return r;
}

} // namespace

int Highlight_deleteFile(int number) { return deleteOne(0, number); }
int Highlight_deleteAutoFile(int number)
{
  // A queued file has no presence mark yet and would be refused, and a write finishing later would
  // bring a deleted file back. Waiting first rules out both.
  writer.flush();
  return deleteOne(1, number);
}

int Highlight_deleteAllFiles(int automatic)
{
  if (automatic)
    writer.flush();
  int any = 0;
  // Goes on after a failed deletion, so the result is 1 if at least one file was removed, not if
  // all were.
  for (int i = 0; i < HLT_FILES; i++)
    any |= deleteOne(automatic, i) ? 1 : 0;
  return any;
}

int Highlight_isSlotUsed(int number) { return validNumber(number) ? manualMarks[number] & 1 : 0; }
int Highlight_isAutoSlotUsed(int number) { return validNumber(number) ? autoMarks[number] & 1 : 0; }

namespace {

// Tests the whole entry and not just bit 0, so a number reserved for a queued write is not handed
// out twice. Returns -1 when none is left.
int firstFree(int automatic)
{
  for (int i = 0; i < HLT_FILES; i++)
    if (!marksOf(automatic)[i])
      return i;
  return -1;
}

int countMarked(int automatic)
{
  int n = 0;
  // Counts bit 0 only, so files still waiting for the writer are left out.
  for (int i = 0; i < HLT_FILES; i++)
    n += marksOf(automatic)[i] & 1;
  return n;
}

} // namespace

int Highlight_firstFreeSlot() { return firstFree(0); }
int Highlight_firstFreeAutoSlot() { return firstFree(1); }
int Highlight_countFiles() { return countMarked(0); }
int Highlight_countAutoFiles() { return countMarked(1); }
