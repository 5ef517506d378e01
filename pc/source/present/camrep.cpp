// The replay data; see the header.
#include "pc/source/present/camrep.h"

namespace {

// The caller must have shown that at + 4 bytes lie inside b; there is no bounds check here.
// Joining single bytes, low byte first, makes the result independent of the machine's byte order
// and alignment.
uint32_t rd32(std::span<const uint8_t> b, size_t at)
{
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t rd16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
void put32(std::vector<uint8_t> *out, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    out->push_back(uint8_t(v >> (8 * i)));
}

// Counts far beyond any real file are refused before any table is sized.
constexpr uint32_t kMaxCount = 4096;

} // namespace

// The length includes the two opcode bytes. Even an unknown opcode therefore moves the walk in
// CamRep_checkCameraStream on by 2, so that loop comes to an end.
int CamRep_cameraCommandLength(int opcode)
{
  switch (opcode) {
  case 25:
  case 27:
    return 10;
  case 26:
  case 28:
  case 35:
  case 37:
    return 8;
  case 29:
  case 36:
    return 6;
  case 30:
  case 32:
  case 34:
    return 4;
  default:
    return 2;
  }
}

// Walks the stream by command lengths alone; operands are not looked at. A group with count 2
// holding commands 30 and 25 takes 4 + 4 + 10 = 18 bytes. An empty stream returns null.
const char *CamRep_checkCameraStream(std::span<const uint8_t> s)
{
  size_t at = 0;
  while (at < s.size()) {
    // at stays at or below s.size(), so the subtraction can't wrap round; every test in this walk
    // is written that way.
    if (s.size() - at < 4)
      return "a frame group's header runs past the script";
    const uint16_t count = rd16(s, at + 2);
    if (count == 0)
      return "a frame group without commands";
    at += 4;
    for (uint16_t k = 0; k < count; k++) {
      if (s.size() - at < 2)
        return "a camera command runs past the script";
      const size_t n = size_t(CamRep_cameraCommandLength(rd16(s, at)));
      if (s.size() - at < n)
        return "a camera command runs past the script";
      at += n;
    }
  }
  return nullptr;
}

// The spans stored in out point into b, so the bytes must outlive out. On failure out may already
// hold some programs or scripts, while its two program counts are still 0.
bool CamRep_parse(std::span<const uint8_t> b, CamRepData *out, std::string *why)
{
  *out = CamRepData{};
  const auto fail = [&](const std::string &w) {
    *why = w;
    return false;
  };
  if (b.size() < 12)
    return fail("shorter than its header");
  const uint32_t shot = rd32(b, 0), other = rd32(b, 4);
  if (shot == 0)
    return fail("no program for replays with the shot");
  if (other < 2)
    return fail("no program for replays without the shot (the penalty program is the last)");
  if (shot > kMaxCount || other > kMaxCount)
    return fail("program counts past the file");
  // Both counts are capped by now, so their sum and the table size of 8 bytes an entry can't
  // overflow.
  const size_t n = shot + other;
  size_t at = 12;
  if ((b.size() - at) / 8 < n)
    return fail("the program table runs past the file");
  size_t code = at + 8 * n;
  for (size_t i = 0; i < n; i++) {
    const uint32_t size = rd32(b, at + 8 * i);
    if (size == 0)
      return fail("program " + std::to_string(i) + " is empty");
    // code is within b here: the table check put it there, and each accepted size keeps it there.
    if (size > b.size() - code)
      return fail("program " + std::to_string(i) + " runs past the file");
    out->programs.push_back(b.subspan(code, size));
    code += size;
  }
  at = code;
  if (b.size() - at < 4 * CAMREP_SCRIPT_MODES + 4)
    return fail("the script counts run past the file");
  size_t scripts = 0;
  for (int m = 0; m < CAMREP_SCRIPT_MODES; m++) {
    const uint32_t c = rd32(b, at + 4 * size_t(m));
    if (c == 0)
      return fail("no camera script of mode " + std::to_string(m));
    if (c > kMaxCount)
      return fail("script counts past the file");
    out->scriptCounts[m] = int32_t(c);
    scripts += c;
  }
  at += 4 * CAMREP_SCRIPT_MODES + 4;
  if ((b.size() - at) / 4 < scripts)
    return fail("the script table runs past the file");
  size_t s = at + 4 * scripts;
  for (size_t i = 0; i < scripts; i++) {
    if (b.size() - s < 2)
      return fail("script " + std::to_string(i) + " runs past the file");
    // The length word counts itself, so 2 is the smallest length that passes and stands for a
    // script with an empty stream.
    const uint16_t len = rd16(b, s);
    if (len < 2 || len > b.size() - s)
      return fail("script " + std::to_string(i) + " has a length past the file");
    const std::span<const uint8_t> script = b.subspan(s, len);
    if (const char *bad = CamRep_checkCameraStream(script.subspan(2)))
      return fail("script " + std::to_string(i) + ": " + bad);
    out->scripts.push_back(script);
    s += len;
  }
  if (s != b.size())
    return fail("bytes after the last script");
  out->shotPrograms = int32_t(shot);
  out->otherPrograms = int32_t(other);
  return true;
}

// The inputs aren't checked: an empty program, or a mode or group without an entry, is written as
// given and then refused by CamRep_parse. The penalty program goes in as the last of group B,
// hence the + 1 in the second count.
void CamRep_write(const std::vector<std::vector<uint8_t>> &shot, const std::vector<std::vector<uint8_t>> &other,
                  const std::vector<uint8_t> &penalty,
                  const std::vector<std::vector<uint8_t>> scripts[CAMREP_SCRIPT_MODES], std::vector<uint8_t> *out)
{
  out->clear();
  std::vector<const std::vector<uint8_t> *> programs;
  for (const auto &p : shot)
    programs.push_back(&p);
  for (const auto &p : other)
    programs.push_back(&p);
  programs.push_back(&penalty);
  put32(out, uint32_t(shot.size()));
  put32(out, uint32_t(other.size() + 1));
  put32(out, 0);
  for (const auto *p : programs) {
    put32(out, uint32_t(p->size()));
    put32(out, 0);
  }
  for (const auto *p : programs)
    out->insert(out->end(), p->begin(), p->end());
  size_t total = 0;
  for (int m = 0; m < CAMREP_SCRIPT_MODES; m++) {
    put32(out, uint32_t(scripts[m].size()));
    total += scripts[m].size();
  }
  put32(out, 0);
  for (size_t i = 0; i < total; i++)
    put32(out, 0);
  for (int m = 0; m < CAMREP_SCRIPT_MODES; m++)
    for (const auto &s : scripts[m]) {
      // The two added bytes are the length word itself, so a script body can be at most 65533
      // bytes long to fit the 16-bit total.
      const uint16_t len = uint16_t(s.size() + 2);
      out->push_back(uint8_t(len));
      out->push_back(uint8_t(len >> 8));
      out->insert(out->end(), s.begin(), s.end());
    }
}
