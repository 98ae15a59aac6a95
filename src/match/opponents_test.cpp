/*
 * Checks the opponent table against expectations written out independently of it. The wording is
 * kept as one set of common texts with a name placeholder, plus a list of differences per
 * opponent, and the message test rebuilds each expected message from the two before comparing it.
 * The other tests cover the lookup by number, blanks at line ends, what favourite holds are worth
 * and how the banners are drawn. They only read constant data, so their order does not matter, but
 * several of them use an opponent's number less one as the index into their own lists.
 */
#include "match/opponents.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

#include "match/engine.h"
#include "platform/cp437.h"
#include "platform/failure.h"

using namespace ringmarch;

namespace {

// What the messages must read, kept apart from the profiles: the common
// texts every opponent shares, and per opponent the messages that replace
// them and where each two-line message breaks.

// The common texts, "{name}" standing for the opponent; hold 6 has none.
const std::array<std::array<const char*, 2>, HoldCount> kCommon = {{
    {"You broke {name}'s tailbone with that one!!!",
     "{name} reversed you and gave you an ATOMIC KNEE DROP!!!  OUCH!"},  // 1
    {"{name} is seeing stars from your SUPER SLAM! Didn't think you could pick him up, huh!?!",
     "Oh no!!  {name} SUPER SLAMMED you instead."},  // 2
    {"Your SLEEPER HOLD almost puts him into la la land!  He grabs the top rope, so you let "
     "go!",
     "{name}'s got you in a SLEEPER HOLD!  You're fading, fading... You get up and break "
     "free!!"},  // 3
    {"You almost took {name}'s head off with that one!",
     "{name} hit's you with a CLOTHES LINE and about takes your head off!"},  // 4
    {"Your DROP KICK thows him out of the ring!!  You are sooo good!",
     "{name} jumps up, instead, and gives you a DROP KICK!! You fly out of the ring!"},  // 5
    {nullptr, "{name} puts a HEAD LOCK on you until you almost pass out!"},              // 6
    {"Your CAMEL CLUTCH almost breaks his back, but he puts his leg on the bottom rope.",
     "{name} slaps the CAMEL CLUTCH on you and almost breaks your back."},  // 7
    {"You slap a FIGURE 4 LEG LOCK on him, but he greased his legs before the match, so he "
     "gets out",
     "You're now on the receiving end of a FIGURE 4 LEG LOCK and screaming for pain. "},  // 8
    {"You RAKE {name}'s EYES.  You are a very dirty wrestler!!",
     "You can't see 'cause {name} just RAKED YOUR EYES!!  Thanks fighting dirty!!"},  // 9
    {"You RAKE {name}'s BACK.  Please cut your nails!!!",
     "Oh your acking back!  {name} just RAKED IT!!  Man is he a dirty wrestler!"},  // 10
    {"Your PILE DRIVER sends {name} through the bottom of the ring!!",
     "{name} reverses you, turns you up-side-down, and PILE DRIVES you!!!"},  // 11
    {"You tried to SPLASH a big guy like {name}?  You get points just for guts!!",
     "Look out...Here it comes....SPLASH!!!  You just got hit like a tidal wave!"},  // 12
    {"Your FLYING ELBOW catches {name} right in the mouth.  Please help him pick up his "
     "teeth!!",
     "{name} is on the top rope.  {name} jumps off and, oh no!  A flying elbow to your "
     "skull!"},  // 13
    {"You KICK HIS KNEE and {name} drops to the ground!",
     "{name} KICKS you in the knee!  You drop like a light. Pain!!!"},  // 14
    {"You make {name}'s head a part of the turnbuckle!!",
     "{name} reverses you and RAMS YOUR already aching HEAD into the turnbuckle!"},  // 15
    {"You THROW {name} OUT OF THE RING (WHAT STRENGTH!)!  Catch your breath now!",
     "You thought you had him, but {name} THROWS YOU OUT OF THE RING!"},  // 16
    {"You HIT {name} WITH A METAL CHAIR, cause you couldn't find a recliner!",
     "{name}'s really mad now...He jumps out of the ring, GRABS A CHAIR, and CRACKS YOUR "
     "SKULL!"},  // 17
    {"You slap a FULL NELSON on the big guy, but {name} breaks loose!",
     "Did you think you could do that to {name}?  He grabs your arms and gives you a FULL "
     "NELSON!"},  // 18
    {"Your hard head cracks {name}'s scull!!",
     "{name} HEAD BUTTS you.  Man what a hard head he has!!!"},  // 19
    {"Your CHOP was heard all over the arena!!",
     "{name} turns around and gives you a KARATE CHOP to the neck."},  // 20
    {"Only a vicious wrestler like you would RAM {name}'S HEAD INTO THE RINGPOST.  Blood "
     "everywhere!",
     "{name} RAMS YOUR HEAD INTO THE RING POST!  Ouch!!!  You see stars!!!"},  // 21
}};

// One opponent's departures from the common texts. A key found in `inFull` wins; otherwise one in
// `secondLines` says where the common text breaks; a key in neither map means the common text
// stands on the first line alone and the second is empty. When a profile message changes, its key
// has to be in the map that fits its new shape.
struct Expected {
  // Put in place of "{name}". It is held here, not read from the profile, so that a changed name
  // in the profile shows up as a failure.
  const char* textName;
  // Messages this opponent does not take from the common texts, with both
  // lines: "h6" is hold 6, "c15" counter 15.
  std::map<std::string, Message> inFull;
  // The second line of every other two-line message.
  std::map<std::string, std::string> secondLines;
};

// In the order of the opponents' numbers, because the test indexes with number - 1. Each entry
// needs "h6" in full, as hold 6 has no common text to fall back on. A message belongs in `inFull`
// as soon as one character differs: The Destroyer's h8 is there for its closing full stop,
// APEMAN's c15 because it ends without an exclamation mark. A `secondLines` entry must be the
// exact tail of the common text, trailing blanks included.
const std::array<Expected, OpponentCount> kExpected = {{
    {"Hairy Larry",
     {{"h1", {"You broke Hairy Larry's tailbone with that one!!!  That's his strength!!", ""}},
      {"h6", {"You slap a HEAD LOCK on Hairy Larry and see his brains coming out!!!", ""}},
      {"h13",
       {"Your FLYING ELBOW catches Hairy Larry right in the mouth.  Please help him",
        "pick up his teeth!!  That's his strength!!!"}},
      {"h19", {"Your hard head cracks Hairy Larry's scull!!  That's HIS STRENGTH!!", ""}},
      {"c12", {"Look out...Here it comes...SPLASH!!!  You just got hit like a tidal wave!", ""}},
      {"c13",
       {"Hairy Larry is on the top rope.  Hairy Larry jumps off and, oh no!  A",
        "flying elbow to your skull!!"}},
      {"c15",
       {"Hairy Larry reverses you and RAMS YOUR already aching HEAD into the", "turnbuckle!!"}}},
     {{"h2", "pick him up, huh!?!"},
      {"h3", "so you let go!"},
      {"h7", "bottom rope."},
      {"h8", "match, so he gets out"},
      {"h12", "guts!!"},
      {"h16", "now!"},
      {"h21", "RINGPOST.  Blood everywhere!"},
      {"c3", "You get up and break free!!"},
      {"c5", "the ring!"},
      {"c8", "pain. "},
      {"c9", "dirty!!"},
      {"c10", "wrestler!"},
      {"c17", "and CRACKS YOUR SKULL!"},
      {"c18", "gives you a FULL NELSON!"}}},
    {"The Crucifier",
     {{"h2", {"The Crucifier is seeing stars from your SUPER SLAM! That's his strength!!", ""}},
      {"h3",
       {"Your SLEEPER HOLD almost puts him into la la land!  He grabs the top rope,",
        "so you let go!  That's his strength!!!"}},
      {"h6", {"You slap a HEAD LOCK on The Crucifier and see his brains coming out!!", ""}},
      {"h20", {"Your CHOP was heard all over the arena!!  That's his strength!!!", ""}},
      {"h21",
       {"Only a vicious wrestler like you would RAM The Crucifier'S HEAD INTO THE",
        "RINGPOST.   Blood everywhere!"}},
      {"c2", {"Oh no!!  The Crucifier SUPER SLAMMED you instead!!", ""}},
      {"c3",
       {"The Crucifier's got you in a SLEEPER HOLD!  You're fading, fading... You",
        "get up and break free!!!"}},
      {"c11", {"The Crucifier reverses you, turns you up-side-down, and PILE DRIVES you!!", ""}},
      {"c12", {"Look out...Here it comes...SPLASH!!!  You just got hit like a tidal wave!", ""}}},
     {{"h7", "bottom rope."},
      {"h8", "match, so he gets out"},
      {"h12", "guts!!"},
      {"h13", "him pick up his teeth!!"},
      {"h16", "breath now!"},
      {"h17", "recliner!"},
      {"c4", "off!"},
      {"c5", "of the ring!"},
      {"c8", "pain. "},
      {"c9", "fighting dirty!!"},
      {"c10", "wrestler!"},
      {"c13", "A flying elbow to your skull!"},
      {"c15", "turnbuckle!"},
      {"c17", "and CRACKS YOUR SKULL!"},
      {"c18", "and gives you a FULL NELSON!"},
      {"c21", "stars!!!"}}},
    {"APEMAN",
     {{"h6", {"You slap a HEAD LOCK on APEMAN !!!", ""}},
      {"h7",
       {"Your CAMEL CLUTCH almost breaks his back, but he puts his leg on the",
        "bottom rope.  The CAMEL CLUTCH is his strength!!"}},
      {"h11",
       {"Your PILE DRIVER sends APEMAN through the bottom of the ring!!  That's his",
        "strength!!"}},
      {"h20", {"Your CHOP was heard all over the arena!!  That's his strength!!", ""}},
      {"c15", {"APEMAN reverses you and RAMS YOUR already aching HEAD into the turnbuckle", ""}}},
     {{"h2", "him up, huh!?!"},
      {"h3", "so you let go!"},
      {"h8", "match, so he gets out"},
      {"h13", "up his teeth!!"},
      {"h21", "Blood everywhere!"},
      {"c3", "and break free!!"},
      {"c5", "ring!"},
      {"c8", "pain. "},
      {"c9", "dirty!!"},
      {"c13", "to your skull!"},
      {"c17", "CRACKS YOUR SKULL!"},
      {"c18", "you a FULL NELSON!"}}},
    {"Animal",
     {{"h4", {"You almost took Animal's head off with that one!  That's HIS strength!!!", ""}},
      {"h6", {"You slap a HEAD LOCK on Animal.  That's HIS strength!!!", ""}},
      {"h12", {"You tried to SPLASH a big guy like Animal?  That's HIS STRENGTH!!!", ""}},
      {"h21",
       {"Only a vicious wrestler like you would RAM ANIMAL'S HEAD INTO THE RINGPOST. ",
        "Blood everywhere!"}},
      {"c15", {"Animal reverses you and RAMS YOUR already aching HEAD into the turnbuckle", ""}}},
     {{"h2", "up, huh!?!"},
      {"h3", "so you let go!"},
      {"h7", "bottom rope."},
      {"h8", "match, so he gets out"},
      {"h13", "up his teeth!!"},
      {"c3", "and break free!!"},
      {"c5", "ring!"},
      {"c8", "pain. "},
      {"c9", "dirty!!"},
      {"c13", "to your skull!"},
      {"c17", "CRACKS YOUR SKULL!"},
      {"c18", "you a FULL NELSON!"}}},
    {"Mr. Beautiful",
     {{"h2", {"Mr. Beautiful is seeing stars from your SUPER SLAM! That's HIS STRENGTH!!", ""}},
      {"h5", {"Your DROP KICK thows him out of the ring!!  That's HIS STRENGTH!", ""}},
      {"h6", {"You slap a HEAD LOCK on Mr. Beautiful!", ""}},
      {"h12", {"You tried to SPLASH a big guy like Mr. Beautiful?  That's HIS STRENGTH!!", ""}},
      {"h13",
       {"Your FLYING ELBOW catches Mr. Beautiful right in the mouth.  Please help",
        "him pick his teeth!!"}},
      {"c21", {"Mr. Beautiful RAMS YOUR HEAD INTO THE RING POST!  Ouch!!!  You see stars!!", ""}}},
     {{"h3", "so you let go!"},
      {"h7", "bottom rope."},
      {"h8", "match, so he gets out"},
      {"h16", "breath now!"},
      {"h17", "recliner!"},
      {"h21", "RINGPOST.  Blood everywhere!"},
      {"c3", "get up and break free!!"},
      {"c4", "off!"},
      {"c5", "of the ring!"},
      {"c8", "pain. "},
      {"c9", "dirty!!"},
      {"c10", "wrestler!"},
      {"c12", "wave!"},
      {"c13", "A flying elbow to your skull!"},
      {"c15", "turnbuckle!"},
      {"c17", "and CRACKS YOUR SKULL!"},
      {"c18", "gives you a FULL NELSON!"}}},
    {"The Destroyer",
     {{"h1", {"", "You broke The Destroyer's tailbone with that one! That's his strength!!"}},
      {"h3",
       {"Your SLEEPER HOLD almost puts him into la la land!  He grabs the top rope,",
        "so you let go!  That's his strength!!!"}},
      {"h5", {"Your DROP KICK thows him out of the ring!!", ""}},
      {"h6", {"You slap a HEAD LOCK on The Destroyer and squeeze his brains out!!", ""}},
      {"h8",
       {"You slap a FIGURE 4 LEG LOCK on him, but he greased his legs before the",
        "match, so he gets out."}},
      {"h16",
       {"You THROW The Destroyer OUT OF THE RING (WHAT STRENGTH!)!  Catch your",
        "breath now.  That's his strength!!!"}},
      {"c4", {"The Destroyer hits you with a CLOTHES LINE and about takes your head off!", ""}},
      {"c11", {"The Destroyer reverses you, turns you up-side-down, and PILE DRIVES you!!", ""}},
      {"c12", {"Look out...Here it comes...SPLASH!!!  You just got hit like a tidal wave!", ""}},
      {"c15",
       {"The Destroyer reverses you and RAMS YOUR already aching HEAD into the", "turnbuckle! "}},
      {"c21", {"The Destroyer RAMS YOUR HEAD INTO THE RING POST!  Ouch!!  You see stars!!", ""}}},
     {{"h2", "pick him up, huh!?!"},
      {"h7", "bottom rope."},
      {"h12", "for guts!!"},
      {"h13", "him pick up his teeth!!"},
      {"h17", "recliner!"},
      {"h21", "RINGPOST.  Blood everywhere!"},
      {"c3", "get up and break free!!"},
      {"c5", "of the ring!"},
      {"c8", "pain. "},
      {"c9", "dirty!!"},
      {"c10", "wrestler!"},
      {"c13", "A flying elbow to your skull!"},
      {"c17", "and CRACKS YOUR SKULL!"},
      {"c18", "gives you a FULL NELSON!"}}},
}};

// Builds the key the two maps use, without padding: 'c' and 15 give "c15", 'h' and 6 give "h6".
std::string Key(char kind, int k) {
  return std::string(1, kind) + std::to_string(k);
}

// Works on its own copy, so the common text stays as it is for the next opponent.
std::string WithName(std::string text, const std::string& name) {
  // Goes on until no placeholder is left, since some texts hold two: counter 13 names the opponent
  // twice. Each search starts again at the front, so a name that itself held "{name}" would keep
  // the loop from ending. The 6 below is the length of the placeholder.
  for (auto at = text.find("{name}"); at != std::string::npos; at = text.find("{name}"))
    text.replace(at, 6, name);
  return text;
}

// Returns a reference into the profile, not a copy. `k` is the hold number from 1 to HoldCount and
// is not checked here; a `kind` other than 'h' selects the counters.
const Message& MessageOf(const OpponentProfile& p, char kind, int k) {
  return kind == 'h' ? p.holdMessages[k - 1] : p.counterMessages[k - 1];
}

// The other tests depend on this order, because they turn a number into an index by taking one
// off.
TEST(OpponentData, NumbersRunOneToSixAndTheDriverFindsEach) {
  for (int n = 1; n <= OpponentCount; ++n) {
    EXPECT_EQ(Opponents()[n - 1].number, n);
    // Compares addresses, not contents: the lookup has to hand out the table's own element, so an
    // equal copy would fail.
    EXPECT_EQ(&OpponentByNumber(n), &Opponents()[n - 1]);
  }
  // 0 and 7 are the nearest numbers outside the range, one at each end.
  EXPECT_THROW(OpponentByNumber(0), DoorFailure);
  EXPECT_THROW(OpponentByNumber(7), DoorFailure);
}

// Goes through 6 opponents x 2 kinds x 21 holds, 252 messages, and settles each in one of three
// ways: listed in full, common text on one line, or common text broken in two.
TEST(OpponentData, EveryMessageReadsAndBreaksAsListed) {
  for (const auto& p : Opponents()) {
    const Expected& want = kExpected[p.number - 1];
    for (char kind : {'h', 'c'}) {
      for (int k = 1; k <= HoldCount; ++k) {
        const std::string key = Key(kind, k);
        // Adds the place to a failure report, for example "opponent 3 h7", as the same checks run
        // for every message.
        SCOPED_TRACE("opponent " + std::to_string(p.number) + " " + key);
        const Message& got = MessageOf(p, kind, k);
        // At column 4 a line of 77 would run past column 80.
        EXPECT_LE(got.first.size(), 76u);
        EXPECT_LE(got.second.size(), 76u);
        // Has to come before the common text is looked at: for h6 there is none, and the
        // `continue` below keeps the null pointer out of reach.
        if (auto full = want.inFull.find(key); full != want.inFull.end()) {
          EXPECT_EQ(got.first, full->second.first);
          EXPECT_EQ(got.second, full->second.second);
          continue;
        }
        // Column 0 is the caller's hold working, column 1 the opponent's counter, matching 'h' and
        // 'c'.
        const char* common = kCommon[k - 1][kind == 'h' ? 0 : 1];
        // Must be an ASSERT, which leaves the test here; with an EXPECT the null pointer would go
        // on into a std::string.
        ASSERT_NE(common, nullptr) << "this message has no common text";
        const std::string text = WithName(common, want.textName);
        auto second = want.secondLines.find(key);
        // No break is listed, so the whole text must fit on the first line. A common text that
        // grows past 76 characters once the name is in needs a `secondLines` entry.
        if (second == want.secondLines.end()) {
          EXPECT_EQ(got.first, text);
          EXPECT_EQ(got.second, "");
          continue;
        }
        // The first line is the text before the second, less the blanks at
        // the break.
        EXPECT_EQ(got.second, second->second);
        // Makes sure that the listed second line really is the tail of the common text, and that
        // the subtraction below cannot wrap around.
        ASSERT_TRUE(text.ends_with(got.second));
        // For Hairy Larry's h16 the second line is "now!", so the head ends in "Catch your breath
        // " and loses its last blank below. For APEMAN's h21 two blanks stand before "Blood
        // everywhere!" and both go.
        std::string head = text.substr(0, text.size() - got.second.size());
        // A break may only fall at a blank, never inside a word.
        ASSERT_TRUE(head.ends_with(' '));
        while (head.ends_with(' ')) head.pop_back();
        EXPECT_EQ(got.first, head);
      }
    }
  }
}

// These blanks are part of the texts, so tidying the ends of lines in the profiles would break
// this test.
TEST(OpponentData, SecondLinesKeepTheirTrailingBlanks) {
  for (const auto& p : Opponents()) EXPECT_EQ(p.counterMessages[8 - 1].second, "pain. ");
  EXPECT_EQ(OpponentByNumber(6).counterMessages[15 - 1].second, "turnbuckle! ");
  // The message test strips blanks at a break from the common text, so this line, which keeps one,
  // can only be expected through an `inFull` entry.
  EXPECT_EQ(OpponentByNumber(4).holdMessages[21 - 1].first,
            "Only a vicious wrestler like you would RAM ANIMAL'S HEAD INTO THE RINGPOST. ");
}

// An empty first line does not mean an empty message: here all the text is in the second.
TEST(OpponentData, TheDestroyersAtomicKneeDropHasOnlyASecondLine) {
  const Message& m = OpponentByNumber(6).holdMessages[1 - 1];
  EXPECT_EQ(m.first, "");
  EXPECT_EQ(m.second, "You broke The Destroyer's tailbone with that one! That's his strength!!");
}

TEST(OpponentData, FavouriteHoldsAreWorth150AndOnlyTheirTextsRemarkOnIt) {
  // The order within each row counts as well, since the arrays are compared element by element and
  // the profile's three strength lines follow the same order.
  const std::array<std::array<HoldNumber, 3>, OpponentCount> favourites = {
      {{1, 19, 13}, {3, 20, 2}, {7, 11, 20}, {4, 12, 6}, {5, 12, 2}, {1, 16, 3}}};
  for (const auto& p : Opponents()) {
    SCOPED_TRACE("opponent " + std::to_string(p.number));
    EXPECT_EQ(p.strengthHolds, favourites[p.number - 1]);
    const std::set<HoldNumber> mine(p.strengthHolds.begin(), p.strengthHolds.end());
    for (HoldNumber k = 1; k <= HoldCount; ++k) {
      const bool favourite = mine.count(k) > 0;
      // Goes through all the holds, so a bonus given to a hold that is no favourite fails just as
      // a missing one does.
      EXPECT_EQ(HoldValue(p, k), favourite ? 150 : BaseHoldValue(k)) << k;
      const Message& m = p.holdMessages[k - 1];
      // Joined with a blank because the remark may run over the break: APEMAN's h11 has "That's
      // his" on the first line and "strength!!" on the second.
      std::string text = m.first + " " + m.second;
      // The texts write the remark as "his strength", "HIS strength" and "HIS STRENGTH", so case
      // is removed first. The cast to unsigned char is needed because std::tolower is undefined
      // for negative values other than EOF.
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Checks both directions: a favourite must carry the remark and any other hold must not.
      // "WHAT STRENGTH!" in hold 16 does not match, as the search includes "his".
      EXPECT_EQ(text.find("his strength") != std::string::npos, favourite) << k;
    }
    // The Pile Driver keeps its 100 wherever it is no favourite.
    EXPECT_EQ(HoldValue(p, 11), mine.count(11) ? 150 : 100);
  }
}

TEST(OpponentData, BannersUseTheLineDrawingSetAndEachWordLinesUp) {
  // Written in Unicode so that the characters can be read here; each banner byte is converted
  // before it is looked up. The blank at the front belongs to the set.
  const std::u32string allowed = U" ╢╖║╜╟╨╥╙╓─┐└┘┌";
  // The rows where a second word starts (Hairy over Larry, Mr over Beautiful).
  const std::map<int, int> secondWord = {{1, 5}, {5, 5}};
  const std::array<int, OpponentCount> lineCounts = {10, 5, 5, 5, 10, 3};
  const std::array<int, OpponentCount> bannerRows = {10, 9, 9, 10, 9, 10};
  for (const auto& p : Opponents()) {
    SCOPED_TRACE("opponent " + std::to_string(p.number));
    // An ASSERT, because the loop below reads the line at `split`, which exists only if a two-word
    // banner has its full 10 lines.
    ASSERT_EQ(p.bannerLines.size(), static_cast<std::size_t>(lineCounts[p.number - 1]));
    EXPECT_EQ(p.bannerRow, bannerRows[p.number - 1]);
    const std::size_t split = secondWord.count(p.number) ? secondWord.at(p.number) : 99;
    for (std::size_t i = 0; i < p.bannerLines.size(); ++i) {
      const std::string& line = p.bannerLines[i];
      const std::string& first = p.bannerLines[i < split ? 0 : split];
      EXPECT_EQ(line.size(), first.size()) << "line " << i;
      // Taken as unsigned char so that codes above 127 do not turn negative on the way to the
      // conversion.
      for (unsigned char c : line)
        EXPECT_NE(allowed.find(Cp437ToUnicode(c)), std::u32string::npos) << "line " << i;
    }
  }
  // The caller gets the CP437 codes: 210 is the top of a double vertical.
  EXPECT_EQ(static_cast<unsigned char>(OpponentByNumber(1).bannerLines[0][0]), 210);
}

}  // namespace
