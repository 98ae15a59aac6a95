// What the two kinds of caller line share and the door itself never calls:
// the serial settings, the register of terminals to restore on a fatal way
// out, and the non-blocking write and read loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/line.h"

struct termios;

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
// Writes all of `bytes`, waiting in poll() while the other end is full.
// False when it hung up, a hang-up signal came, or nothing moved for
// `stallLimit` seconds; the rest is then dropped.
bool WriteAll(const LineOutput& out, std::string_view bytes, double stallLimit);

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
