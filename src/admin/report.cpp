// list, top and log: what the files hold, for the sysop and for scripts.
#include <ostream>

#include "admin/commands.h"
#include "match/names.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ringmarch {

namespace {

// A text padded to `width` glyphs (CP437 has one byte a glyph), for UTF-8.
std::string Column(std::string_view cp437, std::size_t width) {
  std::string text = TrimRight(Printable(cp437));
  if (text.size() < width) text.resize(width, ' ');
  return Cp437ToUtf8(text);
}

std::string RightColumn(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// A JSON string of a CP437 text (control characters as blanks, trailing
// blanks dropped).
std::string JsonText(std::string_view cp437) {
  std::string out = "\"";
  for (char c : ForTerminal(cp437)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Prints JSON objects, one a line, as an array.
void PrintArray(std::ostream& out, const std::vector<std::string>& objects) {
  out << "[";
  for (std::size_t i = 0; i < objects.size(); ++i) out << (i ? ",\n " : "\n ") << objects[i];
  out << (objects.empty() ? "]\n" : "\n]\n");
}

}  // namespace

int ListRoster(GameDir& game, AdminIo& io, bool json) {
  const RecordFile file = SplitRecords(ReadExisting(game.file(RosterFileName)), PlayerRecordSize);
  const std::vector<PlayerRecord> roster = DecodeRoster(file);
  if (json) {
    std::vector<std::string> objects;
    for (const PlayerRecord& p : roster)
      objects.push_back(
          "{\"name\": " + JsonText(p.PlayerName) + ", \"alias\": " + JsonText(p.PlayerAlias) +
          ", \"height\": " + JsonText(p.PlayerHeight) + ", \"age\": " + JsonText(p.PlayerAge) +
          ", \"weight\": " + PlainNumber(p.PlayerWeight) +
          ", \"score\": " + PlainNumber(p.PlayerScore) + "}");
    PrintArray(io.out, objects);
    return 0;
  }
  const auto row = [&](std::string_view name, std::string_view alias, std::string_view height,
                       std::string_view age, const std::string& weight, const std::string& score) {
    io.out << Column(name, NameFieldWidth) << "  " << Column(alias, 25) << "  "
           << Column(height, 10) << "  " << Column(age, 3) << "  " << RightColumn(weight, 6) << "  "
           << RightColumn(score, 6) << "\n";
  };
  row("NAME", "ALIAS", "HEIGHT", "AGE", "WEIGHT", "SCORE");
  for (const PlayerRecord& p : roster)
    row(p.PlayerName, p.PlayerAlias, p.PlayerHeight, p.PlayerAge, PlainNumber(p.PlayerWeight),
        PlainNumber(p.PlayerScore));
  return 0;
}

int ListLadder(GameDir& game, AdminIo& io, bool json) {
  const RecordFile file = SplitRecords(ReadExisting(game.file(LadderFileName)), TitleRecordSize);
  const std::vector<TitleRecord> ladder = DecodeLadder(file);
  if (json) {
    std::vector<std::string> objects;
    for (const TitleRecord& r : ladder)
      objects.push_back("{\"name\": " + JsonText(r.Name) +
                        ", \"champion\": " + (HoldsTitle(r) ? "true" : "false") +
                        ", \"comment\": " + JsonText(r.Comment) + "}");
    PrintArray(io.out, objects);
    return 0;
  }
  io.out << Column("NAME", TitleNameWidth) << "  CHAMPION  COMMENT\n";
  for (const TitleRecord& r : ladder)
    io.out << Column(r.Name, TitleNameWidth) << "  " << (HoldsTitle(r) ? "yes     " : "        ")
           << "  " << ForTerminal(r.Comment) << "\n";
  return 0;
}

int ShowTopTen(GameDir& game, AdminIo& io, bool ansi) {
  const TopTenBulletins paths = TopTenBulletinPaths(game.door());
  if (ansi) {
    // The sequences as they are, the text in UTF-8, the colours reset after.
    Utf8Output utf8;
    io.out << utf8.encode(ReadExisting(paths.ansi)) << "\x1b[0m";
    return 0;
  }
  // The 14 lines the door shows its callers.
  const std::vector<std::string> lines = SplitLines(ReadExisting(paths.plain));
  for (std::size_t i = 0; i < lines.size() && i < 14; ++i) io.out << ForTerminal(lines[i]) << "\n";
  return 0;
}

int ShowTitleLog(GameDir& game, AdminIo& io, bool today) {
  const auto found = FindFile(game.dir(), TitleLogFileName);
  // No title match has been fought yet: the log is made by the first.
  if (!found) return 0;
  const std::string date = DateText(game.clock().now());
  for (const std::string& line : SplitLines(ReadLocked(*found).value_or(""))) {
    if (Trim(line).empty()) continue;  // a blank line an editor left is no entry
    const TitleLogEntry e = ParseTitleLogLine(line);
    if (today && e.date != date) continue;
    io.out << Cp437ToUtf8(TitleLogText(e)) << "\n";
  }
  return 0;
}

}  // namespace ringmarch
