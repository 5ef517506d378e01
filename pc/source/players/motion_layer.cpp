// Animation layers: records and chains, binding and starting clips,
// cross-fades, the advance by the animation clock and its frame events.
#include "pc/source/players/motion.h"

#include "mosk/cmn/math.h"

// Plays clips on chains of layers whose records come from the shared pool. The head of a chain
// carries the current clip; a cross-fade pushes a new head and leaves the old one behind it,
// marked as fading out. The chain walk hands its links to the advance, which moves a layer and the
// faded one behind it by the pool clock, then raises events through the callback. A callback may
// free or restart its own layer, so the advance checks what became of the layer before going on
// with it.
extern MotionPool g_motionPool;

namespace {

MotionPool &pool() { return g_motionPool; }

// The layer whose advance is running: freeing it from its own callback only
// unlinks it; the record goes back to the free list when the advance ends.
MotionState *s_advancing = nullptr;

void releaseRecord(MotionState *layer) {
  MotionPool &p = pool();
  // staleUsers counts layers bound to a clip with bit 0x8000 set, so it must drop while the clip
  // pointer can still be read.
  if (layer->clip) {
    if (layer->clip->clipFlags & 0x8000) --p.staleUsers;
    Motion_unlockClip(layer->clip);
    layer->clip = nullptr;
  }
  layer->releasePending = 0;
  layer->prev = nullptr;
  layer->next = p.freeList;
  p.freeList = layer;
  ++p.freeCount;
}

void setAngleValues(MotionState *layer, int32_t angle) {
  layer->angle = (int16_t)angle;
  layer->sinNegAngle = MATH_sin(-angle);
  layer->cosAngle = MATH_cos(-angle);
}

} // namespace

MotionState *Motion_alloc() {
  MotionPool &p = pool();
  MotionState *s = p.freeList;
  if (!s) return nullptr;  // exhausted: the caller keeps what it has
  p.freeList = s->next;
  s->prev = s->next = nullptr;
  --p.freeCount;
  s->clip = nullptr;
  s->time = 0;
  s->releasePending = 0;
  s->flags = MF_IN_USE;
  return s;
}

// Links the new record in front of the given layer but does not touch the caller's chain pointer;
// a caller pushing onto the head must store the result there itself.
MotionState *Motion_pushLayer(MotionState *layer) {
  MotionState *s = Motion_alloc();
  if (!s) return nullptr;
  s->next = layer;
  if (layer) {
    s->prev = layer->prev;
    if (layer->prev) layer->prev->next = s;
    layer->prev = s;
  }
  return s;
}

// Returns the layer behind, or else the one in front, so the caller can use it as the new link. A
// record already freed has lost MF_IN_USE and gives null.
MotionState *Motion_free(MotionState *layer) {
  if (!layer || !(layer->flags & MF_IN_USE)) return nullptr;
  layer->flags &= ~MF_IN_USE;
  MotionState *front = layer->prev, *behind = layer->next;
  if (front) {
    front->next = behind;
    // With nothing left behind it, the front layer must not look for a faded partner.
    if (!behind) front->flags &= ~MF_HAS_FADED;
  }
  if (behind) behind->prev = front;
  if (layer == s_advancing) {
    // Still running its advance: keep clip and fields until it returns.
    layer->releasePending = 1;
    layer->prev = layer->next = nullptr;
  } else {
    releaseRecord(layer);
  }
  return behind ? behind : front;
}

void Motion_dropFadedLayers(MotionState *layer) {
  layer->flags &= ~(MF_HAS_FADED | MF_BLENDING_IN);
  layer->weight = 0x10000;
  MotionState *s = layer->next;
  while (s) {
    // Read before the free, because releaseRecord reuses next as the free-list link.
    MotionState *n = s->next;
    if (s->flags & MF_FADING_OUT) Motion_free(s);
    s = n;
  }
}

// Cuts a running fade down to one layer, so that a new fade starts from a single clip. The head
// goes if its weight is at most half (0x8000 of 0x10000); otherwise the layers fading out behind
// it go.
void Motion_trimChain(MotionState **chain) {
  MotionState *head = *chain;
  if (!head || !head->next) return;
  if (head->weight <= 0x8000) {
    MotionState *behind = head->next;
    Motion_free(head);
    *chain = behind;
    behind->flags &= ~(MF_HAS_FADED | MF_BLENDING_IN);
  } else {
    Motion_dropFadedLayers(head);
  }
}

