/*
 * Checks the hold numbers, names and menu from the outside: what HoldsMenu leaves on the screen
 * and sends down the line, which numbers have a name, and which answers name a hold. The helpers
 * build the expected text in CP437 bytes, so one character is one column and string sizes can be
 * used as widths. The menu test draws into a TestDoor and reads both its screen and its sent
 * bytes, since colour codes and line ends do not show in the rows.
 */
#include "match/holds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "door/output.h"
#include "door_fixture.h"
#include "platform/cp437.h"

using namespace ringmarch;

namespace {

std::string Cp(std::string_view utf8) {
  return Utf8ToCp437(utf8);
}

// The caller's bytes for a text placed at row;col in colour `fg` on black.
std::string Placed(int row, int col, const std::string& colour, const std::string& text) {
  // The colour is passed from its "[" on, because the escape byte before it is added here:
  // Placed(14, 30, "[1;37;40m", ...) gives ESC[14;30f, then ESC[1;37;40m, then the text.
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f\x1b" + colour + text;
}

// A row of the holds menu: the text at column 3 inside the frame's edges.
std::string MenuRow(const std::string& text) {
  // The edge, one blank, the text, its padding and the other edge make 1 + 1 + 77 + 1 = 80
  // columns. The text must be plain ASCII of at most 77 characters: the subtraction is unsigned,
  // so a longer one would wrap to a huge count. The longest row has 76, which leaves one blank
  // before the right edge.
  return Cp("│") + " " + text + std::string(77 - text.size(), ' ') + Cp("│");
}

TEST(HoldsMenu, DrawsTheFramedMenuOverACleanScreen) {
  TestDoor t;
  // Text left on row 20, below the box, shows whether the menu clears the screen first: without
  // the clearing it would still stand in a row expected to be empty.
  PutText(t.door, "left over", Put{.row = 20, .col = 1});
  HoldsMenu(t.door);
  const std::string edge = Cp("│") + std::string(78, ' ') + Cp("│");
  // The list runs from row 1 to row 23. Centred text starts at column (80 - length) / 2: the 10
  // characters of the heading give column 35, hence 34 blanks, and the 16 of the line below give
  // column 32, hence 31. The top edge adds up as 1 + 28 + 21 + 29 + 1 = 80.
  t.expectRows({
      "",
      std::string(34, ' ') + "RINGMARCH!",
      std::string(31, ' ') + "2000 Points Wins",
      "",
      Cp("┌") + std::string(28, '\xC4') + Cp("┤ Holds & Maneuvers ├") + std::string(29, '\xC4') +
          Cp("┐"),
      edge,
      MenuRow("<1> Atomic Knee Drop  <8> Figure 4 Leg Lock  <15> Shove Head into Turnbuckle"),
      MenuRow("<2> Super Slam        <9> Rake the Eyes      <16> Throw Him out of the ring"),
      MenuRow("<3> Sleeper Hold      <10> Rake the Back     <17> Hit Opponent with a Chair"),
      MenuRow("<4> Clothes Line      <11> Pile Driver       <18> Full Nelson"),
      MenuRow("<5> Drop Kick         <12> Splash            <19> Head Butt"),
      MenuRow("<6> Head Lock         <13> Flying Elbow      <20> Chop"),
      MenuRow("<7> Camel Clutch      <14> Kick Leg          <21> Ram Head into Ring Post"),
      Cp("│") + std::string(28, ' ') + "<22> Quit" + std::string(41, ' ') + Cp("│"),
      Cp("└") + std::string(78, '\xC4') + Cp("┘"),
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
  });
  // Column 33 is the second character of the line that starts at column 32, and column 36 below is
  // likewise the second letter of its heading, so both probes fall inside the text.
  EXPECT_TRUE(t.screen.cell(3, 33).blink);
  EXPECT_EQ(t.screen.cell(5, 1).fg, 14);
  EXPECT_EQ(t.screen.cell(2, 36).fg, 9);
  const std::string sent = t.sent();
  // The bytes show what the rows cannot: the blank after "Quit" and the line end that follows it.
  EXPECT_NE(sent.find(Placed(14, 30, "[1;37;40m", "<22> Quit \r\n")), std::string::npos);
  EXPECT_NE(sent.find(Placed(3, 32, "[5;37;40m", "2000 Points Wins")), std::string::npos);
}

// Samples both ends of the table and two holds between them, then the numbers just outside it.
// QuitHold is 22, a valid menu choice but not a hold, so it has no name.
TEST(HoldNames, NameEachHoldOfTheMenu) {
  EXPECT_EQ(HoldName(1), "Atomic Knee Drop");
  EXPECT_EQ(HoldName(11), "Pile Driver");
  EXPECT_EQ(HoldName(16), "Throw Him out of the ring");
  EXPECT_EQ(HoldName(21), "Ram Head into Ring Post");
  EXPECT_EQ(HoldName(0), "");
  EXPECT_EQ(HoldName(QuitHold), "");
}

TEST(HoldOfAnswer, OnlyTheExactDigitsOfOneToTwentyOneNameAHold) {
  // An empty pair of braces means no hold. The cases reach each way of refusing: "" and "012" fail
  // on length, "0" and "01" on the leading zero, " 12" and "12 " on length because the blank makes
  // three characters, "-1", "+1" and "1a" on a character that is no digit, and "22", "23" and "99"
  // on the range after they have been read as numbers.
  const struct {
    const char* answer;
    std::optional<HoldNumber> hold;
  } cases[] = {
      {"1", 1},    {"9", 9},   {"12", 12}, {"21", 21}, {" 12", {}}, {"012", {}},
      {"12 ", {}}, {"01", {}}, {"0", {}},  {"22", {}}, {"23", {}},  {"", {}},
      {"-1", {}},  {"1a", {}}, {"+1", {}}, {"99", {}},
  };
  // The quotes around the answer make its blanks visible in a failure message, and EXPECT_EQ lets
  // the remaining cases run after one has failed.
  for (const auto& c : cases) EXPECT_EQ(HoldOfAnswer(c.answer), c.hold) << '"' << c.answer << '"';
}

}  // namespace
