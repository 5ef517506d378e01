// The shell's data: the front-end and match text files of the seven
// languages, the system message archive (one message table per install
// language), and the small stand-in files of the placeholder manifest.
#include "tools/data/databuild.h"
#include "tools/data/stage_kqdb.h"

#include "mosk/cmn/big.h"
#include "mosk/cmn/crc.h"
#include "mosk/cmn/unpack.h"
#include "tools/textc/textc.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

const char *const languages[] = {"ENG", "FRE", "GER", "ITA", "SPA", "SWE", "DUT"};

// Install languages 0..8 and the text column each one shows: the American
// and the Brazilian installs show the English texts.
struct InstallRow {
  const char *member;
  const char *column;
};
const InstallRow install_rows[] = {
    {"english", "ENG"}, {"american", "ENG"}, {"french", "FRE"},  {"german", "GER"},   {"italian", "ITA"},
    {"spanish", "SPA"}, {"swedish", "SWE"},  {"dutch", "DUT"},   {"portbrzl", "ENG"},
};

bool compile(const std::string &source, const char *column, std::vector<uint8_t> &out)
{
  TextTableOptions options;
  options.languages = {column};
  std::string error;
  if (!TEXTC_compilefile(source, options, out, error)) {
    std::fprintf(stderr, "databuild: %s: %s\n", source.c_str(), error.c_str());
    return false;
  }
  return true;
}

bool compileWithTeams(const std::string &content, const char *source, const char *column, std::vector<uint8_t> &out)
{
  std::string path = content + "/" + source, error;
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TextSource parsed;
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "databuild: cannot read %s\n", path.c_str());
    return false;
  }
  if (!TEXTC_parse(text, parsed, error) || !db_teamnametexts(content, parsed, error)) {
    std::fprintf(stderr, "databuild: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  TextTableOptions options;
  options.languages = {column};
  if (!TEXTC_build(parsed, options, out, error)) {
    std::fprintf(stderr, "databuild: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

} // namespace

int db_stage_shelltexts(const BuildContext &ctx)
{
  struct Part {
    const char *source;
    const char *prefix;
  } parts[] = {{"text/fe.txt", "data/cmn/fe/text/Vfe"}, {"text/be.txt", "data/cmn/be/text/Vbe"}};
  for (const Part &p : parts)
    for (const char *l : languages) {
      std::vector<uint8_t> bytes;
      if (p.source == std::string("text/fe.txt")) {
        // The front end's texts also hold the team names, 2000 + team id.
        if (!compileWithTeams(ctx.content, p.source, l, bytes))
          return 1;
      } else if (!compile(ctx.content + "/" + p.source, l, bytes))
        return 1;
      std::string out = ctx.out + "/" + p.prefix + l + ".loc";
      if (!db_writefile(out, bytes)) {
        std::fprintf(stderr, "databuild: cannot write %s\n", out.c_str());
        return 1;
      }
    }
  return 0;
}

int db_stage_sysmsg(const BuildContext &ctx)
{
  std::vector<std::vector<uint8_t>> tables;
  for (const InstallRow &r : install_rows) {
    tables.emplace_back();
    if (!compile(ctx.content + "/text/sysmsg.txt", r.column, tables.back()))
      return 1;
  }
  std::vector<BigMember> members;
  for (size_t i = 0; i < tables.size(); i++)
    members.push_back({install_rows[i].member, tables[i].data(), uint32_t(tables[i].size())});
  std::vector<uint8_t> bytes;
  if (!BIG_write(members.data(), int(members.size()), 0, bytes) ||
      !db_writefile(ctx.out + "/data/sys/sysmsg.big", bytes)) {
    std::fprintf(stderr, "databuild: cannot write data/sys/sysmsg.big\n");
    return 1;
  }
  return 0;
}

bool db_stubfile(const std::string &path, std::vector<uint8_t> &bytes)
{
  // A short text naming the file, with the CRC trailer the data-file loader
  // checks; it must never be taken for a packed block.
  std::string text = "placeholder " + path + "\n";
  bytes.assign(text.begin(), text.end());
  if (UNPACK_lookspacked(bytes.data(), bytes.size()))
    return false;
  uint32_t crc = CRC_calc16(bytes.data(), int32_t(bytes.size()));
  bytes.insert(bytes.end(), {0, 'c', 'R', 'C', uint8_t(crc), uint8_t(crc >> 8), 0, 0});
  return true;
}
