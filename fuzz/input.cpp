// The caller's input layer with the sysop's keys: whatever the caller sends
// and the sysop presses, meanwhile or in between, every input ends (the
// virtual clock runs the time-outs and the idle limit), holds no more than
// its limit and no control codes but the sysop's ESC, and the cursor stays on the screen.
//
// Input: the length limit, the time-out choice, then events a quarter of a
// second apart: 0xFF and a byte, a sysop's function key; 0xFE and a byte,
// a key the sysop types; 0xFD, the caller hangs up; any other byte, the
// caller's. F5 (the shell) is left out: it would start a real shell.
#include <algorithm>

#include "door/events.h"
#include "door/guards.h"
#include "door/input.h"
#include "fuzz_support.h"
#include "platform/failure.h"
#include "platform/text.h"

using namespace ringmarch;
using namespace ringmarch::fuzz;

namespace {

constexpr char kSysopKeys[] = {Scan::F3,    Scan::F4,   Scan::F7,  Scan::F8,   Scan::F9,
                               Scan::F10,   Scan::Home, Scan::Up,  Scan::Down, Scan::Left,
                               Scan::Right, Scan::AltX, Scan::AltN};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096) return 0;
  const int maxLength = data[0] % 40;
  const double timeout = data[1] & 1 ? 30 : 0;
  ClearWorkDir();

  FuzzDoor d;
  Door& door = d.door;
  InstallGuards(door);
  door.hooks.exit = [](Door&, ExitMode) { throw VisitEnd{0}; };
  DoorSession& s = door.session;
  s.Kind = DropFileKind::DoorSys;
  s.DropFileName = s.DropFilePath = (WorkDir() / "DOOR.SYS").string();
  s.DoorTitle = "Ringmarch";
  s.BbsName = "Test BBS";
  s.UserName = "JOHN SMITH";
  s.MinutesAllowed = static_cast<std::int16_t>(1 + data[1] / 8);
  s.NodeNumber = 1;
  s.DoorStartMinute = static_cast<std::int16_t>(MinuteOfDay(d.clock.now()));
  s.CallStartMinute = s.DoorStartMinute;
  if (data[1] & 2) s.PcBoardRecord = std::string(128, ' ');
  if (data[1] & 4) s.Kind = DropFileKind::PcBoard;
  if (data[1] & 8) {
    s.LocalMode = true;
    s.BaudRate = "LOCAL";
  }
  ArmKeys(door);
  ArmTimer(door);
  ArmCarrier(door, true);

  double when = 0.25;
  for (std::size_t i = 2; i < size; ++i, when += 0.25) {
    const std::uint8_t b = data[i];
    if ((b == 0xFF || b == 0xFE) && i + 1 < size) {
      const std::uint8_t k = data[++i];
      const Key key = b == 0xFF ? ExtendedKey(kSysopKeys[k % std::size(kSysopKeys)])
                                : Key(1, static_cast<char>(k));
      d.clock.at(when, [&d, key] { d.console.type(key); });
    } else if (b == 0xFD) {
      d.clock.at(when, [&d] { d.line.hangUp(); });
    } else {
      d.clock.at(when, [&d, b] { d.line.receive(std::string(1, static_cast<char>(b))); });
    }
  }

  try {
    for (int n = 0; n < 16; ++n) {
      const std::string& got = GetInput(door, maxLength, timeout, 15, 0);
      if (got != "-1" && maxLength > 0)
        Check(got.size() <= static_cast<std::size_t>(maxLength), "an input over its limit");
      // Codes from 31 up are typed; ESC alone is the sysop ending his chat.
      Check(
          got == EscChar || std::none_of(got.begin(), got.end(),
                                         [](char c) { return static_cast<unsigned char>(c) < 31; }),
          "a control character in an input");
      Check(door.CursorRow >= 1 && door.CursorRow <= 25, "the cursor row left the screen");
      Check(door.CursorCol >= 1 && door.CursorCol <= 80, "the cursor column left the screen");
    }
  } catch (const VisitEnd&) {
  } catch (const DoorFailure&) {
  }
  return 0;
}
