/*
 * Drives service() and the waits built on it against a TestDoor, whose fake clock, console and
 * line let minutes of waiting pass without real delay. Tests put lambdas in the door's hooks, arm
 * the events they need, queue keys or line changes, then poll directly or through Pause and
 * GetInput. Arming matters because a fresh door has no event armed, so a hook stays silent until
 * its Arm call.
 */
#include "door/events.h"

#include <gtest/gtest.h>

#include <csignal>

#include "door/input.h"
#include "door/output.h"
#include "door_fixture.h"

using namespace ringmarch;

namespace {

TEST(Service, TrappedKeysGoToTheirHandlerOthersQueueForInput) {
  TestDoor t;
  std::vector<Key> handled;
  t.door.hooks.trappedKey = [&](Door&, const Key& k) { handled.push_back(k); };
  ArmKeys(t.door);
  t.console.type(ExtendedKey(Scan::F3));
  t.console.type("a");
  t.console.type(ExtendedKey(Scan::Up));
  service(t.door);
  EXPECT_EQ(handled, std::vector<Key>{ExtendedKey(Scan::F3)});
  EXPECT_EQ(t.door.localKeys, (std::deque<Key>{"a", ExtendedKey(Scan::Up)}));
}

// With keysArmed still false, F8 joins localKeys like a typed letter; the Enter after it is what
// lets GetInput return.
TEST(Service, BeforeArmingFunctionKeysAreOrdinaryKeys) {
  TestDoor t;
  int handled = 0;
  t.door.hooks.trappedKey = [&](Door&, const Key&) { ++handled; };
  t.console.type(ExtendedKey(Scan::F8));
  t.console.type("\r");
  GetInput(t.door, 0, 0, 15, 0);
  EXPECT_EQ(handled, 0);
}

TEST(Service, AKeyIsHeldBackWhileItsOwnHandlerRunsButOthersMayRun) {
  TestDoor t;
  std::vector<std::string> trace;
  ArmKeys(t.door);
  t.door.hooks.trappedKey = [&](Door& d, const Key& k) {
    trace.push_back("begin " + std::to_string(k[1]));
    // Only the first run types more keys; without the size check the held F5 would queue another
    // F5 on each run and never finish.
    if (k[1] == Scan::F5 && trace.size() == 1) {
      t.console.type(ExtendedKey(Scan::F5));
      t.console.type(ExtendedKey(Scan::F3));
      service(d);  // a poll point inside the handler
    }
    trace.push_back("end " + std::to_string(k[1]));
  };
  t.console.type(ExtendedKey(Scan::F5));
  service(t.door);
  // F5 is 63 and F3 is 61. The inner service() holds the second F5 but runs F3 nested; the held F5
  // starts only after the first handler has returned to the outer service().
  EXPECT_EQ(trace, (std::vector<std::string>{"begin 63", "begin 61", "end 61", "end 63", "begin 63",
                                             "end 63"}));
}

TEST(Service, ChatKeyIsIgnoredWhileDisabled) {
  TestDoor t;
  int chats = 0;
  ArmKeys(t.door);
  t.door.hooks.trappedKey = [&](Door&, const Key&) { ++chats; };
  t.door.events.chatKeyEnabled = false;
  t.console.type(ExtendedKey(Scan::F10));
  service(t.door);
  // The F10 was dropped, not held back, so enabling the key again must not bring up a late chat.
  t.door.events.chatKeyEnabled = true;
  service(t.door);
  EXPECT_EQ(chats, 0);
  EXPECT_TRUE(t.door.localKeys.empty());
}

TEST(Service, TimeCheckRunsEveryThirtySecondsDuringWaits) {
  TestDoor t;
  std::vector<double> at;
  t.door.hooks.timeCheck = [&](Door& d) { at.push_back(d.clock.monotonic()); };
  ArmTimer(t.door);
  Pause(t.door, 100);
  // 100 door seconds are about 98.9 clock seconds, so checks fall at 30, 60 and 90, and the one
  // due at 120 is never reached.
  ASSERT_EQ(at.size(), 3u);
  EXPECT_NEAR(at[0], 30, 0.01);
  EXPECT_NEAR(at[2], 90, 0.01);
}

TEST(Service, TimeCheckRunsWhileWaitingForInput) {
  TestDoor t(Caller::Local);
  int checks = 0;
  t.door.hooks.timeCheck = [&](Door&) { ++checks; };
  ArmTimer(t.door);
  t.clock.at(95, [&] { t.console.type("\r"); });
  GetInput(t.door, 0, 0, 15, 0);
  EXPECT_EQ(checks, 3);
}

TEST(Service, CarrierLossRunsItsHandlerOnceOnly) {
  TestDoor t;
  int lost = 0;
  t.door.hooks.carrierLost = [&](Door& d) {
    ++lost;
    // carrierBusy keeps this nested poll from calling the hook again. The flag clears when the
    // hook returns, so a further service() would count a second loss.
    PutText(d, "bye");  // prints: a poll point while the line is still gone
  };
  ArmCarrier(t.door, true);
  t.line.hangUp();
  service(t.door);
  EXPECT_EQ(lost, 1);
}

TEST(Service, CarrierIsNotWatchedInALocalVisit) {
  TestDoor t(Caller::Local);
  int lost = 0;
  t.door.hooks.carrierLost = [&](Door&) { ++lost; };
  ArmCarrier(t.door, true);
  t.line.hangUp();
  service(t.door);
  EXPECT_EQ(lost, 0);
}

TEST(Service, AHangUpSignalEndsALocalVisitToo) {
  TestDoor t(Caller::Local);
  int lost = 0;
  t.door.hooks.carrierLost = [&](Door&) { ++lost; };
  // The signal is heeded only while keys are armed; ArmCarrier would not do, as a local visit
  // ignores the line.
  ArmKeys(t.door);
  // Must come before raise(), or SIGTERM's default action would end the test program.
  InstallLineSignalHandlers();
  ::raise(SIGTERM);
  service(t.door);
  ResetHangupSignal();
  EXPECT_EQ(lost, 1);
}

TEST(Service, NothingIsServicedOnceTheExitHasBegun) {
  TestDoor t;
  int events = 0;
  t.door.hooks.trappedKey = [&](Door&, const Key&) { ++events; };
  t.door.hooks.timeCheck = [&](Door&) { ++events; };
  t.door.hooks.carrierLost = [&](Door&) { ++events; };
  ArmKeys(t.door);
  ArmTimer(t.door);
  ArmCarrier(t.door, true);
  DisarmAll(t.door);
  t.line.hangUp();
  t.console.type(ExtendedKey(Scan::F8));
  // 40 door seconds outlast the 30-second interval, so a timer left armed would show up here.
  Pause(t.door, 40);
  EXPECT_EQ(events, 0);
}

TEST(Pause, LastsWholeSecondsOfEighteenTicks) {
  TestDoor t;
  Pause(t.door, 5);
  EXPECT_NEAR(t.clock.monotonic(), 5 * 18 / 18.2065, 1e-9);
}

TEST(Pause, ALocalKeyEndsItEarlyWhenAsked) {
  TestDoor t;
  t.clock.at(1.5, [&] { t.console.type("x"); });
  EXPECT_TRUE(Pause(t.door, 5, true));
  EXPECT_NEAR(t.clock.monotonic(), 1.5, 1e-9);

  TestDoor u;
  u.clock.at(1.5, [&] { u.line.receive("x"); });
  EXPECT_FALSE(Pause(u.door, 5, true));  // the caller's keys don't end it
  EXPECT_TRUE(u.line.inputWaiting());    // and wait for the next input
}

TEST(CallDoorExit, EndsTheVisitEvenWhenTheHookReturns) {
  TestDoor t;
  std::string how;
  t.door.hooks.exit = [&](Door&, ExitMode h) { how = std::string(1, static_cast<char>(h)); };
  EXPECT_THROW(CallDoorExit(t.door, ExitMode::Goodbye), VisitEnd);
  EXPECT_EQ(how, "G");
  EXPECT_TRUE(t.door.events.exiting);
}

}  // namespace
