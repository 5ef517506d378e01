/*
 * Checks the event bus through its public calls: subscribing, broadcasting, the payload kept
 * between broadcasts, and clearing. Handlers made from one template append what they receive to a
 * global list, and the tests compare that list with the order, codes and bytes they expect. The
 * bus and the list are both global, so the fixture resets them for each test. Handlers are given
 * no size, so a global count tells them how many bytes to copy, whatever size was subscribed.
 */
#include "pc/source/match/event.h"

#include "mosk/cmn/print.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the handlers saw, in call order.
struct Call {
  int handler;
  int code;
  std::vector<uint8_t> payload;
};
std::vector<Call> calls;
size_t recordBytes = 20;

// N becomes the handler's number, so each instantiation is a separate function with the bus's
// plain signature, and the list shows which subscriber ran.
template <int N>
void record(int code, const void *payload)
{
  const uint8_t *p = static_cast<const uint8_t *>(payload);
  // The bytes are copied at once because a later broadcast may replace what the pointer refers to.
  calls.push_back({N, code, std::vector<uint8_t>(p, p + recordBytes)});
}

class EventBus : public testing::Test {
protected:
  void SetUp() override
  {
    Event_reset();
    calls.clear();
    // Two tests raise this count, so it goes back to 20 before each one.
    recordBytes = 20;
  }
  void TearDown() override { Event_reset(); }
};

std::vector<std::string> alerts;
// A print device that keeps only alert texts; other channels are ignored.
int captureAlert(int channel, const char *text)
{
  if (channel == PRINT_CH_ALERT)
    alerts.emplace_back(text);
  return 1;
}

std::vector<uint8_t> bytes(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

TEST_F(EventBus, CodesAndTheirRange)
{
  static_assert(EV_CODES == 139);
  static_assert(EV_BALL_KICKED == 68);
  static_assert(EV_PLAY_RESUMED == 0 && EV_NEAR_MISS == 138 && EV_BALL_GOAL_ZONE == 60);
  tavotest::ErrorRecorder errors;
  EXPECT_EQ(Event_subscribe(EV_PLAY_RESUMED, 0, record<1>), 1);
  EXPECT_EQ(Event_subscribe(EV_NEAR_MISS, 0, record<1>), 1);
  // 139 equals EV_CODES, one past the last code 138, so this and -1 test both sides of the range.
  EXPECT_EQ(Event_subscribe(139, 0, record<1>), 0);
  EXPECT_EQ(Event_subscribe(-1, 0, record<1>), 0);
  EXPECT_TRUE(errors.has("Event_subscribe - BAD EVENT CODE 139"));
  Event_broadcast(139);
  Event_broadcast(-5, "x", 1);
  // Two refused subscriptions and two refused broadcasts: a bad code is reported by both calls.
  EXPECT_EQ(errors.count(), 4u);
  EXPECT_TRUE(calls.empty());
}

TEST_F(EventBus, FiveSubscribersCalledInOrderAndASixthRefused)
{
  tavotest::ErrorRecorder errors;
  EXPECT_EQ(Event_subscribe(EV_BALL_KICKED, 20, record<1>), 1);
  EXPECT_EQ(Event_subscribe(EV_BALL_KICKED, 20, record<2>), 1);
  EXPECT_EQ(Event_subscribe(EV_BALL_KICKED, 0, record<3>), 1);
  EXPECT_EQ(Event_subscribe(EV_BALL_KICKED, 4, record<4>), 1);
  EXPECT_EQ(Event_subscribe(EV_BALL_KICKED, 20, record<5>), 1);
  EXPECT_EQ(errors.count(), 0u);
  // The sixth is refused with a printed report; the error hook (fatal by
  // default) is not called.
  alerts.clear();
  // The device is switched on just for the refused call, so exactly one alert is expected.
  PRINT_adddevice(3, "capture", captureAlert);
  PRINT_setdevice(3, 1);
  EXPECT_EQ(Event_subscribe(EV_BALL_KICKED, 20, record<6>), 0);
  PRINT_setdevice(3, 0);
  EXPECT_EQ(errors.count(), 0u);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "Event_subscribe - NO FREE PLACE FOR EVENT 68\n");
  // Another code is not affected.
  EXPECT_EQ(Event_subscribe(EV_BALL_GAINED, 20, record<6>), 1);

  // The temporary vector lives until the end of the full expression, which covers the handlers'
  // run. Handlers 3 and 4 asked for 0 and 4 bytes but still see all 20: the size belongs to the
  // code, not to the subscriber.
  Event_broadcast(EV_BALL_KICKED, bytes(20, 7).data(), 20);
  ASSERT_EQ(calls.size(), 5u);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(calls[i].handler, i + 1);
    EXPECT_EQ(calls[i].code, EV_BALL_KICKED);
    EXPECT_EQ(calls[i].payload, bytes(20, 7));
  }
}

