// The sound request manager: between the game's audio modules and two slow
// resources, the stream players of the sound library and the asynchronous
// file loader. A caller hands over a request (stream this file region on
// that player; read this file region into that buffer) with a priority and
// a time limit and polls the packet's result. Each step starts what its
// resource can take, follows what runs and drops what has not started by
// its deadline. 32 packets are made once; requests never allocate.
#pragma once
#include <cstdint>

#include "mosk/sound/snd.h"

enum : int {
  SRM_UNUSED = 0, SRM_FINISHED = 1, SRM_WAITING = 2, SRM_STARTED = 3, SRM_TIMEDOUT = 4, SRM_CANCELLED = 5,
  SRM_FAILED = 6,
};
enum : uint8_t { SRM_STREAM = 0, SRM_READ = 3, SRM_REPLACE = 0x80 };

struct SrmPlayer {
  int player;   // library player, -1 none
  int maxitems;
  int queued;   // handed to the library player and not yet finished
  int pending;  // still waiting
  uint8_t *buffer;
  int32_t buffersize;
};

struct SRMreqpkt {
  SRMreqpkt *link;
  SrmPlayer *player;
  int priority;
  int32_t offset;
  int32_t length;
  char path[260];
  void *destination;
  uint8_t kind;
  int32_t file;
  uint8_t fileopen;
  int32_t item;
  uint32_t deadline;
  int result;
  int step;
  int keybias; // set while the packet is being placed among equal priorities
};

int SRM_init();
void SRM_shutdown();
void SRM_update();
SrmPlayer *SRM_openPlayer(const SndVoiceParams *p, int maxitems, int32_t bufferbytes, int heapflags);
void SRM_closePlayer(SrmPlayer *player);
SRMreqpkt *SRM_queueFile(SrmPlayer *player, const char *path, int32_t offset, int priority, int timelimit,
                         int replace);
SRMreqpkt *SRM_readFile(const char *path, int32_t offset, void *destination, int32_t length, int timelimit,
                        int priority);
int SRM_result(const SRMreqpkt *packet);
int SRM_cancel(SRMreqpkt *packet);
void SRM_cancelPlayer(int player);
void SRM_cancelAll();
int SRM_isBusy(const SrmPlayer *player);
// Waits, at most ms milliseconds, for the file reads in flight to complete
// (a clocked output runs faster than the reads would).
void SRM_settleReads(int ms);
