// rt_inputecho: echoes what the input layer makes of the keyboard, the mouse
// and the game pads, one line per change:
//   <frame> key 0x<code>          the key code typed in that frame
//   <frame> cursor <x> <y> <b>    the cursor position and buttons
//   <frame> pad <n> 0x<word>      a front-end pad word (new presses from bit 16)
//
// Live (no arguments): opens a window and runs 30 input frames a second
// until it is closed. Scripted (--script FILE): runs headless over the
// events of the file and prints the same lines. Script lines:
//   pad <name> <axes> <buttons> <hats>   attach a virtual pad (before frames)
//   key down|up <set-1 code>
//   mouse move <x> <y>
//   mouse down|up <button 0..2> <x> <y>
//   wheel <notches>
//   axis <pad> <axis> <value>
//   button <pad> <button> 0|1
//   phase <input mode>
//   frame [n]                            run n input frames (default 1)
//   # comment
#include "host/host_input.h"
#include "host/host_sys.h"
#include "host/host_time.h"
#include "mosk/pc/cursor.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/key.h"
#include "mosk/pc/mouse.h"
#include "pc/source/comm/mply.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Echo {
  bool started = false;
  int frame = 0;
  int pads = 0;
  int cx = -1, cy = -1, cb = -1;
  uint32_t words[FEPAD_SLOTS] = {};
  std::vector<int> virtual_pads;
};

void start(Echo &e)
{
  if (e.started)
    return;
  e.started = true;
  KEY_init();
  MOUSE_init();
  MPLYcommand(MPLY_OPEN, nullptr, 0);
  INPUTregisterDevices();
  CURSOR_setlimits(0, 0, GRAPH_displaywidth() - 1, GRAPH_displayheight() - 1);
  e.pads = FEPADenumerate(nullptr);
  std::printf("pads %d\n", e.pads);
  for (int p = 0; p < e.pads; p++)
    std::printf("pad %d is %s\n", p, FEPADpadName(p));
}

// One input frame: pump, read the keys, build and take the frame, read pads.
void run_frame(Echo &e)
{
  start(e);
  HOST_inputpump();
  // The keyboard reader takes one typed key per frame into the record.
  MPLYcommand(MPLY_SEND_INPUT, nullptr, 0);
  MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0);
  if (int code = MPLYcommand(MPLY_GET_MY_CHARACTER, nullptr, 0))
    std::printf("%d key 0x%04X\n", e.frame, code);
  int b = 0, x = 0, y = 0;
  CURSOR_read(&b, &x, &y);
  if (x != e.cx || y != e.cy || b != e.cb) {
    std::printf("%d cursor %d %d %d\n", e.frame, x, y, b);
    e.cx = x;
    e.cy = y;
    e.cb = b;
  }
  for (int p = 0; p < e.pads; p++) {
    uint32_t w = FEPADreadPad(p);
    if (w != e.words[p]) {
      std::printf("%d pad %d 0x%08X\n", e.frame, p, w);
      e.words[p] = w;
    }
  }
  std::fflush(stdout);
  e.frame++;
}

int number(const std::string &s) { return int(std::strtol(s.c_str(), nullptr, 0)); }

int run_script(const char *path)
{
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "inputecho: cannot open %s\n", path);
    return 2;
  }
  Echo e;
  std::string line;
  int lineno = 0;
  while (std::getline(in, line)) {
    lineno++;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string t; words >> t;)
      w.push_back(t);
    if (w.empty() || w[0][0] == '#')
      continue;
    bool ok = true;
    const std::string &op = w[0];
    if (op == "pad" && w.size() == 5 && !e.started) {
      int j = HOST_joyattachvirtual(w[1].c_str(), number(w[2]), number(w[3]), number(w[4]));
      ok = j >= 0;
      e.virtual_pads.push_back(j);
    } else if (op == "key" && w.size() == 3) {
      ok = HOST_injectkey(number(w[2]), w[1] == "down");
    } else if (op == "mouse" && w.size() == 4 && w[1] == "move") {
      ok = HOST_injectmousemove(number(w[2]), number(w[3]));
    } else if (op == "mouse" && w.size() == 5) {
      ok = HOST_injectmousebutton(number(w[2]), w[1] == "down", number(w[3]), number(w[4]));
    } else if (op == "wheel" && w.size() == 2) {
      ok = HOST_injectwheel(number(w[1]));
    } else if ((op == "axis" || op == "button") && w.size() == 4) {
      size_t p = size_t(number(w[1]));
      ok = p < e.virtual_pads.size();
      if (ok && op == "axis")
        ok = HOST_joysetvirtualaxis(e.virtual_pads[p], number(w[2]), int16_t(number(w[3])));
      else if (ok)
        ok = HOST_joysetvirtualbutton(e.virtual_pads[p], number(w[2]), number(w[3]) != 0);
    } else if (op == "phase" && w.size() == 2) {
      MPLYcommand(MPLY_SET_PHASE, nullptr, number(w[1]));
    } else if (op == "frame" && w.size() <= 2) {
      int n = w.size() == 2 ? number(w[1]) : 1;
      for (int i = 0; i < n; i++)
        run_frame(e);
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "inputecho: %s:%d: cannot do \"%s\"\n", path, lineno, line.c_str());
      return 2;
    }
  }
  return 0;
}

int run_live()
{
  if (HOST_headless() || !HOST_inputopenwindow("inputecho", 640, 480)) {
    std::fprintf(stderr, "inputecho: no display; use --script FILE\n");
    return 2;
  }
  GRAPH_setdisplaysize(640, 480);
  Echo e;
  uint32_t next = HOST_tickms();
  while (!HOST_inputquit()) {
    run_frame(e);
    next += 33;
    uint32_t now = HOST_tickms();
    if (int32_t(next - now) > 0)
      HOST_sleepms(next - now);
    else
      next = now;
  }
  HOST_inputclosewindow();
  return 0;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc == 3 && std::strcmp(argv[1], "--script") == 0)
    return run_script(argv[2]);
  if (argc == 1)
    return run_live();
  std::fprintf(stderr, "usage: rt_inputecho [--script FILE]\n");
  return 2;
}