TEST_F(EventBus, PayloadSizeIsTheLargestRequestCappedAt100)
{
  // Set to the cap rather than to the 120 bytes requested, so the handlers don't read past what is
  // delivered.
  recordBytes = 100;
  EXPECT_EQ(Event_subscribe(EV_PLAYER_CONTACT, 120, record<1>), 1);
  EXPECT_EQ(Event_subscribe(EV_PLAYER_CONTACT, 4, record<2>), 1);  // does not lower it
  std::vector<uint8_t> big = bytes(120, 0x11);
  Event_broadcast(EV_PLAYER_CONTACT, big.data(), big.size());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].payload, bytes(100, 0x11));
}

TEST_F(EventBus, ShortPayloadIsPaddedNotOverread)
{
  recordBytes = 40;
  Event_subscribe(EV_TACKLE, 40, record<1>);
  // Fills the payload with 0xEE first; if the next, shorter broadcast did not clear bytes 4 to 39,
  // the old values would show.
  Event_broadcast(EV_TACKLE, bytes(40, 0xEE).data(), 40);
  // Exactly four bytes, on the heap, so that an over-read is caught.
  std::unique_ptr<uint8_t[]> word(new uint8_t[4]{1, 2, 3, 4});
  Event_broadcast(EV_TACKLE, word.get(), 4);
  ASSERT_EQ(calls.size(), 2u);
  std::vector<uint8_t> want = bytes(40, 0);
  std::memcpy(want.data(), word.get(), 4);
  EXPECT_EQ(calls[1].payload, want);
}

TEST_F(EventBus, BroadcastWithoutPayloadSeesTheLastPayload)
{
  Event_subscribe(EV_BALL_GAINED, 20, record<1>);
  Event_subscribe(EV_BALL_BOUNCE, 20, record<2>);
  Event_subscribe(EV_GOAL_SCORED, 0, record<3>);
  Event_broadcast(EV_BALL_GAINED, bytes(20, 0x42).data(), 20);
  // The kept payload is shared between codes: handler 2 sees the 0x42 bytes sent with
  // EV_BALL_GAINED.
  Event_broadcast(EV_BALL_BOUNCE);
  // A code without subscribers, and a code whose subscribers asked for
  // nothing, copy nothing.
  Event_broadcast(EV_BALL_LOST, bytes(20, 0x99).data(), 20);
  Event_broadcast(EV_GOAL_SCORED, bytes(20, 0x98).data(), 20);
  Event_broadcast(EV_BALL_BOUNCE, nullptr, 0);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1].handler, 2);
  EXPECT_EQ(calls[1].payload, bytes(20, 0x42));
  EXPECT_EQ(calls[2].handler, 3);
  EXPECT_EQ(calls[3].payload, bytes(20, 0x42));
}

// The first handler of the outer event broadcasts another event with a
// payload of its own; the later handlers of the outer event still see theirs.
void nested(int, const void *)
{
  // Adds nothing to the list itself; only the inner event's subscriber, handler 3, leaves an
  // entry.
  Event_broadcast(EV_BALL_LOST, bytes(20, 0xBB).data(), 20);
}

TEST_F(EventBus, NestedBroadcastKeepsTheOuterPayload)
{
  Event_subscribe(EV_BALL_GAINED, 20, record<1>);
  Event_subscribe(EV_BALL_GAINED, 20, nested);
  Event_subscribe(EV_BALL_GAINED, 20, record<2>);
  Event_subscribe(EV_BALL_LOST, 20, record<3>);
  Event_broadcast(EV_BALL_GAINED, bytes(20, 0xAA).data(), 20);
  // The order is 1, 3, 2: the inner broadcast finishes before the outer one reaches its last
  // subscriber.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].payload, bytes(20, 0xAA));
  EXPECT_EQ(calls[1].handler, 3);
  EXPECT_EQ(calls[1].payload, bytes(20, 0xBB));
  EXPECT_EQ(calls[2].handler, 2);
  EXPECT_EQ(calls[2].payload, bytes(20, 0xAA));
  // Afterwards the last payload is the inner one.
  Event_broadcast(EV_BALL_LOST);
  EXPECT_EQ(calls.back().payload, bytes(20, 0xBB));
}

TEST_F(EventBus, ClearAllDropsEverySubscriber)
{
  // One subscriber on every valid code, so a code skipped by the clearing would add a call below.
  for (int code = 0; code < EV_CODES; code++)
    Event_subscribe(code, 4, record<1>);
  Event_clearAll();
  for (int code = 0; code < EV_CODES; code++)
    Event_broadcast(code, "abcd", 4);
  EXPECT_TRUE(calls.empty());
  // The places are free again: five fit.
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(Event_subscribe(EV_MATCH_OVER, 4, record<1>), 1);
}

} // namespace
