#include "door/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "door/events.h"
#include "door/output.h"
#include "door_fixture.h"

using namespace ringmarch;

namespace {

const std::string E = "\x1b";

// What DoorExit was asked to do, for tests that end a visit.
struct ExitSpy {
  explicit ExitSpy(TestDoor& t) {
    t.door.hooks.exit = [this](Door&, ExitMode mode) {
      how = std::string(1, static_cast<char>(mode));
    };
  }
  std::string how;
};

TEST(GetInput, LengthOneTakesOneKeyWithoutEnter) {
  TestDoor t;
  t.line.receive("yes");
  t.door.CursorRow = 5;
  t.door.CursorCol = 10;
  EXPECT_EQ(GetInput(t.door, 1, 0, 10, 0), "y");
  EXPECT_EQ(t.sent(), E + "[5;10f" + E + "[1;32;40my\r\n");
  EXPECT_EQ(t.row(5), "         y");

  t.door.NoNewlineOnce = 1;
  EXPECT_EQ(GetInput(t.door, 1, 0, 10, 0), "e");
  EXPECT_EQ(t.sent(), E + "[6;1f" + E + "[1;32;40me");
  EXPECT_EQ(t.door.NoNewlineOnce, 0);
}

TEST(GetInput, EnterBeforeTheLimitEndsTheInput) {
  TestDoor t;
  t.line.receive("12\r");
  EXPECT_EQ(GetInput(t.door, 3, 0, 15, 0), "12");
}

// An Enter typed after an answer that ended by its length limit belongs to
// that answer, whenever it comes: it echoes nothing and answers nothing.
TEST(GetInput, AnEnterRightAfterAnAnswerItsLengthEndedBelongsToIt) {
  struct Case {
    const char* name;
    int firstLength;
    std::vector<std::pair<double, std::string>> typed;  // at what time, what
    bool local;
    std::string first, second;  // the next input has no limit
  } cases[] = {
      {"CR", 1, {{0, "M\rBob\r"}}, false, "M", "Bob"},
      {"CR LF", 1, {{0, "M\r\nBob\r"}}, false, "M", "Bob"},
      {"LF", 1, {{0, "M\nBob\r"}}, false, "M", "Bob"},
      {"after two keys", 2, {{0, "22\r"}, {1, "x\r"}}, false, "22", "x"},
      {"a moment later", 1, {{0, "M"}, {0.4, "\r"}, {2, "Bob\r"}}, false, "M", "Bob"},
      {"read after the next question is out",
       1,
       {{0, "M"}, {30, "\r\n"}, {31, "Bob\r"}},
       false,
       "M",
       "Bob"},
      {"a second Enter is the next answer", 1, {{0, "M\r\r"}}, false, "M", ""},
      {"a key first, then Enter", 1, {{0, "MB\r"}}, false, "M", "B"},
      {"after an answer Enter ended", 3, {{0, "ab\r\r"}}, false, "ab", ""},
      {"the sysop's Enter", 1, {{0, "M\rBob\r"}}, true, "M", "Bob"},
  };
  for (const auto& c : cases) {
    TestDoor t(Caller::Plain);
    for (const auto& [at, keys] : c.typed) {
      auto type = [&t, local = c.local, keys] {
        if (local)
          t.console.typeText(keys);
        else
          t.line.receive(keys);
      };
      if (at == 0)
        type();
      else
        t.clock.at(at, type);
    }
    EXPECT_EQ(GetInput(t.door, c.firstLength, 0, 14, 0), c.first) << c.name;
    EXPECT_EQ(t.sent(), c.first + "\r\n") << c.name;
    EXPECT_EQ(GetInput(t.door, 0, 0, 14, 0), c.second) << c.name;
    EXPECT_EQ(t.sent(), c.second + "\r\n") << c.name;
  }
}

// A question that times out lets go of the Enter the answer before it was
// owed: the caller's next Enter answers the question asked again.
TEST(GetInput, AnEnterAfterATimedOutQuestionIsAnAnswer) {
  TestDoor t(Caller::Plain);
  t.line.receive("M");
  EXPECT_EQ(GetInput(t.door, 1, 180, 14, 0), "M");
  EXPECT_EQ(GetInput(t.door, 0, 180, 14, 0), "-1");
  t.line.receive("\r");
  EXPECT_EQ(GetInput(t.door, 0, 180, 14, 0), "");
}

// A field longer than two keys ends only at Enter; once full it drops
// every further key with a beep, to the caller and on the console.
TEST(GetInput, AFullFieldDropsKeysWithABeepAndWaitsForEnter) {
  struct Case {
    const char* name;
    int maxLength;
    int col;  // where the field starts
    std::string typed;
    std::string input;
    int beeps;
  } cases[] = {
      {"three keys", 3, 1, "1234\r", "123", 1},
      {"full and no more typed", 3, 1, "123\r", "123", 0},
      {"backspace in a full field", 3, 1,
       "1234\x08"
       "5\r",
       "125", 1},
      {"a height", 10, 58, "5'11'' and more\r", "5'11'' and", 5},
      {"a comment to the line's end", 65, 16, std::string(60, 'w') + " xxxx yyyy\r",
       std::string(60, 'w') + " xxxx", 5},
  };
  for (const auto& c : cases) {
    TestDoor t(Caller::Plain);
    t.door.CursorRow = 9;
    t.door.CursorCol = c.col;
    t.line.receive(c.typed + "next\r");
    EXPECT_EQ(GetInput(t.door, c.maxLength, 0, 14, 0), c.input) << c.name;
    const std::string sent = t.sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\x07'), c.beeps) << c.name;
    EXPECT_EQ(t.console.bells() + t.screen.takeBells(), c.beeps) << c.name;
    EXPECT_EQ(sent.substr(sent.size() - 2), "\r\n") << c.name;
    EXPECT_EQ(t.door.CursorRow, 10) << c.name;
    EXPECT_EQ(t.row(9), std::string(c.col - 1, ' ') + c.input) << c.name;
    // What was typed after the Enter is the next answer, and nothing before it.
    EXPECT_EQ(GetInput(t.door, 0, 0, 14, 0), "next") << c.name;
  }
}

// One- and two-key answers still end as their last key is typed.
TEST(GetInput, OneAndTwoKeyAnswersEndByThemselves) {
  TestDoor t(Caller::Plain);
  t.line.receive("123");
  EXPECT_EQ(GetInput(t.door, 2, 0, 14, 0), "12");
  EXPECT_EQ(GetInput(t.door, 1, 0, 14, 0), "3");
  EXPECT_EQ(t.sent(), "12\r\n3\r\n");
}

TEST(GetInput, ControlCodesAreIgnoredAndTheLineFeedOfCrLfToo) {
  TestDoor t(Caller::AnsiNoColour);
  t.line.receive("a\x1b\tb\r\nc\r");
  EXPECT_EQ(GetInput(t.door, 0, 0, 15, 0), "ab");
  EXPECT_EQ(GetInput(t.door, 0, 0, 15, 0), "c");
}

// A cursor report the ANSI probe did not wait for is no key of the caller's,
// however its bytes are spread over the reads; other escape sequences, and
// what turns out not to be a report, arrive as before.
TEST(GetInput, ALateCursorReportIsNotTyped) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // one a second
    std::string input;
  } cases[] = {
      {"whole", {"\x1b[24;80Rn\r"}, "n"},
      {"split at every byte", {"\x1b", "[", "2", "4", ";", "8", "0", "R", "n\r"}, "n"},
      {"between keys", {"a\x1b[1", "2;3", "Rb\r"}, "ab"},
      {"two reports", {"\x1b[1;1R\x1b[", "5;5R\r"}, ""},
      {"a cursor key", {"\x1b[", "A\r"}, "[A"},
      {"a key with modifiers", {"\x1b[1;5", "A\r"}, "[1;5A"},
      {"a report cut short", {"\x1b[24;", "8x\r"}, "[24;8x"},
      {"an escape before a report", {"\x1b", "\x1b[3;4R", "z\r"}, "z"},
      {"no digits", {"\x1b[;5R\r"}, "[;5R"},
      {"too many digits", {"\x1b[123456;1R\r"}, "[123456;1R"},
  };
  for (const auto& c : cases) {
    TestDoor t(Caller::AnsiNoColour);
    for (std::size_t i = 0; i < c.pieces.size(); ++i)
      t.clock.at(1.0 + static_cast<double>(i),
                 [&t, piece = c.pieces[i]] { t.line.receive(piece); });
    EXPECT_EQ(GetInput(t.door, 0, 0, 15, 0), c.input) << c.name;
  }
}

