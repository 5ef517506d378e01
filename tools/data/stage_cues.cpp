// The words of the match commentary: content/audio/cues.txt checked line by
// line through the game's own reader, with the other-match lines of every
// national team the commentary names made from the database's nations, and
// written whole to data/cmn/be/cues.txt.
#include "tools/data/databuild.h"

#include "pc/source/audio/audcues.h"
#include "pc/source/audio/audscene.h"

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace {

// English names by team id from nations.txt (id|short|style|strength|English|...).
bool readNations(const std::string &path, std::map<int, std::string> *names)
{
  // The file is read whole and split at '|'. If an id comes twice, the later line's name replaces
  // the earlier one.
  std::vector<uint8_t> bytes;
  if (!db_readfile(path, bytes)) {
    std::fprintf(stderr, "databuild: cannot read %s\n", path.c_str());
    return false;
  }
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::vector<std::string> f;
    std::stringstream ls(line);
    std::string x;
    while (std::getline(ls, x, '|'))
      f.push_back(x);
    // The name is the fifth field, so a shorter line is passed over without a message.
    if (f.size() < 5)
      continue;
    (*names)[std::atoi(f[0].c_str())] = f[4];
  }
  return true;
}

// Names that read with "the" in a sentence.
std::string spoken(const std::string &name)
{
  // The names are compared in full, so a changed spelling in nations.txt loses its article here.
  if (name == "Netherlands" || name == "Czech Republic" || name == "Republic of Ireland" || name == "Faroe Islands")
    return "the " + name;
  return name;
}

// Raises a first letter in a..z, for names that open a sentence: "the Netherlands" becomes "The
// Netherlands". Other first bytes, such as those of an accented letter, stay as they are.
std::string capital(std::string s)
{
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
    s[0] = char(s[0] - 'a' + 'A');
  return s;
}

// The six lines of a team: lead, draw, two-goal lead, goal back, equaliser, win.
void otherMatchLines(const std::string &name, AudioCueTable *t, int slot)
{
  // n is the form for the middle of a sentence and N the one for its start.
  const std::string n = spoken(name), N = capital(n);
  // Replaces the whole cue at slot + offset, so whatever stood there is lost; the stage checks
  // beforehand that those cues are empty.
  auto set = [&](int offset, std::vector<std::string> v) { t->cues[size_t(slot + offset)] = {0, std::move(v)}; };
  set(OTHER_LEADS, {"News from the other game: " + n + " have gone a goal up.",
                    "Elsewhere in the group, " + n + " have taken the lead.",
                    "A goal in the other match, and it's " + n + " who lead."});
  set(OTHER_DRAWN, {"The other game is over, and " + n + " have had to settle for a draw.",
                    "Full time elsewhere: honours even for " + n + "."});
  set(OTHER_LEADS_BY_TWO, {N + " have scored again in the other match, they're two clear now.",
                           "More news from elsewhere: " + n + " have extended their lead."});
  set(OTHER_PULLS_BACK, {N + " have pulled one back in the other game.",
                         "A goal elsewhere, " + n + " have reduced the arrears."});
  set(OTHER_EQUALISES, {N + " have equalised in the other match.",
                        "News just in: " + n + " are level in the other game."});
  set(OTHER_WINS, {"It's all over in the other game, and " + n + " have won it.",
                   "Final whistle elsewhere: victory for " + n + "."});
}

} // namespace

// The parsed table is completed in memory and written only at the end, so a failed check leaves no
// new cues.txt. It returns 0 on success and 1 after printing the reason.
int db_stage_cues(const BuildContext &ctx)
{
  const std::string src = ctx.content + "/audio/cues.txt";
  std::vector<uint8_t> bytes;
  if (!db_readfile(src, bytes)) {
    std::fprintf(stderr, "databuild: cannot read %s\n", src.c_str());
    return 1;
  }
  AudioCueTable table;
  std::string error;
  if (!AudioCues_parse(std::string(bytes.begin(), bytes.end()), src, &table, &error)) {
    std::fprintf(stderr, "databuild: %s\n", error.c_str());
    return 1;
  }
  std::map<int, std::string> names;
  if (!readNations(ctx.content + "/db/nations.txt", &names))
    return 1;
  for (int s = 0; s < COMMENTARY_TEAM_SLOTS; s++) {
    const int id = Commentary_teamSlots[s];
    // Slots without a team are passed over, and so is a slot that is not the one the lookup gives
    // for its team; an id held by two slots therefore gets its lines once.
    if (id == COMMENTARY_NO_TEAM || Commentary_otherTeamSlot(id) != s)
      continue;
    const auto it = names.find(id);
    if (it == names.end()) {
      std::fprintf(stderr, "databuild: %s: the other-match team %d is not in nations.txt\n", src.c_str(), id);
      return 1;
    }
    // These offsets have to stay in step with the OTHER_ constants used in otherMatchLines. For
    // slot 3 the cues looked at are 3, 293, 410, 916, 973 and 1223.
    for (int off : {0, 290, 407, 913, 970, 1220})
      if (!table.cues[size_t(s + off)].variants.empty()) {
        // A line written by hand in one of these cues would be overwritten below, so it stops the
        // build instead.
        std::fprintf(stderr, "databuild: %s: cue %d is an other-match line, made from the nations\n", src.c_str(),
                     s + off);
        return 1;
      }
    otherMatchLines(it->second, &table, s);
  }
  // The output is the table written back as text, not a copy of the source file.
  const std::string text = AudioCues_write(table);
  if (!db_writefile(ctx.out + "/data/cmn/be/cues.txt", std::vector<uint8_t>(text.begin(), text.end())))
    return 1;
  return 0;
}
