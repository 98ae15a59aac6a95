#include "door/input.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "door/events.h"
#include "door/output.h"
#include "platform/text.h"

namespace ringmarch {

namespace {

constexpr char Backspace = 8;
constexpr char Enter = 13;
constexpr char Escape = 27;
constexpr char Delete = 127;

double IdleElapsed(double now, double last) {
  return now < last ? now + 86400 - last : now - last;
}

bool InReopenWindow(double elapsed) {
  return (elapsed >= 50 && elapsed <= 55) || (elapsed >= 110 && elapsed <= 115);
}

// Seconds until the next idle-check boundary: the limit, or a re-open window.
double UntilIdleDue(Door& door, double elapsed) {
  const int limit = door.IdleLimit < 60 ? 300 : door.IdleLimit;
  double due = limit - elapsed;
  if (!door.session.LocalMode) {
    for (double edge : {50.0, 110.0})
      if (elapsed < edge) due = std::min(due, edge - elapsed);
    if (InReopenWindow(elapsed)) due = 0;
  }
  // The checks compare with "more than": wake just past the boundary.
  return due + 0.01;
}

void EraseLastCharacter(Door& door) {
  if (door.InputText.empty()) return;
  if (door.CursorCol > 1) {
    --door.CursorCol;
  } else if (door.CursorRow > 1) {
    --door.CursorRow;
    door.CursorCol = 80;
  }
  if (door.session.LocalDisplay) door.screen.writeAt(door.CursorRow, door.CursorCol, " ", 7, 0);
  if (!door.session.LocalMode) door.line.send("\x08 \x08");
  door.InputText.pop_back();
  door.screen.moveTo(door.CursorRow, door.CursorCol);
}

enum class Outcome { Continue, Ended, EndedAtLimit, EndedWithoutLineEnd };

// Answers up to this long end as their last key is typed; a longer field
// waits for Enter when it is full, so what the caller types on never
// answers the questions after it.
constexpr int SelfEndingLength = 2;

// True when the key is the Enter that belongs to the answer before it (see
// OwedEnter); any key from that side ends the wait for it.
bool TakesOwedEnter(OwedEnter& owed, char c) {
  const OwedEnter was = std::exchange(owed, OwedEnter::None);
  if (was == OwedEnter::None) return false;
  if (c == '\n') return true;
  if (c == Enter && was == OwedEnter::Enter) {
    owed = OwedEnter::LineFeed;
    return true;
  }
  return false;
}

// The door's beep: a BEL to the caller and the sysop's console.
void Beep(Door& door) {
  if (!door.session.LocalMode) door.line.send("\x07");
  door.screen.beep();
}

// Echoes a typed character and appends it; a full line wraps its last word.
Outcome EchoAndAppend(Door& door, char c, int maxLength, int fg, int bg, bool local) {
  const bool waitsForEnter = maxLength > SelfEndingLength;
  if (waitsForEnter && static_cast<int>(door.InputText.size()) >= maxLength) {
    Beep(door);  // the field is full: the key is dropped
    return Outcome::Continue;
  }
  door.RawText = true;
  PutText(door, std::string(1, c), Put{.fg = fg, .bg = bg});
  door.InputText += c;
  // A field of a given length is laid out to fit its line; ending it at the
  // line's end would hand the rest of the answer to the next question.
  if (door.CursorCol >= 80 && !waitsForEnter) {
    const auto blank = door.InputText.rfind(' ');
    if (blank != std::string::npos) {
      const std::string tail = door.InputText.substr(blank + 1);
      const int length = static_cast<int>(tail.size());
      door.RawText = true;
      PutText(door, std::string(tail.size(), ' '),
              Put{.fg = local ? 11 : fg, .bg = local ? 0 : bg, .col = door.CursorCol - length});
      NewLine(door, 1);
      door.RawText = true;
      PutText(door, tail, Put{.fg = fg, .bg = bg});
      return Outcome::EndedWithoutLineEnd;
    }
  }
  if (maxLength > 0 && !waitsForEnter && static_cast<int>(door.InputText.size()) >= maxLength)
    return Outcome::EndedAtLimit;
  return Outcome::Continue;
}

Outcome RemoteKey(Door& door, std::uint8_t b, int maxLength, int fg, int bg) {
  // Every key counts as the caller being there, Enter and backspace too.
  door.LastKeyTime = Now(door);
  if (TakesOwedEnter(door.callerOwesEnter, static_cast<char>(b))) return Outcome::Continue;
  if (b == Backspace || b == Delete) {
    EraseLastCharacter(door);
    return Outcome::Continue;
  }
  if (b == Enter) return Outcome::Ended;
  if (b >= 31 && b < Delete)
    return EchoAndAppend(door, static_cast<char>(b), maxLength, fg, bg, false);
  return Outcome::Continue;  // ESC, tab and the other control codes
}

Outcome LocalKey(Door& door, const Key& key, int maxLength, int fg, int bg) {
  door.LastKeyTime = Now(door);
  if (TakesOwedEnter(door.sysopOwesEnter, key.size() == 1 ? key[0] : '\0'))
    return Outcome::Continue;
  if (IsExtended(key)) {
    switch (key[1]) {
      case Scan::Up:
        door.session.TimeAdjust = static_cast<std::int16_t>(door.session.TimeAdjust - 5);
        CallUpdateStatus(door);
        break;
      case Scan::Down:
        door.session.TimeAdjust = static_cast<std::int16_t>(door.session.TimeAdjust + 5);
        CallUpdateStatus(door);
        break;
      // The level stops at the limits of its type; the drop-file writers
      // narrow it further where their field is smaller.
      case Scan::Left:
        if (door.session.SecurityLevel > std::numeric_limits<std::int32_t>::min())
          --door.session.SecurityLevel;
        CallUpdateStatus(door);
        break;
      case Scan::Right:
        if (door.session.SecurityLevel < std::numeric_limits<std::int32_t>::max())
          ++door.session.SecurityLevel;
        CallUpdateStatus(door);
        break;
      case Scan::Home:
        CallToggleStatusLegend(door);
        break;
      default:
        break;
    }
    return Outcome::Continue;
  }
  if (key.size() != 1) return Outcome::Continue;
  const auto c = static_cast<std::uint8_t>(key[0]);
  if (c == Escape) {
    if (!door.ChatActive) return Outcome::Continue;
    door.InputText = EscChar;
    return Outcome::EndedWithoutLineEnd;
  }
  if (c == Backspace || c == Delete) {
    EraseLastCharacter(door);
    return Outcome::Continue;
  }
  if (c == Enter) return Outcome::Ended;
  if (c >= 31 && c < Delete)
    return EchoAndAppend(door, static_cast<char>(c), maxLength, fg, bg, true);
  return Outcome::Continue;
}

}  // namespace

const std::string& GetInput(Door& door, int maxLength, double timeout, int fg, int bg) {
  door.InputText.clear();
  const int generation = ++door.inputGeneration;
  // The inactivity count goes on from the last key (or the visit's start):
  // a question asked again after its time-out must not give a caller who
  // has gone away a fresh limit.
  const double start = Now(door);

  Outcome outcome = Outcome::Continue;
  while (outcome == Outcome::Continue) {
    service(door);
    if (door.inputGeneration != generation) {
      // A handler (the sysop's chat) took input meanwhile: what was typed
      // here is gone from the screens, so this input starts again empty.
      door.InputText.clear();
      door.inputGeneration = generation;
    }
    if (!door.session.LocalMode && !door.line.carrier()) CallCarrierLost(door);
    IdleCheck(door, door.LastKeyTime);

    bool busy = false;
    if (!door.session.LocalMode) {
      if (auto b = ReadCallerByte(door)) {
        busy = true;
        outcome = RemoteKey(door, *b, maxLength, fg, bg);
        if (outcome == Outcome::EndedAtLimit) door.callerOwesEnter = OwedEnter::Enter;
        if (outcome != Outcome::Continue) break;
      }
    }
    if (!door.localKeys.empty()) {
      busy = true;
      Key key = door.localKeys.front();
      door.localKeys.pop_front();
      outcome = LocalKey(door, key, maxLength, fg, bg);
      if (outcome == Outcome::EndedAtLimit) door.sysopOwesEnter = OwedEnter::Enter;
      if (outcome != Outcome::Continue) break;
    }
    const double now = Now(door);
    if (timeout != 0 && now - start > std::fabs(timeout)) {
      // An Enter after a whole unanswered question is no longer the one
      // that belonged to the answer before it.
      door.callerOwesEnter = door.sysopOwesEnter = OwedEnter::None;
      door.InputText = "-1";
      return door.InputText;
    }
    if (busy) continue;
    double wait = UntilIdleDue(door, IdleElapsed(now, door.LastKeyTime));
    if (timeout != 0 && now >= start)
      wait = std::min(wait, std::fabs(timeout) - (now - start) + 0.01);
    WaitForActivity(door, wait);
  }
  if (outcome == Outcome::Ended || outcome == Outcome::EndedAtLimit) {
    if (door.NoNewlineOnce)
      door.NoNewlineOnce = false;
    else
      NewLine(door, 1);
  }
  return door.InputText;
}

std::optional<std::uint8_t> ReadCallerByte(Door& door) {
  CursorReportFilter& bytes = door.callerBytes;
  while (!bytes.ready()) {
    const auto b = door.line.readByte();
    if (!b) return std::nullopt;
    bytes.feed(*b);
  }
  return bytes.take();
}

void IdleCheck(Door& door, double lastKeyTime) {
  const double elapsed = IdleElapsed(Now(door), lastKeyTime);
  if (door.IdleLimit < 60) door.IdleLimit = 300;
  if (elapsed > door.IdleLimit) {
    NewLine(door, 2);
    PutText(door,
            "Keyboard timeout after" + SignedNumber(door.IdleLimit / 60) + "." +
                PlainNumber(door.IdleLimit % 60 * 100 / 60) + " minutes . . .",
            Put{.fg = 12, .beep = true, .newline = true, .centre = true});
    Pause(door, 3);
    CallDoorExit(door, ExitMode::ThankYou);
  }
  if (InReopenWindow(elapsed) && !door.session.LocalMode) {
    // Re-initialise the line in place rather than closing it: DTR stays up
    // and the BBS's own settings never come back in between, so the caller
    // stays on and his keys are not echoed by the tty meanwhile.
    ArmCarrier(door, false);
    Pause(door, 2);
    door.line.open(door.lineSettings);
    if (!door.line.carrier()) CallCarrierLost(door);
    ArmCarrier(door, true);
    door.session.LocalMode = false;
  }
}

namespace {

// The two pauses differ only in their texts and the closing blank-out.
void PauseForKey(Door& door, bool offerExit) {
  // A pause asks for Enter. One typed with the answer before it (there
  // before the pause is shown) is still that answer's; one typed later is
  // the pause's own, since callers who type one-key answers alone press
  // Enter at the pause that follows.
  service(door);
  if (!door.callerBytes.ready() && (door.session.LocalMode || !door.line.inputWaiting()))
    door.callerOwesEnter = OwedEnter::None;
  if (door.localKeys.empty()) door.sysopOwesEnter = OwedEnter::None;
  NewLine(door, 1);
  const int row = door.CursorRow, col = door.CursorCol;
  if (door.session.AnsiDetected) {
    if (offerExit) {
      PutText(door, std::string(20, ' ') + "Press <}ENTER}> to Continue or",
              Put{.fg = 12, .blink = true, .row = 23, .col = 1});
      PutText(door, "<}E}> to Exit", Put{.fg = 12, .blink = true});
    } else {
      PutText(door, std::string(27, ' ') + "Press <}ENTER}> to Continue",
              Put{.fg = 12, .blink = true, .row = 23, .col = 1});
    }
  } else {
    PutText(door,
            offerExit ? std::string(20, ' ') + "Press <ENTER> to Continue or <E> to Exit"
                      : std::string(27, ' ') + "Press <ENTER> to Continue",
            Put{.fg = 15, .newline = true});
  }
  door.NoNewlineOnce = true;
  GetInput(door, 1, 0, 10, 0);
  if (door.session.AnsiDetected) {
    if (offerExit)
      PutText(door, std::string(65, ' '), Put{.fg = 12, .row = 23, .centre = true});
    else
      PutText(door, std::string(55, ' '), Put{.fg = 12, .row = 23, .col = 1});
    door.CursorRow = row;
    door.CursorCol = col;
  }
}

}  // namespace

void PressEnter(Door& door) {
  PauseForKey(door, false);
}
void PressEnterOrExit(Door& door) {
  PauseForKey(door, true);
}

}  // namespace ringmarch
