// Lines that change what passes between the door and another line: the
// telnet protocol and a UTF-8 terminal. Each decodes the caller's bytes as
// they come, so a read may end anywhere in a command or a character.

#include <string>
#include <utility>

#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/line.h"
#include "platform/telnet.h"

namespace ringmarch {

namespace {

// A line whose caller's bytes are decoded: the decoded bytes not yet taken
// wait here, and a wait for input only ends when one is there. A look takes
// at most DecodedPerLook bytes from the line; when they all decode to
// nothing and more may be waiting, the look still says input may be there
// (nothing is read then), so the next look goes on where it stopped.
class DecodingLine : public LineWrapper {
 public:
  using LineWrapper::LineWrapper;

  void flushInput() override {
    inner_->flushInput();
    decoded_.clear();
    taken_ = 0;
    more_ = false;
  }
  bool inputWaiting() override {
    if (taken_ >= decoded_.size()) {
      decoded_.clear();
      taken_ = 0;
      more_ = false;
      // What the line has is decoded at once, so a wait that woke for bytes
      // that decode to nothing finds them gone and waits on.
      for (std::size_t looked = 0; decoded_.empty(); ++looked) {
        if (looked == DecodedPerLook || !inner_->inputWaiting()) {
          more_ = looked == DecodedPerLook;
          break;
        }
        const auto byte = inner_->readByte();
        if (!byte) {
          more_ = true;  // a wrapper beneath stopped at its own bound
          break;
        }
        decode(*byte, decoded_);
      }
      afterDecoding();
    }
    return taken_ < decoded_.size() || more_;
  }
  std::optional<std::uint8_t> readByte() override {
    // Right after a look that stopped at its bound nothing is there to
    // read: the caller's next look goes on (one look per turn, not two).
    if (taken_ >= decoded_.size() && std::exchange(more_, false)) return std::nullopt;
    if (!inputWaiting() || taken_ >= decoded_.size()) return std::nullopt;
    return static_cast<std::uint8_t>(decoded_[taken_++]);
  }

 protected:
  virtual void decode(std::uint8_t byte, std::string& into) = 0;
  virtual void afterDecoding() {}

 private:
  std::string decoded_;
  std::size_t taken_ = 0;
  bool more_ = false;  // the last look stopped at its bound
};

class TelnetLine final : public DecodingLine {
 public:
  using DecodingLine::DecodingLine;

  void open(const LineSettings& settings) override {
    inner_->open(settings);
    // Once: opening again (the idle check does) is no new connection.
    if (!greeted_) inner_->send(TelnetCodec::Opening());
    greeted_ = true;
  }
  void send(std::string_view bytes) override { inner_->send(TelnetCodec::EscapeOutput(bytes)); }

 private:
  void decode(std::uint8_t byte, std::string& into) override {
    codec_.feed(byte);
    into += codec_.takeData();
  }
  void afterDecoding() override {
    if (std::string replies = codec_.takeReplies(); !replies.empty()) inner_->send(replies);
  }

  TelnetCodec codec_;
  bool greeted_ = false;
};

class Utf8Line final : public DecodingLine {
 public:
  using DecodingLine::DecodingLine;

  void send(std::string_view bytes) override { inner_->send(output_.encode(bytes)); }

 private:
  void decode(std::uint8_t byte, std::string& into) override {
    if (const auto key = keys_.feed(byte)) into += static_cast<char>(*key);
  }

  Utf8Output output_;
  Utf8Keys keys_;
};

class UnavailableLine final : public Line {
 public:
  void open(const LineSettings&) override { throw DoorFailure{ErrorCode::DeviceUnavailable}; }
  void close() override {}
  void flushInput() override {}
  bool inputWaiting() override { return false; }
  std::optional<std::uint8_t> readByte() override { return std::nullopt; }
  void send(std::string_view) override {}
  bool carrier() override { return false; }
  void setDtr(bool) override {}
  bool hasModem() const override { return false; }
  int pollFd() const override { return -1; }
};

}  // namespace

std::unique_ptr<Line> WithTelnet(std::unique_ptr<Line> line) {
  return std::make_unique<TelnetLine>(std::move(line));
}

std::unique_ptr<Line> WithUtf8(std::unique_ptr<Line> line) {
  return std::make_unique<Utf8Line>(std::move(line));
}

std::unique_ptr<Line> MakeUnavailableLine() {
  return std::make_unique<UnavailableLine>();
}

}  // namespace ringmarch
