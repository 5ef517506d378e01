// sndbank CONTENT OUT: writes a sound bank from a text list of procedurally
// made sounds (see content/audio/test/bank.txt).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "mosk/sound/snd_bankfmt.h"
#include "tools/sndbuild/bank_write.h"

namespace {

const double kPi = 3.14159265358979323846;

// A small fixed generator so that the bank's bytes are the same every build.
struct Noise {
  // The state has to start nonzero, since a xorshift generator stays at 0 forever. Each call of
  // make starts a new one, so a sound does not depend on its place in the list.
  uint32_t s = 0x2545F491;
  double next()
  {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // Maps the 32-bit state to -1 up to just below 1; 0x80000000 gives 0.
    return double(s) / 4294967296.0 * 2.0 - 1.0;
  }
};

// The limits are tested before rounding, so that the narrowing to 16 bits cannot wrap.
int16_t clip(double v) { return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : std::lround(v)); }

// Computes a sound sample by sample from its kind, and a kind that matches no name becomes a plain
// sine. Optional settings are tested with count first, because reading a missing key through the
// brackets would insert it as 0.
BankSample make(const std::string &kind, int channels, int rate, double seconds, std::map<std::string, double> &kv)
{
  BankSample s;
  s.channels = channels;
  s.rate = rate;
  int n = int(seconds * rate);
  double f = kv.count("freq") ? kv["freq"] : 440.0;
  Noise nz;
  // Filter and phase state that has to last from one sample to the next.
  double lp1 = 0, lp2 = 0, lpr = 0, ph = 0;
  for (int i = 0; i < n; i++) {
    double t = double(i) / rate;
    double l = 0, r = 0;
    if (kind == "whistle") {
      // A pea whistle: a bright tone warbled by the pea, sharp attack, short tail.
      double trill = kv.count("trill") ? kv["trill"] : 18;
      double fm = f * (1.0 + 0.04 * std::sin(2 * kPi * trill * t));
      double env = std::min(1.0, t / 0.01) * std::min(1.0, (seconds - t) / 0.08);
      // The phase is summed step by step because the frequency keeps moving, between 1920 and 2080
      // Hz for a freq of 2000; the wave then stays continuous.
      ph += 2 * kPi * fm / rate;
      l = 14000 * env * (std::sin(ph) + 0.25 * std::sin(2 * ph) + 0.05 * nz.next());
      r = l;
    } else if (kind == "murmur") {
      // Many voices far away: noise through two low-pass stages, slow swell.
      lp1 += 0.08 * (nz.next() - lp1);
      lp2 += 0.08 * (lp1 - lp2);
      // The right channel's noise is drawn even for mono, so the left channel comes out the same
      // for one channel or two.
      lpr += 0.08 * (nz.next() - lpr);
      // One full cycle over the whole sound, so the swell ends at the level where it began.
      double swell = 0.8 + 0.2 * std::sin(2 * kPi * t / seconds);
      l = 60000 * lp2 * swell;
      r = 60000 * (0.6 * lp2 + 0.4 * lpr) * swell;
    } else if (kind == "thud") {
      double env = std::exp(-t * 18);
      // The pitch starts at 2.5 times f and falls quickly towards f.
      double fr = f * (1 + 1.5 * std::exp(-t * 40));
      l = 24000 * env * std::sin(2 * kPi * fr * t) + (t < 0.004 ? 9000 * nz.next() : 0);
      r = l;
    } else if (kind == "chime") {
      double env = std::exp(-t * 3) * std::min(1.0, t / 0.003);
      l = 9000 * env * (std::sin(2 * kPi * f * t) + 0.5 * std::sin(2 * kPi * f * 2.76 * t));
      // The right channel is detuned by 0.3 percent, 441.32 Hz against 440, so the two drift
      // slowly against each other.
      r = 9000 * env * (std::sin(2 * kPi * f * 1.003 * t) + 0.5 * std::sin(2 * kPi * f * 2.74 * t));
    } else if (kind == "organ") {
      l = 9000 * (std::sin(2 * kPi * f * t) + 0.5 * std::sin(4 * kPi * f * t) + 0.25 * std::sin(6 * kPi * f * t));
      r = l;
    } else {
      l = r = 16000 * std::sin(2 * kPi * f * t);
    }
    s.pcm.push_back(clip(l));
    if (channels == 2) s.pcm.push_back(clip(r));
  }
  if (kv.count("loop") && kv["loop"] != 0) {
    // Loops over whole periods of the fundamental for the tonal kinds.
    int period = kind == "murmur" ? 0 : int(std::lround(rate / f));
    int end = n - 1;
    // Loopend is the index of the last looped sample. At 22050 Hz and 441 Hz the period is 50
    // samples, so 22,072 samples give an end of 22,049 and a start of 200.
    if (period > 0) end = (n / period) * period - 1;
    s.loopstart = kind == "murmur" ? 0 : period * 4;
    s.loopend = end;
  }
  return s;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: sndbank CONTENT OUT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "sndbank: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<BankEntry> entries;
  std::vector<BankSample> samples;
  std::string line;
  int lineno = 0;
  while (std::getline(in, line)) {
    // Counted before comments and blank lines are skipped, so that error messages match the file.
    lineno++;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string name, kind, codec;
    int channels = 1, rate = 22050;
    double seconds = 1;
    // The six leading fields are required. The limits keep a sound to at most 60 x 48000 =
    // 2,880,000 frames.
    if (!(ls >> name >> kind >> codec >> channels >> rate >> seconds) || channels < 1 || channels > 2 ||
        rate < 8000 || rate > 48000 || seconds <= 0 || seconds > 60) {
      std::fprintf(stderr, "sndbank: %s:%d: bad line\n", argv[1], lineno);
      return 1;
    }
    std::map<std::string, double> kv;
    std::string item;
    while (ls >> item) {
      // Words without an equals sign are ignored, and a value that is not a number reads as 0.
      size_t eq = item.find('=');
      if (eq != std::string::npos) kv[item.substr(0, eq)] = std::atof(item.c_str() + eq + 1);
    }
    // A codec word other than pcm16 and pcm8 selects ADPCM.
    BankCodec c = codec == "pcm16" ? BANK_PCM16 : codec == "pcm8" ? BANK_PCM8 : BANK_ADPCM;
    BankEntry e;
    if (kind == "organ") {
      // Two zones split at middle C: the upper one an octave up.
      for (int z = 0; z < 2; z++) {
        std::map<std::string, double> k2 = kv;
        k2["freq"] = kv["freq"] * (z ? 2 : 1);
        BankSample s = make(kind, channels, rate, seconds, k2);
        s.codec = c;
        samples.push_back(s);
        BankZone zn;
        zn.sample = int(samples.size()) - 1;
        zn.tags[SND_ZONE_KEYLO] = z ? 60 : 0;
        // The key ranges have to meet without overlapping, 0..59 and 60..127. The root rises 12
        // keys along with the doubled frequency.
        zn.tags[SND_ZONE_KEYHI] = z ? 127 : 59;
        zn.tags[SND_ZONE_ROOT] = z ? 72 : 60;
        zn.tags[SND_ZONE_ENVSTART] = 0;
        zn.tags[SND_ZONE_RELEASE] = 3;
        zn.envelope = {{3, 127}, {10, 100}, {-1, 100}, {30, 0}};
        if (kv.count("send")) zn.tags[SND_ZONE_SEND] = int(kv["send"]);
        e.zones.push_back(zn);
      }
    } else {
      BankSample s = make(kind, channels, rate, seconds, kv);
      s.codec = c;
      samples.push_back(s);
      BankZone zn;
      zn.sample = int(samples.size()) - 1;
      if (kv.count("send")) zn.tags[SND_ZONE_SEND] = int(kv["send"]);
      e.zones.push_back(zn);
    }
    // Entries are numbered by their order in the list; the name on the line is not stored.
    entries.push_back(e);
  }
  std::vector<uint8_t> bank = BANK_write(entries, samples);
  std::string tmp = std::string(argv[2]) + ".tmp";
  FILE *f = std::fopen(tmp.c_str(), "wb");
  // The order matters: the close can report a failed write of buffered bytes, and only a complete
  // file is renamed over OUT. After a failure OUT keeps its old content.
  if (!f || std::fwrite(bank.data(), 1, bank.size(), f) != bank.size() || std::fclose(f) != 0 ||
      std::rename(tmp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "sndbank: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("sndbank: %s: %zu entries, %zu bytes\n", argv[2], entries.size(), bank.size());
  return 0;
}
