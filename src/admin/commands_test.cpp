/*
 * Runs the admin commands one by one on a throwaway game directory and compares their output,
 * status and the bytes of the files they leave. Most tests first lay down files, by hand or by
 * playing wins through the fixture, then call the command with its streams and read both back.
 * Where the game itself makes the same files, the expected bytes come from the game's own code in
 * a second directory rather than from constants. Resets are also broken off by an exception from
 * the afterStep callback, to show that a later run finishes them.
 */
#include "admin/commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>

#include "admin_fixture.h"
#include "platform/files.h"
#include "platform/text.h"
#include "title/ladder.h"

using namespace ringmarch;

namespace {

TEST(AdminList, TheRosterAsATableAndAsJson) {
  AdminDir d;
  // The second record is written by hand: 8 bytes of name and 54 spaces, then weight and score as
  // two little-endian 16-bit numbers, 66 bytes in all. "\x10\x00" is 16 and "\xff\xff" is -1, the
  // score being signed. The length 4 is given because the text holds a zero byte.
  d.t.writeFile("Users.dat",
                EncodePlayerRecord({"JOE \"Q\" TESTER", "5'11''", "30", "THE CRUSHER", 225, 500}) +
                    std::string("BIG\x01JIM\x81") + std::string(54, ' ') +
                    std::string("\x10\x00\xff\xff", 4));
  ASSERT_EQ(ListRoster(d.game, d.io, false), 0);
  // The control byte 0x01 in the name is shown as a space and the CP437 byte 0x81 as ü in UTF-8;
  // the empty fields stay blank.
  EXPECT_EQ(
      d.out.str(),
      "NAME                       ALIAS                      HEIGHT      AGE  WEIGHT   SCORE\n"
      "JOE \"Q\" TESTER             THE CRUSHER                5'11''      30      225     500\n"
      "BIG JIMü                                                                   16      -1\n");
  d.out.str("");
  ASSERT_EQ(ListRoster(d.game, d.io, true), 0);
  EXPECT_EQ(d.out.str(),
            "[\n"
            " {\"name\": \"JOE \\\"Q\\\" TESTER\", \"alias\": \"THE CRUSHER\", \"height\": "
            "\"5'11''\", \"age\": \"30\", \"weight\": 225, \"score\": 500},\n"
            " {\"name\": \"BIG JIMü\", \"alias\": \"\", \"height\": \"\", \"age\": \"\", "
            "\"weight\": 16, \"score\": -1}\n"
            "]\n");
}

TEST(AdminList, TheLadderWithItsChampion) {
  AdminDir d;
  // The number in Title marks the champion: SAM, with 1, gets the "yes", though he is second on
  // the ladder.
  d.t.writeFile("Heavy.dat", Title("MOE", 0, "") + Title("SAM", 1, "Next time."));
  ASSERT_EQ(ListLadder(d.game, d.io, false), 0);
  EXPECT_EQ(d.out.str(),
            "NAME                       CHAMPION  COMMENT\n"
            "MOE                                  \n"
            "SAM                        yes       Next time.\n");
  d.out.str("");
  ASSERT_EQ(ListLadder(d.game, d.io, true), 0);
  EXPECT_EQ(d.out.str(),
            "[\n {\"name\": \"MOE\", \"champion\": false, \"comment\": \"\"},\n"
            " {\"name\": \"SAM\", \"champion\": true, \"comment\": \"Next time.\"}\n]\n");
}

TEST(AdminList, AMissingRosterIsAnError) {
  AdminDir d;
  // Caught by hand rather than with EXPECT_THROW, because the message has to be compared too; FAIL
  // covers the case that nothing is thrown.
  try {
    ListRoster(d.game, d.io, false);
    FAIL() << "no error";
  } catch (const AdminError& e) {
    EXPECT_EQ(e.message, (d.t.dir / "Users.dat").string() + ": file not found");
  }
}

TEST(AdminTop, ThePlainBulletinAsCallersSeeItAndTheAnsiOne) {
  AdminDir d;
  d.win("Joe Tester", 500);
  ASSERT_EQ(ShowTopTen(d.game, d.io, false), 0);
  const auto lines = SplitLines(d.out.str());
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], std::string(28, ' ') + "Ringmarch Top Ten Scores");
  EXPECT_EQ(lines[3],
            std::string(10, ' ') + " 1. Joe Tester" + std::string(32, ' ') + "       500");
  d.out.str("");
  ASSERT_EQ(ShowTopTen(d.game, d.io, true), 0);
  const std::string ansi = d.out.str();
  // The ANSI bulletin moves the cursor 28 columns to the right where the plain one has 28 spaces,
  // so the two headings stand in the same column.
  EXPECT_TRUE(ansi.starts_with("\x1b[1;37;40m\x1b[28CRingmarch Top Ten Scores\r\n")) << ansi;
  EXPECT_NE(ansi.find("\x1b[1;33;40m═══"), std::string::npos);  // 0xCD in UTF-8
  // Whichever character draws the last rule, the output must end by resetting the colours, or the
  // terminal would keep them.
  EXPECT_TRUE(ansi.ends_with("=\r\n\x1b[0m") || ansi.ends_with("═\r\n\x1b[0m"));
}

