// The ANSI probe: whatever the caller sends, when and however fast, under
// telnet, UTF-8, both or neither, the probe ends (it never spins on the
// virtual clock), by its deadline on that clock, with no more than a few
// bytes kept, and the answers the line owes go out in bounded pieces.
//
// Input: a byte of flags (1 telnet, 2 UTF-8, 4 a flood), a byte choosing
// the flood's speed, then the caller's bytes. With a flood they are sent
// over and over from the first moment, each byte taking its time on the
// clock; without one they come as pieces: a byte of delay (in 1/64 s after
// the last piece), a byte of length, then that many bytes.
#include <memory>

#include "door/output.h"
#include "fuzz_support.h"
#include "platform/line.h"

using namespace ringmarch;
using namespace ringmarch::fuzz;

namespace {

// What the door sends before the probe: the telnet opening.
std::size_t OpeningWrites(const FakeLine& device) {
  return device.writes().size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096) return 0;
  const bool telnet = data[0] & 1, utf8 = data[0] & 2, flood = data[0] & 4;
  const double rate = 5e3 * (1 + data[1] % 16);  // bytes a second
  const std::string_view rest = AsText(data + 2, size - 2);

  Screen screen;
  FakeConsole console;
  FakeClock clock;
  LcgRandom random(0x50000);
  auto fake = std::make_unique<FakeLine>();
  FakeLine& device = *fake;
  std::unique_ptr<Line> line = std::move(fake);
  if (telnet) line = WithTelnet(std::move(line));
  if (utf8) line = WithUtf8(std::move(line));
  Door door(screen, console, *line, clock, random, WorkDir());
  door.session.BaudRate = "19200";
  line->open({});
  const std::size_t opening = OpeningWrites(device);

  if (flood) {
    if (rest.empty()) return 0;
    device.flood(std::string(rest), clock, rate, 10.0);
  } else {
    double when = 0;
    for (std::size_t at = 0; at + 2 <= rest.size();) {
      when += static_cast<unsigned char>(rest[at]) / 64.0;
      const std::size_t n =
          std::min<std::size_t>(static_cast<unsigned char>(rest[at + 1]), rest.size() - at - 2);
      std::string piece(rest.substr(at + 2, n));
      clock.at(when, [&device, piece] { device.receive(piece); });
      at += 2 + n;
    }
  }

  try {
    DetectAnsi(door);
  } catch (const FakeClock::Spinning&) {
    Fail("the probe spins");
  }

  // A look at the line may take a wrapper's bound of bytes (the square of it
  // under two wrappers) before the probe sees its deadline again; only a
  // flood makes reading them take time on the clock.
  const int layers = (telnet ? 1 : 0) + (utf8 ? 1 : 0);
  double look = layers == 2   ? double(DecodedPerLook) * DecodedPerLook
                : layers == 1 ? double(DecodedPerLook)
                              : 1.0;
  const double slack = flood ? look / rate + 0.001 : 0.001;
  Check(clock.monotonic() <= 2 * DoorSecond + slack, "the probe ends past its deadline");
  Check(door.callerBytes.bytesHeld() <= 64, "the probe keeps the caller's bytes");
  const auto& writes = device.writes();
  Check(writes.size() > opening && writes[opening] == "\x1b[6n", "no probe sent");
  for (std::size_t i = opening + 1; i < writes.size(); ++i)
    Check(writes[i].size() <= DecodedPerLook, "the answers pile up");
  return 0;
}
