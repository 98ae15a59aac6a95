// The instructions PLAYER.HLP, whatever the sysop put in them (any bytes,
// any length of line, ANSI or not), shown page by page to the end.
//
// Input: one byte of choices, then the file.
#include "door/draw.h"
#include "fuzz_support.h"
#include "platform/failure.h"

using namespace ringmarch;
using namespace ringmarch::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 16384) return 0;
  const std::uint8_t choice = data[0];
  ClearWorkDir();
  WriteFile(choice & 1 ? "player.hlp" : "PLAYER.HLP", AsText(data + 1, size - 1));

  FuzzDoor d;
  if (choice & 2) d.door.session.AnsiDetected = false;
  if (choice & 4) d.door.session.ColourOn = false;
  d.line.receive(std::string(choice >> 3, '\r'));
  try {
    std::string name = "PLAYER.HLP";
    ShowFile(d.door, name, {.pauseAtEnd = true, .clearFirst = true});
  } catch (const VisitEnd&) {
  } catch (const DoorFailure&) {
  }
  Check(d.door.CursorRow >= 1 && d.door.CursorRow <= 25, "the cursor row left the screen");
  Check(d.door.CursorCol >= 1 && d.door.CursorCol <= 80, "the cursor column left the screen");
  return 0;
}
