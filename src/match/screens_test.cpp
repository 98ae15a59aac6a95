/*
 * Draws each screen through a TestDoor, then checks the rendered rows, the cell colours, the raw
 * bytes sent and how far the test clock moved. A test that needs a particular random choice queues
 * it with pushDraw before calling the screen, because the draw is taken while the screen runs. The
 * win and lose screens share their test bodies through two ResultCase tables. Rows are compared as
 * CP437 bytes with trailing blanks dropped, so a row's size tells its last visible column.
 */
#include "match/screens.h"

#include <gtest/gtest.h>

#include <string>

#include "door/output.h"
#include "door_fixture.h"
#include "platform/clock.h"
#include "platform/cp437.h"

using namespace ringmarch;

namespace {

// Expected glyphs are written as UTF-8, but a row holds one CP437 byte per column, so they must be
// converted before they can be compared.
std::string Cp(std::string_view utf8) {
  return Utf8ToCp437(utf8);
}

// Only the characters in `allowed` (and blanks) appear in `row`.
void ExpectOnly(const std::string& row, std::u32string_view allowed, int r) {
  // Unsigned, so that bytes from 0x80 up, such as 0xDB, reach the lookup and the failure message
  // as 128-255 and not as negative numbers.
  for (unsigned char c : row)
    EXPECT_TRUE(c == ' ' || allowed.find(Cp437ToUnicode(c)) != std::u32string_view::npos)
        << "row " << r << " holds " << int(c);
}

TEST(StrengthsList, PrintsTheDrawnSetOverTheCardWithoutClearing) {
  const std::array<std::array<std::string, 3>, 3> sets = {{
      {"Snappy Dresser", "Good Dishwasher", "Makes Excellent Paper Airplanes"},
      {"Can Sleep Standing Up", "Can Run Faster Than Most Opponents", "Can be Pinned Very Quickly"},
      {"Swan Dive When Thrown out of the Ring", "Hard Head", "Great Timekeeper"},
  }};
  for (int k = 1; k <= 3; ++k) {
    TestDoor t;
    // These two texts play the card. Both must survive, the second on a row the list itself writes
    // to, so the list may not blank the rest of a row.
    PutText(t.door, "card row 5", Put{.row = 5, .col = 10});
    PutText(t.door, "Sleeper Hold", Put{.row = 15, .col = 50});
    // Draws count from 1, so a draw of k must show sets[k - 1].
    t.random.pushDraw(k, 3);
    StrengthsList(t.door);
    EXPECT_EQ(t.random.seeds(), 1);
    EXPECT_EQ(t.row(5), std::string(9, ' ') + "card row 5");
    EXPECT_EQ(t.row(12), std::string(29, ' ') + "Players' Strengths");
    EXPECT_EQ(t.row(13), std::string(29, ' ') + std::string(18, '-'));
    const auto& set = sets[k - 1];
    std::string row15 = std::string(9, ' ') + set[0];
    // Pads up to column 50, where the card's text starts. The longest first line has 37 characters
    // and ends at column 46, so nothing is cut off.
    row15.resize(49, ' ');
    EXPECT_EQ(t.row(15), row15 + "Sleeper Hold");
    EXPECT_EQ(t.row(16), std::string(9, ' ') + set[1]);
    EXPECT_EQ(t.row(17), std::string(9, ' ') + set[2]);
    // None of the three ends its line: the cursor stays behind row 17's text.
    EXPECT_EQ(t.door.CursorRow, 17);
  }
}

TEST(TitleScreen, LogoNameAndFrameFillRowsOneToTwentyThree) {
  TestDoor t;
  TitleScreen(t.door);
  // The frame is 52 columns from column 14.
  const std::string pad(13, ' ');
  const std::string s2 = "\xB0\xB0";
  // 13 blanks, 2 shade columns, 48 inside and 2 more shade columns: each framed row ends at column
  // 65.
  const std::string side = pad + s2 + std::string(48, ' ') + s2;
  const std::string rule = pad + s2 + std::string(48, '\xC4') + s2;
  const std::string solid = pad + std::string(52, '\xB0');
  // Ten rows from row 9 to row 18. The version line is padded 19 + 11 + 18 to fill the 48 inner
  // columns.
  t.expectRows({std::string(34, ' ') + "Ringmarch", "", side, rule, side, rule,
                pad + s2 + std::string(19, ' ') + "VERSION 3.1" + std::string(18, ' ') + s2, rule,
                side, solid},
               9);
  // Apart from the name on row 19, the credits' wording is left open: these rows need only an
  // intact frame and some text inside it.
  for (int r = 19; r <= 22; ++r) {
    const std::string row = t.row(r);
    ASSERT_EQ(row.size(), 65u) << r;
    EXPECT_EQ(row.substr(0, 15), pad + s2) << r;
    EXPECT_EQ(row.substr(63), s2) << r;
    EXPECT_NE(row.substr(15, 48), std::string(48, ' ')) << r;
  }
  EXPECT_EQ(t.row(19).substr(15, 48).find("Ringmarch for Linux"), 14u);
  // Row 23 is the bottom edge, and the screen has not scrolled.
  EXPECT_EQ(t.row(23), solid);
  // Column 36 is the second letter of the name; column 14 on row 15 is the frame's left edge.
  EXPECT_EQ(t.screen.cell(9, 36).fg, 12);
  EXPECT_EQ(t.screen.cell(15, 14).fg, 15);
}

TEST(TitleScreen, LogoIsFortyTwoColumnsOfBlocksWithShadows) {
  TestDoor t;
  TitleScreen(t.door);
  // t.row() drops trailing blanks, so the logo's full width shows only in the cursor moves: 42
  // columns centred give (80 - 42) / 2 = 19.
  const std::string sent = t.sent();
  for (int r = 1; r <= 8; ++r) {
    // Centred at column 19: the text is 42 columns, trailing blanks included.
    EXPECT_NE(sent.find("\x1b[" + std::to_string(r) + ";19f\x1b[1;34;40m"), std::string::npos) << r;
    const std::string row = t.row(r);
    EXPECT_EQ(row.substr(0, 18), std::string(18, ' ')) << r;
    EXPECT_LE(row.size(), 60u) << r;
    EXPECT_EQ(t.screen.cell(r, 19).fg, 9) << r;
  }
  for (int r = 1; r <= 7; ++r) {
    const std::string row = t.row(r);
    ExpectOnly(row, U"█░▒", r);
    EXPECT_NE(row.find('\xDB'), std::string::npos) << r;
    // Every run of blocks has its shade column at its left edge.
    for (std::size_t c = 1; c < row.size(); ++c)
      if (row[c] == '\xDB' && row[c - 1] == ' ') ADD_FAILURE() << "row " << r << " col " << c;
  }
  // The last logo row holds nothing but shadow.
  ExpectOnly(t.row(8), U"░", 8);
  EXPECT_NE(t.row(8), "");
}

TEST(TitleScreen, PausesFiveSecondsAndAKeyDoesNotCutItShort) {
  TestDoor t;
  // The key is already waiting when the pause begins, the case in which a pause that watched for
  // input would end at once.
  t.line.receive("x");
  TitleScreen(t.door);
  // Door seconds are 18 timer ticks each, so five last about 4.94 real seconds.
  EXPECT_NEAR(t.clock.monotonic(), 5 * DoorSecond, 0.05);
}

// What differs between the two result screens. `pairs` is in draw order, and the pointer's type
// selects the overload without a note.
struct ResultCase {
  void (*screen)(Door&);
  int rows;   // banner rows from row 2
  int width;  // columns of every banner row
  std::array<std::array<std::string, 2>, 5> pairs;
};

const ResultCase kWin = {
    WinScreen,
    6,
    71,
    {{{"You are soooooo good!", "Go see if you are the champ!"},
      {"You got the best of him!", "You are such an animal!"},
      {"Great!!!  Keep that up and maybe you'll be...", "RGM Heavyweight Champion!!"},
      {"Wow, what a wrestler!", "Wonder if there's anyone you can't beat in here?"},
      {"I can see you're going to be a tough one to beat!!", "What's your secret?"}}}};
const ResultCase kLose = {
    LoseScreen,
    7,
    73,
    {{{"Oh well, better luck next time, ha ha ha!",
       "Maybe eating breakfast would help?  Ha ha ha ha...."},
      {"He got the best of you this time!",
       "Train, say your prayers, and take your vitamins, and you'll win some day!"},
      {"I guess you'll be getting this screen a lot!!!", "Ha ha ha ha ha ha ha!!"},
      {"Well, that's no way to become champion!",
       "Maybe you need some theme music as you walk to the ring?"},
      {"Oh well, if at first you don't succeed...", "Give Up! Ha ha ha!!"}}}};

// Text starts at column (80 - size) / 2, hence one blank fewer: 21 characters start at column 29
// after 28 blanks. At 79 or more the unsigned subtraction would wrap, so 78 is the limit.
std::string Centred(const std::string& text) {
  return std::string((80 - text.size()) / 2 - 1, ' ') + text;
}

TEST(ResultScreens, ShowTheDrawnPairUnderTheBannerAndPause) {
  for (const ResultCase* c : {&kWin, &kLose}) {
    for (int k = 1; k <= 5; ++k) {
      TestDoor t;
      // Row 20 is outside everything the screen writes, so only a clear can remove this.
      PutText(t.door, "old", Put{.row = 20, .col = 1});
      t.random.pushDraw(k, 5);
      c->screen(t.door);
      EXPECT_EQ(t.random.seeds(), 1);
      EXPECT_EQ(t.row(10), Centred(c->pairs[k - 1][0]));
      EXPECT_EQ(t.row(11), Centred(c->pairs[k - 1][1]));
      EXPECT_EQ(t.screen.cell(10, 40).fg, 12);
      EXPECT_EQ(t.row(20), "");
      EXPECT_EQ(t.row(1), "");
      EXPECT_EQ(t.row(2 + c->rows), "");
      EXPECT_NEAR(t.clock.monotonic(), 5 * DoorSecond, 0.05);
    }
  }
}

TEST(ResultScreens, ANoteGoesUnderThePairInItsColourAsItIs) {
  // The array's element type picks the overloads that take a note.
  void (*const screens[])(Door&, std::string_view) = {WinScreen, LoseScreen};
  for (auto screen : screens) {
    TestDoor t;
    t.random.pushDraw(1, 5);
    // A stored name may hold a highlight pair: it is shown as it is.
    const std::string note = "The belt went to ^KID^ @X@";
    screen(t.door, note);
    EXPECT_EQ(t.row(12), "");
    // Carets and at signs count as columns too: all 26 characters are centred.
    EXPECT_EQ(t.row(13), Centred(note));
    EXPECT_EQ(t.screen.cell(13, 40).fg, 12);
    EXPECT_NEAR(t.clock.monotonic(), 5 * DoorSecond, 0.05);
  }
}

TEST(ResultScreens, BannersAreLineDrawingLettersWithABoxedExclamationMark) {
  for (const ResultCase* c : {&kWin, &kLose}) {
    TestDoor t;
    t.random.pushDraw(1, 5);
    c->screen(t.door);
    const std::string sent = t.sent();
    const int first = (80 - c->width) / 2;  // the column the centred rows start at
    // For the win banner, first is 4 and the mark starts at 72; for the lose banner they are 3 and
    // 73.
    const int mark = first + c->width - 3;  // the mark's three columns
    for (int r = 2; r < 2 + c->rows; ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      // Every row starts at the same column, so all have the full width.
      EXPECT_NE(sent.find("\x1b[" + std::to_string(r) + ";" + std::to_string(first) + "f"),
                std::string::npos);
      const std::string row = t.row(r);
      // The mark's right edge is never blank, so the trimmed row still reaches the banner's last
      // column.
      EXPECT_EQ(row.size(), static_cast<std::size_t>(mark + 2));
      ExpectOnly(row, U"║╨╥╙╓╖╜─┐└┘┌│", r);
      EXPECT_EQ(t.screen.cell(r, mark).fg, 9);
    }
    // The mark: top, stem, foot, then the dot.
    std::vector<std::string> want = {Cp("┌─┐")};
    // Top, foot and the two dot rows take four, leaving two stem rows for the win banner and three
    // for the lose banner.
    for (int i = 0; i < c->rows - 4; ++i) want.push_back(Cp("│ │"));
    for (const char* piece : {"└─┘", "┌─┐", "└─┘"}) want.push_back(Cp(piece));
    for (int r = 2; r < 2 + c->rows; ++r)
      EXPECT_EQ(t.row(r).substr(mark - 1), want[r - 2]) << "row " << r;
  }
}

}  // namespace
