/*
 * Checks which PC keys come out when terminal bytes arrive at given moments; the times are plain
 * numbers passed in, so nothing here sleeps or reads a clock. Bytes go in through feed, and next
 * is called until it has no key left. A test that looks at several moments keeps one decoder
 * throughout, because unfinished input and its deadline live in that object, and its times must
 * not run backwards. The table tests append a plain key to each sequence, which shows that the
 * decoder is back in its ordinary state afterwards.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace ringmarch;

namespace {

// Feeds `bytes` all at time `at` and collects every key settled by `until`.
std::vector<Key> Decode(KeyDecoder& d, std::string_view bytes, double at, double until) {
  // Nothing is collected until the whole string is in, so keys settled early must queue inside the
  // decoder. An empty string feeds nothing and just lets time pass up to `until`.
  for (char c : bytes) d.feed(static_cast<unsigned char>(c), at);
  std::vector<Key> keys;
  while (auto k = d.next(until)) keys.push_back(*k);
  return keys;
}

// A fresh decoder, read one second after the bytes: far past EscWait, so whatever was still
// pending has been settled, as a key or as nothing.
std::vector<Key> Decode(std::string_view bytes) {
  KeyDecoder d;
  return Decode(d, bytes, 10.0, 11.0);
}

using Keys = std::vector<Key>;

TEST(KeyDecoder, PrintableBytesAreThemselves) {
  EXPECT_EQ(Decode("aZ5 ~?"), (Keys{"a", "Z", "5", " ", "~", "?"}));
}

TEST(KeyDecoder, EnterAndBackspaceInTheirPcForms) {
  EXPECT_EQ(Decode("\r"), Keys{"\r"});
  EXPECT_EQ(Decode("\n"), Keys{"\r"});
  // The LF is dropped only straight after a CR; the next two checks show that repeated LFs or CRs
  // each count as an Enter.
  EXPECT_EQ(Decode("a\r\nb"), (Keys{"a", "\r", "b"}));  // CR LF is one Enter
  EXPECT_EQ(Decode("\n\n"), (Keys{"\r", "\r"}));
  EXPECT_EQ(Decode("\r\r"), (Keys{"\r", "\r"}));
  EXPECT_EQ(Decode("\x7f\x08"), (Keys{"\b", "\b"}));
}

TEST(KeyDecoder, ControlKeysPassAndNulIsDropped) {
  // The explicit length 4 is needed because the string holds a NUL, where a plain C string would
  // end and lose the x.
  EXPECT_EQ(Decode(std::string("\x03\t\0x", 4)), (Keys{"\x03", "\t", "x"}));
}

TEST(KeyDecoder, LoneEscapeBecomesAKeyOnlyAfterTheWait) {
  KeyDecoder d;
  d.feed(0x1b, 1.0);
  EXPECT_EQ(d.next(1.0), std::nullopt);
  EXPECT_EQ(d.next(1.04), std::nullopt);
  // The deadline tells a waiting caller when to ask again, and it must vanish once the ESC has
  // been handed out.
  ASSERT_TRUE(d.deadline());
  EXPECT_DOUBLE_EQ(*d.deadline(), 1.0 + KeyDecoder::EscWait);
  EXPECT_EQ(d.next(1.06), Key("\x1b"));
  EXPECT_EQ(d.deadline(), std::nullopt);
  EXPECT_EQ(d.next(2.0), std::nullopt);
}

// The final A completes the key at once, with no wait; asking again at 5.0 proves that the ESC did
// not stay pending.
TEST(KeyDecoder, EscapeFollowedQuicklyByBracketAIsUp) {
  KeyDecoder d;
  d.feed(0x1b, 1.0);
  d.feed('[', 1.01);
  d.feed('A', 1.02);
  EXPECT_EQ(d.next(1.02), ExtendedKey(Scan::Up));
  EXPECT_EQ(d.next(5.0), std::nullopt);
}

TEST(KeyDecoder, EscapeFollowedSlowlyIsEscapeThenTheKey) {
  KeyDecoder d;
  d.feed(0x1b, 1.0);
  d.feed('[', 1.2);  // nobody asked in between: the ESC is settled first
  d.feed('A', 1.2);
  EXPECT_EQ(d.next(1.2), Key("\x1b"));
  EXPECT_EQ(d.next(1.2), Key("["));
  EXPECT_EQ(d.next(1.2), Key("A"));
}

// The F5 sequence takes 0.16 seconds, over three times EscWait, yet survives because no gap
// exceeds 0.04. The deadline counts from the last byte, 1.12, not from the ESC.
TEST(KeyDecoder, TheWaitRestartsWithEachByteOfASequence) {
  KeyDecoder d;
  d.feed(0x1b, 1.00);
  d.feed('[', 1.04);
  d.feed('1', 1.08);
  d.feed('5', 1.12);
  EXPECT_EQ(d.next(1.15), std::nullopt);
  EXPECT_DOUBLE_EQ(*d.deadline(), 1.12 + KeyDecoder::EscWait);
  d.feed('~', 1.16);
  EXPECT_EQ(d.next(1.16), ExtendedKey(Scan::F5));
}

// The second ESC settles the first immediately, then has to sit out its own wait, so it is missing
// at 1.01 and there at 1.1.
TEST(KeyDecoder, TwoEscapesAreTwoKeys) {
  KeyDecoder d;
  EXPECT_EQ(Decode(d, "\x1b\x1b", 1.0, 1.01), Keys{"\x1b"});
  EXPECT_EQ(Decode(d, "", 1.0, 1.1), Keys{"\x1b"});
}

TEST(KeyDecoder, EscapeBeforeAnotherSequenceIsEscapeThenThatKey) {
  EXPECT_EQ(Decode("\x1b\x1b[B"), (Keys{"\x1b", ExtendedKey(Scan::Down)}));
}

struct SequenceCase {
  const char* terminal;
  const char* bytes;
  char scan;
};

TEST(KeyDecoder, TerminalSequencesGiveTheirPcKeys) {
  // Plain numbers stand for scan codes that have no name in Scan. Modified forms expect the same
  // key as the unmodified one, and the 8-bit entry is x with the high bit set: 0x78 + 0x80 = 0xf8.
  const SequenceCase cases[] = {
      {"xterm F1", "\x1bOP", 59},
      {"xterm F2", "\x1bOQ", 60},
      {"xterm F3", "\x1bOR", Scan::F3},
      {"xterm F4", "\x1bOS", Scan::F4},
      {"old xterm F1", "\x1b[11~", 59},
      {"old xterm F3", "\x1b[13~", Scan::F3},
      {"old xterm F4", "\x1b[14~", Scan::F4},
      {"F5", "\x1b[15~", Scan::F5},
      {"F6", "\x1b[17~", 64},
      {"F7", "\x1b[18~", Scan::F7},
      {"F8", "\x1b[19~", Scan::F8},
      {"F9", "\x1b[20~", Scan::F9},
      {"F10", "\x1b[21~", Scan::F10},
      {"linux F1", "\x1b[[A", 59},
      {"linux F3", "\x1b[[C", Scan::F3},
      {"linux F4", "\x1b[[D", Scan::F4},
      {"linux F5", "\x1b[[E", Scan::F5},
      {"up", "\x1b[A", Scan::Up},
      {"down", "\x1b[B", Scan::Down},
      {"right", "\x1b[C", Scan::Right},
      {"left", "\x1b[D", Scan::Left},
      {"application up", "\x1bOA", Scan::Up},
      {"application down", "\x1bOB", Scan::Down},
      {"application right", "\x1bOC", Scan::Right},
      {"application left", "\x1bOD", Scan::Left},
      {"xterm home", "\x1b[H", Scan::Home},
      {"application home", "\x1bOH", Scan::Home},
      {"tmux/screen home", "\x1b[1~", Scan::Home},
      {"rxvt home", "\x1b[7~", Scan::Home},
      {"ctrl-up", "\x1b[1;5A", Scan::Up},
      {"shift-left", "\x1b[1;2D", Scan::Left},
      {"ctrl-home", "\x1b[1;5H", Scan::Home},
      {"shift-F3", "\x1b[1;2R", Scan::F3},
      {"old xterm ctrl-F3", "\x1bO5R", Scan::F3},
      {"ctrl-F5", "\x1b[15;5~", Scan::F5},
      {"shift-F9", "\x1b[20;2~", Scan::F9},
      {"rxvt ctrl-F3", "\x1b[13^", Scan::F3},
      {"rxvt shift-F9", "\x1b[20$", Scan::F9},
      {"rxvt shift-up", "\x1b[a", Scan::Up},
      {"rxvt ctrl-down", "\x1bOb", Scan::Down},
      {"alt-x", "\x1bx", Scan::AltX},
      {"alt-shift-x", "\x1bX", Scan::AltX},
      {"alt-n", "\x1bn", Scan::AltN},
      {"alt-shift-n", "\x1bN", Scan::AltN},
      {"8-bit alt-x", "\xf8", Scan::AltX},
      {"other alt letter", "\x1bq", 16},
      {"delete", "\x1b[3~", 83},
      {"end", "\x1b[F", 79},
  };
  for (const auto& c : cases) {
    // A key typed after the sequence shows nothing of it spilled.
    EXPECT_EQ(Decode(std::string(c.bytes) + "z"), (Keys{ExtendedKey(c.scan), "z"})) << c.terminal;
  }
}

// These are ordinary one-byte keys, not extended ones. Each equals the final byte less 0x40: q is
// 0x71, giving 0x31, the character 1.
TEST(KeyDecoder, ApplicationKeypadGivesItsCharacters) {
  EXPECT_EQ(Decode("\x1bOM\x1bOq\x1bOk"), (Keys{"\r", "1", "+"}));
}

TEST(KeyDecoder, EightBitAltNeedsNoFollowUp) {
  KeyDecoder d;
  EXPECT_EQ(Decode(d, "\xee", 1.0, 1.01), Keys{});  // may still become a UTF-8 character
  EXPECT_EQ(Decode(d, "", 1.0, 1.1), Keys{ExtendedKey(Scan::AltN)});
  // 0xd8 could begin a two-byte character, but q cannot continue one, so Alt-X is settled without
  // waiting and q is kept as its own key.
  EXPECT_EQ(Decode(d, "\xd8q", 2.0, 2.0), (Keys{ExtendedKey(Scan::AltX), "q"}));
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  const char* cases[] = {
      "\x1b[200~",          // bracketed paste start
      "\x1b[99~",           // no such key
      "\x1b[?1;2c",         // device attributes answer
      "\x1b[<0;10;5M",      // mouse report
      "\x1b[I",             // focus in
      "\x1b[[Z",            // not a Linux console key
      "\x1bOz",             // not a keypad key
      "\x1b[1;2;3;4;5;6X",  // unknown final
      "\x1b[4294967311~",   // a number past every key's, F5 once it overflowed
      "\x1b[000015~",       // more than five digits, even as leading zeros
      "\x1b[15;1234567~",   // a modifier past five digits
      "\x1b[4294967361A",   // a long number before an arrow
  };
  // The failure message starts at c + 1 to leave the raw ESC out of the test log.
  for (const char* c : cases) EXPECT_EQ(Decode(std::string(c) + "z"), Keys{"z"}) << c + 1;
}

// Input past the buffer's limit must still be followed to its final byte; giving up earlier would
// type the remaining digits into the game.
TEST(KeyDecoder, OverlongSequenceIsSwallowedWhole) {
  std::string seq = "\x1b[";
  seq += std::string(1000, '1');
  seq += "~z";
  EXPECT_EQ(Decode(seq), Keys{"z"});
}

TEST(KeyDecoder, SequenceBrokenByAControlDropsTheSequenceKeepsTheControl) {
  EXPECT_EQ(Decode("\x1b[1\rz"), (Keys{"\r", "z"}));
}

// Unlike a lone ESC, a partial sequence yields no key at all when its time runs out, not even the
// ESC.
TEST(KeyDecoder, SequenceCutShortIsDroppedAtTheDeadline) {
  KeyDecoder d;
  EXPECT_EQ(Decode(d, "\x1b[1", 1.0, 1.2), Keys{});
  EXPECT_EQ(d.deadline(), std::nullopt);
}

// ESC O may be the start of a function key, so it is held first; 24 is the scan code of the letter
// O.
TEST(KeyDecoder, EscapeAndOAloneAfterTheWaitIsAltO) {
  KeyDecoder d;
  EXPECT_EQ(Decode(d, "\x1bO", 1.0, 1.01), Keys{});
  EXPECT_EQ(Decode(d, "", 1.0, 1.1), Keys{ExtendedKey(24)});
}

TEST(KeyDecoder, Utf8TypingBecomesCp437) {
  EXPECT_EQ(Decode("é"), Keys{"\x82"});
  EXPECT_EQ(Decode("ñ£"), (Keys{"\xa4", "\x9c"}));
  // The smiley does exist in CP437, but as code 1, which would arrive as a control key.
  EXPECT_EQ(Decode("€☺x"), Keys{"x"});  // missing from CP437, and a control glyph
}

TEST(KeyDecoder, KeysComeOutInTheOrderTyped) {
  EXPECT_EQ(Decode("ab\x1b[Ac\x1bOR\r"),
            (Keys{"a", "b", ExtendedKey(Scan::Up), "c", ExtendedKey(Scan::F3), "\r"}));
}

TEST(KeyDecoder, RandomBytesOnlyEverGivePcKeys) {
  std::mt19937 gen(2025);
  std::uniform_int_distribution<int> byte(0, 255);
  // Bytes that build sequences; uniformly random ones would seldom form a complete one.
  const std::string alphabet = "\x1b[O;0123456789~ABCDHPQRS$^xn";
  KeyDecoder d;
  double t = 0;
  for (int i = 0; i < 200000; ++i) {
    int b = byte(gen);
    // About five bytes in eight (160 of 256) come from the alphabet, the rest from the full range,
    // so valid sequences get broken at odd places.
    d.feed(b < 160 ? static_cast<unsigned char>(alphabet[b % alphabet.size()])
                   : static_cast<unsigned char>(byte(gen)),
           t);
    // Roughly one step in seven is longer than EscWait, so timeouts strike in the middle of
    // sequences too.
    t += (b % 7 == 0) ? 0.06 : 0.001;
    while (auto k = d.next(t)) {
      ASSERT_TRUE(k->size() == 1 || IsExtended(*k)) << "key of " << k->size() << " bytes";
      if (k->size() == 1) {
        // A single NUL would look to the reader like the first half of an extended key.
        ASSERT_NE((*k)[0], '\0');
      }
    }
  }
}

}  // namespace
