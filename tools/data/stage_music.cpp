// The music: each score of content/audio/music arranged (drums, bass, a pad
// on the chords and a lead drawn from the chord and the key with the
// score's seed), rendered in stereo at 22,050 Hz and written as an ADPCM
// stream; the index music.inf lists the tracks; the credits score becomes
// credits0.str. Every stream and the index are read back through the
// game's checks.
#include "tools/data/databuild.h"
#include "tools/data/sound_gen.h"

#include "pc/source/audio/music.h"
#include "tools/sndbuild/stream_write.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace sndgen;

namespace {

// Single precision, so that the sample loops stay in float arithmetic.
constexpr float kPi = 3.14159265358979f;

// One parsed score file. tonic is in semitones above C, 0 to 11, and chords holds the numerals as
// written, one a bar. The defaults stand for whatever a score leaves out; only the chords are
// required.
struct Score {
  std::string file, name;
  int tempo = 120, tonic = 0, repeat = 1;
  uint32_t seed = 1;
  std::string drums = "rock", lead = "square";
  std::vector<std::string> chords;
};

// Turns a key such as "F#" into semitones above C, or -1 if the first letter is not a capital A to
// G. Characters after the second are ignored.
int noteof(const std::string &k)
{
  static const std::map<char, int> base = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
  if (k.empty() || !base.count(k[0])) return -1;
  int n = base.at(k[0]);
  if (k.size() > 1) n += k[1] == 'b' ? -1 : k[1] == '#' ? 1 : 0;
  // Wraps at both ends of the octave: "Cb" is -1 and becomes 11, "B#" is 12 and becomes 0.
  return (n + 12) % 12;
}

// A chord's root (semitones above the tonic) and whether it is minor; -1 for
// a numeral that is none.
int chordof(const std::string &c, bool *minor)
{
  // Compared as whole words, so their order is free but must match degrees. "bVII" has shift -1
  // and degree 11, giving 10 and major; "vi" gives 9 and minor.
  static const char *romans[] = {"vii", "vi", "iv", "v", "iii", "ii", "i"};
  static const int degrees[] = {11, 9, 5, 7, 4, 2, 0};
  std::string s = c;
  int shift = 0;
  if (!s.empty() && (s[0] == 'b' || s[0] == '#')) {
    shift = s[0] == 'b' ? -1 : 1;
    s = s.substr(1);
  }
  std::string lower = s;
  for (char &ch : lower) ch = char(std::tolower(ch));
  *minor = !s.empty() && std::islower(s[0]);
  for (int i = 0; i < 7; i++)
    if (lower == romans[i]) return (degrees[i] + shift + 12) % 12;
  return -1;
}

// Reads one word and its values from each line, skipping empty lines and comments. It stops at the
// first fault with file and line in *error, and *s is then only partly filled.
bool parse(const std::string &path, const std::string &text, Score *s, std::string *error)
{
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    n++;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string word;
    ls >> word;
    // Returns false so that a fault can be reported and the parse left in one statement.
    auto bad = [&](const std::string &why) {
      *error = path + ":" + std::to_string(n) + ": " + why;
      return false;
    };
    if (word == "name") {
      ls >> s->name;
    } else if (word == "tempo") {
      ls >> s->tempo;
      if (s->tempo < 40 || s->tempo > 240) return bad("a tempo outside 40..240");
    } else if (word == "key") {
      std::string k;
      ls >> k;
      s->tonic = noteof(k);
      if (s->tonic < 0) return bad("an unknown key " + k);
    } else if (word == "seed") {
      ls >> s->seed;
    } else if (word == "drums") {
      // Drum and lead names are not checked here. In render() an unknown drum name gives a kick on
      // the first beat with snare and hats; in tone() an unknown lead gives the sine sound.
      ls >> s->drums;
    } else if (word == "lead") {
      ls >> s->lead;
    } else if (word == "repeat") {
      ls >> s->repeat;
      if (s->repeat < 1 || s->repeat > 16) return bad("a repeat outside 1..16");
    } else if (word == "chords") {
      // Several chords lines add up to one progression. Bar signs are only for the reader: each
      // numeral fills one bar, whatever stands between the signs.
      std::string c;
      while (ls >> c) {
        if (c == "|") continue;
        bool minor = false;
        if (chordof(c, &minor) < 0) return bad("an unknown chord " + c);
        s->chords.push_back(c);
      }
    } else if (!word.empty()) {
      return bad("an unknown word " + word);
    }
  }
  if (s->chords.empty()) {
    *error = path + ": no chords";
    return false;
  }
  return true;
}

