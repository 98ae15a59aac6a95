// The door's one context object: the caller's session, the terminal state
// every screen shares, the event state, and the platform seams. Created once
// in main (or in a test over doubles) and passed to every operation.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "door/session.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/line.h"
#include "platform/random.h"
#include "platform/screen.h"

namespace ringmarch {

// Ends the visit and the program; caught only in main (or a test). DoorExit
// throws it with status 0 once the drop file is written back. Endings
// without a write-back throw it with status 1: the error trap, and start-up
// that cannot go on (no configuration named, a local visit without the
// sysop's terminal, a drop file the readers cannot use).
struct VisitEnd {
  int exitCode = 0;
};

// The Enter a caller types after an answer that ended by itself (its length
// limit) still belongs to that answer: what of it may yet come, on the side
// that typed the answer.
enum class OwedEnter : unsigned char {
  None,
  Enter,     // CR, LF or CR LF
  LineFeed,  // the LF of a CR LF whose CR came
};

// How DoorExit ends a visit, each way with the letter it is known by.
enum class ExitMode : char {
  ThankYou = 'Y',  // the thank-you lines, then back to the BBS
  Goodbye = 'G',   // minutes used and thanks for calling, then hang up
  Silent = 'N',    // nothing more to the caller (the carrier is gone)
};

// Where the handlers of the sysop keys, the time check and the carrier watch
// plug in. An empty hook does nothing, except `exit`, whose default ends the
// visit without write-back.
struct DoorHooks {
  std::function<void(struct Door&, const Key&)> trappedKey;  // F3..F10, Alt-X, Alt-N
  std::function<void(struct Door&)> timeCheck;               // every 30 seconds
  std::function<void(struct Door&)> carrierEvent;            // the line's carrier-loss event
  std::function<void(struct Door&)> carrierLost;             // the input loop's polled check
  std::function<void(struct Door&)> updateStatus;            // rows 24-25 and time accounts
  std::function<void(struct Door&)> toggleStatusLegend;
  std::function<void(struct Door&, ExitMode)> exit;  // DoorExit; must not return
};

// Event state: what is armed, what is running (a handler's own event is held
// back while it runs), and when the time check is next due.
struct DoorEvents {
  bool keysArmed = false;
  bool timerArmed = false;
  bool carrierArmed = false;
  bool chatKeyEnabled = true;  // F10 is off while chatting or with the display off
  bool keyBusy = false;
  bool timerBusy = false;
  bool carrierBusy = false;
  bool exiting = false;           // DoorExit or the error trap has begun: nothing more is serviced
  std::vector<char> runningKeys;  // scan codes whose handler is running
  std::deque<Key> heldKeys;       // trapped keys that arrived while their handler ran
  double nextTimeCheck = 0;       // monotonic seconds
};

constexpr double TimeCheckInterval = 30.0;

struct Door {
  Door(Screen& theScreen, Console& theConsole, Line& theLine, Clock& theClock, Random& theRandom,
       std::filesystem::path gameDir = ".")
      : screen(theScreen),
        console(theConsole),
        line(theLine),
        clock(theClock),
        random(theRandom),
        workDir(std::move(gameDir)) {}

  Screen& screen;
  Console& console;
  Line& line;
  Clock& clock;
  Random& random;
  std::filesystem::path workDir;  // where the game's own files live
  bool consolePresent = false;    // a sysop's terminal is attached (else errors go to stderr too)
  bool terminalMissing = false;   // no terminal for a console (not --no-console): no local visit
  bool trapShowsCaller = false;   // the error trap sends its message to the caller too
  // The device the serial line opens when --port named it; empty: the drop
  // file's COM1..COM4. Unset where the caller is on no serial port of the
  // door's choosing (--stdio, --connect): no stderr line names a device.
  std::optional<std::string> serialPort;

  DoorSession session;

  // Terminal state shared by every screen.
  int CursorRow = 1;  // 1..23
  int CursorCol = 1;  // 1..80
  bool RawText = false;
  std::string InputText;
  bool NoNewlineOnce = false;  // the next input ends without a line end of its own (a pause)
  double LastKeyTime = 0;      // seconds since midnight
  int IdleLimit = 0;           // seconds
  bool ChatActive = false;     // the sysop is chatting: ESC ends his input
  bool StatusLegend = false;

  LineSettings lineSettings;  // as the line was opened, for re-opening it
  // Puts the line a DOOR32.SYS names (comm type, descriptor) in place of the
  // one built at start-up, before it is opened; throws DoorFailure when that
  // descriptor cannot be the line. Empty where the command line chose the
  // line (--port, --stdio).
  std::function<void(int commType, int handle)> useInheritedLine;
  OwedEnter callerOwesEnter = OwedEnter::None;  // the caller's line
  OwedEnter sysopOwesEnter = OwedEnter::None;   // the local keyboard
  int inputGeneration = 0;  // counts GetInput calls: tells an input a chat interrupted
  int IrqOverride = 0;      // the command line's "/N"
  // The sysop's names from the configuration's lines 3 and 4 (the session's
  // SysopFirstName and SysopLastName are DORINFOx.DEF's).
  std::string ConfigSysopFirstName, ConfigSysopLastName;
  std::filesystem::path ConfigFile;  // the configuration file as opened
  struct PendingError {
    int code = 0;
    int location = 0;
  };
  std::optional<PendingError> pendingError;  // logged by DoorExit when still set

  // The caller's bytes on their way in, late answers to the ANSI probe
  // taken out (ReadCallerByte).
  CursorReportFilter callerBytes;

  DoorEvents events;
  DoorHooks hooks;
  std::deque<Key> localKeys;  // the sysop's keys not trapped, waiting for input

  // Services the events while a shared file's lock is held by another node
  // (DoorInit installs it; last, so it goes before the rest of the door).
  // A copy of the door starts without one: the hook serves its own door.
  struct LockWaitSlot {
    std::optional<LockWaitHook> hook;
    LockWaitSlot() = default;
    LockWaitSlot(const LockWaitSlot&) {}
    LockWaitSlot& operator=(const LockWaitSlot&) { return *this; }
  } lockWait;
};

// Fixed texts of the terminal.
inline const std::string EscChar = "\x1b";
inline const std::string CrLf = "\r\n";
inline const std::string AnsiClearSeq = "\x1b[1;37;40m\x1b[2J";

}  // namespace ringmarch
