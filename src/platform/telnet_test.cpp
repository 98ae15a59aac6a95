#include "platform/telnet.h"

#include <gtest/gtest.h>

#include "fake_line.h"
#include "platform/line.h"

#include <cctype>
#include <string>
#include <string_view>

using namespace ringmarch;

namespace {

// Wire bytes written with names: "\xff\xfd\x18" is IAC DO TTYPE.
#define IAC "\xff"
#define DONT "\xfe"
#define DO "\xfd"
#define WONT "\xfc"
#define WILL "\xfb"
#define SB "\xfa"
#define SE "\xf0"
#define NOP "\xf1"
#define GA "\xf9"
#define AYT "\xf6"
#define ECHO_ "\x01"
#define SGA "\x03"
#define TTYPE "\x18"
#define NAWS "\x1f"

// String literals with NUL bytes inside keep their full length.
template <std::size_t N>
std::string Bytes(const char (&s)[N]) {
  return std::string(s, N - 1);
}

// The BINARY option's number, 0: a NUL cannot be written inside the literals.
const std::string kBinary(1, '\0');

std::string Repeat(const std::string& bytes, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += bytes;
  return all;
}

struct Decoded {
  std::string data;
  std::string replies;
};

// Feeds `pieces` one read at a time and collects everything handed over.
Decoded Feed(std::initializer_list<std::string_view> pieces) {
  TelnetCodec codec;
  Decoded out;
  for (std::string_view piece : pieces) {
    codec.feed(piece);
    out.data += codec.takeData();
    out.replies += codec.takeReplies();
  }
  return out;
}

// A case's name as a test name: its letters and digits.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
}

struct StreamCase {
  const char* name;
  std::string wire;
  std::string data;  // what the caller typed, without the protocol
};

const StreamCase kStreams[] = {
    {"commands", "ab" IAC NOP "c" IAC GA "d" IAC AYT "e", "abcde"},
    {"subnegotiation", "hi" IAC SB TTYPE + kBinary + "xterm" IAC SE "!", "hi!"},
    {"255 inside a subnegotiation", "x" + Bytes(IAC SB NAWS "\x00\x50\x00" IAC IAC IAC SE) + "y",
     "xy"},
    // 255 columns, 24 rows: the rows after the doubled 255 are still inside.
    {"255 columns", "x" + Bytes(IAC SB NAWS "\x00" IAC IAC "\x00\x18" IAC SE) + "y", "xy"},
    {"IAC IAC", "a" IAC IAC "b" IAC IAC,
     "a\xff"
     "b\xff"},
    {"CR NUL and CR LF", Bytes("x\r\0y\r\nz\r\r\n\n"), "x\ry\rz\r\r\n"},
    {"CR at the end", "q\r", "q\r"},
    {"negotiation between keys", "k" IAC DO TTYPE "l" IAC WILL NAWS "m" IAC DO ECHO_ "\r" + kBinary,
     "klm\r"},
};

class TelnetStream : public testing::TestWithParam<StreamCase> {};

TEST_P(TelnetStream, WholeGivesTheCallersBytes) {
  EXPECT_EQ(Feed({GetParam().wire}).data, GetParam().data);
}

// Every way of cutting the stream into three reads (two cuts, possibly at
// the same place) gives the same bytes and the same answers as one read.
TEST_P(TelnetStream, AnySplitGivesTheSameAsWhole) {
  const std::string_view wire = GetParam().wire;
  const Decoded whole = Feed({wire});
  for (std::size_t i = 0; i <= wire.size(); ++i) {
    for (std::size_t j = i; j <= wire.size(); ++j) {
      const Decoded split = Feed({wire.substr(0, i), wire.substr(i, j - i), wire.substr(j)});
      EXPECT_EQ(split.data, whole.data) << "cut at " << i << " and " << j;
      EXPECT_EQ(split.replies, whole.replies) << "cut at " << i << " and " << j;
    }
  }
}

