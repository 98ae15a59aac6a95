// What the two kinds of caller line share and the door itself never calls:
// the raw and serial settings, the register of terminals to restore on a
// fatal way out, the non-blocking write and read loops, and a base that keeps
// the bytes read, the carrier flag and sending the same way for both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/line.h"

struct termios;

namespace ringmarch {

// Which halves of a terminal's settings MakeRaw changes.
enum class RawHalves { Input, Output, Both };
// Raw bytes: on input no translation, echo, signals or flow characters, and
// reads that return at once (so a read after poll() can never block); on
// output no processing.
void MakeRaw(termios& t, RawHalves halves = RawHalves::Both);

// The settings a serial line runs with, made from the ones the BBS left in
// `t`: raw bytes, CTS flow as asked, CLOCAL and HUPCL off, reads that never
// wait. Speed 0 keeps the BBS's speed and format; another speed sets it with
// the data bits and parity asked. Throws DoorFailure (illegal function call)
// for a speed, data size or parity the port cannot take.
void MakeSerialTermios(termios& t, const LineSettings& settings);

// Shared by the line kinds; the door does not call these.
//
// Registers saved settings for RestoreLineTerminals: a slot number, or -1
// when every slot is taken.
int RememberTerminal(int fd, const termios& saved);
void ForgetTerminal(int slot);

struct LineOutput {
  int fd = -1;
  bool socket = false;       // send() with MSG_DONTWAIT: never blocks
  std::size_t maxChunk = 0;  // 0 = any size (the descriptor is non-blocking)
};
// Writes all of `bytes`, waiting on `clock` while the other end is full.
// False when it hung up, a hang-up signal came, or nothing moved for
// `stallLimit` seconds; the rest is then dropped.
bool SendAll(const LineOutput& out, std::string_view bytes, Clock& clock, double stallLimit);

enum class ReadResult { Data, Nothing, HungUp };
// Appends what is waiting on `fd` to `into` without blocking. On a raw tty a
// read of 0 bytes means nothing is there unless poll() reports a hang-up; on
// a pipe or socket (`tty` false) it is the end of input.
ReadResult ReadWaiting(int fd, bool socket, bool tty, std::string& into);

// Bytes read from the caller but not yet taken, for both kinds of line.
class LineInput {
 public:
  bool empty() const { return pos_ >= data_.size(); }
  std::uint8_t take() { return static_cast<std::uint8_t>(data_[pos_++]); }
  void clear() {
    data_.clear();
    pos_ = 0;
  }
  // Drops what was taken and appends what is waiting on `fd`.
  ReadResult refill(int fd, bool socket, bool tty) {
    data_.erase(0, pos_);
    pos_ = 0;
    return ReadWaiting(fd, socket, tty, data_);
  }

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

// A line over real descriptors: what the caller sent and the door has not
// taken yet, whether the carrier is lost, and sends that give up on a dead
// or stalled other end. A kind says how to read (fill) and everything else.
class DeviceLine : public Line {
 public:
  bool inputWaiting() override;
  std::optional<std::uint8_t> readByte() override;
  void send(std::string_view bytes) override;

 protected:
  DeviceLine(Clock& clock, double stallLimit) : clock_(clock), stallLimit_(stallLimit) {}
  // Reads what is waiting into input_, when the line can be read.
  virtual void fill() = 0;
  // False, for `return loseCarrier();`.
  bool loseCarrier() {
    carrierLost_ = true;
    return false;
  }
  // The other end is gone: nothing more is written either.
  void hangUpSeen() {
    outputDead_ = true;
    loseCarrier();
  }

  Clock& clock_;
  const double stallLimit_;
  bool carrierLost_ = false;
  bool outputDead_ = false;  // writes fail or stall: drop them at once
  LineOutput output_;        // fd -1 while there is nothing to write to
  LineInput input_;
};

}  // namespace ringmarch
