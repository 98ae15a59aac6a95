#include "platform/telnet.h"

#include <utility>

namespace ringmarch {

namespace {

constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                        kSe = 240;
constexpr unsigned char kBinary = 0, kEcho = 1, kSuppressGoAhead = 3;

// What the door asks for at the start, in this order; these are also the
// only options it agrees to when the client asks.
struct Request {
  unsigned char verb;
  unsigned char option;
};
constexpr Request kOpening[] = {
    {kWill, kEcho},             // the door echoes: the client's local echo goes off
    {kWill, kSuppressGoAhead},  // full duplex, no GA after the door's output
    {kDo, kBinary},             // the caller's keys arrive as 8-bit bytes
    {kWill, kBinary},           // the door's CP437 passes unchanged
};

bool Wanted(unsigned char verb, unsigned char option) {
  for (const Request& r : kOpening)
    if (r.verb == verb && r.option == option) return true;
  return false;
}

void Append(std::string& out, unsigned char verb, unsigned char option) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

}  // namespace

TelnetCodec::TelnetCodec() {
  for (const Request& r : kOpening)
    (r.verb == kWill ? ours_ : theirs_)[r.option].state = State::WantYes;
}

std::string_view TelnetCodec::Opening() {
  static const std::string bytes = [] {
    std::string s;
    for (const Request& r : kOpening) Append(s, r.verb, r.option);
    return s;
  }();
  return bytes;
}

// A CR goes out as it is, not as CR NUL: the door asked for BINARY, where CR
// has no special form, and a client that refused it still takes a bare CR as
// the carriage return the door meant.
std::string TelnetCodec::EscapeOutput(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    out += c;
    if (static_cast<unsigned char>(c) == kIac) out += c;
  }
  return out;
}

void TelnetCodec::feed(std::string_view bytes) {
  for (char c : bytes) feed(static_cast<unsigned char>(c));
}

void TelnetCodec::feed(unsigned char byte) {
  switch (mode_) {
    case Mode::Data:
      if (byte == kIac)
        mode_ = Mode::Iac;
      else
        data(byte);
      break;
    case Mode::Iac:
      command(byte);
      break;
    case Mode::Verb:
      mode_ = Mode::Data;
      negotiate(verb_, byte);
      break;
    case Mode::Sub:
      if (byte == kIac) mode_ = Mode::SubIac;
      break;
    case Mode::SubIac:
      if (byte == kSe)
        mode_ = Mode::Data;
      else if (byte == kIac)
        mode_ = Mode::Sub;  // a 255 among the parameters
      else
        command(byte);  // a subnegotiation cut short: the command still counts
      break;
  }
}

std::string TelnetCodec::takeData() {
  return std::exchange(data_, {});
}

std::string TelnetCodec::takeReplies() {
  return std::exchange(replies_, {});
}

void TelnetCodec::command(unsigned char byte) {
  mode_ = Mode::Data;
  if (byte == kIac) {
    data(kIac);
  } else if (byte >= kWill) {
    verb_ = byte;
    mode_ = Mode::Verb;
  } else if (byte == kSb) {
    mode_ = Mode::Sub;
  }
  // NOP, GA, AYT, BRK, IP and the rest are dropped. AYT gets no answer: a
  // "yes" typed into the game's screen could land inside an escape sequence.
}

// RFC 1143's rules: a request is answered only when it changes the state, an
// answer to the door's own request is never answered, so no two ends loop.
// A client that changes an option without end is answered only so often.
void TelnetCodec::negotiate(unsigned char verb, unsigned char option) {
  const bool toUs = verb == kDo || verb == kDont;  // about the door's side
  const bool on = verb == kDo || verb == kWill;
  const unsigned char yes = toUs ? kWill : kDo, no = toUs ? kWont : kDont;
  Side& side = (toUs ? ours_ : theirs_)[option];
  if (side.answers >= AnswersPerOption) return;
  State& state = side.state;
  auto answer = [&](unsigned char reply) {
    Append(replies_, reply, option);
    ++side.answers;
  };
  if (on) {
    if (state == State::WantYes) {
      state = State::Yes;
    } else if (state == State::No) {
      const bool agree = Wanted(yes, option);
      state = agree ? State::Yes : State::Refused;
      answer(agree ? yes : no);
    }
  } else {
    if (state == State::Yes) answer(no);
    state = State::No;
  }
}

void TelnetCodec::data(unsigned char byte) {
  const bool afterCr = lastWasCr_;
  lastWasCr_ = byte == '\r';
  if (afterCr && (byte == 0 || byte == '\n')) return;  // CR NUL and CR LF are one CR
  data_ += static_cast<char>(byte);
}

}  // namespace ringmarch