TEST(GetInput, TypedDelimitersAreEchoedAsTheyAre) {
  TestDoor t(Caller::AnsiNoColour);
  t.line.receive("@x@\r");
  t.door.CursorRow = 1;
  EXPECT_EQ(GetInput(t.door, 0, 0, 15, 0), "@x@");
  EXPECT_EQ(t.sent(), E + "[1;1f@" + E + "[1;2fx" + E + "[1;3f@\r\n");
  EXPECT_EQ(t.row(1), "@x@");
}

TEST(GetInput, BackspaceOnEmptyInputSendsNothing) {
  TestDoor t;
  t.line.receive(
      "\x08\x7f"
      "a\r");
  EXPECT_EQ(GetInput(t.door, 0, 0, 15, 0), "a");
  EXPECT_EQ(t.line.writes().size(), 2u);  // the echo of "a" and the line end
}

TEST(GetInput, BackspaceFromEitherSideErasesOnBothScreens) {
  struct Case {
    const char* name;
    bool local;
    std::string key;
  } cases[] = {
      {"remote BS", false, "\x08"},
      {"remote DEL", false, "\x7f"},
      {"local backspace", true, "\x08"},
  };
  for (const auto& c : cases) {
    TestDoor t(Caller::AnsiNoColour);
    t.door.CursorRow = 3;
    t.line.receive("ab");
    t.clock.at(1, [&] {
      if (c.local)
        t.console.type(c.key);
      else
        t.line.receive(c.key);
    });
    t.clock.at(2, [&] { t.line.receive("c\r"); });
    EXPECT_EQ(GetInput(t.door, 0, 0, 15, 0), "ac") << c.name;
    EXPECT_EQ(t.sent(), E + "[3;1fa" + E + "[3;2fb\x08 \x08" + E + "[3;2fc\r\n") << c.name;
    EXPECT_EQ(t.row(3), "ac") << c.name;
  }
}

