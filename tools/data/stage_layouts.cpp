// The layouts stage: every readable layout source of a content folder is
// compiled to its layout file, the set is checked as a whole, and the files
// are written loose and as packed members of the layout archive.
#include "tools/data/databuild.h"

#include "mosk/cmn/big.h"
#include "tools/laycomp/laycomp.h"
#include "tools/packers/packers.h"

#include <cstdio>
#include <map>

namespace {
struct LayoutRow {
  const char *folder;  // below content/, sources named *.lay
  const char *loose;   // folder below the install tree for the loose files
  const char *archive; // the archive of packed members
};

const LayoutRow layout_rows[] = {
    {"layouts", "data/cmn/fe/bly", "data/cmn/fe/bly/bly.viv"},
    // Layouts that exercise every command and property, read by the tests.
    {"layouts/test", "data/test/layouts", "data/test/layouts/bly.viv"},
};

int buildRow(const BuildContext &ctx, const LayoutRow &row)
{
  std::string folder = ctx.content + "/" + row.folder;
  std::map<std::string, Layout> layouts;
  for (const std::string &f : db_listfiles(folder)) {
    if (f.find('/') != std::string::npos || f.size() < 5 || f.substr(f.size() - 4) != ".lay")
      continue;
    std::vector<uint8_t> bytes;
    if (!db_readfile(folder + "/" + f, bytes)) {
      std::fprintf(stderr, "databuild: cannot read %s/%s\n", folder.c_str(), f.c_str());
      return 1;
    }
    Layout l;
    std::string error;
    if (!LAYCOMP_parse(std::string(bytes.begin(), bytes.end()), l, error)) {
      std::fprintf(stderr, "databuild: %s/%s: %s\n", folder.c_str(), f.c_str(), error.c_str());
      return 1;
    }
    if (l.name + ".lay" != f) {
      std::fprintf(stderr, "databuild: %s/%s holds layout %s\n", folder.c_str(), f.c_str(), l.name.c_str());
      return 1;
    }
    layouts[l.name] = l;
  }
  std::vector<std::string> problems = LAYCOMP_validate(layouts);
  for (const std::string &p : problems)
    std::fprintf(stderr, "databuild: layout %s\n", p.c_str());
  if (!problems.empty())
    return 1;
  std::vector<std::string> names;
  std::vector<std::vector<uint8_t>> packed;
  for (auto &[name, l] : layouts) {
    std::vector<uint8_t> bytes, pk;
    std::string error;
    if (!LAYCOMP_encode(l, bytes, error)) {
      std::fprintf(stderr, "databuild: layout %s: %s\n", name.c_str(), error.c_str());
      return 1;
    }
    if (!db_writefile(ctx.out + "/" + row.loose + "/" + name + ".BLY", bytes))
      return 1;
    if (!PACKER_encode(PACKER_QUORDEL, bytes, pk))
      return 1;
    names.push_back(name + ".BLY");
    packed.push_back(pk);
  }
  std::vector<BigMember> members;
  for (size_t i = 0; i < names.size(); i++)
    members.push_back(BigMember{names[i].c_str(), packed[i].data(), uint32_t(packed[i].size())});
  std::vector<uint8_t> archive;
  if (!BIG_write(members.data(), int(members.size()), 0, archive) ||
      !db_writefile(ctx.out + "/" + row.archive, archive))
    return 1;
  return 0;
}
} // namespace

int db_stage_layouts(const BuildContext &ctx)
{
  for (const LayoutRow &row : layout_rows)
    if (int rc = buildRow(ctx, row))
      return rc;
  return 0;
}
