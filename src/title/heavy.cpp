#include "title/heavy.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/draw.h"
#include "door/events.h"
#include "door/input.h"
#include "door/output.h"
#include "match/common.h"
#include "match/engine.h"
#include "match/holds.h"
#include "match/names.h"
#include "match/opponents.h"
#include "match/screens.h"
#include "platform/text.h"
#include "title/ladder.h"

namespace ringmarch {

namespace {

constexpr int kTitleHoldChoiceLimit = 25;  // from this choice on a hold does nothing
constexpr int kTurnPointsMax = 150;        // a landed or reversed hold: 1..150
constexpr int kManagerPoints = 50;

constexpr std::string_view kChampion = "Champion";
constexpr std::string_view kChallenger = "Challenger";

struct Manager {
  char key;                   // the answer at the manager prompt, upper case
  std::string_view menuLine;  // as listed
  std::string_view name;      // as named in the manager texts
};
constexpr std::array<Manager, 5> kManagers = {{
    {'C', "(C)harles 'The Cheat' Jones", "Charles"},
    {'F', "(F)red 'The Fink' Stevens", "Fred"},
    {'O', "Missy (O)mni", "Missy"},
    {'H', "Coach (H)eavihand", "Coach"},
    {'M', "(M)r. Moneybags", "Moneybags"},
}};

// What the caller's hold k (1..21) does when it lands.
const std::array<Message, HoldCount> kHoldTexts = {{
    {"You broke his tailbone with that one!!!", ""},  // 1 Atomic Knee Drop
    {"He is seeing stars from your SUPER SLAM! Didn't think you could pick him",
     "up, huh!?!"},  // 2 Super Slam
    {"Your SLEEPER HOLD almost puts him into la la land!  He grabs the top rope,",
     "so you let go!"},                                                      // 3 Sleeper Hold
    {"You almost took his head off with that one!", ""},                     // 4 Clothes Line
    {"Your DROP KICK thows him out of the ring!!  You are sooo good!", ""},  // 5 Drop Kick
    {"You slap a HEAD LOCK on him.  Watch out for brains!!!", ""},           // 6 Head Lock
    {"Your CAMEL CLUTCH almost breaks his back, but he puts his leg on the",
     "bottom rope."},  // 7 Camel Clutch
    {"You slap a FIGURE 4 LEG LOCK on him, but he greased his legs before the",
     "match, so he gets out"},                                            // 8 Figure 4 Leg Lock
    {"You RAKE his EYES.  You are a very dirty wrestler!!", ""},          // 9 Rake the Eyes
    {"You RAKE his BACK.  Please cut your nails!!!", ""},                 // 10 Rake the Back
    {"Your PILE DRIVER sends him through the bottom of the ring!!", ""},  // 11 Pile Driver
    {"You tried to SPLASH a big guy like him? What guts!!", ""},          // 12 Splash
    {"Your FLYING ELBOW catches him right in the mouth.  Please help him pick",
     "up his teeth!!"},                                     // 13 Flying Elbow
    {"You KICK HIS KNEE and he drops to the ground!", ""},  // 14 Kick Leg
    {"You make his head a part of the turnbuckle!!", ""},   // 15 Shove Head into Turnbuckle
    {"You THROW him OUT OF THE RING (WHAT STRENGTH!)!  Catch your breath now!",
     ""},  // 16 Throw Him out of the ring
    {"You HIT him WITH A METAL CHAIR, cause you couldn't find a recliner!",
     ""},  // 17 Hit Opponent with a Chair
    {"You slap a FULL NELSON on the big guy, but he breaks loose!", ""},  // 18 Full Nelson
    {"Your hard head cracks his scull!!", ""},                            // 19 Head Butt
    {"Your CHOP was heard all over the arena!!", ""},                     // 20 Chop
    {"Only a vicious wrestler like you would RAM his HEAD INTO THE RINGPOST. ",
     "Blood everywhere!"},  // 21 Ram Head into Ring Post
}};

// What the opponent does when he reverses, by the draw m (1..21), whatever
// the hold.
const std::array<Message, HoldCount> kReversalTexts = {{
    {"He reversed you and gave you an ATOMIC KNEE DROP!!!  OUCH!", ""},  // 1
    {"Oh no!!  He SUPER SLAMMED you instead.", ""},                      // 2
    {"He's got you in a SLEEPER HOLD!  You're fading, fading... You get up",
     "and break free!!"},                                                                    // 3
    {"He hit's you with a CLOTHES LINE and about takes your head off!", ""},                 // 4
    {"He jumps up, instead, and gives you a DROP KICK!! You fly out of the", "ring!"},       // 5
    {"He puts a HEAD LOCK on you until you almost pass out!", ""},                           // 6
    {"He slaps the CAMEL CLUTCH on you and almost breaks your back.", ""},                   // 7
    {"You're now on the receiving end of a FIGURE 4 LEG LOCK and screaming for", "pain. "},  // 8
    {"You can't see 'cause he just RAKED YOUR EYES!!  Thanks fighting", "dirty!!"},          // 9
    {"Oh your acking back!  He just RAKED IT!!  Man is he a dirty wrestler!", ""},           // 10
    {"He reverses you, turns you up-side-down, and PILE DRIVES you!!!", ""},                 // 11
    {"Look out...Here it comes....SPLASH!!!  You just got hit like a tidal wave!", ""},      // 12
    {"He is on the top rope.  He jumps off and, oh no!  A flying elbow", "to your skull!"},  // 13
    {"He KICKS you in the knee!  You drop like a light. Pain!!!", ""},                       // 14
    {"He reverses you and RAMS YOUR already aching HEAD into the turnbuckle", ""},           // 15
    {"You thought you had him, but He THROWS YOU OUT OF THE RING!", ""},                     // 16
    {"He's really mad now...He jumps out of the ring, GRABS A CHAIR, and",
     "CRACKS YOUR SKULL!"},  // 17
    {"Did you think you could do that to him?  He grabs your arms and gives",
     "you a FULL NELSON!"},                                                    // 18
    {"He HEAD BUTTS you.  Man what a hard head he has!!!", ""},                // 19
    {"He turns around and gives you a KARATE CHOP to the neck.", ""},          // 20
    {"He RAMS YOUR HEAD INTO THE RING POST!  Ouch!!!  You see stars!!!", ""},  // 21
}};

// The manager stepping in, by the draw k (1..3); each "{}" is his name.
const std::array<Message, 3> kManagerTexts = {{
    {"Hold everything!  {} distracts the ref and you hit your ",
     "opponent with your illegal object!  You are a dirty wrestler!!!"},  // 1
    {"Hold everything!  {} grabs your opponents leg as he was ",
     "trying to jump off of the top rope.  You then slam your opponent!!"},  // 2
    {"Hold everything!  {} wants to talk to you.  You jump out ",
     "of the ring.  {} slips you an illegal object!!"},  // 3
}};

// What a turn's die d (1..6) decides.
enum class Turn { Lands, Reversed, ManagerStepsIn };
constexpr std::array<Turn, 6> kTurnOfDie = {
    Turn::Lands,           // 1
    Turn::Reversed,        // 2
    Turn::Lands,           // 3
    Turn::Reversed,        // 4
    Turn::Reversed,        // 5
    Turn::ManagerStepsIn,  // 6
};

// One side of the match card.
struct Contestant {
  std::string nameField;  // as stored in Heavy.dat
  std::string_view title;
  std::string comment;  // trailing blanks removed
  std::string alias, height, age;
  std::int16_t weight = 0;
};

struct Bout {
  int callerScore = 0;
  int opponentScore = 0;
  bool gaveUp = false;
};

// A text typed by a caller goes out as typed, without highlight pairs.
void PutRaw(Door& door, std::string_view text, const Put& args) {
  door.RawText = true;
  PutText(door, text, args);
}

void Centred(Door& door, std::string_view text, int row, int fg) {
  PutText(door, text, Put{.fg = fg, .row = row, .newline = true, .centre = true});
}

std::string WithName(std::string_view text, std::string_view name) {
  std::string out(text);
  for (auto at = out.find("{}"); at != std::string::npos; at = out.find("{}", at + name.size()))
    out.replace(at, 2, name);
  return out;
}

void OnlyPlayerScreen(Door& door) {
  ClearScreen(door);
  Centred(door, "Sorry, but you are the only player on this level so far!", 15, 15);
  Centred(door, "Please encourage the whimps to wrestle their way to you!!", 16, 15);
  Pause(door, 3);
}

// The comment as another caller left it, shown without control characters.
Contestant FromRecord(const TitleRecord& r, std::string_view title) {
  return Contestant{r.Name, title, TrimRight(Printable(r.Comment))};
}

// A challenger meets the champion; the champion meets a contestant drawn
// from all the others, shown as a challenger.
std::pair<Contestant, Contestant> ChooseOpponent(Door& door, const Enrolment& e) {
  const std::string userName = CallerName(door);
  // The ladder has someone besides the caller (enrolment saw to it), so the
  // draw ends; each try reads the one record drawn.
  TitleRecord drawn;
  do drawn = e.records[SeededDraw(door, static_cast<int>(e.records.size())) - 1];
  while (BelongsTo(drawn, userName));

  const TitleRecord& own = e.caller;
  if (BelongsTo(e.champion, userName))
    return {FromRecord(own, kChampion), FromRecord(drawn, kChallenger)};
  // The caller's own title is his flag's, even on a ladder edited to hold
  // two champions.
  return {FromRecord(own, HoldsTitle(own) ? kChampion : kChallenger),
          FromRecord(e.champion, kChampion)};
}

// The name field of the champion the match begins with: the first title
// holder, the one a challenger meets.
std::string BeltHolder(const Enrolment& e) {
  return e.champion.Name;
}

// Why a result decided nothing: another node's match took the belt from the
// champion this one began with, or the sysop took the winner off the ladder
// and the champion keeps it. Says who holds it now (78 columns at most).
std::string UndecidedNote(Door& door, TitleResult result) {
  if (result == TitleResult::Applied) return {};
  const std::string holder = Printable(HeavyweightChampion(door));
  const std::string named = holder.empty() ? "nobody" : holder;
  if (result == TitleResult::WinnerGone)
    return "The winner is off the ladder: " + named + " keeps the belt.";
  return "The belt changed hands while you fought: " + named + " has it now.";
}

// Alias, height, age and weight from Users.dat; the last matching record
// counts, and a contestant without one keeps empty texts and weight 0.
void AddRosterDetails(const std::vector<RosterWrestler>& roster, Contestant& caller,
                      Contestant& opponent) {
  for (const RosterWrestler& w : roster) {
    for (Contestant* c : {&caller, &opponent}) {
      if (!NameMatches(w.name, c->nameField)) continue;
      c->alias = Trim(Printable(w.alias));
      c->height = Trim(Printable(w.height));
      c->age = Trim(Printable(w.age));
      c->weight = w.weight;
    }
  }
}

// One row of the card: the caller's label and value in colour 6 from column
// 10, the opponent's in colour 15 from column 45, the line ending after his.
void CardRow(Door& door, int row, std::string_view label, std::string_view mine,
             std::string_view theirs, bool typed) {
  struct Side {
    int col, fg;
    std::string_view value;
    bool last;
  };
  for (const Side& s : {Side{10, 6, mine, false}, Side{45, 15, theirs, true}}) {
    if (!label.empty()) PutText(door, label, Put{.fg = s.fg, .row = row, .col = s.col});
    door.RawText = typed;
    PutText(door, s.value,
            Put{.fg = s.fg,
                .row = row,
                .col = s.col + static_cast<int>(label.size()),
                .newline = s.last});
  }
}

void ShowCard(Door& door, const Contestant& caller, const Contestant& opponent) {
  ClearScreen(door);
  DrawBox(door, Box{.top = 3,
                    .left = 4,
                    .bottom = 11,
                    .right = 75,
                    .style = 4,
                    .fg = 9,
                    .bg = 0,
                    .title = "Today's Matchup"});
  PutText(door, caller.title, Put{.fg = 6, .row = 5, .col = 10});
  PutText(door, "vs.", Put{.fg = 4, .row = 5, .col = 35});
  PutText(door, opponent.title, Put{.fg = 15, .row = 5, .col = 45, .newline = true});
  CardRow(door, 7, "", caller.alias, opponent.alias, true);
  CardRow(door, 8, "Weight: ", SignedNumber(caller.weight), SignedNumber(opponent.weight), false);
  CardRow(door, 9, "Height: ", caller.height, opponent.height, true);
  CardRow(door, 10, "Age: ", caller.age, opponent.age, true);
  if (!opponent.comment.empty()) {
    Centred(door, "Comment from your opponent", 13, 5);
    PutRaw(door, opponent.comment, Put{.fg = 15, .row = 14, .newline = true, .centre = true});
  }
  PressEnter(door);
}

// Asks until one of the five managers is named; returns his name.
std::string_view ChooseManager(Door& door) {
  for (;;) {
    ClearScreen(door);
    Centred(door, "MANAGERS", 3, 5);
    int row = 5;
    for (const Manager& m : kManagers) Centred(door, m.menuLine, row++, 14);
    Centred(door, "Please select your manager: ", 11, 15);
    const std::string answer = ToUpper(Answer(door, 1));
    for (const Manager& m : kManagers)
      if (answer.size() == 1 && answer[0] == m.key) return m.name;
  }
}

void ShowScores(Door& door, const Bout& bout) {
  PutText(door, "    ", Put{.fg = 0, .row = 23, .col = 30});
  PutText(door, SignedNumber(bout.callerScore), Put{.fg = 6, .row = 23, .col = 31});
  PutText(door, "    ", Put{.fg = 0, .row = 23, .col = 63});
  PutText(door, SignedNumber(bout.opponentScore), Put{.fg = 15, .row = 23, .col = 63});
}

void PlayTurn(Door& door, HoldNumber hold, std::string_view manager, Bout& bout) {
  switch (kTurnOfDie[SeededDraw(door, 6) - 1]) {
    case Turn::Lands: {
      const int points = SeededDraw(door, kTurnPointsMax);
      ShowMessage(door, kHoldTexts[hold - 1]);
      bout.callerScore += points;
      break;
    }
    case Turn::Reversed: {
      const int points = SeededDraw(door, kTurnPointsMax);
      ShowMessage(door, kReversalTexts[SeededDraw(door, HoldCount) - 1]);
      bout.opponentScore += points;
      break;
    }
    case Turn::ManagerStepsIn: {
      const Message& text = kManagerTexts[SeededDraw(door, 3) - 1];
      ShowMessage(door, Message{WithName(text.first, manager), WithName(text.second, manager)});
      bout.callerScore += kManagerPoints;
      break;
    }
  }
}

// The holds menu and the turns, until one side has 2000 points or the
// caller gives up with 22.
Bout PlayBout(Door& door, std::string_view manager) {
  HoldsMenu(door);
  PutText(door, "Your score is: ", Put{.fg = 15, .row = 23, .col = 15});
  PutText(door, "Opponent's score: ", Put{.fg = 6, .row = 23, .col = 45});
  Bout bout;
  std::array<int, HoldCount> uses{};
  for (;;) {
    ShowHoldPrompt(door);
    const std::string answer = Answer(door, 3);
    ClearMessageRows(door);
    const std::optional<HoldNumber> hold = HoldOfAnswer(answer);
    if (hold && ++uses[*hold - 1] < kTitleHoldChoiceLimit) PlayTurn(door, *hold, manager, bout);
    ShowScores(door, bout);
    if (answer == std::to_string(QuitHold)) {
      bout.gaveUp = true;
      return bout;
    }
    if (bout.callerScore >= WinningPoints || bout.opponentScore >= WinningPoints) return bout;
  }
}

// The comment question; a "Y" stores the line typed (an empty line clears
// the comment, a time-out stores the time-out answer).
void AskForComment(Door& door) {
  ClearScreen(door);
  if (ToUpper(Ask(door, "Leave a one-line comment to your next opponent (Y/N)? ", 15, 8)) != "Y")
    return;
  PutText(door, "Comment--> ", Put{.fg = 15, .row = 9, .col = 5});
  RecordTitleComment(door, CallerName(door), Answer(door, static_cast<int>(TitleCommentWidth)));
}

}  // namespace

void TitleMatch(Door& door, MatchArgs&, const ReadWrestlers& readWrestlers) {
  const Enrolment enrolment = EnrolInLadder(door);
  if (enrolment.onlyPlayer) {
    OnlyPlayerScreen(door);
    return;
  }
  auto [caller, opponent] = ChooseOpponent(door, enrolment);
  const std::string beltHolder = BeltHolder(enrolment);
  AddRosterDetails(readWrestlers(door, {caller.nameField, opponent.nameField}), caller, opponent);
  ShowCard(door, caller, opponent);
  const std::string_view manager = ChooseManager(door);
  const Bout bout = PlayBout(door, manager);

  const bool callerWon = bout.callerScore >= WinningPoints;
  const bool opponentWon = bout.gaveUp || bout.opponentScore >= WinningPoints;
  // The decided match is stored before anything more is asked: a caller who
  // hangs up on the result screens still leaves the title and the log whole.
  const TitleResult result = RecordTitleResult(
      door, CallerName(door), opponent.nameField, callerWon, opponentWon, beltHolder,
      TitleLogLineNow(door, caller.nameField, callerWon, opponent.nameField, bout.callerScore,
                      bout.opponentScore));
  const std::string note = UndecidedNote(door, result);
  if (callerWon)
    WinScreen(door, note);
  else
    LoseScreen(door, note);
  AskForComment(door);
  ShowTitleLog(door);
}

}  // namespace ringmarch