TEST(GetInput, ALineFullOfWordsWrapsTheLastWordAndEndsTheInput) {
  TestDoor t(Caller::AnsiNoColour);
  t.door.CursorRow = 2;
  const std::string text = std::string(70, 'a') + " bbbbbbbb";  // 79 characters
  t.line.receive(text + "more\r");
  EXPECT_EQ(GetInput(t.door, 0, 0, 15, 0), text);
  EXPECT_EQ(t.door.CursorRow, 3);
  EXPECT_EQ(t.door.CursorCol, 9);
  EXPECT_EQ(t.row(2), std::string(70, 'a'));
  EXPECT_EQ(t.row(3), "bbbbbbbb");
  // The next input starts with what was typed on.
  EXPECT_EQ(GetInput(t.door, 4, 0, 15, 0), "more");
}

TEST(GetInput, WithoutABlankTheLineDoesNotWrap) {
  TestDoor t(Caller::AnsiNoColour);
  t.line.receive(std::string(85, 'z') + "\r");
  EXPECT_EQ(GetInput(t.door, 0, 0, 15, 0), std::string(85, 'z'));
}

TEST(GetInput, TimeOutGivesMinusOneWithoutALineEnd) {
  TestDoor t;
  t.line.receive("ab");
  EXPECT_EQ(GetInput(t.door, 0, 180, 15, 0), "-1");
  EXPECT_GT(t.clock.monotonic(), 180);
  EXPECT_LT(t.clock.monotonic(), 181);
  EXPECT_EQ(t.sent().find("\r\n"), std::string::npos);
}

