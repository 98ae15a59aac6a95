// A console for tests: keys are queued by the test and read back in order;
// drawing only counts draws and the bells it takes from the screen.
#pragma once

#include <deque>
#include <functional>
#include <string_view>

#include "platform/console.h"

namespace ringmarch {

class FakeConsole final : public Console {
 public:
  void type(const Key& key) { keys_.push_back(key); }
  // Each byte of the text as one key.
  void typeText(std::string_view text);

  void draw(Screen& screen) override;
  int pollFd() const override { return -1; }
  std::optional<Key> readKey(double now) override;
  std::optional<double> keyDeadline() const override { return std::nullopt; }
  void suspend() override {
    suspended_ = true;
    ++suspensions_;
  }
  void resume() override { suspended_ = false; }
  int terminalFd() const override { return terminal_; }
  // The sysop's terminal a shell runs on; none (-1) by default.
  void setTerminal(int fd) { terminal_ = fd; }

  int draws() const { return draws_; }
  // Called with the screen at every draw, that is whenever the door is
  // about to wait: a test sees each screen as the sysop would.
  std::function<void(const Screen&)> onDraw;
  int bells() const { return bells_; }
  bool suspended() const { return suspended_; }
  int suspensions() const { return suspensions_; }
  std::size_t keysLeft() const { return keys_.size(); }

 private:
  std::deque<Key> keys_;
  int draws_ = 0;
  int bells_ = 0;
  bool suspended_ = false;
  int suspensions_ = 0;
  int terminal_ = -1;
};

}  // namespace ringmarch