void Motion_bindClip(MotionState *layer, const MotionStartRequest *r) {
  MotionPool &p = pool();
  if (layer->clip) {
    if (layer->clip->clipFlags & 0x8000) --p.staleUsers;
    Motion_unlockClip(layer->clip);
  }
  Motion_lockClip(r->clip);
  layer->clip = r->clip;
  // fireEvent compares this count before and after a callback to notice that the layer was
  // restarted.
  ++layer->binds;
  int32_t n = r->startTime;
  const MotionState *behind = layer->next;
  // Keeps the tick rhythm when a tick callback starts the new clip. If the old layer's tick was
  // due at 2048 and its true time is 2304, a start at 0 gives -256, so the next tick comes at 768,
  // still 1024 after the last one.
  if (behind && (behind->flags & MF_EV_TICK) && behind->time < behind->eventTime)
    n = r->startTime + (behind->time - behind->eventTime);
  layer->weight = layer->weightRate = 0;
  layer->speed = 0x10000;
  layer->eventTime = layer->time = r->startTime;
  // Drops old event and fade flags, which is why the fade flags are set after binding.
  layer->flags = (layer->flags & (MF_IN_USE | MF_HAS_FADED)) | r->reqFlags;
  int32_t len = Motion_clipLength(r->clip);
  // The wrap loops subtract the length until the time falls below it, so a zero length would keep
  // them running forever.
  layer->length = len ? len : 512;
  layer->owner = r->owner;
  layer->eventFn = r->eventFn;
  layer->nextEvent = n;
  setAngleValues(layer, r->angle);
  layer->rootX = r->rootX;
  layer->rootY = r->rootY;
  layer->rootZ = r->rootZ;
  layer->spineTurnX = layer->spineTurnZ = 0;
  layer->cacheFlags = 0;
  layer->keyIndex = -1;
  layer->ring.clipId = -1;
  layer->ring.first = layer->ring.next = layer->ring.head = layer->ring.tail = 0;
  if (layer->clip && layer->clip->header) Motion_interpolateRoot(layer, 1);
}

MotionState *Motion_start(MotionState **chain, const MotionStartRequest *r) {
  MotionState *head = *chain;
  if (head) {
    Motion_dropFadedLayers(head);
  } else {
    head = Motion_alloc();
    if (!head) return nullptr;
    *chain = head;
  }
  Motion_bindClip(head, r);
  head->lastClock = pool().clock;
  // Binding leaves the weight at 0, so full weight has to be set after it.
  head->weight = 0x10000;
  head->flags &= ~MF_HAS_FADED;
  if (head->eventFn) {
    Motion_updateWindowEvents(head);
    head->eventFn(head);
  }
  // Read again because the callback may have changed the chain.
  return *chain;
}

MotionState *Motion_crossFade(MotionState **chain, const MotionStartRequest *r, int32_t fade) {
  // Trimming can only add to the free list, so the record seen here is still there for the push
  // below.
  if (*chain && fade >= 512 && pool().freeList) {
    Motion_trimChain(chain);
    MotionState *old = *chain;
    if (!(old->flags & MF_LOOP)) {
      // A clip that does not loop can fade only for the time it has left. If that is under 512,
      // the code falls through to a plain start.
      int32_t left = old->length - old->time;
      if (left < fade) fade = left;
    }
    if (fade >= 512) {
      MotionState *s = Motion_pushLayer(old);
      *chain = s;
      old->flags |= MF_FADING_OUT;
      Motion_bindClip(s, r);
      s->flags |= MF_FADING_IN | MF_HAS_FADED | MF_BLENDING_IN;
      int32_t rate = MATH_recip((fade / 256) << 16);
      // With this floor, even a time step of 1 adds 1 to the weight (256 * 1 >> 8), so the fade
      // cannot stall.
      if (rate < 256) rate = 256;
      s->weightRate = rate;
      old->weight = 0x10000 - rate;
      s->weight = rate;
      s->lastClock = pool().clock;
      if (s->eventFn) {
        Motion_updateWindowEvents(s);
        s->eventFn(s);
      }
      return *chain;
    }
  }
  return Motion_start(chain, r);
}

