/*
 * Checks the terminal output byte for byte on the caller's line and cell by cell on the sysop's
 * screen. Each test builds a TestDoor for one kind of caller, makes the output calls, then
 * compares what was sent, what the screen holds and where the door's cursor ended. Reading sent()
 * also empties the record of writes, so a later check in the same test sees just what came after
 * it. The ANSI probe is run against input scheduled on the test clock.
 */
#include "door/output.h"

#include <gtest/gtest.h>

#include "door/input.h"
#include "door_fixture.h"

using namespace ringmarch;

namespace {

// A std::string rather than a bare literal, so that E + "..." concatenates.
const std::string E = "\x1b";

TEST(PutText, HighlightPairShowsInItsColourWithAResetAfter) {
  TestDoor t;
  PutText(t.door, "Press <}ENTER}> to Continue", Put{.fg = 12, .row = 5, .col = 3});
  EXPECT_EQ(t.sent(), E + "[5;3f" + E + "[1;31;40mPress <" + E + "[1;37;40mENTER" + E + "[0m" + E +
                          "[1;31;40m> to Continue");
  // The sysop's screen shows the same, braces left out, in the same colours.
  EXPECT_EQ(t.row(5), "  Press <ENTER> to Continue");
  // "Press <" fills columns 3 to 9 and ENTER 10 to 14, which puts ">" in column 15: the braces
  // take up no cell.
  EXPECT_EQ(t.screen.cell(5, 3).fg, 12);
  EXPECT_EQ(t.screen.cell(5, 10).fg, 15);
  EXPECT_EQ(t.screen.cell(5, 15).fg, 12);
}

TEST(PutText, StarInFrontSelectsTheDimColour) {
  TestDoor t;
  const auto used = PutText(t.door, "*@cyan@", Put{.row = 1, .col = 1});
  // With no text ahead of the pair, no base colour is sent before the highlight. The base after
  // the reset is sent even though no text follows it, so the caller's terminal is left in the base
  // colour.
  EXPECT_EQ(t.sent(), E + "[1;1f" + E + "[0;36;40mcyan" + E + "[0m" + E + "[1;37;40m");
  EXPECT_EQ(used.fg, 3);
  EXPECT_EQ(t.row(1), "cyan");
  EXPECT_EQ(t.screen.cell(1, 1).fg, 3);
}

struct DelimiterCase {
  const char* text;
  const char* shown;  // what the caller sees of it, colours aside
};

TEST(PutText, OnlyTheFirstDelimiterThatOccursTwiceIsTreated) {
  const DelimiterCase cases[] = {
      {"one @ sign", "one @ sign"},            // unpaired: printed as is
      {"^red^ and @cyan@", "^red^ and cyan"},  // "@" is tried before "^"
      {"a @b@ c @d@", "a b c @d@"},            // only one pair per text
      {"~x~ `y`", "x `y`"},
  };
  for (const auto& c : cases) {
    // With colour off PutText sends the plain form of the text, so the expected bytes are just the
    // cursor position and the visible characters.
    TestDoor t(Caller::AnsiNoColour);
    PutText(t.door, c.text, Put{.row = 2, .col = 1});
    EXPECT_EQ(t.sent(), E + "[2;1f" + c.shown) << c.text;
    EXPECT_EQ(t.row(2), c.shown) << c.text;
  }
}

TEST(PutText, RawTextPrintsDelimitersAndIsClearedAfterwards) {
  TestDoor t(Caller::AnsiNoColour);
  t.door.RawText = true;
  PutText(t.door, "@x@", Put{.row = 1, .col = 1});
  EXPECT_EQ(t.sent(), E + "[1;1f@x@");
  EXPECT_FALSE(t.door.RawText);
  // RawText lasts for one call, so the same text now loses its delimiters.
  PutText(t.door, "@x@", Put{.row = 1, .col = 1});
  EXPECT_EQ(t.sent(), E + "[1;1fx");
}

TEST(PutText, CursorColumnCountsDelimitersAndStars) {
  TestDoor t;
  PutText(t.door, "ab*@cde@fg", Put{.row = 4, .col = 11});
  // The text has 10 characters as passed, so the column goes from 11 to 21, although just 7 of
  // them are visible.
  EXPECT_EQ(t.door.CursorCol, 21);
  EXPECT_EQ(t.door.CursorRow, 4);
  PutText(t.door, std::string(100, 'x'), Put{.col = 1});
  // 1 + 100 = 101 is cut back to the last column, 80.
  EXPECT_EQ(t.door.CursorCol, 80);
}

TEST(PutText, RowsAndColumnsAreClamped) {
  struct Case {
    int row, col, startCol, wantRow, wantCol;
  } cases[] = {
      {30, 5, 1, 23, 5},  // row past 23
      {3, 0, 17, 3, 17},  // column 0 keeps the current one
      {3, 95, 1, 3, 80},  // column past 80
      {-4, -9, 1, 1, 1},
  };
  // Zero means "keep the cursor", but negative values are taken as given and then clamped, so -4
  // and -9 both become 1. An empty text still sends the position and the base colour.
  for (const auto& c : cases) {
    TestDoor t;
    t.door.CursorCol = c.startCol;
    PutText(t.door, "", Put{.row = c.row, .col = c.col});
    EXPECT_EQ(t.sent(), E + "[" + std::to_string(c.wantRow) + ";" + std::to_string(c.wantCol) +
                            "f" + E + "[1;37;40m")
        << c.row << "," << c.col;
  }
}

TEST(PutText, CentringCountsEveryCharacterAsPassed) {
  TestDoor t;
  PutText(t.door, std::string(33, 'x'), Put{.row = 1, .centre = true});
  // (80 - 33) / 2 = 23.5, truncated to 23. The six characters compared are ESC, the bracket, the
  // row, the semicolon and the two digits of the column.
  EXPECT_EQ(t.sent().substr(0, 6), E + "[1;23");
  PutText(t.door, "Thank you for using ^Ringmarch^", Put{.row = 2, .centre = true});
  // 31 characters with the carets: (80 - 31) / 2 = 24.
  EXPECT_EQ(t.sent().substr(0, 6), E + "[2;24");
}

TEST(PutText, OutOfRangeColoursAreReplacedAndHandedBack) {
  TestDoor t;
  // Colours out of range fall back to the defaults, not to the nearest valid value: background 9
  // becomes 0, not 7.
  const auto used = PutText(t.door, "x", Put{.fg = 22, .bg = 9, .row = 1, .col = 1});
  EXPECT_EQ(used.fg, 15);
  EXPECT_EQ(used.bg, 0);
  EXPECT_EQ(t.sent(), E + "[1;1f" + E + "[1;37;40mx");
}

TEST(PutText, WithoutColourEverythingIsBrightWhiteOnBlack) {
  TestDoor t(Caller::AnsiNoColour);
  const auto used = PutText(t.door, "a^b^c", Put{.fg = 2, .bg = 4, .row = 1, .col = 1});
  EXPECT_EQ(t.sent(), E + "[1;1fabc");
  // The caret pair would select 12; without colour the highlight is forced to 15 like the rest.
  EXPECT_EQ(used.fg, 15);
  EXPECT_EQ(t.screen.cell(1, 2).fg, 15);
  EXPECT_EQ(t.screen.cell(1, 2).bg, 0);
}

TEST(PutText, BlinkChangesTheIntensityDigitAndResetsAfterTheLineEnd) {
  TestDoor t;
  const auto used =
      PutText(t.door, "go", Put{.fg = 12, .blink = true, .row = 1, .col = 1, .newline = true});
  EXPECT_EQ(t.sent(), E + "[1;1f" + E + "[5;31;40mgo\r\n" + E + "[0m");
  // 12 plus 16 for blinking.
  EXPECT_EQ(used.fg, 28);
  EXPECT_TRUE(t.screen.cell(1, 1).blink);
}

TEST(PutText, BlinkWithAPairBlinksOnlyTheHighlight) {
  TestDoor t;
  const auto used = PutText(t.door, "<}E}>", Put{.fg = 12, .blink = true, .row = 1, .col = 1});
  EXPECT_EQ(t.sent(), E + "[1;1f" + E + "[1;31;40m<" + E + "[5;37;40mE" + E + "[0m" + E +
                          "[1;31;40m>" + E + "[0m");
  // The highlight's 15 plus 16 is reported, not the base colour 12, because a pair was found.
  EXPECT_EQ(used.fg, 31);
  EXPECT_FALSE(t.screen.cell(1, 1).blink);
  EXPECT_TRUE(t.screen.cell(1, 2).blink);
}

TEST(PutText, EachCallReachesTheCallerInOneWrite) {
  TestDoor t;
  PutText(t.door, "x", Put{.blink = true, .beep = true, .row = 23, .newline = true});
  ASSERT_EQ(t.line.writes().size(), 1u);
  // A line end on row 23 takes the cursor to 24, so a second one is added to scroll the caller's
  // terminal and the row returns to 23. The bell goes before both and the blink reset after them,
  // all in the same write.
  EXPECT_EQ(t.line.writes()[0], E + "[23;1f" + E + "[5;37;40mx\x07\r\n\r\n" + E + "[0m");
}

TEST(PutText, CaseConversionChangesTheCallersText) {
  TestDoor t;
  std::string name = "Mad Dog";
  // A std::string variable selects the overload taking a reference, so the conversion is written
  // back to it. A literal would go through the string_view overload, where just a copy changes.
  PutText(t.door, name, Put{.textCase = TextCase::Upper});
  EXPECT_EQ(name, "MAD DOG");
  PutText(t.door, name, Put{.textCase = TextCase::Lower});
  EXPECT_EQ(name, "mad dog");
}

TEST(PutText, PlainTerminalGetsNoEscapesAtAll) {
  TestDoor t(Caller::Plain);
  PutText(t.door, "Hello @there@", Put{.fg = 12, .blink = true, .row = 5, .col = 9});
  NewLine(t.door, 1);
  ClearScreen(t.door);
  // Position, colours and the blink reset are all left out, yet the highlight delimiters are still
  // removed. Clearing falls back to a form feed.
  EXPECT_EQ(t.sent(), "Hello there\r\n\x0c");
}

TEST(PutText, LocalVisitSendsNothingButDrawsTheScreen) {
  TestDoor t(Caller::Local);
  PutText(t.door, "hi", Put{.row = 2, .col = 2, .newline = true});
  ClearScreen(t.door);
  EXPECT_EQ(t.line.writes().size(), 0u);
  PutText(t.door, "there", Put{.row = 3, .col = 4});
  EXPECT_EQ(t.row(3), "   there");
}

TEST(PutText, DisplayOffLeavesTheSysopsScreenAlone) {
  TestDoor t;
  t.door.session.LocalDisplay = false;
  PutText(t.door, "secret", Put{.row = 1, .col = 1});
  EXPECT_EQ(t.row(1), "");
  EXPECT_EQ(t.sent(), E + "[1;1f" + E + "[1;37;40msecret");
}

TEST(NewLine, AtRow23SendsTwoLineEndsAndStaysThere) {
  TestDoor t;
  t.door.CursorRow = 22;
  t.door.CursorCol = 40;
  NewLine(t.door, 2);
  // From row 22 the first line end reaches row 23; the second would reach 24 and therefore counts
  // double, which makes three in all.
  EXPECT_EQ(t.sent(), "\r\n\r\n\r\n");
  EXPECT_EQ(t.door.CursorRow, 23);
  EXPECT_EQ(t.door.CursorCol, 1);
  NewLine(t.door, 0);
  // A count below 1 returns before anything is sent.
  EXPECT_EQ(t.line.writes().size(), 0u);
}

TEST(ClearScreen, ClearsBothScreensAndRepaintsTheStatusRows) {
  TestDoor t;
  int statusUpdates = 0;
  t.door.hooks.updateStatus = [&](Door&) { ++statusUpdates; };
  PutText(t.door, "old", Put{.row = 10, .col = 10});
  // Discards the bytes of "old", so that the next check sees ClearScreen's output alone.
  t.sent();
  ClearScreen(t.door);
  EXPECT_EQ(t.sent(), AnsiClearSeq);
  EXPECT_EQ(t.row(10), "");
  EXPECT_EQ(t.screen.cell(24, 1).bg, 7);
  EXPECT_EQ(t.screen.cell(25, 80).bg, 7);
  EXPECT_EQ(t.screen.scrollBottom(), 23);
  EXPECT_EQ(statusUpdates, 1);
  EXPECT_EQ(t.door.CursorRow, 1);
  EXPECT_EQ(t.door.CursorCol, 1);
}

// The probe ends as soon as a whole cursor report is in; two seconds are
// only for terminals that never answer. A "[" within them still means ANSI,
// and the rest of a report, however late, is not typed into the game.
// Whatever the caller sends meanwhile, however fast and for however long,
// the probe ends at its deadline, never spins, and keeps only the few bytes
// a report needs.
TEST(DetectAnsi, AReportEndsTheProbeAndABracketWithinTwoSecondsMeansAnsi) {
  // A flood of bytes the game's questions ignore, at a megabyte a second
  // from the first moment until 3 s, well past the deadline.
  constexpr double FloodRate = 1e6, FloodEnd = 3.0;
  // `ends` is the time on the test clock at which the probe must return. In the report split
  // across the deadline, the bracket at 1.5 s already settles ANSI, but the probe still waits out
  // its two seconds for the missing end. The flood with a report in it ends at 0.0 because its 10
  // bytes take about 10 microseconds at the flood's rate, well inside the tolerance of 0.01.
  struct Case {
    const char* name;
    std::vector<std::pair<double, std::string>> answer;  // when, what
    bool ansi;
    double ends;
    std::string flood = {};  // sent over and over from the first moment
  } cases[] = {
      {"a report", {{1.0, "\x1b[24;80R"}}, true, 1.0},
      {"a report in pieces", {{0.5, "\x1b[2"}, {1.0, "4;80R"}}, true, 1.0},
      {"a report and more", {{0.5, "\x1b[24;80Rxyz"}}, true, 0.5},
      {"a bracket only", {{1.0, "\x1b[24"}}, true, 2 * DoorSecond},
      {"a report across the two seconds", {{1.5, "\x1b[24;"}, {3.0, "80R"}}, true, 2 * DoorSecond},
      {"nothing", {}, false, 2 * DoorSecond},
      {"a late report", {{3.0, "\x1b[24;80R"}}, false, 2 * DoorSecond},
      {"a key typed during the probe", {{0.5, "x"}}, false, 2 * DoorSecond},
      {"a key typed during the probe, then a report",
       {{0.5, "x"}, {1.0, "\x1b[24;80R"}},
       true,
       1.0},
      {"a flood from the first moment", {}, false, 2 * DoorSecond, "\x01\x02\t"},
      {"a flood with a report in it", {}, true, 0.0, "\x01\x02\x1b[24;80R"},
      {"a flood of a report's beginning", {}, true, 2 * DoorSecond, "\x1b[24;"},
  };
  for (const auto& c : cases) {
    TestDoor t(Caller::Plain);
    // Input from before the probe has to be flushed; if it survived, the final question would read
    // it instead of "n".
    t.line.receive("typed ahead");
    // The callback runs later, so it copies the bytes by init-capture; a structured binding cannot
    // be captured by plain name before C++20.
    for (const auto& [when, bytes] : c.answer)
      t.clock.at(when, [&t, bytes = bytes] { t.line.receive(bytes); });
    if (!c.flood.empty()) t.line.flood(c.flood, t.clock, FloodRate, FloodEnd);
    DetectAnsi(t.door);
    EXPECT_EQ(t.door.session.AnsiDetected, c.ansi) << c.name;
    EXPECT_NEAR(t.clock.monotonic(), c.ends, 0.01) << c.name;
    EXPECT_EQ(t.sent(), E + "[6n") << c.name;
    // The probe waited for the caller rather than looking again and again.
    EXPECT_LE(t.clock.waits(), 8) << c.name;
    // Two seconds of flood are about two million bytes, so this fails if the probe keeps what it
    // reads.
    EXPECT_LE(t.door.callerBytes.bytesHeld(), 64u) << c.name;
    // Nothing of the answer is left for the game.
    if (c.flood.empty()) {
      EXPECT_FALSE(t.line.inputWaiting()) << c.name;
    } else {
      // The flood outlasts the probe, so waiting input is no error here. The clock is moved to the
      // flood's end before the key is sent.
      t.clock.advance(FloodEnd - t.clock.monotonic());  // the flood is over
    }
    // The key comes after the last scheduled piece, at 3 s. A late "80R" or a whole late report
    // must therefore be swallowed on the way for GetInput to return "n".
    t.clock.at(5.0, [&t] { t.line.receive("n"); });
    EXPECT_EQ(GetInput(t.door, 1, 0, 15, 0), "n") << c.name;
  }
}

TEST(DetectAnsi, LocalVisitIsAnsiWithoutAsking) {
  TestDoor t(Caller::Local);
  // Cleared first, so that a true result can come only from DetectAnsi.
  t.door.session.AnsiDetected = false;
  DetectAnsi(t.door);
  EXPECT_TRUE(t.door.session.AnsiDetected);
  EXPECT_EQ(t.line.writes().size(), 0u);
}

}  // namespace
