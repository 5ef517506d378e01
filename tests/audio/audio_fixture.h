// Shared set-up of the audio engine tests: the team tests' match (teams of
// the built database, first period, ball at the centre spot) with the audio
// engine set up as at every match, recording hooks into a list of lines and
// a cue table of the test's own.
#pragma once
#include "pc/source/audio/audcues.h"
#include "pc/source/audio/audevent.h"
#include "pc/source/audio/audhook.h"
#include "pc/source/audio/audiocmn.h"
#include "pc/source/audio/audmatch.h"
#include "pc/source/audio/audrecord.h"
#include "pc/source/audio/audsfx.h"
#include "pc/source/audio/crowd.h"
#include "tests/match/team_fixture.h"

#include "mosk/cmn/random.h"

#include <string>
#include <vector>

namespace audiotest {

class AudioTest : public teamtest::TeamTest {
protected:
  std::vector<std::string> lines;
  AudioCueTable words;
  void SetUp() override
  {
    TeamTest::SetUp();
    words.cues.assign(AUDIO_CUES, AudioCueText{});
    // Every cue has one variant unless a test says otherwise.
    for (AudioCueText &c : words.cues)
      c.variants = {"line"};
    prepare();
    start();
  }
  void TearDown() override
  {
    AudioMatch_close();
    AudioRecord_end();
    TeamTest::TearDown();
  }
  virtual void prepare() {}
  void setVariants(int cue, int n)
  {
    words.cues[size_t(cue)].variants.assign(size_t(n), "line");
  }
  // The engine set up afresh with the current words.
  void start()
  {
    AudioMatch_close();
    lines.clear();
    AudioRecord_beginLines(&lines, words);
    RANDOM_seed(11);
    Match_clock()->matchTicks = 0;
    AudioMatch_open();
  }
  static void at(uint32_t t) { Match_clock()->matchTicks = t; }
  // The lines whose hook word (after the time stamps) starts with prefix.
  std::vector<std::string> hooked(const std::string &prefix) const
  {
    std::vector<std::string> out;
    for (const std::string &l : lines) {
      // "MM:SS pN tN word ..."
      size_t p = 0;
      for (int i = 0; i < 3 && p != std::string::npos; i++)
        p = l.find(' ', p + 1);
      if (p != std::string::npos && l.compare(p + 1, prefix.size(), prefix) == 0)
        out.push_back(l.substr(p + 1));
    }
    return out;
  }
  int spoken(int cue) const
  {
    int n = 0;
    for (int c : AudioRecord_spokenCues())
      n += c == cue;
    return n;
  }
};

} // namespace audiotest
