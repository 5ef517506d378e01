// databuild: the command line and the helpers shared by the stages.
//
//   databuild list
//   databuild run STAGE --content DIR --out GAMEDIR [--manifest FILE]
//   databuild check --manifest FILE
#include "host/host_file.h"
#include "tools/data/databuild.h"

#include "mosk/cmn/crc.h"

#include "mosk/cmn/big.h"
#include "mosk/cmn/unpack.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// Replaces whatever bytes held, but leaves it untouched when the file cannot be opened. An empty
// file is a success with no bytes.
bool db_readfile(const std::string &path, std::vector<uint8_t> &bytes)
{
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The word is consumed even when it is refused; *out is written only on success.
bool db_number(std::istringstream &in, int64_t lo, int64_t hi, int64_t *out)
{
  std::string w;
  if (!(in >> w))
    return false;
  char *end = nullptr;
  // Base 0 takes the radix from the prefix: 0x10 is 16, and a leading zero means octal, so 010 is
  // 8.
  const long long v = std::strtoll(w.c_str(), &end, 0);
  // A nonzero *end means characters were left over, as in 12x.
  if (!end || *end || v < lo || v > hi)
    return false;
  *out = v;
  return true;
}

std::string db_trim(const std::string &s)
{
  const size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  // For "  ab " a is 2 and b is 3, so two characters are kept. Text that is all blanks has no
  // first character and gives an empty string before b - a is used.
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

bool db_readrows(const std::string &path,
                 const std::function<bool(int line, const std::vector<std::string> &fields)> &row)
{
  std::vector<uint8_t> bytes;
  if (!db_readfile(path, bytes)) {
    std::fprintf(stderr, "databuild: cannot read %s\n", path.c_str());
    return false;
  }
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  // n also counts the skipped lines, so the number given to row matches the line in the file.
  for (int n = 1; std::getline(in, line); n++) {
    const std::string t = db_trim(line);
    if (t.empty() || t[0] == '#')
      continue;
    std::vector<std::string> fields;
    std::stringstream ls(line);
    // An empty field between two bars is kept, but nothing after a final bar makes no field:
    // "a||b" gives three fields and "a|" gives one. A row callback must check the count before
    // indexing.
    for (std::string x; std::getline(ls, x, '|');)
      fields.push_back(db_trim(x));
    if (!row(n, fields))
      return false;
  }
  return true;
}

bool db_israw(const std::string &name, const std::vector<uint8_t> &bytes)
{
  if (!UNPACK_lookspacked(bytes.data(), bytes.size()))
    return true;
  std::fprintf(stderr, "databuild: %s starts like a packed block (%02x %02x) and would be unpacked by the game\n",
               name.c_str(), bytes[0], bytes[1]);
  return false;
}

void db_addtrailer(std::vector<uint8_t> &bytes)
{
  // Taken before the insert, so the sum covers the data without its trailer. A CRC of 0x1234 is
  // stored as 34 12 00 00.
  const uint32_t crc = CRC_calc16(bytes.data(), int32_t(bytes.size()));
  bytes.insert(bytes.end(), {0, 'c', 'R', 'C', uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)});
}

bool db_writefile(const std::string &path, const std::vector<uint8_t> &bytes)
{
  // Checked before any folder or file is made, so refused data leaves the disk as it was.
  if (!db_israw(path, bytes))
    return false;
  std::error_code ec;
  // The error is not tested here: if the folder is missing, opening the temporary file fails next.
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::string tmp = path + ".tmp";
  {
    // The inner block closes the stream before the rename, which Windows can refuse on an open
    // file. The flush brings out late write errors while the old output is still in place.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out)
      return false;
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.flush())
      return false;
  }
  fs::rename(tmp, path, ec);
  return !ec;
}

std::vector<std::string> db_listfiles(const std::string &folder)
{
  std::vector<std::string> files;
  std::error_code ec;
  // A folder that cannot be opened sets ec and yields an empty list, not an error.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file())
      files.push_back(fs::relative(it->path(), folder).generic_string());
  }
  // Directory iteration has no specified order; sorting fixes the member order in the archive.
  std::sort(files.begin(), files.end());
  return files;
}