TEST(GetInput, WaitingBlocksInsteadOfSpinning) {
  TestDoor t(Caller::Local);
  EXPECT_EQ(GetInput(t.door, 0, 180, 15, 0), "-1");
  // One wait per few seconds at most: the clock moves only when the door waits.
  EXPECT_LT(t.clock.waits(), 60);
}

TEST(GetInput, LocalTimeAndLevelKeysAdjustTheSession) {
  TestDoor t;
  int updates = 0;
  t.door.hooks.updateStatus = [&](Door&) { ++updates; };
  t.door.session.SecurityLevel = 10;
  for (int i = 0; i < 3; ++i) t.console.type(ExtendedKey(Scan::Up));
  t.console.type(ExtendedKey(Scan::Right));
  t.console.type(ExtendedKey(Scan::Right));
  t.console.type(ExtendedKey(Scan::Left));
  t.console.type("\r");
  GetInput(t.door, 0, 0, 15, 0);
  EXPECT_EQ(t.door.session.TimeAdjust, -15);
  EXPECT_EQ(t.door.session.SecurityLevel, 11);
  EXPECT_EQ(updates, 6);
  t.console.type(ExtendedKey(Scan::Down));
  t.console.type("\r");
  GetInput(t.door, 0, 0, 15, 0);
  EXPECT_EQ(t.door.session.TimeAdjust, -10);
}

TEST(GetInput, LevelKeysStopAtTheLimitsOfTheLevel) {
  constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
  struct Case {
    std::int32_t level;
    char key;
    std::int32_t after;
  } cases[] = {
      {Max, Scan::Right, Max},
      {Min, Scan::Left, Min},
      {Max, Scan::Left, Max - 1},
      {Min, Scan::Right, Min + 1},
  };
  for (const auto& c : cases) {
    TestDoor t;
    int updates = 0;
    t.door.hooks.updateStatus = [&](Door&) { ++updates; };
    t.door.session.SecurityLevel = c.level;
    t.console.type(ExtendedKey(c.key));
    t.console.type("\r");
    GetInput(t.door, 0, 0, 15, 0);
    EXPECT_EQ(t.door.session.SecurityLevel, c.after) << c.level << " key " << int{c.key};
    EXPECT_EQ(updates, 1);
  }
}

TEST(GetInput, HomeTogglesTheStatusLegend) {
  TestDoor t;
  int toggles = 0;
  t.door.hooks.toggleStatusLegend = [&](Door&) { ++toggles; };
  t.console.type(ExtendedKey(Scan::Home));
  t.console.type("\r");
  GetInput(t.door, 0, 0, 15, 0);
  EXPECT_EQ(toggles, 1);
}

TEST(GetInput, LocalEscapeEndsOnlyAChatInput) {
  TestDoor t;
  t.console.type("\x1b");
  t.console.type("k");
  t.console.type("\r");
  EXPECT_EQ(GetInput(t.door, 0, 0, 15, 0), "k");
  t.sent();

  t.door.ChatActive = 1;
  t.console.type("\x1b");
  EXPECT_EQ(GetInput(t.door, 0, 0, 15, 0), "\x1b");
  EXPECT_EQ(t.sent().find("\r\n"), std::string::npos);
}

TEST(GetInput, AnInputAChatInterruptedStartsAgainEmpty) {
  TestDoor t;
  ArmKeys(t.door);
  t.door.hooks.trappedKey = [](Door& d, const Key&) {
    d.ChatActive = 1;
    GetInput(d, 0, 0, 10, 0);  // the sysop presses ESC at once
    d.ChatActive = 0;
  };
  t.line.receive("abc");
  t.clock.at(1, [&] {
    t.console.type(ExtendedKey(Scan::F10));
    t.console.type("\x1b");
  });
  t.clock.at(2, [&] { t.line.receive("xyz\r"); });
  EXPECT_EQ(GetInput(t.door, 0, 0, 15, 0), "xyz");
}

