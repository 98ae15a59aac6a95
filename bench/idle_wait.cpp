// How much a node costs while its caller sits at a prompt: a door waiting
// in GetInput for 20 seconds on a real clock and a real line (a socket pair
// standing in for the caller) should use no measurable CPU and wake at most
// about once a second.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "door/door.h"
#include "door/events.h"
#include "door/input.h"

using namespace ringmarch;

namespace {

double Seconds(const timeval& tv) {
  return tv.tv_sec + tv.tv_usec / 1e6;
}

void BM_IdleWaitInGetInput(benchmark::State& state) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  auto clock = MakeSystemClock();
  auto line = MakeStdioLine(fds[0], fds[0], *clock);
  line->open(LineSettings{});
  Screen screen;
  NullConsole console;
  LcgRandom random;
  Door door(screen, console, *line, *clock, random);
  door.session.AnsiDetected = true;
  door.session.ColourOn = true;
  door.IdleLimit = 240;
  // Inactivity counts from the visit's start, as DoorInit sets it.
  door.LastKeyTime = clock->now().secondsSinceMidnight;
  ArmTimer(door);
  ArmCarrier(door, true);

  const double waitSeconds = static_cast<double>(state.range(0));
  for (auto _ : state) {
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    const double start = clock->monotonic();
    try {
      GetInput(door, 0, waitSeconds, 15, 0);
    } catch (const VisitEnd&) {
      state.SkipWithError("the visit ended while waiting");
      break;
    }
    const double wall = clock->monotonic() - start;
    ::getrusage(RUSAGE_SELF, &after);
    const double cpu = Seconds(after.ru_utime) - Seconds(before.ru_utime) +
                       Seconds(after.ru_stime) - Seconds(before.ru_stime);
    const double wakes = static_cast<double>(after.ru_nvcsw - before.ru_nvcsw);
    state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
    state.counters["wakes_per_second"] = wakes / wall;
    if (cpu / wall > 0.0001) state.SkipWithError("more than 0.01% of a core while idle");
    if (wakes / wall > 1.0) state.SkipWithError("more than one wake-up a second while idle");
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

BENCHMARK(BM_IdleWaitInGetInput)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