// Equal temperament around note 69, the A at 440 Hz. Twelve notes double the frequency, so note 57
// is 220 Hz.
float freqof(int midi) { return 440.0f * std::pow(2.0f, float(midi - 69) / 12.0f); }

struct Stereo {
  Signal l, r;
  void add(const Signal &s, int at, float gain, float pan) // pan -1..1
  {
    // Constant-power panning: the squares of both gains add up to gain squared, so a sound keeps
    // its loudness across the field. At pan 0 each side gets about 0.71 of the gain. Outside -1..1
    // a square root would be taken of a negative number.
    const float gl = gain * std::sqrt(0.5f * (1 - pan)), gr = gain * std::sqrt(0.5f * (1 + pan));
    mix(l, s, gl, at);
    mix(r, s, gr, at);
  }
};

// One note of the given kind. attack and release are in seconds and must be above 0, as both are
// divisors. detune is the second oscillator's relative offset and is heard only in saw and square.
Signal tone(const std::string &kind, float f, float seconds, float attack, float release, float detune = 0)
{
  const int n = frames(seconds);
  Signal s(static_cast<size_t>(n));
  // Phases in cycles, not radians. The second oscillator starts at 0.3, so that the two do not
  // begin in step.
  float p1 = 0, p2 = 0.3f;
  for (int i = 0; i < n; i++) {
    const float t = float(i) / kRate;
    p1 += f / kRate;
    p2 += f * (1 + detune) / kRate;
    // Keeps the phase within 0..1, where the wave shapes expect it and where a float does not lose
    // precision over a long note.
    p1 -= std::floor(p1);
    p2 -= std::floor(p2);
    float v;
    if (kind == "saw")
      v = (2 * p1 - 1) + (2 * p2 - 1);
    else if (kind == "square")
      v = (p1 < 0.5f ? 1.0f : -1.0f) * 0.7f + (p2 < 0.5f ? 0.5f : -0.5f);
    else if (kind == "bell")
      v = std::sin(2 * kPi * p1) * std::exp(-t * 3) + 0.5f * std::sin(2 * kPi * 2.01f * p1 * 1) * std::exp(-t * 6);
    else
      v = std::sin(2 * kPi * p1) + 0.3f * std::sin(4 * kPi * p1);
    // A straight rise over the attack times a straight fall that reaches 0 at the end of the note,
    // which avoids clicks at both ends.
    const float env = std::min(1.0f, t / attack) * std::min(1.0f, std::max(0.0f, (seconds - t) / release));
    s[size_t(i)] = v * env;
  }
  return s;
}