// Clip times run at 256 per frame. With a window from frame 5 to 12, it opens at 1280 and releases
// two frames early, at 2560. A negative start or an end below 2 means no such event. A start time
// past both marks raises both events in one call.
void Motion_updateWindowEvents(MotionState *l) {
  if (!l->clip || !l->clip->header) return;
  int32_t ws = Clip_i16(l->clip->header, 8), we = Clip_i16(l->clip->header, 10);
  if (ws >= 0 && l->time >= ws * 256 && !(l->flags & (MF_IN_WINDOW | MF_WINDOW_PASSED)))
    l->flags |= MF_EV_WINDOW | MF_IN_WINDOW;
  if (we >= 2 && l->time >= (we - 2) * 256 && !(l->flags & MF_WINDOW_PASSED)) {
    l->flags &= ~MF_IN_WINDOW;
    l->flags |= MF_EV_RELEASE | MF_WINDOW_PASSED;
  }
}

namespace {

// The flag decides, not next alone: a layer can have a neighbour that is not part of its fade.
MotionState *fadedBehind(MotionState *L) { return (L->flags & MF_HAS_FADED) ? L->next : nullptr; }

enum EventResult { EV_GO_ON, EV_FREED, EV_REBOUND };

EventResult afterCallback(MotionState *L, int32_t binds) {
  // The record stays readable after being freed in its callback because Motion_free only marks the
  // advancing layer.
  if (L->releasePending) return EV_FREED;
  if (L->binds != binds) return EV_REBOUND;
  return EV_GO_ON;
}

// Runs the layer's callback with the event's time in `time` unless the layer
// wants the true time (forceEventTime: always). The true time waits in
// eventTime, so a callback that rebinds the layer keeps its new start time.
EventResult fireEvent(MotionState *L, bool continuous, int32_t eventTime, bool forceEventTime = false) {
  if (!L->eventFn) return EV_GO_ON;
  Motion_updateKeyPair(L);
  if (MotionState *F = fadedBehind(L)) Motion_updateKeyPair(F);
  int32_t binds = L->binds;
  bool setTime = forceEventTime || !continuous;
  if (setTime) {
    // Restarts the tick count from this event: after one at 1280, the next tick is due at 2304.
    if (!forceEventTime) L->nextEvent = eventTime;
    L->eventTime = L->time;
    L->time = eventTime;
    L->cacheFlags = 0;
  }
  L->eventFn(L);
  EventResult r = afterCallback(L, binds);
  if (r == EV_GO_ON && setTime) {
    L->time = L->eventTime;
    L->cacheFlags = 0;
  }
  return r;
}

} // namespace

