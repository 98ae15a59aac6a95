// ringmarch-admin: the sysop's tool for the door's files. Exit status: 0
// done, 1 problems found or the action failed, 2 a usage error.
#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "admin/commands.h"
#include "platform/clock.h"

int main(int argc, char** argv) {
  // A reader that goes away (a pager quit) is not a failure to report.
  std::signal(SIGPIPE, SIG_DFL);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto clock = ringmarch::MakeSystemClock();
  ringmarch::AdminIo io{std::cin, std::cout, std::cerr};
  const int status = ringmarch::RunAdmin(args, *clock, io);
  std::cout.flush();
  return status;
}
