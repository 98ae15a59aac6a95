// The configuration file and the command tail: any four lines (or fewer)
// and any tail give a trimmed configuration path, an interrupt line of one
// digit, trimmed names and a drop-file path the kind is judged by.
//
// Input: the command tail, a NUL, then the configuration file.
#include "door/lifecycle.h"
#include "dropfile/getsys.h"
#include "fuzz_support.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

using namespace ringmarch;
using namespace ringmarch::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  const auto parts = SplitAtNul(AsText(data, size), 2);
  const CommandTail tail = ParseCommandTail(parts[0]);
  Check(tail.irq >= 0 && tail.irq <= 9, "an interrupt line of more than a digit");
  Check(tail.configPath == Trim(tail.configPath), "the configuration path is not trimmed");
  Check(tail.configPath.size() <= parts[0].size(), "the configuration path grew");
  if (tail.irq == 0)
    Check(tail.configPath == Trim(parts[0]) || TrimRight(parts[0]).ends_with("/0"),
          "the tail lost more than the switch");

  ClearWorkDir();
  WriteFile("ring.cfg", parts[1]);
  FuzzDoor d;
  try {
    ReadConfiguration(d.door, (WorkDir() / (size % 2 ? "RING.CFG" : "ring.cfg")).string());
  } catch (const DoorFailure& f) {
    Check(f.code == 62, "a configuration failed with another code");
    Check(SplitLines(parts[1]).size() < 4, "a configuration of four lines was refused");
    return 0;
  }
  const DoorSession& s = d.door.session;
  Check(SplitLines(parts[1]).size() >= 4, "a short configuration was taken");
  Check(s.DropFileName == Trim(s.DropFileName), "the drop file's name is not trimmed");
  Check(s.DropFilePath == ToUpper(s.DropFileName), "the drop file's path is not its name");
  Check(s.BbsName == Trim(s.BbsName), "the BBS's name is not trimmed");
  Check(s.SysopFullName == d.door.ConfigSysopFirstName + " " + d.door.ConfigSysopLastName,
        "the sysop's full name");
  if (const auto kind = RecogniseDropFile(s.DropFilePath))
    Check(RecogniseDropFile(s.DropFilePath) == kind, "the kind is not judged alike");
  return 0;
}
