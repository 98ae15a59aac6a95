// The door's side of a telnet connection: the negotiation it opens with, the
// caller's bytes with every command and subnegotiation taken out (fed byte by
// byte, so a read may end anywhere), the answers owed to the client's
// requests, and the escaping of the door's output. Pure: no descriptor here.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace ringmarch {

class TelnetCodec {
 public:
  TelnetCodec();

  // Sent once at the start: WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO BINARY,
  // WILL BINARY. A new codec is in the state these bytes leave it in.
  static std::string_view Opening();
  // The door's output for the wire: every 255 doubled, nothing else changed.
  static std::string EscapeOutput(std::string_view bytes);

  void feed(unsigned char byte);
  void feed(std::string_view bytes);
  // The caller's bytes decoded so far, handed over once.
  std::string takeData();
  // The answers to send back so far, handed over once; already wire bytes.
  std::string takeReplies();

  // Requests the door answers for one side of one option. A client has no
  // reason to change an option more than a few times; one that keeps
  // flipping it (DO, DONT, DO, ...) is looping or hostile, and from then on
  // the door neither answers nor changes that side of the option.
  static constexpr int AnswersPerOption = 8;

 private:
  // One side of an option (ours: WILL/WONT; the client's: DO/DONT), after
  // RFC 1143 without its queue, since the door never changes its mind.
  // Refused is off with the client's request already turned down: a second
  // request gets no second refusal until the client has said "off" itself.
  enum class State : unsigned char { No, Yes, WantYes, Refused };
  struct Side {
    State state = State::No;
    unsigned char answers = 0;  // requests answered so far
  };

  void command(unsigned char byte);  // the byte after an IAC
  void negotiate(unsigned char verb, unsigned char option);
  void data(unsigned char byte);

  enum class Mode : unsigned char { Data, Iac, Verb, Sub, SubIac };
  Mode mode_ = Mode::Data;
  unsigned char verb_ = 0;  // WILL/WONT/DO/DONT awaiting its option byte
  bool lastWasCr_ = false;  // a NUL or LF right after a CR is part of it
  std::array<Side, 256> ours_{};
  std::array<Side, 256> theirs_{};
  std::string data_;
  std::string replies_;
};

}  // namespace ringmarch
