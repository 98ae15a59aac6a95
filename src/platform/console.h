// The sysop's terminal: draws a Screen on it and decodes its keys into PC
// key codes. NullConsole stands for "no terminal" (or --no-console): nothing
// is drawn and no key arrives.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/keys.h"
#include "platform/screen.h"

class Console {
 public:
  virtual ~Console() = default;
  // Brings the terminal up to date with the screen (only what changed) and
  // rings the bells the screen has collected.
  virtual void draw(Screen& screen) = 0;
  // The descriptor whose input means keys, or -1.
  virtual int pollFd() const = 0;
  // Takes the next decoded key, if any; never blocks. `now` is monotonic
  // seconds: a lone ESC becomes a key once it has waited a short while.
  virtual std::optional<Key> readKey(double now) = 0;
  // When a half-read key sequence must be settled, so a waiter can wake then.
  virtual std::optional<double> keyDeadline() const = 0;
  // Hands the terminal back for a shell, and takes it again (full redraw).
  virtual void suspend() = 0;
  virtual void resume() = 0;
};

class NullConsole final : public Console {
 public:
  void draw(Screen& screen) override { screen.takeBells(); }
  int pollFd() const override { return -1; }
  std::optional<Key> readKey(double) override { return std::nullopt; }
  std::optional<double> keyDeadline() const override { return std::nullopt; }
  void suspend() override {}
  void resume() override {}
};

// The real console on a terminal through ncursesw. `ttyPath` empty means the
// process's own terminal (stdin/stdout); with --stdio it is /dev/tty.
// Returns nullptr when there is no usable terminal.
std::unique_ptr<Console> OpenTerminalConsole(const std::string& ttyPath);
