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

namespace {

// The ANSI bulletin for the sysop's terminal: the colour sequences (ESC [
// ... m) and cursor moves forward (ESC [ n C) it is made of kept, every
// other sequence dropped whole (a control string to its end), other control
// characters but the line ends as blanks.
std::string BulletinForTerminal(std::string_view cp437) {
  std::string out;
  for (std::size_t i = 0; i < cp437.size();) {
    const char c = cp437[i];
    if (c == '\r' || c == '\n') {
      out += c;
      ++i;
    } else if (c != '\x1b') {
      out += Printable(std::string_view(&c, 1));
      ++i;
    } else if (i + 1 < cp437.size() && cp437[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < cp437.size() && cp437[j] >= 0x20 && cp437[j] <= 0x3f) ++j;
      if (j == cp437.size() || cp437[j] < 0x40 || cp437[j] > 0x7e) {
        i = j;  // no sequence: what follows is text
        continue;
      }
      const std::string_view params = cp437.substr(i + 2, j - i - 2);
      const bool digits = params.find_first_not_of("0123456789") == std::string_view::npos;
      const bool colours = params.find_first_not_of("0123456789;") == std::string_view::npos;
      if ((cp437[j] == 'm' && colours) || (cp437[j] == 'C' && digits))
        out.append(cp437.substr(i, j + 1 - i));
      i = j + 1;
    } else if (i + 1 < cp437.size() &&
               std::string_view("]P_^X").find(cp437[i + 1]) != std::string_view::npos) {
      // A control string: up to BEL or ESC \, or the end.
      std::size_t j = i + 2;
      while (j < cp437.size() && cp437[j] != '\x07' &&
             !(cp437[j] == '\x1b' && j + 1 < cp437.size() && cp437[j + 1] == '\\'))
        ++j;
      i = j == cp437.size() ? j : j + (cp437[j] == '\x07' ? 1 : 2);
    } else {
      i += std::min<std::size_t>(2, cp437.size() - i);  // ESC and the byte after it
    }
  }
  return out;
}

// The standings as the list holds them, for a bulletin that is missing.
void PrintStandings(AdminIo& io, const std::vector<TopTenEntry>& list) {
  for (std::size_t n = 1; n <= list.size(); ++n)
    io.out << RightColumn(std::to_string(n), 2) << ". "
           << Column(list[n - 1].name, NameFieldWidth + 15) << "  "
           << RightColumn(PlainNumber(static_cast<long>(list[n - 1].score)), 6) << "\n";
}

}  // namespace

int ShowTopTen(GameDir& game, AdminIo& io, bool ansi) {
  const TopTenBulletins paths = BulletinPlace(game);
  const fs::path bulletin = ansi ? paths.ansi : paths.plain;
  const auto bytes = ReadLocked(bulletin);
  if (!bytes) {
    const fs::path list = game.file(TopTenListName());
    if (!ReadLocked(list))
      throw AdminError{PathText(bulletin.string()) + " is missing, and so is " +
                       PathText(list.string())};
    io.err << "ringmarch-admin: " << PathText(bulletin.string()) << " is missing; the standings of "
           << PathText(list.string()) << ":\n";
    PrintStandings(io, ReadTopTen(game.door()));
    return 0;
  }
  if (ansi) {
    // The bulletin's own sequences, the text in UTF-8, the colours reset after.
    Utf8Output utf8;
    io.out << utf8.encode(BulletinForTerminal(*bytes)) << "\x1b[0m";
    return 0;
  }
  // The 14 lines the door shows its callers.
  const std::vector<std::string> lines = SplitLines(*bytes);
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