void Motion_advance(MotionState **link) {
  MotionState *L = *link;
  // A layer fading out is moved by the layer in front of it, so advancing it here too would count
  // the step twice.
  if (!L || (L->flags & MF_FADING_OUT)) return;
  MotionPool &p = pool();
  if (L->lastClock - p.clock >= 0) return;
  int32_t d = p.clock - L->lastClock;
  // Limits one step to 12 frames. lastClock still catches up fully, so the excess of a long pause
  // is dropped.
  if (d > 3072) d = 3072;
  int32_t e = Motion_fixMul(d, L->speed);
  // lastClock stays as it was, so small steps add up: 10 units at speed 3276 come to less than one
  // half, and the next call measures from the same point.
  if (e == 0) return;
  const uint8_t *h = L->clip ? L->clip->header : nullptr;
  int32_t ws = h ? Clip_i16(h, 8) : -1, we = h ? Clip_i16(h, 10) : -1;
  bool continuous = (L->flags & MF_CONTINUOUS) != 0;

  // Saved because a callback may advance another layer before this one is done.
  MotionState *outer = s_advancing;
  s_advancing = L;
  MotionState *F = fadedBehind(L);
  if (!(L->flags & MF_FROZEN)) {
    L->time += e;
    L->cacheFlags = 0;
    if (F) {
      F->time += e;
      F->cacheFlags = 0;
      if (F->time >= F->length) {
        if (F->flags & MF_LOOP) {
          while (F->time >= F->length) F->time -= F->length;
        } else if (!(F->flags & MF_RUN_PAST_END)) {
          // The old clip ran out before the fade was over: the fade ends now, at full weight.
          Motion_dropFadedLayers(L);
        }
      }
    }
  }
  EventResult r = EV_GO_ON;
  if (L->time < L->length) {
    if (ws >= 0 && L->time >= ws * 256 && !(L->flags & (MF_IN_WINDOW | MF_WINDOW_PASSED))) {
      L->flags |= MF_EV_WINDOW | MF_IN_WINDOW;
      r = fireEvent(L, continuous, ws * 256);
    }
    if (r == EV_GO_ON && we > 1 && L->time >= (we - 2) * 256 && !(L->flags & MF_WINDOW_PASSED)) {
      L->flags &= ~MF_IN_WINDOW;
      L->flags |= MF_EV_RELEASE | MF_WINDOW_PASSED;
      r = fireEvent(L, continuous, (we - 2) * 256);
    }
  } else if (L->flags & MF_LOOP) {
    L->flags |= MF_EV_WRAP;
    while (L->time >= L->length) {
      L->time -= L->length;
      // Shifted along with the time, so the distance to the next tick survives the wrap.
      L->nextEvent -= L->length;
    }
    L->eventTime = L->time;  // the wrapped time
    L->time = L->length;
    L->cacheFlags = 0;
    // Brings the root to the clip's end before the new pass; the later call with 1 begins that
    // pass as binding a clip does.
    Motion_interpolateRoot(L, 0);
    if (L->eventFn) {
      if (!continuous) L->nextEvent = L->length;
      int32_t binds = L->binds;
      Motion_updateKeyPair(L);
      if (MotionState *F2 = fadedBehind(L)) Motion_updateKeyPair(F2);
      L->eventFn(L);
      r = afterCallback(L, binds);
    }
    if (r == EV_GO_ON) {
      L->time = L->eventTime;
      L->cacheFlags = 0;
      Motion_interpolateRoot(L, 1);
      if (!continuous) L->nextEvent = -1;
    }
  } else {
    L->flags |= MF_ENDED;
    r = fireEvent(L, continuous, L->length);
  }
  // Raises at most one tick per call. With nextEvent at 0 and the time at 2500, this call reports
  // 1024 and the next advance reports 2048.
  if (r == EV_GO_ON && L->eventFn && L->time - L->nextEvent >= 1024) {
    L->flags |= MF_EV_TICK;
    L->nextEvent += 1024;
    r = fireEvent(L, continuous, L->nextEvent, true);
  }
  // Restored before any release, so that a free from here on returns the record at once.
  s_advancing = outer;
  if (r == EV_FREED) {
    releaseRecord(L);
    return;
  }
  if (r == EV_REBOUND) return;  // restarted by its callback: the start set its clock
  // Tested after the callback, so one that clears MF_ENDED keeps the layer.
  if (L->flags & MF_ENDED) {
    // Done first so that Motion_free does not hand back a fading layer as the successor.
    if (L->flags & MF_HAS_FADED) Motion_dropFadedLayers(L);
    MotionState *n = Motion_free(L);
    // The callback may have pushed a new head, and then the link no longer points at this layer.
    if (*link == L) *link = n;
    return;
  }
  if (L->flags & MF_BLENDING_IN) {
    // Scaled by the step: a rate of 8192 and a step of 256 add 8192, an eighth of full weight.
    L->weight += (int32_t)(((int64_t)L->weightRate * e) >> 8);
    if (L->weight >= 0x10000) {
      Motion_dropFadedLayers(L);
      L->weight = 0x10000;
      L->flags &= ~MF_FADING_IN;
    }
  }
  L->lastClock = p.clock;
}

void Motion_advanceChain(MotionState **chain) {
  MotionState **link = chain;
  while (*link) {
    MotionState *L = *link;
    Motion_advance(link);
    if (!*link) break;
    // A head pushed by the callback already carries the current clock, so its advance returns at
    // once and the walk moves on.
    if (*link != L) continue;  // the layer was replaced: advance its successor in place
    link = &(*link)->next;
  }
}

void Motion_setSpineTurnX(MotionState *l, int16_t a) { l->spineTurnX = a; }
void Motion_setSpineTurnZ(MotionState *l, int16_t a) { l->spineTurnZ = a; }

// The floor, about a twentieth of normal speed (0x10000), keeps the speed above zero.
void Motion_setSpeed(MotionState *l, int32_t speed) { l->speed = speed <= 3275 ? 3276 : speed; }

void Motion_setAngle(MotionState *l, int32_t angle) {
  // Compared as 16 bits, so 0x10010 equals a stored 0x10 and the sine and cosine are not worked
  // out again.
  if ((int16_t)angle != l->angle) setAngleValues(l, angle);
}

void Motion_setRootPosition(MotionState *l, const Point3 *pt) {
  // Settles the root for the current time before x and z are replaced; y keeps its value.
  if (l->clip && !(l->cacheFlags & 1)) Motion_interpolateRoot(l, 0);
  l->rootX = pt->x;
  l->rootZ = pt->z;
}
