#include "door/errors.h"

#include "door/events.h"
#include "door/notices.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ringmarch {

namespace {

struct ErrorEntry {
  int code;
  const char* text;
};
constexpr ErrorEntry kErrors[] = {
    {1, "NEXT without FOR"},    {2, "Syntax Error"},           {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},         {5, "Illegal Function Call"},  {6, "Overflow"},
    {7, "Out of Memory"},       {9, "Subscript out of range"}, {10, "Duplicate Definition"},
    {11, "Division by Zero"},   {13, "Type Mismatch"},         {14, "Out of String Space"},
    {24, "Device Timeout"},     {26, "FOR without NEXT"},      {29, "WHILE without WEND"},
    {30, "WEND without WHILE"}, {50, "FIELD overflow"},        {52, "Bad File Number"},
    {53, "File not found"},     {54, "Bad File Mode"},         {55, "File already OPEN"},
    {57, "Device I/O Error"},   {58, "File Already Exists"},   {61, "Disk Full"},
    {62, "Input Past End"},     {63, "Bad record number"},     {64, "Bad file name"},
    {68, "Device unavailable"}, {70, "Permission denied"},     {75, "Path/File access error"},
    {76, "Path not found"},
};

// The location the trap logs: there is no BASIC line number to give.
constexpr int NoLineNumber = 0;

}  // namespace

std::string ErrorText(int code) {
  for (const auto& e : kErrors)
    if (e.code == code) return e.text;
  return "Undefined error";
}

std::string ErrorLogLine(int code, int location, const LocalTime& when) {
  return "Hatchwork: ERROR # " + ListNumber(code) + " in Line" + ListNumber(location) + " ON " +
         DateText(when) + " AT " + TimeText(when);
}

void ReportFatalError(Door& door, int code) {
  // Nothing may interrupt the trap, and nothing more reaches the caller.
  DisarmAll(door);
  Screen& scr = door.screen;
  const int row = scr.row(), col = scr.col();
  scr.setScrollArea(1, 23);
  scr.moveTo(row, col);
  scr.setColour(12 + 16, 0);
  scr.beep();
  scr.newLine();
  scr.print(ErrorText(code));
  scr.setColour(15, 0);
  scr.print("  Aborting.......");
  scr.newLine();
  if (door.trapShowsCaller && !door.session.LocalMode) {
    // In plain text: the failure may come before the caller's terminal is
    // known to take ANSI.
    try {
      door.line.send(CrLf + ErrorText(code) + "  Aborting......." + CrLf);
    } catch (...) {
      // A line that is gone takes nothing more.
    }
  }
  // The waits are for the sysop to read the screen; without a console
  // nobody would, and the BBS waits for its node.
  if (door.consolePresent) Pause(door, 2, true);
  scr.beep();
  const std::string line = ErrorLogLine(code, NoLineNumber, door.clock.now());
  // Without a console stderr is the only place the failure is told at
  // once, and the only one left when the log cannot be written.
  if (!door.consolePresent) SysopLine(line);
  try {
    AppendToFile(ResolvePath(door.workDir / "HWKLIB.ERR"), line + "\r\n");
  } catch (...) {
    // A log that cannot be written ends the program without its line.
  }
  door.console.draw(scr);
  throw VisitEnd{1};
}

void ReportFatalError(Door& door, const DoorFailure& failure) {
  door.trapShowsCaller = door.trapShowsCaller || failure.callerSees;
  ReportFatalError(door, failure.code);
}

void HandleRunTimeError(Door& door, const DoorFailure& failure) {
  door.trapShowsCaller = door.trapShowsCaller || failure.callerSees;
  HandleRunTimeError(door, failure.code);
}

void HandleRunTimeError(Door& door, int code) {
  DisarmAll(door);
  Screen& scr = door.screen;
  scr.setScrollArea(1, 25);
  scr.setColour(7, 0);
  scr.clear();
  scr.setScrollArea(1, 23);
  scr.writeAt(8, 15, "ERROR!", 12, 0);
  if (door.consolePresent) Pause(door, 5, true);
  ReportFatalError(door, code);
}

}  // namespace ringmarch
