/*
 * Sets up a Door on the doubles and in a temporary directory that lives as long as the fixture.
 * The caller kind becomes session flags at construction, so a test can run door code at once.
 * Tests then write input files and compare screen rows.
 */
#include "door_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "platform/text.h"

namespace ringmarch {

namespace {

std::filesystem::path MakeTempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto p = base / ("ringmarch-test-" + std::to_string(rd()));
    // False means the name is already taken, so another number is drawn; other errors throw.
    if (std::filesystem::create_directory(p)) return p;
  }
}

}  // namespace

// door is declared last, so everything it is given here has already been built.
TestDoor::TestDoor(Caller caller, FakeClock c)
    : clock(std::move(c)), dir(MakeTempDir()), door(screen, console, line, clock, random, dir) {
  DoorSession& s = door.session;
  s.LocalMode = caller == Caller::Local;
  s.AnsiDetected = caller != Caller::Plain;
  s.ColourOn = caller == Caller::AnsiColour || caller == Caller::Local;
  s.LocalDisplay = true;
  s.BaudRate = caller == Caller::Local ? "LOCAL" : "19200";
  door.IdleLimit = 240;
  door.LastKeyTime = clock.now().secondsSinceMidnight;  // the visit starts now, as DoorInit has it
  screen.setScrollArea(1, 23);
}

TestDoor::~TestDoor() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

std::string TestDoor::row(int r) const {
  return TrimRight(screen.rowText(r));
}

void TestDoor::expectRows(std::initializer_list<std::string> expected, int firstRow) const {
  int r = firstRow;
  for (const auto& want : expected) {
    EXPECT_EQ(row(r), TrimRight(want)) << "row " << r;
    ++r;
  }
}

void TestDoor::writeFile(const std::string& name, const std::string& bytes) const {
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

}  // namespace ringmarch