TEST(AdminTop, ABulletinMissingIsSaidAndTheListsStandingsShown) {
  AdminDir d;
  d.win("Joe Tester", 500);
  d.win("Ann", 1000);
  for (const bool ansi : {false, true}) {
    const fs::path gone = d.t.dir / (ansi ? "RGM31G.BLT" : "RGM31.BLT");
    // Kept so that it can be put back at the end of the round; in each round only one of the two
    // bulletins is missing.
    const std::string bulletin = ReadFileBytes(gone);
    fs::remove(gone);
    d.out.str("");
    d.err.str("");
    ASSERT_EQ(ShowTopTen(d.game, d.io, ansi), 0);
    EXPECT_EQ(d.err.str(), "ringmarch-admin: " + gone.string() + " is missing; the standings of " +
                               (d.t.dir / "RGM31.BUL").string() + ":\n");
    const auto lines = SplitLines(d.out.str());
    // The standings are just the ten places, without the bulletin's heading and rules. Each line
    // is 52 columns wide, and places nobody holds read NO NAME with 0.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], " 1. Ann" + std::string(37, ' ') + "    1000");
    EXPECT_EQ(lines[1], " 2. Joe Tester" + std::string(30, ' ') + "     500");
    EXPECT_EQ(lines[9], "10. NO NAME" + std::string(33, ' ') + "       0");
    d.t.writeFile(gone.filename(), bulletin);
  }
}

// Bulletins linked to the roster are in no safe place: the door writes
// neither, and the tool shows the list's standings and exports nothing
// rather than print the roster's bytes.
TEST(AdminTop, ABulletinInNoSafePlaceIsNeverRead) {
  AdminDir d;
  d.win("Joe Tester", 500);
  for (const char* name : {"RGM31.BLT", "RGM31G.BLT"}) {
    fs::remove(d.t.dir / name);
    // The relative target is looked up from the link's own directory, so it is the roster beside
    // it. The old bulletin has to go first, as a link can't be made over an existing name.
    fs::create_symlink("Users.dat", d.t.dir / name);
  }
  for (const bool ansi : {false, true}) {
    d.out.str("");
    d.err.str("");
    ASSERT_EQ(ShowTopTen(d.game, d.io, ansi), 0);
    EXPECT_NE(d.err.str().find(" is not written ("), std::string::npos) << d.err.str();
    // The roster holds the name in capitals and padded with spaces, while the list keeps "Joe
    // Tester", so this text could come only from the roster's bytes.
    EXPECT_EQ(d.out.str().find("JOE TESTER     "), std::string::npos);  // no roster record
    EXPECT_EQ(SplitLines(d.out.str()).size(), 10u);
  }
  const fs::path web = d.t.dir / "web";
  fs::create_directory(web);
  // The page is drawn from the ANSI bulletin and has no standings to fall back on, so here the
  // command throws where ShowTopTen made do.
  EXPECT_THROW(ExportHtml(d.game, d.io, web), AdminError);
  EXPECT_FALSE(FileExists(web / "ringmarch.html"));
}

