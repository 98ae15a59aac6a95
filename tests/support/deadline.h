// Runs a piece of a test in a child process with a deadline: for behaviour
// that, broken, would never end (an open() that waits for a FIFO's writer, a
// walk of /dev/zero), so that the test fails instead of hanging the suite.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace ringmarch {

// What `work` returned in a child process, or nullopt when it did not end
// within `deadline` (the child is then killed) or ended some other way (an
// exception, a signal). The child shares the test's descriptors, so what
// it writes to a captured stderr is captured; it may take 1 GB of memory
// (but under the sanitizers), so a read that never ends fails there.
std::optional<int> RunInChildWithin(std::chrono::seconds deadline,
                                    const std::function<int()>& work);

}  // namespace ringmarch
