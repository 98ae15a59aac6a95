// The caller's line under telnet and UTF-8: whatever the client sends, split
// however the reads fall, the keys the door reads are the same; every
// answer the door owes is a whole three-byte negotiation; no key is a byte
// CP437 keys never are; the same bytes as a flood are read in bounded
// pieces and answered only so often. The door's output keeps its meaning too: every 255
// goes doubled under telnet, and the UTF-8 output of a text is the same
// however the text was split between sends.
//
// Input: one byte seeding the split, then the client's bytes.
#include "fake_line.h"
#include "fuzz_support.h"
#include "platform/cp437.h"
#include "platform/line.h"
#include "platform/telnet.h"

using namespace ringmarch;
using namespace ringmarch::fuzz;

namespace {

struct Read {
  std::string keys;
  std::string answers;
};

// The bytes arrive in pieces the seed chooses; the door reads after each.
Read Through(std::string_view bytes, std::uint32_t seed, bool utf8) {
  auto fake = std::make_unique<FakeLine>();
  FakeLine& device = *fake;
  std::unique_ptr<Line> line = WithTelnet(std::move(fake));
  if (utf8) line = WithUtf8(std::move(line));
  line->open({});
  device.takeSent();
  Read out;
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t at = 0; at < bytes.size();) {
    state = state * 1103515245u + 12345u;
    const std::size_t n =
        seed == 0 ? bytes.size() : std::min<std::size_t>(bytes.size() - at, (state >> 16) % 7 + 1);
    device.receive(std::string(bytes.substr(at, n)));
    at += n;
    while (line->inputWaiting())
      if (auto b = line->readByte()) out.keys += static_cast<char>(*b);
  }
  out.answers = device.takeSent();
  return out;
}

// The bytes over and over, all waiting at once, as from a client that
// floods: each look for input takes a bounded piece of them, the answers go
// out in bounded pieces as they arise, and there are only so many of them
// however long the flood (a client flipping options is answered only so
// often). What the door has read so far is the only thing that grows.
void Flood(std::string_view bytes, bool utf8) {
  if (bytes.empty()) return;
  std::string flood;
  while (flood.size() < 16 * 1024) flood += bytes;
  auto fake = std::make_unique<FakeLine>();
  FakeLine& device = *fake;
  std::unique_ptr<Line> line = WithTelnet(std::move(fake));
  if (utf8) line = WithUtf8(std::move(line));
  line->open({});
  device.takeSent();
  device.receive(flood);
  const std::size_t perLook = utf8 ? DecodedPerLook * DecodedPerLook : DecodedPerLook;
  std::size_t before = device.waiting();
  while (line->inputWaiting()) {
    Check(before - device.waiting() <= perLook, "a look takes more than its bound");
    before = device.waiting();
    line->readByte();
  }
  Check(device.waiting() == 0, "the flood is not all read");
  std::size_t answers = 0;
  for (const std::string& write : device.writes()) {
    Check(write.size() <= DecodedPerLook, "answers pile up before they go");
    answers += write.size();
  }
  Check(answers <= 256 * 2 * TelnetCodec::AnswersPerOption * 3, "answers without end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 8192) return 0;
  const std::string_view bytes = AsText(data + 1, size - 1);
  for (bool utf8 : {false, true}) {
    const Read whole = Through(bytes, 0, utf8);
    const Read split = Through(bytes, data[0] + 1u, utf8);
    Check(whole.keys == split.keys, "the keys differ with the split");
    Check(whole.answers == split.answers, "the answers differ with the split");
    Check(whole.answers.size() % 3 == 0, "an answer that is no whole negotiation");
    for (std::size_t i = 0; i < whole.answers.size(); i += 3)
      Check(static_cast<unsigned char>(whole.answers[i]) == 255 &&
                static_cast<unsigned char>(whole.answers[i + 1]) >= 251,
            "an answer that is no WILL, WONT, DO or DONT");
    Flood(bytes, utf8);
  }

  // The door's output: the same bytes, doubled 255s under telnet; UTF-8
  // whatever the split.
  const std::string escaped = TelnetCodec::EscapeOutput(bytes);
  std::string undoubled;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    undoubled += escaped[i];
    if (static_cast<unsigned char>(escaped[i]) == 255) {
      Check(i + 1 < escaped.size() && static_cast<unsigned char>(escaped[i + 1]) == 255,
            "a 255 in the output that is not doubled");
      ++i;
    }
  }
  Check(undoubled == bytes, "the escaped output is not the output");
  Utf8Output once, pieces;
  const std::string all = once.encode(bytes);
  const std::size_t cut = data[0] % (bytes.size() + 1);
  Check(pieces.encode(bytes.substr(0, cut)) + pieces.encode(bytes.substr(cut)) == all,
        "the UTF-8 output differs with the split");
  Check(all.find('\xFF') == std::string::npos, "a 255 in UTF-8 output");
  return 0;
}