// A bulletin someone wrote into: the sysop's terminal gets its colours and
// cursor moves, nothing else of it.
TEST(AdminTop, TheAnsiBulletinsOwnSequencesOnly) {
  AdminDir d;
  d.win("Joe", 500);
  // Mixes the colours and cursor moves to be kept with a window title, a screen clear, a printer
  // command, a terminal reset, a screen switch and a sequence cut off at the end. The literal is
  // split after "\x1b" and "\x9b" because a hex escape would swallow the "c" or "2" that follows.
  d.t.writeFile("RGM31G.BLT",
                "\x1b[1;31;40m\x1b[11CJoe\x1b]0;owned\x07\x1b[2J\x1b[5i\x1b"
                "c\x1b[?1049h\x07\x7f\x9b"
                "2J\x1bP+q\x1b\\\x1b[1;31;40m\x1b[9C500\r\n\x1b[");
  ASSERT_EQ(ShowTopTen(d.game, d.io, true), 0);
  // The two spaces stand for the bell and the 0x7f byte. 0x9b is ¢ in CP437 and is shown as that,
  // which leaves the "2J" after it as plain text. The unfinished sequence is dropped and the reset
  // added.
  EXPECT_EQ(d.out.str(), "\x1b[1;31;40m\x1b[11CJoe  ¢2J\x1b[1;31;40m\x1b[9C500\r\n\x1b[0m");
}

TEST(AdminLog, EveryMatchOrTodaysOnly) {
  AdminDir d;
  // The "\r\n" added between the two matches leaves an empty line in the log, which isn't shown,
  // and neither is the bell in JOE's name.
  d.t.writeFile("Heavy.log",
                TitleLogLine("SAM", false, "MOE", "03-02-2026", "19:45:12", 1210, 2088) + "\r\n" +
                    TitleLogLine("JOE\x07", true, "MOE", "03-04-2026", "20:00:00", 2010, 340));
  ASSERT_EQ(ShowTitleLog(d.game, d.io, false), 0);
  EXPECT_EQ(d.out.str(),
            "SAM lost to MOE on 03-02-2026 at 19:45:12, by as score of 1210 to 2088\n"
            "JOE defeated MOE on 03-04-2026 at 20:00:00, by as score of 2010 to 340\n");
  d.out.str("");
  // The fixture's clock stands at 4 March 2026, which the log writes as 03-04-2026, so only the
  // second match counts as today's.
  ASSERT_EQ(ShowTitleLog(d.game, d.io, true), 0);
  EXPECT_EQ(d.out.str(),
            "JOE defeated MOE on 03-04-2026 at 20:00:00, by as score of 2010 to 340\n");
}

// A door killed while it appended left half a line: the next match the game
// logs starts a line of its own, and is shown whole.
TEST(AdminLog, AMatchLoggedAfterATornLineIsShownWhole) {
  AdminDir d;
  const std::string whole = TitleLogLine("SAM", false, "MOE", "03-02-2026", "19:45:12", 1210, 2088);
  // The second piece is the first 30 bytes of the same line with no line end, as a write cut short
  // would leave it.
  d.t.writeFile("Heavy.log", whole + whole.substr(0, 30));
  AppendTitleLog(d.t.door, "JOE", true, "MOE", 2010, 340);
  ASSERT_EQ(ShowTitleLog(d.game, d.io, false), 0);
  const std::vector<std::string> lines = SplitLines(d.out.str());
  // front() and back() below must not be called on an empty list.
  ASSERT_FALSE(lines.empty()) << d.out.str();
  EXPECT_EQ(lines.front(),
            "SAM lost to MOE on 03-02-2026 at 19:45:12, by as score of 1210 to 2088");
  // Only the start and end are compared, because AppendTitleLog puts in the date and time itself.
  EXPECT_TRUE(lines.back().starts_with("JOE defeated MOE on ")) << d.out.str();
  EXPECT_TRUE(lines.back().ends_with(", by as score of 2010 to 340")) << d.out.str();
}

