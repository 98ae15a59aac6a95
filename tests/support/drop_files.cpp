/*
 * Points a session at a drop file and turns the ways a read can end into values a test can
 * compare. ConfigureDropFile comes first, since the read works on the session it leaves.
 * Unprivileged does its work in a forked child, so the test process keeps its own rights.
 */
#include "drop_files.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dropfile/getsys.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ringmarch {

void ConfigureDropFile(TestDoor& t, const std::string& name) {
  // This also clears the caller flags the fixture set.
  t.door.session = DoorSession{};
  const std::string path = (t.dir / name).string();
  t.door.session.DropFileName = path;
  t.door.session.DropFilePath = ToUpper(path);
}

ReadOutcome ReadConfiguredDropFile(TestDoor& t) {
  try {
    ReadDropFile(t.door);
    return {};
  } catch (const DoorFailure& f) {
    return {f.code, std::nullopt};
  } catch (const VisitEnd& e) {
    return {std::nullopt, e.exitCode};
  }
}

std::string DropFixturePath(const std::string& rel) {
  return std::string(RINGMARCH_FIXTURES) + "/dropfiles/" + rel;
}

std::string DropFileFixture(const std::string& rel) {
  return ReadFileBytes(DropFixturePath(rel));
}

std::string DosFormOf(const std::filesystem::path& dir) {
  std::string p = "C:" + ToUpper(dir.string());
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

int Unprivileged(const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    // The groups go before the user, because after setuid the process may no longer change them.
    // 255 reports that root could not be dropped.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(255);
    try {
      work();
    } catch (const DoorFailure& f) {
      ::_exit(f.code);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ringmarch