TEST(GetInput, LostCarrierEndsTheVisit) {
  TestDoor t;
  int lost = 0;
  t.door.hooks.carrierLost = [&](Door& d) {
    ++lost;
    CallDoorExit(d, ExitMode::Silent);
  };
  ExitSpy spy(t);
  t.clock.at(3, [&] { t.line.hangUp(); });
  EXPECT_THROW(GetInput(t.door, 0, 0, 15, 0), VisitEnd);
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(spy.how, "N");
}

TEST(IdleCheck, KeyboardTimeoutAfterTheLimitEndsTheVisit) {
  TestDoor t;
  ExitSpy spy(t);
  t.door.IdleLimit = 240;
  EXPECT_THROW(GetInput(t.door, 0, 0, 15, 0), VisitEnd);
  EXPECT_EQ(spy.how, "Y");
  const std::string text = "Keyboard timeout after 4.0 minutes . . .";
  const std::string out = t.sent();
  EXPECT_NE(out.find(E + "[3;" + std::to_string((80 - text.size()) / 2) + "f" + E + "[1;31;40m" +
                     text + "\x07\r\n"),
            std::string::npos);
  EXPECT_GT(t.clock.monotonic(), 240);
  EXPECT_LT(t.clock.monotonic(), 245);
}

// A question that times out is asked again; only the caller's (or the
// sysop's) keys restart the count, so the visit still ends at the limit.
TEST(IdleCheck, AQuestionAskedAgainKeepsCountingFromTheLastKey) {
  struct Case {
    const char* name;
    double keyAt;  // when a key comes, or 0
    bool local;
    std::string key;
    double endsAfter;  // the limit counted from the last key (or the start)
  } cases[] = {
      {"silent caller", 0, false, "", 240},
      {"caller's Enter", 100, false, "\r", 340},
      {"caller's backspace", 100, false, "\x08", 340},
      {"sysop's key", 100, true, "\r", 340},
  };
  for (const auto& c : cases) {
    TestDoor t;
    ExitSpy spy(t);
    if (c.keyAt > 0)
      t.clock.at(c.keyAt, [&] {
        if (c.local)
          t.console.type(c.key);
        else
          t.line.receive(c.key);
      });
    int asked = 0;
    try {
      for (; asked < 10; ++asked) GetInput(t.door, 1, 180, 14, 0);
    } catch (const VisitEnd&) {
    }
    EXPECT_EQ(spy.how, "Y") << c.name << " asked " << asked << " times";
    EXPECT_GT(t.clock.monotonic(), c.endsAfter) << c.name;
    EXPECT_LT(t.clock.monotonic(), c.endsAfter + 5) << c.name;
  }
}

TEST(IdleCheck, LimitBelowOneMinuteBecomesFiveMinutes) {
  TestDoor t(Caller::Local);
  ExitSpy spy(t);
  t.door.IdleLimit = 30;
  EXPECT_THROW(GetInput(t.door, 0, 0, 15, 0), VisitEnd);
  EXPECT_EQ(t.door.IdleLimit, 300);
  EXPECT_GT(t.clock.monotonic(), 300);
  EXPECT_NE(t.row(3).find("Keyboard timeout after 5.0 minutes . . ."), std::string::npos);
}

TEST(IdleCheck, OddLimitShowsHundredthsOfAMinute) {
  TestDoor t(Caller::Local);
  ExitSpy spy(t);
  t.door.IdleLimit = 90;
  EXPECT_THROW(IdleCheck(t.door, Now(t.door) - 91), VisitEnd);
  EXPECT_NE(t.row(3).find("after 1.50 minutes"), std::string::npos);
}