// The top ten a game directory has after these wins, played by the game.
std::string GameList(const std::vector<std::pair<std::string, std::int16_t>>& wins) {
  AdminDir other;
  // The order of the wins matters, because equal scores are ranked by who reached them first.
  for (const auto& [name, score] : wins) other.win(name, score);
  return other.file("RGM31.BUL") + other.file("RGM31.BLT") + other.file("RGM31G.BLT");
}

TEST(AdminRemove, TheWrestlerLeavesTheRosterAndTheTopTenIsTheGamesOwn) {
  AdminDir d;
  // Equal scores keep the order they were reached in, whatever the roster's
  // order; names keep the case the BBS gave them.
  d.win("Cid Roe", 500);
  d.win("Ann Lee", 1000);
  d.win("Bob Day", 1500);
  // Cid reaches 1000 after Ann, so he ranks below her although his record comes first in the
  // roster. His second win changes his own record and adds none.
  d.win("Cid Roe", 1000);
  d.win("Dee Fox", 500);
  const std::string roster = d.file("Users.dat");
  d.in.str("y\n");
  // The name is given in small letters and still finds the record, which is held in capitals.
  ASSERT_EQ(RemoveWrestler(d.game, d.io, "bob day", false, false), 0) << d.err.str();
  EXPECT_EQ(d.out.str(),
            "Remove BOB DAY (1 roster record)? [y/N] Removed BOB DAY: 1 roster record\n");
  // Records are 66 bytes and Bob's is the third, at bytes 132 to 197. The others must be left byte
  // for byte as they were and in their order.
  EXPECT_EQ(d.file("Users.dat"), roster.substr(0, 132) + roster.substr(198));
  // The rebuilt files must equal those of a game in which Bob never played, ties included: Ann,
  // Cid, then Dee.
  EXPECT_EQ(d.file("RGM31.BUL") + d.file("RGM31.BLT") + d.file("RGM31G.BLT"),
            GameList({{"Cid Roe", 500}, {"Ann Lee", 1000}, {"Cid Roe", 1000}, {"Dee Fox", 500}}));
}

TEST(AdminRemove, FromTheLadderTheBeltGoesToTheFirstRecordLeft) {
  AdminDir d;
  d.win("Sam", 3000);
  // SAM stands in the middle, so that the first record left (MOE) and the one after the champion
  // (JIM) are different wrestlers.
  d.t.writeFile("Heavy.dat", Title("MOE", 0, "a") + Title("SAM", 1, "b") + Title("JIM", 0, "c"));
  ASSERT_EQ(RemoveWrestler(d.game, d.io, "Sam", true, true), 0) << d.err.str();
  EXPECT_EQ(d.out.str(), "Removed SAM: 1 roster record, 1 ladder record; the belt is MOE's\n");
  EXPECT_EQ(d.file("Heavy.dat"), Title("MOE", 1, "a") + Title("JIM", 0, "c"));
  d.out.str("");
  // MOE was never on the roster; one record found on the ladder is enough for status 0.
  ASSERT_EQ(RemoveWrestler(d.game, d.io, "Moe", true, true), 0) << d.err.str();
  EXPECT_EQ(d.out.str(), "Removed MOE: 0 roster records, 1 ladder record; the belt is JIM's\n");
  d.out.str("");
  ASSERT_EQ(RemoveWrestler(d.game, d.io, "Jim", true, true), 0) << d.err.str();
  // With no record left on the ladder there is nobody to take the belt, and this is no error.
  EXPECT_EQ(d.out.str(), "Removed JIM: 0 roster records, 1 ladder record; the belt is vacant\n");
  EXPECT_EQ(d.file("Users.dat"), "");
  EXPECT_EQ(ReadTopTen(d.t.door)[0].name, "NO NAME");
}

