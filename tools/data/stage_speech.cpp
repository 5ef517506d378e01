// The commentary's voice, spoken by espeak-ng in one process (no command
// lines): every variant of the cue words (data/cmn/be/cues.txt, the cues
// stage's output) as a clip of speech.str with its index speech.inf, and
// the names of the built database: three clips a team (the name opening a
// match, the name after "and", the name called out) in teams.str and two a
// surname (plain and called out) in players.str, with their offset tables in
// audspc.big. Clips are mono ADPCM streams at 11,025 Hz, each ending with
// its own end chunk; the speech file's clips start on 32-byte boundaries.
#include "tools/data/databuild.h"
#include "tools/data/sound_gen.h"

#include "mosk/cmn/big.h"
#include "pc/source/audio/audcues.h"
#include "pc/source/audio/speech.h"
#include "pc/source/data/kqcheck.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdbteam.h"
#include "tools/sndbuild/stream_write.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace sndgen;

namespace {

constexpr int kClipRate = 11025;
constexpr const char *kVoice = "en-gb-x-rp+m3";
constexpr int32_t kLanguageEnglish = 1;

// A clip of spoken text: trimmed, at least 0.3 s, as a stream.
std::vector<uint8_t> clip(const std::string &text, int wpm, int pitch, int range, std::string *error)
{
  Signal s = speak(kVoice, wpm, pitch, range, text);
  if (s.empty()) {
    *error = "espeak-ng gave no sound for \"" + text + "\"";
    // An empty vector is the failure signal: callers test for it and print the text left in error.
    return {};
  }
  // Trimming comes before the length test below, so silence around the words does not count
  // towards the minimum. After resampling, sizes are in samples at kClipRate.
  s = trim(s, 0.01f, 400);
  s = resample(s, kRate, kClipRate);
  // Integer arithmetic gives 11025 * 32 / 100 = 3528 samples, about 0.32 s.
  const size_t least = size_t(kClipRate * 32 / 100); // at least 0.3 s
  if (s.size() < least) {
    // Half the shortfall goes on each side, and the + 1 covers an odd one. With 3000 samples, pad
    // is 528 / 2 + 1 = 265 and the clip becomes 3530 long.
    const size_t pad = (least - s.size()) / 2 + 1;
    s.insert(s.begin(), pad, 0.0f);
    s.resize(s.size() + pad, 0.0f);
  }
  // A commentator is heard over the crowd: loud and even.
  loudness(s, -15.0f, 0.95f);
  StreamSpec spec;
  spec.rate = kClipRate;
  return STREAMW_write(spec, pcm(s), error);
}

// Appends v low byte first. The cast to unsigned makes a negative value shift as its bit pattern,
// so -1 becomes four 0xFF bytes.
void put32(std::vector<uint8_t> &b, int32_t v)
{
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// The surname: the last word of the name ("J. Smith" -> "Smith").
std::string surname(const std::string &name)
{
  // Trailing spaces are skipped first, or the last word would come out empty. A name that is empty
  // or all spaces is returned as it is.
  size_t e = name.find_last_not_of(' ');
  if (e == std::string::npos) return name;
  size_t b = name.find_last_of(' ', e);
  // For "J. Smith", e is 7 and b is 2, so 5 characters are taken from position 3. With no space
  // before the word, the copy starts at 0.
  std::string s = name.substr(b == std::string::npos ? 0 : b + 1, e - (b == std::string::npos ? 0 : b + 1) + 1);
  return s.empty() ? name : s;
}

// The offset table: count, stride, ids, entries.
std::vector<uint8_t> offsets(const std::vector<std::pair<int32_t, std::vector<int32_t>>> &rows, int stride)
{
  // With n rows the ids start at byte 8 and the entries at 8 + 4n, row after row. Two teams with a
  // stride of 3 take 8 + 8 + 24 = 40 bytes.
  std::vector<uint8_t> b;
  put32(b, int32_t(rows.size()));
  put32(b, stride);
  for (auto &r : rows) put32(b, r.first);
  // A row shorter than the stride is filled up with -1, and values beyond the stride are dropped,
  // so each row takes the same space.
  for (auto &r : rows)
    for (int k = 0; k < stride; k++) put32(b, k < int(r.second.size()) ? r.second[size_t(k)] : -1);
  return b;
}

} // namespace

// Collects the clips and their index in memory and writes both files at the end, so a failed clip
// or a refused index leaves neither written.
int db_stage_speech(const BuildContext &ctx)
{
  const auto t0 = std::chrono::steady_clock::now();
  std::string error;
  if (!speakinit(&error)) {
    std::fprintf(stderr, "databuild: speech: %s\n", error.c_str());
    return 1;
  }
  const std::string src = ctx.out + "/data/cmn/be/cues.txt";
  std::vector<uint8_t> bytes;
  if (!db_readfile(src, bytes)) {
    std::fprintf(stderr, "databuild: cannot read %s (the cues stage's output)\n", src.c_str());
    return 1;
  }
  AudioCueTable table;
  if (!AudioCues_parse(std::string(bytes.begin(), bytes.end()), src, &table, &error)) {
    std::fprintf(stderr, "databuild: %s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> str;
  std::vector<uint32_t> variants; // offsets / 32
  std::vector<uint16_t> cues;
  for (int c = 0; c < SPEECH_CUES; c++) {
    const AudioCueText &t = table.cues[size_t(c)];
    // A cue without variants counts as kind 0 whatever the table says, so it passes the test
    // below.
    const int kind = t.variants.empty() ? 0 : t.kind;
    if (kind != 0 && kind != 5) {
      std::fprintf(stderr, "databuild: %s: cue %d has kind %d, which the commentary cannot play\n", src.c_str(), c, kind);
      return 1;
    }
    // The low 13 bits hold the number of the cue's first variant, the top 3 its kind. Kind 5
    // starting at variant 40 gives 0xA000 | 40 = 0xA028.
    cues.push_back(uint16_t(variants.size() | uint32_t(kind) << 13));
    for (const std::string &v : t.variants) {
      while (str.size() % 32) str.push_back(0);
      auto b = clip(v, 180, 42, 70, &error);
      if (b.empty()) {
        std::fprintf(stderr, "databuild: speech: cue %d: %s\n", c, error.c_str());
        return 1;
      }
      // The padding above makes this division exact. After a first clip of 100 bytes, 28 zeros
      // follow and the second starts at 128, stored as 4.
      variants.push_back(uint32_t(str.size() / 32));
      str.insert(str.end(), b.begin(), b.end());
    }
  }
  // One closing word holds the total, so the last cue's range has an end like the others.
  cues.push_back(uint16_t(variants.size()));
  // Variant numbers have 13 bits and offsets 24. A total of exactly 0x2000 is refused too, because
  // the closing word stores the total itself and would run into the kind bits.
  if (variants.size() >= 0x2000 || str.size() / 32 >= (1u << 24)) {
    std::fprintf(stderr, "databuild: speech: %zu variants in %zu bytes do not fit the index\n", variants.size(),
                 str.size());
    return 1;
  }
  // The header is 24 bytes: 16 zeros, the language, the number of cue words (closing word
  // included) in two bytes, and two zeros.
  std::vector<uint8_t> inf(16, 0);
  put32(inf, kLanguageEnglish);
  inf.push_back(uint8_t(cues.size()));
  inf.push_back(uint8_t(cues.size() >> 8));
  inf.push_back(0);
  inf.push_back(0);
  for (uint16_t w : cues) {
    inf.push_back(uint8_t(w));
    inf.push_back(uint8_t(w >> 8));
  }
  // These three-byte offsets go high byte first, unlike the cue words above: 0x012345 is written
  // as 01 23 45.
  for (uint32_t v : variants) {
    inf.push_back(uint8_t(v >> 16));
    inf.push_back(uint8_t(v >> 8));
    inf.push_back(uint8_t(v));
  }
  const char *why = nullptr;
  if (!Speech_checkIndex(inf.data(), int32_t(inf.size()), &why)) {
    std::fprintf(stderr, "databuild: speech.inf: %s\n", why);
    return 1;
  }
  const std::string dir = ctx.out + "/data/audio/spceng/";
  if (!db_writefile(dir + "speech.str", str) || !db_writefile(dir + "speech.inf", inf)) return 1;
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("databuild: speech: %zu lines, %zu bytes in %.1f s\n", variants.size(), str.size() + inf.size(), secs);
  return 0;
}

int db_stage_names(const BuildContext &ctx)
{
  const auto t0 = std::chrono::steady_clock::now();
  std::string error;
  if (!speakinit(&error)) {
    std::fprintf(stderr, "databuild: names: %s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> main, names;
  std::array<std::vector<uint8_t>, 7> languages;
  const std::string db = ctx.out + "/data/cmn/fe";
  error = KQCHECKloadFolder(db, main, names, languages);
  if (!error.empty()) {
    std::fprintf(stderr, "databuild: names: %s (the kqdb stage's output)\n", error.c_str());
    return 1;
  }
  KQDBcreate();
  if (!KQDBattachFiles({main, "kqdb.dbi"}, {languages[0], KQCHECK_languageFiles[0]}, {names, "kqdbpeng.dbi"}, 0)) {
    std::fprintf(stderr, "databuild: names: %s\n", KQDBlastError());
    return 1;
  }
  std::vector<uint8_t> teams, players;
  std::vector<std::pair<int32_t, std::vector<int32_t>>> teamrows, playerrows;
  std::map<std::string, std::vector<int32_t>> said; // surname -> its two clips
  // Appends a clip to the file and returns the byte offset where it starts, or -1 with error set.
  // Nothing is padded here, so these offsets are plain bytes, not units of 32.
  auto add = [&](std::vector<uint8_t> &file, const std::string &text, int wpm, int pitch, int range) -> int32_t {
    auto b = clip(text, wpm, pitch, range, &error);
    if (b.empty()) return -1;
    const int32_t at = int32_t(file.size());
    file.insert(file.end(), b.begin(), b.end());
    return at;
  };
  const KqdbTable *tt = KQDBtable(KQDB_TEAMS);
  for (int i = 0; i < tt->count; i++) {
    TeamInfo t{};
    // Records that cannot be read are skipped, so the table may have fewer rows than the database.
    if (!KQDBgetTeam(&t, KQDBrecordKey(tt, i))) continue;
    const std::string name = KQDBnameToUtf8(t.middleName, sizeof t.middleName);
    // Opening a match ("... between <name>"), after "and", called out.
    std::vector<int32_t> c = {add(teams, name, 175, 45, 60), add(teams, "and " + name + ".", 170, 40, 70),
                              add(teams, name + "!", 190, 60, 90)};
    // A braced list is evaluated left to right, so entries 0, 1 and 2 are the opening, "and" and
    // called-out clips.
    for (int32_t o : c)
      if (o < 0) {
        std::fprintf(stderr, "databuild: names: team %d: %s\n", t.teamId, error.c_str());
        return 1;
      }
    // A speechId of 0 falls back to the team's own id.
    teamrows.push_back({int32_t(t.speechId ? t.speechId : t.teamId), c});
  }
  const KqdbTable *pt = KQDBtable(KQDB_PLAYERS);
  for (int i = 0; i < pt->count; i++) {
    PlayerInfo p{};
    if (!KQDBgetPlayer(&p, KQDBrecordKey(pt, i), 1)) continue;
    const std::string sur = surname(KQDBnameToUtf8(p.name, sizeof p.name));
    // Players who share a surname share its clips: a second Smith gets a row of his own with the
    // same two offsets, and nothing new is spoken.
    auto it = said.find(sur);
    if (it == said.end()) {
      std::vector<int32_t> pc = {add(players, sur, 180, 45, 60), add(players, sur + "!", 200, 62, 95)};
      if (pc[0] < 0 || pc[1] < 0) {
        std::fprintf(stderr, "databuild: names: player %d: %s\n", p.id, error.c_str());
        return 1;
      }
      it = said.emplace(sur, pc).first;
    }
    playerrows.push_back({int32_t(p.speechId ? p.speechId : p.id), it->second});
  }
  KQDBdetachFiles();
  // The strides match the clips made above, three a team and two a surname, and the checks below
  // must be given the same numbers.
  auto toff = offsets(teamrows, 3), poff = offsets(playerrows, 2);
  const char *why = nullptr;
  if (!Speech_checkOffsets(toff.data(), int32_t(toff.size()), 3, &why) ||
      !Speech_checkOffsets(poff.data(), int32_t(poff.size()), 2, &why)) {
    std::fprintf(stderr, "databuild: audspc.big: %s\n", why);
    return 1;
  }
  // The members point into toff and poff, which must stay unchanged until BIG_write has run.
  BigMember m[2] = {{"teams.off", toff.data(), uint32_t(toff.size())}, {"players.off", poff.data(), uint32_t(poff.size())}};
  std::vector<uint8_t> big;
  if (!BIG_write(m, 2, 0, big)) {
    std::fprintf(stderr, "databuild: audspc.big: cannot write the archive\n");
    return 1;
  }
  const std::string dir = ctx.out + "/data/audio/spceng/";
  if (!db_writefile(dir + "teams.str", teams) || !db_writefile(dir + "players.str", players) ||
      !db_writefile(dir + "audspc.big", big))
    return 1;
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("databuild: names: %zu teams, %zu players (%zu surnames), %zu bytes in %.1f s\n", teamrows.size(),
              playerrows.size(), said.size(), teams.size() + players.size() + big.size(), secs);
  return 0;
}
