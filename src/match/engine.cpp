/*
 * Plays a match against a computer opponent from introduction to result screen. ComputerMatch
 * shows the opponent and the card, then runs PlayTurn on one MatchState until the caller answers
 * 22 or the score reaches WinningPoints. A turn reads an answer, draws whether the hold works or
 * is countered, and adds or subtracts what HoldValue gives. Its messages stay up while the next
 * prompt waits, since the message rows are cleared only after an answer is in.
 */
#include "match/engine.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "door/draw.h"
#include "door/events.h"
#include "door/input.h"
#include "door/output.h"
#include "match/common.h"
#include "match/screens.h"
#include "platform/text.h"

namespace ringmarch {

namespace {

constexpr int kPromptRow = 17;
constexpr int kFirstMessageRow = 20;
constexpr int kScoreRow = 23;

void Introduce(Door& door, const OpponentProfile& opponent) {
  ClearScreen(door);
  PutText(door, opponent.alertLine,
          Put{.fg = 9, .beep = true, .row = 5, .newline = true, .centre = true});
  int row = opponent.bannerRow;
  for (const auto& line : opponent.bannerLines)
    PutText(door, line, Put{.fg = 12, .row = row++, .newline = true, .centre = true});
  PutText(door, opponent.taunt,
          Put{.fg = 9, .row = opponent.tauntRow, .newline = true, .centre = true});
  Pause(door, 3);
  ClearScreen(door);
}

// The caller's own texts are shown as typed: a pair of "@" in an alias is
// not a colour change.
void PutCallerText(Door& door, const std::string& text, int row, int col) {
  door.RawText = true;
  PutText(door, text, Put{.fg = 6, .row = row, .col = col});
  door.RawText = false;
}

void ShowCard(Door& door, const OpponentProfile& opponent, const MatchArgs& match) {
  DrawBox(door, Box{.top = 3,
                    .left = 8,
                    .bottom = 11,
                    .right = 71,
                    .style = 4,
                    .fg = 9,
                    .bg = 0,
                    .title = "Today's Matchup"});
  // Cut or padded to exactly 25 columns, so the alias drawn from column 10 ends at 34, right
  // before the "vs." at 35.
  std::string alias = match.alias.substr(0, 25);
  alias.resize(25, ' ');
  const auto opponentSide = [&](const std::string& text, int row) {
    PutText(door, text, Put{.fg = 15, .row = row, .col = 50, .newline = true});
  };
  PutCallerText(door, alias, 5, 10);
  PutText(door, "vs.", Put{.fg = 4, .row = 5, .col = 35});
  opponentSide(opponent.cardHeading, 5);
  PutCallerText(door, alias, 7, 10);
  opponentSide(opponent.cardName, 7);
  PutText(door, "Weight: ", Put{.fg = 6, .row = 8, .col = 10});
  PutCallerText(door, match.weight, 8, 18);
  opponentSide(opponent.weightLine, 8);
  PutText(door, "Height: ", Put{.fg = 6, .row = 9, .col = 10});
  PutCallerText(door, match.height, 9, 18);
  opponentSide(opponent.heightLine, 9);
  PutText(door, "Age: ", Put{.fg = 6, .row = 10, .col = 10});
  PutCallerText(door, match.age, 10, 15);
  opponentSide(opponent.ageLine, 10);

  StrengthsList(door);
  // Rows 15 to 19 hold five strengths at most; a sixth would land on the comment's row 20.
  int row = 15;
  for (const auto& line : opponent.strengthLines) opponentSide(line, row++);
  PutText(door, opponent.comment, Put{.fg = 4, .row = 20, .col = 10, .newline = true});
  PressEnter(door);
}

void ShowScore(Door& door, std::int32_t points) {
  // The blanks cover columns 30 to 55, label and number alike, so "-25" after "-175" leaves no
  // stray digit.
  PutText(door, std::string(26, ' '), Put{.fg = 0, .row = kScoreRow, .col = 30});
  PutText(door, "Your score is: ", Put{.fg = 15, .row = kScoreRow, .col = 30});
  PutText(door, SignedNumber(points), Put{.fg = 6, .row = kScoreRow, .col = 46});
}

struct MatchState {
  std::int32_t points = 0;  // 16 bits would not hold 294 countered 150-point turns
  std::array<int, HoldCount> uses{};
  // The last answer as typed; empty at the start, so the match loop runs its first turn.
  std::string hold;
};

// One answer at the Hold prompt and what it does.
void PlayTurn(Door& door, const OpponentProfile& opponent, MatchState& state) {
  ShowHoldPrompt(door);
  state.hold = Answer(door, 3);
  ClearMessageRows(door);
  if (const auto hold = HoldOfAnswer(state.hold)) {
    // Choices are counted whether the hold then works or is countered.
    if (++state.uses[*hold - 1] < HoldChoiceLimit) {
      // Reached up to a hold's 14th choice; the 15th makes the count 15, and the turn ends with no
      // draw, no message and an unchanged score. Of the draws 1 to 3 only 2 is a counter, so two
      // in three work.
      if (SeededDraw(door, 3) != 2) {
        ShowMessage(door, opponent.holdMessages[*hold - 1]);
        state.points += HoldValue(opponent, *hold);
      } else {
        // The counter is any of the 21 moves, whatever the caller chose.
        const HoldNumber move = SeededDraw(door, HoldCount);
        ShowMessage(door, opponent.counterMessages[move - 1]);
        // The cost is the counter move's value, not the chosen hold's: a 50-point Super Slam met
        // by a 100-point Pile Driver takes a score of 0 to -100.
        state.points -= HoldValue(opponent, move);
      }
    }
  }
  ShowScore(door, state.points);
}

}  // namespace

int HoldValue(const OpponentProfile& opponent, HoldNumber hold) {
  const auto& favourites = opponent.strengthHolds;
  if (std::find(favourites.begin(), favourites.end(), hold) != favourites.end())
    return StrengthHoldValue;
  return BaseHoldValue(hold);
}

void ShowHoldPrompt(Door& door) {
  // Three blanks match the longest answer PlayTurn accepts. The label goes second because printing
  // it is what leaves the cursor at column 31.
  PutText(door, "   ", Put{.fg = 0, .row = kPromptRow, .col = 31});
  PutText(door, "Hold: ", Put{.fg = 6, .row = kPromptRow, .col = 25});
}

void ClearMessageRows(Door& door) {
  const std::string blanks(76, ' ');
  PutText(door, blanks, Put{.fg = 0, .row = kFirstMessageRow, .col = 4, .newline = true});
  PutText(door, blanks, Put{.fg = 0, .row = kFirstMessageRow + 1, .col = 4, .newline = true});
}

void ShowMessage(Door& door, const Message& message) {
  if (!message.first.empty())
    PutText(door, message.first, Put{.fg = 15, .row = kFirstMessageRow, .col = 4, .newline = true});
  if (!message.second.empty())
    PutText(door, message.second,
            Put{.fg = 15, .row = kFirstMessageRow + 1, .newline = true, .centre = true});
}

void ComputerMatch(Door& door, const OpponentProfile& opponent, MatchArgs& match,
                   const StoreWin& storeWin) {
  Introduce(door, opponent);
  MatchState state;
  ShowCard(door, opponent, match);
  HoldsMenu(door);
  while (state.hold != "22" && state.points < WinningPoints) PlayTurn(door, opponent, state);
  // 1950 plus a 50-point hold is exactly 2000 and wins. Giving up can only happen below that, so
  // it falls to the lose screen with nothing stored.
  if (state.points >= WinningPoints) {
    // The win is stored as soon as it is decided: a visit that ends during
    // the win screen's pause (a hang-up, F8, the time running out) keeps it.
    storeWin(door, match);
    WinScreen(door);
  } else {
    LoseScreen(door);
  }
}

}  // namespace ringmarch