TEST(AdminRemove, NothingChangesWithoutAYesOrForANameNotThere) {
  AdminDir d;
  d.win("Sam", 500);
  const std::string before = d.file("Users.dat") + d.file("RGM31.BUL");
  d.in.str("n\n");
  // A refusal gives status 1, as a failure does, so a script can tell that nothing was removed.
  EXPECT_EQ(RemoveWrestler(d.game, d.io, "Sam", false, false), 1);
  EXPECT_EQ(d.err.str(), "ringmarch-admin: nothing removed\n");
  d.err.str("");
  // `yes` is set, so an unknown name has to be turned down by the search itself and not by the
  // question.
  EXPECT_EQ(RemoveWrestler(d.game, d.io, "Nobody", true, true), 1);
  EXPECT_EQ(d.err.str(), "ringmarch-admin: no wrestler NOBODY in Users.dat or Heavy.dat\n");
  EXPECT_EQ(d.file("Users.dat") + d.file("RGM31.BUL"), before);
}

// The files a first visit leaves in an empty directory.
TEST(AdminReset, TheOldSeasonIsKeptAndTheNewOneStartsAsAFirstVisitLeavesIt) {
  AdminDir first;
  first.t.door.session.UserName = "Joe";
  UpdateTopTen(first.t.door, 0);  // what the visit's start does without a list

  AdminDir d;
  d.win("Joe", 500);
  d.t.writeFile("Heavy.dat", Title("JOE", 1, ""));
  d.t.writeFile("Heavy.log", "a line\r\n");
  // Joined in the same order as the names in the loop below, since the kept files are compared as
  // one string.
  const std::string old = d.file("Users.dat") + d.file("Heavy.dat") + d.file("Heavy.log") +
                          d.file("RGM31.BUL") + d.file("RGM31.BLT") + d.file("RGM31G.BLT");
  ASSERT_EQ(StartSeason(d.game, d.io, true), 0) << d.err.str();
  const fs::path season = d.t.dir / "season-2026-03-04";
  EXPECT_EQ(d.out.str(), "The old season is in " + season.string() + "\n");
  std::string kept;
  for (const char* name :
       {"Users.dat", "Heavy.dat", "Heavy.log", "RGM31.BUL", "RGM31.BLT", "RGM31G.BLT"})
    kept += ReadFileBytes(season / name);
  EXPECT_EQ(kept, old);
  // The roster and the ladder start again as empty files, while the log is simply gone until a
  // match is written.
  EXPECT_EQ(d.file("Users.dat"), "");
  EXPECT_EQ(d.file("Heavy.dat"), "");
  EXPECT_FALSE(d.has("Heavy.log"));
  for (const char* name : {"RGM31.BUL", "RGM31.BLT", "RGM31G.BLT"})
    EXPECT_EQ(d.file(name), first.file(name)) << name;

  // A second season the same day has a folder of its own.
  ASSERT_EQ(StartSeason(d.game, d.io, true), 0);
  // The first folder is neither reused nor overwritten: the second gets "-2". It holds the list
  // that the first reset had just made, hence the comparison with a first visit's.
  EXPECT_EQ(ReadFileBytes(d.t.dir / "season-2026-03-04-2" / "RGM31.BUL"), first.file("RGM31.BUL"));
}