TEST_P(TelnetStream, ByteByByteGivesTheSameAsWhole) {
  TelnetCodec codec;
  std::string data;
  for (char c : GetParam().wire) {
    codec.feed(static_cast<unsigned char>(c));
    data += codec.takeData();
  }
  EXPECT_EQ(data, GetParam().data);
}

// Every key the door reads from the line now, until none is waiting.
std::string ReadAll(Line& line) {
  std::string keys;
  while (line.inputWaiting())
    if (auto b = line.readByte()) keys += static_cast<char>(*b);
  return keys;
}

// The same stream on the caller's line, arriving in two parts cut anywhere:
// the door reads the caller's keys and nothing of the protocol, and bytes
// that decode to nothing leave no input waiting.
TEST_P(TelnetStream, OnTheLineAnySplitGivesTheCallersKeys) {
  const std::string& wire = GetParam().wire;
  for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
    auto fake = std::make_unique<FakeLine>();
    FakeLine& device = *fake;
    auto line = WithTelnet(std::move(fake));
    line->open({});
    device.receive(wire.substr(0, cut));
    std::string keys = ReadAll(*line);
    device.receive(wire.substr(cut));
    keys += ReadAll(*line);
    EXPECT_EQ(keys, GetParam().data) << "cut at " << cut;
    EXPECT_FALSE(line->inputWaiting());
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, TelnetStream, testing::ValuesIn(kStreams), CaseName<StreamCase>);

struct RequestCase {
  const char* name;
  std::string received;  // all after the door's opening
  std::string replies;
};

const RequestCase kRequests[] = {
    {"acknowledgements of the opening",
     IAC DO ECHO_ IAC DO SGA IAC WILL + kBinary + IAC DO + kBinary, ""},
    {"DO ECHO after our WILL ECHO", IAC DO ECHO_, ""},
    {"DO TTYPE", IAC DO TTYPE, IAC WONT TTYPE},
    {"WILL NAWS", IAC WILL NAWS, IAC DONT NAWS},
    {"DO TTYPE repeated", IAC DO TTYPE IAC DO TTYPE, IAC WONT TTYPE},
    {"WILL NAWS repeated", IAC WILL NAWS IAC WILL NAWS, IAC DONT NAWS},
    {"DO TTYPE again after the client's DONT", IAC DO TTYPE IAC DONT TTYPE IAC DO TTYPE,
     IAC WONT TTYPE IAC WONT TTYPE},
    {"DONT ECHO once on, then DO ECHO",
     IAC DO ECHO_ IAC DONT ECHO_ IAC DONT ECHO_ IAC DO ECHO_ IAC DO ECHO_,
     IAC WONT ECHO_ IAC WILL ECHO_},
    {"DONT ECHO as the answer to our WILL, then DO ECHO", IAC DONT ECHO_ IAC DO ECHO_,
     IAC WILL ECHO_},
    {"WONT BINARY once on", IAC WILL + kBinary + IAC WONT + kBinary, IAC DONT + kBinary},
    {"WONT BINARY as the answer to our DO", IAC WONT + kBinary + IAC WILL + kBinary,
     IAC DO + kBinary},
    {"WILL SGA from the client", IAC WILL SGA, IAC DONT SGA},
    {"DONT and WONT for options off", IAC DONT TTYPE IAC WONT NAWS, ""},
    {"other commands", IAC NOP IAC AYT IAC GA, ""},
    // A client flipping an option is answered a few times, then no more; the
    // door's other options are still answered.
    {"DONT ECHO and DO ECHO without end", Repeat(IAC DONT ECHO_ IAC DO ECHO_, 1000) + IAC DO TTYPE,
     Repeat(IAC WILL ECHO_ IAC WONT ECHO_, TelnetCodec::AnswersPerOption / 2) + IAC WONT TTYPE},
    {"WILL NAWS and WONT NAWS without end", Repeat(IAC WILL NAWS IAC WONT NAWS, 1000),
     Repeat(IAC DONT NAWS, TelnetCodec::AnswersPerOption)},
    {"WONT BINARY and WILL BINARY without end",
     Repeat(IAC WONT + kBinary + IAC WILL + kBinary, 1000),
     Repeat(IAC DO + kBinary + IAC DONT + kBinary, TelnetCodec::AnswersPerOption / 2)},
    {"DO TTYPE and DONT TTYPE without end", Repeat(IAC DO TTYPE IAC DONT TTYPE, 1000),
     Repeat(IAC WONT TTYPE, TelnetCodec::AnswersPerOption)},
};