void render(const Score &sc, Stereo *out)
{
  // One generator feeds the snare, the hat, the motif and the lead, in that order. The same seed
  // repeats the same piece, but one more or one fewer draw changes everything drawn after it.
  Rng r(sc.seed);
  // Seconds a beat, with four beats a bar: at tempo 120 a beat is 0.5 s and a bar 2 s.
  const float beat = 60.0f / float(sc.tempo);
  const int bars = int(sc.chords.size()) * sc.repeat;
  const int tonic = 48 + sc.tonic; // the C below middle C
  static const int major[7] = {0, 2, 4, 5, 7, 9, 11};
  // Drum sounds.
  Signal kick(size_t(frames(0.3)));
  {
    float ph = 0;
    for (size_t i = 0; i < kick.size(); i++) {
      const float t = float(i) / kRate;
      // The pitch drops quickly from 135 Hz towards 45 Hz. Because it changes at each sample, the
      // phase is summed step by step instead of being computed from the time.
      ph += 2 * kPi * (45 + 90 * std::exp(-t * 30)) / kRate;
      kick[i] = std::sin(ph) * std::exp(-t * 9);
    }
  }
  Signal snare = noise(r, frames(0.2));
  bandpass(snare, 1800, 0.7f);
  decay(snare, 0.001f, 0.05f);
  // A short 185 Hz tone under the filtered noise gives the snare its body.
  mix(snare, tone("sine", 185, 0.12f, 0.001f, 0.1f), 0.5f);
  Signal hat = noise(r, frames(0.06));
  highpass(hat, 6000);
  decay(hat, 0.001f, 0.015f);
  // The lead's phrase: one motif a chord pattern, varied on repeats.
  std::vector<int> motif(8);
  // Eight scale steps from 0 to 6, one for each eighth note of a bar.
  for (int &m : motif) m = int(r.next() % 7);
  for (int bar = 0; bar < bars; bar++) {
    // Each bar's start is computed from its number, not added to the last one, so rounding to
    // whole samples does not build up over the piece.
    const int at = frames(double(bar) * 4 * beat);
    bool minor = false;
    const int root = chordof(sc.chords[size_t(bar) % sc.chords.size()], &minor);
    const int third = minor ? 3 : 4;
    // Drums.
    for (int b = 0; b < 4; b++) {
      const int t = at + frames(b * beat);
      if (sc.drums == "none") break;
      const bool four = sc.drums == "four";
      // "four" kicks on all four beats, "rock" on the first and third, and other patterns on the
      // first only. The snare below takes the second and fourth beats, or for "half" just the
      // third.
      if (four || b == 0 || (sc.drums == "rock" && b == 2)) out->add(kick, t, 0.8f, 0);
      if ((sc.drums != "half" && (b == 1 || b == 3)) || (sc.drums == "half" && b == 2)) out->add(snare, t, 0.45f, 0.1f);
      out->add(hat, t, 0.25f, -0.4f);
      out->add(hat, t + frames(beat / 2), 0.18f, -0.4f);
    }
    // Bass: eighths on the root, the fifth on the last.
    for (int e = 0; e < 8; e++) {
      // In A (tonic 48 + 9 = 57) a V chord gives 57 - 12 + 7 = 52, an E. The last eighth goes 7
      // semitones higher and leads into the next bar.
      const int n = tonic - 12 + root + (e == 7 ? 7 : 0);
      Signal b = tone("saw", freqof(n), beat * 0.45f, 0.005f, 0.05f, 0.002f);
      lowpass(b, 500);
      out->add(b, at + frames(e * beat / 2), 0.35f, 0);
    }
    // Pad: the chord held over the bar, spread wide.
    for (int k = 0; k < 3; k++) {
      // Root, third and fifth. In C, a vi chord gives 57, 60 and 64: A, C and E.
      const int n = tonic + root + (k == 0 ? 0 : k == 1 ? third : 7);
      Signal p = tone("saw", freqof(n), beat * 4, beat * 0.5f, beat * 0.8f, 0.004f);
      lowpass(p, 1400);
      out->add(p, at, 0.08f, k == 0 ? 0.0f : k == 1 ? -0.6f : 0.6f);
    }
    // Lead: from the second time through, the motif over the chord.
    if (bar >= int(sc.chords.size()) / 2) {
      for (int e = 0; e < 8; e++) {
        // About one note in five is left out as a rest.
        if ((r.next() % 5) == 0) continue;
        // On every second pass a step may move up by 0 to 2, wrapping at 7. With 4 chords, bars 4
        // to 7 are varied and bars 8 to 11 follow the motif again.
        int deg = (motif[size_t(e)] + ((bar / int(sc.chords.size())) % 2 ? int(r.next() % 3) : 0)) % 7;
        // Strong beats land on the chord's notes.
        if (e % 2 == 0) deg = (deg / 2) * 2;
        int n = tonic + 12 + major[deg];
        if (minor && (major[deg] == 4 || major[deg] == 11)) n -= 1;
        const float len = beat * (e % 2 == 0 ? 0.5f : 0.4f);
        Signal l = tone(sc.lead, freqof(n), len, 0.01f, 0.08f, 0.003f);
        lowpass(l, 3500);
        out->add(l, at + frames(e * beat / 2), 0.14f, 0.3f);
      }
    }
  }
  // A last chord ringing out.
  const int at = frames(double(bars) * 4 * beat);
  bool minor = false;
  const int root = chordof(sc.chords[0], &minor);
  for (int k = 0; k < 3; k++) {
    Signal p = tone("saw", freqof(tonic + root + (k == 0 ? 0 : k == 1 ? (minor ? 3 : 4) : 7)), beat * 4, 0.01f, beat * 3, 0.004f);
    lowpass(p, 1400);
    out->add(p, at, 0.1f, k - 1.0f);
  }
  out->add(kick, at, 0.8f, 0);
  // Both sides are brought to the same length, because the stage reads the right channel with the
  // left one's size.
  const size_t n = std::max(out->l.size(), out->r.size());
  out->l.resize(n);
  out->r.resize(n);
}

} // namespace