TEST(AdminReset, AnEmptyDirectoryGetsTheFilesOfAFirstVisit) {
  AdminDir d;
  ASSERT_EQ(StartSeason(d.game, d.io, true), 0) << d.err.str();
  EXPECT_EQ(d.file("Users.dat"), "");
  EXPECT_EQ(d.file("Heavy.dat"), "");
  EXPECT_TRUE(d.has("RGM31.BUL"));
  // The dated folder is made even when there was nothing to move into it.
  EXPECT_TRUE(fs::is_empty(d.t.dir / "season-2026-03-04"));
  d.out.str("");
  // The files a reset leaves must also pass check, which returns 0 only if it finds nothing wrong.
  EXPECT_EQ(CheckFiles(d.game, d.io, false), 0) << d.out.str();
}

TEST(AdminReset, TheBulletinsStayWhereTheListsFirstLinePutsThem) {
  AdminDir d;
  // The list's first line names the plain bulletin and its place. The ANSI one is named after it:
  // SCORES12 has eight characters, so G replaces the last and gives SCORES1G, whereas RGM31 has
  // room and becomes RGM31G.
  d.t.writeFile("RGM31.BUL", "bulletins/SCORES12.BLT\r\n 500 ,Joe\r\n");
  fs::create_directory(d.t.dir / "bulletins");
  d.win("Joe", 1000);
  const std::string ansi = d.file("bulletins/SCORES1G.BLT");
  ASSERT_EQ(StartSeason(d.game, d.io, true), 0) << d.err.str();
  // The old bulletin is kept directly in the season's folder, without the "bulletins" part of its
  // path.
  EXPECT_EQ(ReadFileBytes(d.t.dir / "season-2026-03-04" / "SCORES1G.BLT"), ansi);
  // The first line has to survive the reset, or the next bulletins would be written somewhere
  // else.
  EXPECT_TRUE(d.file("RGM31.BUL").starts_with("bulletins/SCORES12.BLT\r\n 0 ,NO NAME\r\n"));
  EXPECT_NE(d.file("bulletins/SCORES1G.BLT"), ansi);
  EXPECT_EQ(ReadTopTen(d.t.door)[0].name, "NO NAME");
}

// A reset killed after any of its changes: check says so and mends nothing
// until reset, run again, finishes it into the same folder as if never
// stopped.
TEST(AdminReset, AKilledResetIsReportedAndFinishedByTheNext) {
  // A type of its own, so that the catch below can't mistake a real error of the command for the
  // planned stop.
  struct Killed {};
  AdminDir whole;
  whole.win("Joe", 500);
  whole.t.writeFile("Heavy.dat", Title("JOE", 1, ""));
  whole.t.writeFile("Heavy.log", "a line\r\n");
  ASSERT_EQ(StartSeason(whole.game, whole.io, true), 0);
  // Every regular file under the directory by its relative path, subfolders included, with its
  // bytes. Comparing two such maps shows files that are missing, added or changed, but not empty
  // folders.
  const auto files = [](const fs::path& dir) {
    std::map<std::string, std::string> bytes;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file()) bytes[fs::relative(e.path(), dir)] = ReadFileBytes(e.path());
    return bytes;
  };
  const auto expected = files(whole.t.dir);
  // No upper limit is needed. Each round stops one change later than the last, and once `kill` is
  // larger than the number of changes StartSeason runs through and the loop breaks.
  for (int kill = 1;; ++kill) {
    AdminDir d;
    d.win("Joe", 500);
    d.t.writeFile("Heavy.dat", Title("JOE", 1, ""));
    d.t.writeFile("Heavy.log", "a line\r\n");
    int steps = 0;
    try {
      StartSeason(d.game, d.io, true, [&] {
        // Thrown after the change is made: with kill at 2, the first two changes are on the disk
        // and the third is not.
        if (++steps == kill) throw Killed{};
      });
      // Getting here with kill above 3 means that at least three changes were each interrupted
      // once; fewer would hint that the callback is no longer called where it should be.
      EXPECT_GT(kill, 3);
      break;  // every step has been killed once
    } catch (const Killed&) {
    }
    const auto half = files(d.t.dir);
    // Asked to repair, check must still leave all as it is. This has to hold after the last change
    // too, so the mark may be taken away only once the final callback has returned.
    EXPECT_EQ(CheckFiles(d.game, d.io, true), 1) << kill;
    EXPECT_EQ(d.out.str(),
              "season-2026-03-04: a new season was begun here and not finished: run reset again "
              "to finish it (nothing else is checked until then) (left as it is)\n")
        << kill;
    EXPECT_EQ(files(d.t.dir), half) << kill;
    d.out.str("");
    d.in.str("y\n");
    // Without `yes` the question is a different one, about finishing, and it names the folder
    // already begun.
    ASSERT_EQ(StartSeason(d.game, d.io, false), 0) << kill;
    EXPECT_EQ(d.out.str(),
              "Finish the new season begun in " + (d.t.dir / "season-2026-03-04").string() +
                  "? [y/N] The old season is in " + (d.t.dir / "season-2026-03-04").string() + "\n")
        << kill;
    // The same files as from an uninterrupted reset, which also means that no mark and no second
    // season folder are left.
    EXPECT_EQ(files(d.t.dir), expected) << kill;
    d.out.str("");
    EXPECT_EQ(CheckFiles(d.game, d.io, false), 0) << kill << d.out.str();
  }
}

