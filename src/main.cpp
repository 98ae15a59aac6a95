// ringmarch: the door program. Parses the command line, builds the real
// platform (terminal, line, clock) and runs a visit.
#include <cstdio>

int main() {
  std::puts("Ringmarch");
  return 0;
}
