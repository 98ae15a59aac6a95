#include "door/events.h"

#include <algorithm>
#include <cmath>

namespace ringmarch {

namespace {

// The keys the sysop's handlers own.
bool IsTrappedKey(const Key& k) {
  if (!IsExtended(k)) return false;
  switch (k[1]) {
    case Scan::F3:
    case Scan::F4:
    case Scan::F5:
    case Scan::F7:
    case Scan::F8:
    case Scan::F9:
    case Scan::F10:
    case Scan::AltX:
    case Scan::AltN:
      return true;
    default:
      return false;
  }
}

// Sets a flag for the duration of a handler, also when it throws.
class Busy {
 public:
  explicit Busy(bool& flag) : flag_(flag) { flag_ = true; }
  ~Busy() { flag_ = false; }

 private:
  bool& flag_;
};

// Each key is its own event: a key whose handler is running is held back
// until that handler returns; other keys still run (F3 during a chat).
void RunKeyHandler(Door& door, const Key& key, std::vector<char>& running) {
  if (std::find(running.begin(), running.end(), key[1]) != running.end()) {
    if (std::find(door.events.heldKeys.begin(), door.events.heldKeys.end(), key) ==
        door.events.heldKeys.end())
      door.events.heldKeys.push_back(key);
    return;
  }
  if (!door.hooks.trappedKey) return;
  running.push_back(key[1]);
  struct Pop {
    std::vector<char>& r;
    char c;
    ~Pop() { r.erase(std::find(r.begin(), r.end(), c)); }
  } pop{running, key[1]};
  door.hooks.trappedKey(door, key);
}

void ServiceKeys(Door& door) {
  auto& running = door.events.runningKeys;
  while (auto key = door.console.readKey(door.clock.monotonic())) {
    if (door.events.keysArmed && !door.events.exiting && IsTrappedKey(*key)) {
      if (key->at(1) == Scan::F10 && !door.events.chatKeyEnabled) continue;
      RunKeyHandler(door, *key, running);
    } else {
      door.localKeys.push_back(*key);
    }
  }
  // Keys held back while their handler ran get their turn once it is over.
  for (std::size_t i = 0; i < door.events.heldKeys.size();) {
    Key k = door.events.heldKeys[i];
    if (std::find(running.begin(), running.end(), k[1]) != running.end() || door.events.exiting) {
      ++i;
      continue;
    }
    door.events.heldKeys.erase(door.events.heldKeys.begin() + static_cast<long>(i));
    if (k[1] == Scan::F10 && !door.events.chatKeyEnabled) continue;
    RunKeyHandler(door, k, running);
  }
}

}  // namespace

double Now(Door& door) {
  return door.clock.now().secondsSinceMidnight;
}

void service(Door& door) {
  DoorEvents& ev = door.events;
  // Once the exit has begun keys are only collected (a key may end a wait).
  ServiceKeys(door);
  if (ev.exiting) return;
  if (ev.timerArmed && !ev.timerBusy && door.clock.monotonic() >= ev.nextTimeCheck) {
    ev.nextTimeCheck = door.clock.monotonic() + TimeCheckInterval;
    Busy busy(ev.timerBusy);
    if (door.hooks.timeCheck) door.hooks.timeCheck(door);
  }
  if (ev.exiting) return;
  const bool lineGone = ev.carrierArmed && !door.session.LocalMode && !door.line.carrier();
  // SIGHUP or SIGTERM ends a local visit too (the sysop's terminal closed,
  // the system shutting down); for a remote one the line reports it.
  const bool told = ev.keysArmed && HangupSignalled();
  if ((lineGone || told) && !ev.carrierBusy) {
    Busy busy(ev.carrierBusy);
    if (door.hooks.carrierEvent)
      door.hooks.carrierEvent(door);
    else
      CallCarrierLost(door);
  }
}

void ArmKeys(Door& door) {
  door.events.keysArmed = true;
}

void ArmTimer(Door& door) {
  door.events.timerArmed = true;
  door.events.nextTimeCheck = door.clock.monotonic() + TimeCheckInterval;
}

void ArmCarrier(Door& door, bool armed) {
  door.events.carrierArmed = armed;
}

void DisarmAll(Door& door) {
  door.events.keysArmed = false;
  door.events.timerArmed = false;
  door.events.carrierArmed = false;
  door.events.exiting = true;
  door.events.heldKeys.clear();
}

namespace {

// How long a wait may last before something falls due on its own.
double CapToEvents(Door& door, double seconds) {
  const double mono = door.clock.monotonic();
  if (door.events.timerArmed) seconds = std::min(seconds, door.events.nextTimeCheck - mono);
  if (auto d = door.console.keyDeadline()) seconds = std::min(seconds, *d - mono);
  // The carrier of a modem line is also looked at now and then, in case
  // the device reports its loss without waking poll().
  constexpr double CarrierLook = 5.0;
  return std::clamp(seconds, 0.0, CarrierLook);
}

// Waits for a key, a signal, or the caller: his input when `forInput`,
// else only his hanging up (bytes he types meanwhile wait for the next
// input, and must not wake every turn of a pause).
void Block(Door& door, double seconds, bool forInput) {
  std::vector<int> fds{door.console.pollFd(), HangupSignalFd()};
  std::vector<int> hangups;
  if (!door.session.LocalMode) {
    if (forInput)
      fds.push_back(door.line.pollFd());
    else if (door.events.carrierArmed)
      hangups.push_back(door.line.pollFd());
  }
  door.console.draw(door.screen);
  door.clock.waitForInput(fds, hangups, CapToEvents(door, seconds));
  DrainHangupSignal();
}

bool CallerBytesWaiting(Door& door) {
  return !door.session.LocalMode && (door.callerBytes.ready() || door.line.inputWaiting());
}

}  // namespace

void WaitForLock(Door& door) {
  // Nothing tells when another process lets go of a lock: look again soon.
  constexpr double LockRetry = 0.1;
  service(door);
  Block(door, LockRetry, false);
  service(door);
}

void WaitForActivity(Door& door, double seconds) {
  service(door);
  if (!door.localKeys.empty()) return;
  if (CallerBytesWaiting(door)) return;
  Block(door, seconds, true);
  service(door);
}

void WaitForCaller(Door& door, double seconds) {
  service(door);
  if (CallerBytesWaiting(door)) return;
  Block(door, seconds, true);
  service(door);
}

bool Pause(Door& door, int seconds, bool keyEnds) {
  const double end = door.clock.monotonic() + seconds * DoorSecond;
  for (;;) {
    service(door);
    if (keyEnds && !door.localKeys.empty()) return true;
    const double left = end - door.clock.monotonic();
    if (left <= 0) return false;
    // Caller bytes that arrive meanwhile wait for the next input.
    Block(door, left, false);
  }
}

void CallDoorExit(Door& door, ExitMode how) {
  if (door.hooks.exit) door.hooks.exit(door, how);
  DisarmAll(door);
  throw VisitEnd{0};
}

void CallCarrierLost(Door& door) {
  if (door.hooks.carrierLost) {
    door.hooks.carrierLost(door);
    return;
  }
  CallDoorExit(door, ExitMode::Silent);
}

void CallUpdateStatus(Door& door) {
  if (door.hooks.updateStatus) door.hooks.updateStatus(door);
}

void CallToggleStatusLegend(Door& door) {
  if (door.hooks.toggleStatusLegend) door.hooks.toggleStatusLegend(door);
}

}  // namespace ringmarch