// A killed reset's new season may already have a winner: finishing it keeps
// his record and his place on the list.
TEST(AdminReset, FinishingKeepsWhatTheNewSeasonHasSince) {
  struct Killed {};
  AdminDir d;
  d.win("Joe", 500);
  int steps = 0;
  // Killed once the roster and the ladder are new, before the top ten.
  EXPECT_THROW(StartSeason(d.game, d.io, true,
                           [&] {
                             // The number depends on the order of StartSeason's changes; if that
                             // order changes, it must follow. The check of the empty roster below
                             // shows whether it still fits.
                             if (++steps == 6) throw Killed{};
                           }),
               Killed);
  ASSERT_EQ(d.file("Users.dat"), "");
  // Ann plays between the two runs, so there is now a record that belongs to the new season alone.
  d.win("Ann", 500);
  const std::string roster = d.file("Users.dat");
  ASSERT_EQ(StartSeason(d.game, d.io, true), 0);
  // Finishing must not move or empty the roster a second time, or Ann's record would be lost.
  EXPECT_EQ(d.file("Users.dat"), roster);
  EXPECT_EQ(ReadTopTen(d.t.door)[0].name, "Ann");
  // The old season's folder still holds Joe's record and wasn't overwritten with the new roster.
  EXPECT_EQ(ReadFileBytes(d.t.dir / "season-2026-03-04" / "Users.dat").substr(0, 3), "JOE");
}

TEST(AdminReset, AnUnfinishedResetWhoseFolderIsGoneChangesNothing) {
  struct Killed {};
  AdminDir d;
  d.win("Joe", 500);
  int steps = 0;
  EXPECT_THROW(StartSeason(d.game, d.io, true,
                           [&] {
                             if (++steps == 3) throw Killed{};  // the roster emptied
                           }),
               Killed);
  // The mark in the game's directory now names a folder that isn't there any more.
  fs::remove_all(d.t.dir / "season-2026-03-04");
  d.win("Ann", 500);
  const std::string roster = d.file("Users.dat");
  // An error, not a fresh start: taking the mark for a new reset would sweep Ann's record away
  // with the old season.
  EXPECT_THROW(StartSeason(d.game, d.io, true), AdminError);
  EXPECT_EQ(d.file("Users.dat"), roster);
  EXPECT_FALSE(d.has("season-2026-03-04"));
}

TEST(AdminReset, AskedAndRefusedChangesNothing) {
  AdminDir d;
  d.win("Joe", 500);
  // A bare Enter counts as no, as the capital N in the question says.
  d.in.str("\n");
  EXPECT_EQ(StartSeason(d.game, d.io, false), 1);
  EXPECT_FALSE(d.has("season-2026-03-04"));
  EXPECT_NE(d.file("Users.dat"), "");
}

