// The sysop's commands on the game's directory. Each returns the program's
// exit status: 0 done (or nothing wrong), 1 problems found or the action
// failed (said on io.err); a file that can't be read or written throws
// AdminError.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "admin/gamedir.h"

namespace ringmarch {

// The roster as a table (name, alias, height, age, weight, score), or as
// JSON: an array of objects with those members.
int ListRoster(GameDir& game, AdminIo& io, bool json);
// The ladder (name, champion, comment), or as JSON.
int ListLadder(GameDir& game, AdminIo& io, bool json);
// The plain bulletin as callers see it; with `ansi` the ANSI one, its
// sequences kept and its characters in UTF-8.
int ShowTopTen(GameDir& game, AdminIo& io, bool ansi);
// Heavy.log, one match a line; with `today` only today's.
int ShowTitleLog(GameDir& game, AdminIo& io, bool today);

// Takes the wrestler off the roster and, with `ladder`, off the title
// ladder (a champion's belt to the first record left, as the game gives
// it), then rebuilds the top ten. Asks first unless `yes`.
int RemoveWrestler(GameDir& game, AdminIo& io, std::string_view name, bool ladder, bool yes);

// A new season: the files of the old one into a dated folder of the game's
// directory, fresh ones as a first visit makes them. Asks first unless `yes`.
// A reset that was stopped half-way (killed) is finished into its folder.
// `afterStep`, if given, is called after each change to the files.
int StartSeason(GameDir& game, AdminIo& io, bool yes,
                const std::function<void()>& afterStep = nullptr);
// The folder of a reset begun and not finished, as the mark it leaves in the
// game's directory names it, or nullopt.
std::optional<std::filesystem::path> UnfinishedSeason(GameDir& game);
inline constexpr const char* SeasonMarkName = ".ringmarch-season";

// Reads every game file and reports what is wrong; with `repair` mends what
// can be mended without losing a record, after copying each file it changes.
int CheckFiles(GameDir& game, AdminIo& io, bool repair);

// The standings page, written atomically as DIR/ringmarch.html; silent.
int ExportHtml(GameDir& game, AdminIo& io, const std::filesystem::path& dir);
inline constexpr const char* StandingsPageName = "ringmarch.html";
// The page itself: the ANSI bulletin drawn as the PC's screen shows it,
// the champions' names and the log's lines (CP437 texts).
std::string StandingsPage(std::string_view ansiBulletin, const std::vector<std::string>& champions,
                          const std::vector<std::string>& logLines);

// The whole program after its name: options, command, exit status.
int RunAdmin(const std::vector<std::string>& args, Clock& clock, AdminIo& io);

}  // namespace ringmarch
