// The command line of ringmarch-admin.
#include <sys/stat.h>

#include <algorithm>
#include <ostream>

#include "admin/commands.h"
#include "platform/failure.h"

namespace ringmarch {

namespace {

// The same text goes to stdout for --help and, after the reason, to stderr for a usage error. The
// tests look for its opening words, "usage: ringmarch-admin", in both places.
constexpr const char* kUsage =
    "usage: ringmarch-admin [--dir DIR] COMMAND [options]\n"
    "\n"
    "Looks after the files of the Ringmarch door in the game's directory (DIR, else the\n"
    "current one), taking the same locks as the door, so nodes may play meanwhile.\n"
    "\n"
    "commands:\n"
    "  list [--ladder] [--json]   the roster (Users.dat), or the title ladder (Heavy.dat)\n"
    "  top [--ansi]               the top ten as callers see it, or the ANSI bulletin\n"
    "  log [--today]              the title matches of Heavy.log, or today's\n"
    "  remove [--ladder] [--yes] NAME\n"
    "                             a wrestler off the roster (and the ladder), then the\n"
    "                             top ten rebuilt; asks first unless --yes\n"
    "  reset [--yes]              a new season: the old files into DIR/season-YYYY-MM-DD,\n"
    "                             fresh ones as a first visit makes them\n"
    "  check [--repair]           what is wrong with the files; --repair mends what can\n"
    "                             be mended without losing a record, keeping NAME.bak-DATE\n"
    "  export --html DIR          the standings page DIR/ringmarch.html; silent\n"
    "\n"
    "exit status: 0 done, 1 problems found or the action failed, 2 usage error\n";

constexpr const char* kVersion = "ringmarch-admin 3.1\n";

// The command line as sorted by RunAdmin's loop, not yet checked. Words and flags keep the order
// they were given in; --html adds to both lists, itself to flags and its directory to words.
struct Command {
  std::string name;
  std::vector<std::string> words;  // NAME, DIR
  std::vector<std::string> flags;  // given
};

// Returns the status 2 itself, so that a caller can leave with one return statement.
int Usage(AdminIo& io, const std::string& why) {
  io.err << "ringmarch-admin: " << why << "\n" << kUsage;
  return 2;
}

bool Has(const Command& c, const char* flag) {
  return std::find(c.flags.begin(), c.flags.end(), flag) != c.flags.end();
}

}  // namespace

// Works in stages: sort all the arguments, check them against the command's shape, check the
// directory, and only then make the GameDir and run the command. A usage error is therefore told
// before the game's directory is looked at, even when that directory doesn't exist.
int RunAdmin(const std::vector<std::string>& args, Clock& clock, AdminIo& io) {
  std::filesystem::path dir = ".";
  Command c;
  // Set by "--": from there on a leading dash means nothing, so `remove -- -X` takes "-X" as the
  // NAME.
  bool optionsEnd = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnd && a == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && a == "--help") {
      // Answered as soon as it is met, so `frobnicate --help` prints the usage with status 0 and
      // never reaches the check for unknown commands.
      io.out << kUsage;
      return 0;
    } else if (!optionsEnd && a == "--version") {
      io.out << kVersion;
      return 0;
    } else if (!optionsEnd && (a == "--dir" || a == "--html")) {
      // Keeps the ++i below inside args. The next argument is taken whatever it looks like: in
      // `--dir --help` the directory is "--help".
      if (i + 1 == args.size()) return Usage(io, a + " needs a directory");
      if (a == "--dir")
        dir = args[++i];
      else
        c.words.push_back(args[++i]), c.flags.push_back(a);
    } else if (!optionsEnd && a.size() > 1 && a[0] == '-') {
      // Kept unjudged, since the command may come later on the line. A lone "-" is too short to
      // get here and counts as a name or word.
      c.flags.push_back(a);
    } else if (c.name.empty()) {
      c.name = a;
    } else {
      c.words.push_back(a);
    }
  }
  if (c.name.empty()) return Usage(io, "no command given");

  // Each command's options; NAME may be given in several words.
  struct Shape {
    const char* name;
    std::vector<const char*> flags;
    bool words;
  };
  const std::vector<Shape> shapes = {{"list", {"--ladder", "--json"}, false},
                                     {"top", {"--ansi"}, false},
                                     {"log", {"--today"}, false},
                                     {"remove", {"--ladder", "--yes"}, true},
                                     {"reset", {"--yes"}, false},
                                     {"check", {"--repair"}, false},
                                     {"export", {"--html"}, false}};
  const auto shape =
      std::find_if(shapes.begin(), shapes.end(), [&](const Shape& s) { return c.name == s.name; });
  if (shape == shapes.end()) return Usage(io, "unknown command " + c.name);
  // The first option the command doesn't list is the one named, in the order given: `list --ansi`
  // stops here, though top would accept it.
  for (const std::string& f : c.flags)
    if (std::find(shape->flags.begin(), shape->flags.end(), f) == shape->flags.end())
      return Usage(io, "unknown option " + f + " for " + c.name);
  if (c.name == "remove" && c.words.empty()) return Usage(io, "remove needs a NAME");
  if (c.name == "export" && !Has(c, "--html")) return Usage(io, "export needs --html DIR");
  // The directory after --html is itself in words, so export may have one: `export --html a b` has
  // two and is refused, while `top extra` has one where none is allowed.
  if (!shape->words && c.words.size() > (c.name == "export" ? 1u : 0u))
    return Usage(io, "too many arguments for " + c.name);

  struct stat st {};
  // stat follows symbolic links, so a link to a directory will do as DIR.
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    io.err << "ringmarch-admin: " << dir.string() << ": no such directory\n";
    return 1;
  }
  GameDir game(dir, clock);
  // A command's own status is passed on as it is. The two failure types caught below become one
  // line on io.err and status 1; other exceptions go on to the caller.
  try {
    if (c.name == "list")
      return Has(c, "--ladder") ? ListLadder(game, io, Has(c, "--json"))
                                : ListRoster(game, io, Has(c, "--json"));
    if (c.name == "top") return ShowTopTen(game, io, Has(c, "--ansi"));
    if (c.name == "log") return ShowTitleLog(game, io, Has(c, "--today"));
    if (c.name == "remove") {
      std::string name;
      // Joined with single spaces: "Joe" and "Tester" give "Joe Tester", as if quoted as one
      // argument.
      for (const std::string& w : c.words) name += (name.empty() ? "" : " ") + w;
      return RemoveWrestler(game, io, name, Has(c, "--ladder"), Has(c, "--yes"));
    }
    if (c.name == "reset") return StartSeason(game, io, Has(c, "--yes"));
    if (c.name == "check") return CheckFiles(game, io, Has(c, "--repair"));
    // Only export is left by now. The checks above made sure that --html was given, and with it
    // exactly one word, so front() has something to return.
    return ExportHtml(game, io, c.words.front());
  } catch (const AdminError& e) {
    io.err << "ringmarch-admin: " << e.message << "\n";
  } catch (const DoorFailure& f) {
    io.err << "ringmarch-admin: " << FailureText(dir, f.code) << "\n";
  }
  // Reached only after one of the handlers above.
  return 1;
}

}  // namespace ringmarch