TEST(AdminExport, OnePageWithTheBulletinsColoursTheChampionAndTheLog) {
  AdminDir d;
  // The name tries both conversions at once: 0x81 must come out as ü, and the angle brackets as
  // HTML entities.
  d.win("Jo\x81 <Tester>", 500);
  d.t.writeFile("Heavy.dat", Title("MOE", 0, "") + Title("SAM & CO", 1, ""));
  d.t.writeFile("Heavy.log",
                TitleLogLine("SAM & CO", true, "MOE", "03-04-2026", "20:00:00", 2010, 340));
  const fs::path web = d.t.dir / "web";
  fs::create_directory(web);
  ASSERT_EQ(ExportHtml(d.game, d.io, web), 0) << d.err.str();
  // Silent on both streams when all goes well, so a scheduled run has nothing to report.
  EXPECT_EQ(d.out.str() + d.err.str(), "");
  const std::string page = ReadFileBytes(web / "ringmarch.html");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n")) << page;
  EXPECT_TRUE(page.ends_with("</html>\n"));
  // Bright red on black for the leader, in CP437's glyphs.
  EXPECT_NE(page.find("<span class=\"f12 b0\">            1. Joü &lt;Tester&gt;" +
                      std::string(33, ' ') + "       500</span>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find(".f12{color:#ff5555}"), std::string::npos);
  EXPECT_NE(page.find("<span class=\"f14 b0\">═══"), std::string::npos);
  // The paragraph holds the champion alone, although MOE comes first on the ladder, and the & is
  // escaped.
  EXPECT_NE(page.find("<p>SAM &amp; CO</p>"), std::string::npos);
  EXPECT_NE(page.find("SAM &amp; CO defeated MOE on 03-04-2026 at 20:00:00"), std::string::npos);
  // Nothing from outside: no scripts, no links, no images.
  for (const char* outside : {"<script", "<link", "src=", "href=", "url("})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  // Nothing left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(web), fs::directory_iterator()), 1);
}

// An export killed before its rename leaves its temporary file; the next
// one takes it away, and nobody else's.
TEST(AdminExport, TheStaleTemporaryFilesOfAKilledExportGo) {
  AdminDir d;
  d.win("Joe", 500);
  const fs::path web = d.t.dir / "web";
  fs::create_directory(web);
  // No process has that number; written two minutes ago.
  for (const char* name : {".ringmarch.html.999999999.1.tmp", ".index.html.999999999.1.tmp"}) {
    std::ofstream(web / name) << "half";
    // Set back in time, so the file doesn't look like one that an export is writing at this
    // moment.
    fs::last_write_time(web / name, fs::file_time_type::clock::now() - std::chrono::minutes(2));
  }
  ASSERT_EQ(ExportHtml(d.game, d.io, web), 0) << d.err.str();
  EXPECT_FALSE(FileExists(web / ".ringmarch.html.999999999.1.tmp"));
  // This one differs only in the page's name, so it belongs to some other page and must stay.
  EXPECT_TRUE(FileExists(web / ".index.html.999999999.1.tmp"));
  EXPECT_TRUE(FileExists(web / "ringmarch.html"));
}

TEST(AdminExport, WithoutABulletinNothingIsWritten) {
  AdminDir d;
  const fs::path web = d.t.dir / "web";
  fs::create_directory(web);
  // Nobody has won, so there is no bulletin to draw, and the page must not be written half made or
  // empty.
  EXPECT_THROW(ExportHtml(d.game, d.io, web), AdminError);
  EXPECT_FALSE(FileExists(web / "ringmarch.html"));
  // A missing target folder is told by the status and not by an exception. The bulletin is still
  // missing here too, so the folder must be looked at first.
  EXPECT_EQ(ExportHtml(d.game, d.io, d.t.dir / "nowhere"), 1);
}

}  // namespace
