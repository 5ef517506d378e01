// The match event bus; see the header.
#include "pc/source/match/event.h"

#include "mosk/cmn/print.h"
#include "mosk/pc/sys.h"

#include <cstring>

namespace {

struct MatchEventSlot {
  int16_t code;  // -1 while the slot was never used
  int16_t payloadSize;
  MatchEventHandler handlers[EV_MAX_SUBSCRIBERS];
};

struct EventState {
  MatchEventSlot slots[EV_CODES];
  // What the last broadcast with a payload left; broadcasts without one
  // hand it on.
  uint8_t lastPayload[EV_MAX_PAYLOAD];
};

constexpr MatchEventSlot kEmptySlot = {-1, 0, {}};

constexpr EventState initial_state()
{
  EventState s{};
  for (MatchEventSlot &slot : s.slots)
    slot = kEmptySlot;
  return s;
}

// Constant-initialised, so the bus is usable before any other code runs.
constinit EventState state = initial_state();

void clear_slots()
{
  for (MatchEventSlot &slot : state.slots)
    slot = kEmptySlot;
}

bool valid_code(int code) { return code >= 0 && code < EV_CODES; }

void call_handlers(int code)
{
  // The handlers see this broadcast's own copy: nested broadcasts change
  // only the last payload.
  uint8_t payload[EV_MAX_PAYLOAD];
  std::memcpy(payload, state.lastPayload, sizeof payload);
  const MatchEventSlot &slot = state.slots[code];
  for (int i = 0; i < EV_MAX_SUBSCRIBERS && slot.handlers[i]; i++)
    slot.handlers[i](code, payload);
}

} // namespace

int Event_subscribe(int code, int payloadSize, MatchEventHandler handler)
{
  if (!valid_code(code)) {
    SYS_errorhook("Event_subscribe - BAD EVENT CODE %d\n", code);
    return 0;
  }
  if (!handler) {
    SYS_errorhook("Event_subscribe - NO HANDLER FOR EVENT %d\n", code);
    return 0;
  }
  MatchEventSlot &slot = state.slots[code];
  int place = 0;
  while (place < EV_MAX_SUBSCRIBERS && slot.handlers[place])
    place++;
  if (place == EV_MAX_SUBSCRIBERS) {
    // Refused, not fatal: the caller sees 0 and the report says which code
    // ran out of places.
    PRINT_alert("Event_subscribe - NO FREE PLACE FOR EVENT %d\n", code);
    return 0;
  }
  slot.handlers[place] = handler;
  if (payloadSize > EV_MAX_PAYLOAD)
    payloadSize = EV_MAX_PAYLOAD;
  if (slot.payloadSize < payloadSize)
    slot.payloadSize = int16_t(payloadSize);
  slot.code = int16_t(code);
  return 1;
}

void Event_broadcast(int code, const void *payload, size_t size)
{
  if (!valid_code(code)) {
    SYS_errorhook("Event_broadcast - BAD EVENT CODE %d\n", code);
    return;
  }
  if (!payload) {
    Event_broadcast(code);
    return;
  }
  size_t want = size_t(state.slots[code].payloadSize);
  size_t n = size < want ? size : want;
  std::memcpy(state.lastPayload, payload, n);
  std::memset(state.lastPayload + n, 0, want - n);
  call_handlers(code);
}

void Event_broadcast(int code)
{
  if (!valid_code(code)) {
    SYS_errorhook("Event_broadcast - BAD EVENT CODE %d\n", code);
    return;
  }
  call_handlers(code);
}

void Event_clearAll() { clear_slots(); }

void Event_reset()
{
  clear_slots();
  std::memset(state.lastPayload, 0, sizeof state.lastPayload);
}