// Returns what BIG_write returned, and 0 on failure, the reverse of a stage's exit code.
int db_buildarchive(const std::string &folder, const std::string &output, int kind)
{
  std::vector<std::string> files = db_listfiles(folder);
  std::vector<std::vector<uint8_t>> data(files.size());
  std::vector<std::string> names(files.size());
  // Members point into names and data, so both are sized up front and must stay unchanged until
  // BIG_write returns.
  std::vector<BigMember> members(files.size());
  for (size_t i = 0; i < files.size(); i++) {
    if (!db_readfile(folder + "/" + files[i], data[i])) {
      std::fprintf(stderr, "databuild: cannot read %s/%s\n", folder.c_str(), files[i].c_str());
      return 0;
    }
    if (!db_israw(folder + "/" + files[i], data[i]))
      return 0;
    names[i] = files[i];
    // Replaced before c_str() is taken, so the member points at the final name.
    std::replace(names[i].begin(), names[i].end(), '/', '\\');
    members[i] = BigMember{names[i].c_str(), data[i].data(), uint32_t(data[i].size())};
  }
  std::vector<uint8_t> bytes;
  int written = BIG_write(members.data(), int(members.size()), kind, bytes);
  if (!written) {
    std::fprintf(stderr, "databuild: %s cannot be stored as an archive\n", folder.c_str());
    return 0;
  }
  if (!db_writefile(output, bytes)) {
    std::fprintf(stderr, "databuild: cannot write %s\n", output.c_str());
    return 0;
  }
  return written;
}

bool db_readmanifest(const std::string &path, std::vector<Placeholder> &entries)
{
  std::ifstream in(path);
  if (!in)
    return false;
  std::string line;
  while (std::getline(in, line)) {
    // The cut applies anywhere in the line, so a path or owner cannot contain '#'.
    size_t hash = line.find('#');
    if (hash != std::string::npos)
      line.erase(hash);
    std::istringstream words(line);
    Placeholder p;
    // Skips blank lines, and also a line with a path but no kind.
    if (!(words >> p.path >> p.kind))
      continue;
    // The owner is the rest of the line and may hold spaces or be empty: "a.dat raw sound team"
    // gives "sound team".
    std::getline(words, p.owner);
    size_t start = p.owner.find_first_not_of(' ');
    p.owner = start == std::string::npos ? "" : p.owner.substr(start);
    entries.push_back(p);
  }
  return true;
}

static int usage()
{
  std::fprintf(stderr, "usage: databuild list\n"
                       "       databuild run STAGE --content DIR --out GAMEDIR [--manifest FILE] [--verbose]\n"
                       "       databuild check --manifest FILE\n");
  return 2;
}

int main(int argc, char **argv)
{
  // Paths on the command line are the caller's, not the install folder's.
  HOST_startargs(argc, argv, "--content --out --manifest", 0);
  if (argc < 2)
    return usage();
  std::string cmd = argv[1];
  BuildContext ctx;
  std::string stage;
  int i = 2;
  if (cmd == "run") {
    if (argc < 3)
      return usage();
    stage = argv[2];
    i = 3;
  }
  for (; i < argc; i++) {
    std::string a = argv[i];
    // The one option without a value, so it is handled before the test that another argument
    // follows.
    if (a == "--verbose") {
      ctx.verbose = true;
      continue;
    }
    if (i + 1 >= argc)
      return usage();
    if (a == "--content")
      ctx.content = argv[++i];
    else if (a == "--out")
      ctx.out = argv[++i];
    else if (a == "--manifest")
      ctx.manifest = argv[++i];
    else
      return usage();
  }
  // Options are parsed before any command runs, so an unknown one gives the usage text even for
  // list.
  if (cmd == "list") {
    for (int s = 0; s < databuild_stagecount; s++)
      std::printf("%-14s %s\n", databuild_stages[s].name, databuild_stages[s].help);
    return 0;
  }
  if (cmd == "check") {
    std::vector<Placeholder> entries;
    if (ctx.manifest.empty() || !db_readmanifest(ctx.manifest, entries)) {
      std::fprintf(stderr, "databuild: cannot read the placeholder manifest\n");
      return 1;
    }
    for (const Placeholder &p : entries)
      std::printf("placeholder: data/%s (%s)\n", p.path.c_str(), p.owner.c_str());
    std::printf("%zu placeholder files remain\n", entries.size());
    // Remaining placeholders are only reported; the exit code is 1 only when the manifest cannot
    // be read.
    return 0;
  }
  if (cmd != "run" || ctx.out.empty())
    return usage();
  // The stage's result becomes the exit code, while an unknown name gives 2, as wrong usage does.
  for (int s = 0; s < databuild_stagecount; s++)
    if (stage == databuild_stages[s].name)
      return databuild_stages[s].run(ctx); // the build names each stage as it runs it
  std::fprintf(stderr, "databuild: no stage named %s\n", stage.c_str());
  return 2;
}