class TelnetRequest : public testing::TestWithParam<RequestCase> {};

TEST_P(TelnetRequest, AnswersAsTheTableSays) {
  const Decoded out = Feed({GetParam().received});
  EXPECT_EQ(out.replies, GetParam().replies);
  EXPECT_EQ(out.data, "");
}

INSTANTIATE_TEST_SUITE_P(Requests, TelnetRequest, testing::ValuesIn(kRequests),
                         CaseName<RequestCase>);

TEST(Telnet, OpeningSaysWillEchoWillSgaDoAndWillBinary) {
  EXPECT_EQ(TelnetCodec::Opening(),
            IAC WILL ECHO_ IAC WILL SGA IAC DO + kBinary + IAC WILL + kBinary);
}

TEST(Telnet, KeysFlowWhileTheClientNeverAnswers) {
  const Decoded out = Feed({"hello\r", "there"});
  EXPECT_EQ(out.data, "hello\rthere");
  EXPECT_EQ(out.replies, "");
}

TEST(Telnet, ACommandCutsAnUnfinishedSubnegotiationShort) {
  const Decoded out = Feed({"a" IAC SB TTYPE "junk" IAC DO TTYPE "b"});
  EXPECT_EQ(out.data, "ab");
  EXPECT_EQ(out.replies, IAC WONT TTYPE);
}

TEST(Telnet, OutputDoublesEvery255AndNothingElse) {
  EXPECT_EQ(TelnetCodec::EscapeOutput(""), "");
  EXPECT_EQ(TelnetCodec::EscapeOutput(Bytes("a\xff"
                                            "b\r\n\r\0\xff\xff")),
            Bytes("a\xff\xff"
                  "b\r\n\r\0\xff\xff\xff\xff"));
  std::string all;
  for (int b = 0; b < 255; ++b) all += static_cast<char>(b);
  EXPECT_EQ(TelnetCodec::EscapeOutput(all), all);
}

TEST(TelnetLine, TheOpeningGoesOnceAnswersGoBackAndOutputIsEscaped) {
  auto fake = std::make_unique<FakeLine>();
  FakeLine& device = *fake;
  auto line = WithTelnet(std::move(fake));
  line->open({});
  line->open({});  // the idle check opens the open line again
  EXPECT_EQ(device.takeSent(), TelnetCodec::Opening());

  device.receive("y" IAC DO TTYPE IAC DO ECHO_);
  EXPECT_EQ(ReadAll(*line), "y");
  EXPECT_EQ(device.takeSent(), IAC WONT TTYPE);

  line->send("\xff name \xff");
  EXPECT_EQ(device.takeSent(), IAC IAC " name " IAC IAC);
  device.receive("abc");
  line->flushInput();
  EXPECT_FALSE(line->inputWaiting());
}

struct WrapperCase {
  const char* name;
  std::unique_ptr<Line> (*wrap)(std::unique_ptr<Line>);
  std::string typed;  // a key of several bytes on the wire, then more keys
};

const WrapperCase kWrappers[] = {
    {"telnet", WithTelnet, IAC NOP IAC IAC "bc"},
    {"UTF-8", WithUtf8, "\u00e9bc"},
    {"UTF-8 over telnet",
     [](std::unique_ptr<Line> l) { return WithUtf8(WithTelnet(std::move(l))); },
     IAC NOP "\u00e9" IAC DO TTYPE "c"},
};