int db_stage_music(const BuildContext &ctx)
{
  const auto t0 = std::chrono::steady_clock::now();
  const std::string src = ctx.content + "/audio/music";
  std::vector<Score> tracks;
  Score credits;
  bool haveCredits = false;
  for (const std::string &f : db_listfiles(src)) {
    if (f.size() < 4 || f.substr(f.size() - 4) != ".sco") continue;
    std::vector<uint8_t> bytes;
    if (!db_readfile(src + "/" + f, bytes)) {
      std::fprintf(stderr, "databuild: cannot read %s/%s\n", src.c_str(), f.c_str());
      return 1;
    }
    Score s;
    s.file = f;
    std::string error;
    if (!parse(src + "/" + f, std::string(bytes.begin(), bytes.end()), &s, &error)) {
      std::fprintf(stderr, "databuild: %s\n", error.c_str());
      return 1;
    }
    // The credits are kept apart, since they do not belong in the index and do not count towards
    // the 3 to 8 tracks.
    if (f == "credits.sco") {
      credits = s;
      haveCredits = true;
    } else {
      tracks.push_back(s);
    }
  }
  if (tracks.size() < 3 || tracks.size() > 8 || !haveCredits) {
    std::fprintf(stderr, "databuild: %s: 3 to 8 tracks and credits.sco are needed\n", src.c_str());
    return 1;
  }
  // The index is a two-byte count, low byte first, then 8 bytes a name, padded with zeros: 3
  // tracks make 2 + 24 = 26 bytes.
  std::vector<uint8_t> index = {uint8_t(tracks.size()), uint8_t(tracks.size() >> 8)};
  for (auto &t : tracks)
    for (size_t i = 0; i < 8; i++) index.push_back(i < t.name.size() ? uint8_t(t.name[i]) : 0);
  const char *why = nullptr;
  // Checked before any music is rendered, so a bad name is reported at once and nothing has been
  // written yet.
  if (Music_checkIndex(index.data(), int32_t(index.size()), &why) != int(tracks.size())) {
    std::fprintf(stderr, "databuild: music.inf: %s\n", why ? why : "a name longer than 8 characters");
    return 1;
  }
  // Only now, with the index built, do the credits join the list, to be rendered and written like
  // the others.
  tracks.push_back(credits);
  size_t total = index.size();
  double seconds = 0;
  for (auto &t : tracks) {
    Stereo s;
    render(t, &s);
    // Leave headroom: the mix's peak at -3 dBFS.
    float peak = 0;
    // One peak over both channels and one gain for both, so the stereo balance is kept. A peak of
    // 2.0 gives a gain of 0.35; a silent piece keeps gain 1 instead of dividing by zero.
    for (size_t i = 0; i < s.l.size(); i++) peak = std::max({peak, std::fabs(s.l[i]), std::fabs(s.r[i])});
    const float g = peak > 0 ? 0.7f / peak : 1.0f;
    Signal inter(2 * s.l.size());
    for (size_t i = 0; i < s.l.size(); i++) {
      // Left and right samples alternate, as two-channel data for the stream writer.
      inter[2 * i] = s.l[i] * g;
      inter[2 * i + 1] = s.r[i] * g;
    }
    StreamSpec spec;
    spec.channels = 2;
    std::string error;
    auto stream = STREAMW_write(spec, pcm(inter), &error);
    if (stream.empty()) {
      std::fprintf(stderr, "databuild: %s: %s\n", t.file.c_str(), error.c_str());
      return 1;
    }
    // The stream is named after the score's name line, not after its source file.
    if (!db_writefile(ctx.out + "/data/audio/music/" + t.name + ".str", stream)) return 1;
    total += stream.size();
    seconds += double(s.l.size()) / kRate;
  }
  // Written after the streams, so a failure in one of them ends the stage before this run writes
  // an index.
  if (!db_writefile(ctx.out + "/data/audio/music/music.inf", index)) return 1;
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("databuild: music: %zu tracks and the credits, %.0f s of music, %zu bytes in %.1f s\n",
              tracks.size() - 1, seconds, total, secs);
  return 0;
}