TEST(IdleCheck, QuietLineIsReopenedInItsWindowsWithoutDroppingDtr) {
  TestDoor t;
  t.door.lineSettings.port = 2;
  t.clock.at(120, [&] { t.line.receive("\r"); });
  GetInput(t.door, 0, 0, 15, 0);
  int reopens = 0;
  for (const auto& e : t.line.events()) {
    EXPECT_NE(e, "dtr-off");
    EXPECT_NE(e, "close");
    if (e == "open") ++reopens;
  }
  // Each re-open takes two seconds, so each window of five sees three.
  EXPECT_EQ(reopens, 6);
  EXPECT_EQ(t.line.lastOpen()->port, 2);
}

TEST(IdleCheck, TheClockPassingMidnightStillCountsTheIdleTime) {
  TestDoor t(Caller::Local, FakeClock(23, 59, 0));
  ExitSpy spy(t);
  EXPECT_THROW(GetInput(t.door, 0, 0, 15, 0), VisitEnd);
  EXPECT_GT(t.clock.monotonic(), 240);
  EXPECT_LT(t.clock.monotonic(), 245);
}

TEST(PressEnter, AnsiPromptBlinksOnRow23AndIsBlankedAfterwards) {
  TestDoor t;
  t.door.CursorRow = 7;
  t.door.CursorCol = 30;
  t.line.receive("\r");
  PressEnter(t.door);
  const std::string out = t.sent();
  EXPECT_EQ(out, "\r\n" + E + "[23;1f" + E + "[1;31;40m" + std::string(27, ' ') + "Press <" + E +
                     "[5;37;40mENTER" + E + "[0m" + E + "[1;31;40m> to Continue" + E + "[0m" + E +
                     "[23;1f" + E + "[1;31;40m" + std::string(55, ' '));
  EXPECT_EQ(t.door.CursorRow, 8);
  EXPECT_EQ(t.door.CursorCol, 1);
}

// An Enter typed with a one-key answer is that answer's, even when a pause
// comes next; one typed once the pause is there ends the pause, as a caller
// who types one-key answers alone expects.
TEST(PressEnter, TakesAnEnterTypedAtThePauseButNotTheOneOfTheAnswerBefore) {
  struct Case {
    const char* name;
    bool local;
    std::string withTheAnswer, atThePause;
    std::string key;  // what ends the pause
  } cases[] = {
      {"with the answer", false, "n\r", "x", "x"},
      {"CR LF with the answer", false, "n\r\n", "x", "x"},
      {"at the pause", false, "n", "\r", ""},
      {"the sysop's, with the answer", true, "n\r", "x", "x"},
      {"the sysop's, at the pause", true, "n", "\r", ""},
  };
  for (const auto& c : cases) {
    TestDoor t(Caller::Plain);
    auto type = [&t, &c](const std::string& keys) {
      if (c.local)
        t.console.typeText(keys);
      else
        t.line.receive(keys);
    };
    type(c.withTheAnswer);
    EXPECT_EQ(GetInput(t.door, 1, 0, 14, 0), "n") << c.name;
    t.clock.at(1, [&] { type(c.atThePause); });
    PressEnter(t.door);
    EXPECT_EQ(t.door.InputText, c.key) << c.name;
  }
}

TEST(PressEnter, PlainTerminalGetsTheWordsOnly) {
  TestDoor t(Caller::Plain);
  t.line.receive("x");
  PressEnter(t.door);
  // The key is echoed; the one-shot flag keeps the line end away.
  EXPECT_EQ(t.sent(), "\r\n" + std::string(27, ' ') + "Press <ENTER> to Continue\r\nx");
}

TEST(PressEnterOrExit, TwoTextsWithTwoBlankColumnsBetweenAndACentredBlankOut) {
  TestDoor t;
  t.line.receive("e");
  PressEnterOrExit(t.door);
  EXPECT_EQ(t.door.InputText, "e");
  const std::string out = t.sent();
  // The first text is 50 characters with its braces: the second starts at 51.
  EXPECT_NE(out.find(E + "[23;51f"), std::string::npos);
  EXPECT_NE(out.find(E + "[23;7f" + E + "[1;31;40m" + std::string(65, ' ')), std::string::npos);
  EXPECT_EQ(t.row(23), "");
}

}  // namespace