void PrintTo(const WrapperCase& c, std::ostream* os) {
  *os << c.name;
}

class WrapperFlush : public testing::TestWithParam<WrapperCase> {};

// A look for input decodes the caller's next key, which then waits in the
// wrapper: a flush (before a pause, say) drops it with the device's bytes,
// and only keys typed after it are read.
TEST_P(WrapperFlush, DropsTheKeyDecodedAndNotTaken) {
  auto fake = std::make_unique<FakeLine>();
  FakeLine& device = *fake;
  auto line = GetParam().wrap(std::move(fake));
  line->open({});
  device.receive(GetParam().typed);
  ASSERT_TRUE(line->inputWaiting());

  line->flushInput();
  EXPECT_EQ(device.events().back(), "flush");
  EXPECT_FALSE(line->inputWaiting());
  EXPECT_EQ(line->readByte(), std::nullopt);
  device.receive("z");
  EXPECT_EQ(ReadAll(*line), "z");
}

INSTANTIATE_TEST_SUITE_P(Wrappers, WrapperFlush, testing::ValuesIn(kWrappers),
                         CaseName<WrapperCase>);

// A storm of negotiations (or of anything that decodes to nothing) is
// taken a bounded piece at a time, however much of it is waiting, and the
// answers go out as they arise: a look for input neither takes all the
// client sends nor piles answers up. The caller's key after it still comes.
TEST(TelnetLine, AStormIsTakenInBoundedPiecesAndAnsweredAsItComes) {
  struct Case {
    const char* name;
    std::string storm;
    std::string answers;
  } cases[] = {
      {"DONT ECHO and DO ECHO", Repeat(IAC DONT ECHO_ IAC DO ECHO_, 50000),
       Repeat(IAC WILL ECHO_ IAC WONT ECHO_, TelnetCodec::AnswersPerOption / 2)},
      {"NOP", Repeat(IAC NOP, 150000), ""},
      {"a long subnegotiation", IAC SB TTYPE + std::string(300000, 'x') + IAC SE, ""},
  };
  for (const auto& c : cases) {
    auto fake = std::make_unique<FakeLine>();
    FakeLine& device = *fake;
    auto line = WithUtf8(WithTelnet(std::move(fake)));
    line->open({});
    device.takeSent();
    device.receive(c.storm + "k");
    std::string keys;
    std::size_t before = device.waiting();
    int looks = 0;
    while (line->inputWaiting()) {
      ++looks;
      EXPECT_LE(before - device.waiting(), DecodedPerLook) << c.name;
      before = device.waiting();
      if (auto b = line->readByte()) keys += static_cast<char>(*b);
    }
    EXPECT_EQ(keys, "k") << c.name;
    EXPECT_GE(looks, static_cast<int>(c.storm.size() / DecodedPerLook)) << c.name;
    EXPECT_EQ(device.sent(), c.answers) << c.name;
    for (const std::string& write : device.writes()) EXPECT_LE(write.size(), DecodedPerLook);
  }
}

// The character set next to the door, telnet next to the device: a caller's
// "é" in UTF-8 arrives as CP437 whatever the protocol around it, and a
// no-break space (CP437 255) leaves as UTF-8, which has no 255 to double.
TEST(TelnetLine, UnderUtf8KeysAndOutputPassBothWays) {
  auto fake = std::make_unique<FakeLine>();
  FakeLine& device = *fake;
  auto line = WithUtf8(WithTelnet(std::move(fake)));
  line->open({});
  device.takeSent();
  device.receive("\xc3" IAC NOP "\xa9!" IAC DO TTYPE "\xe2\x82\xac");
  EXPECT_EQ(ReadAll(*line), "\x82!");
  EXPECT_EQ(device.takeSent(), IAC WONT TTYPE);
  line->send("\xff\xc9\xcd\xbb\r\n");
  EXPECT_EQ(device.takeSent(), "\u00a0╔═╗\r\n");
}

}  // namespace
