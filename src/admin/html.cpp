// export --html: the standings as one self-contained HTML5 page for the
// BBS's web site, written atomically so a web server never serves half of it.
#include <sys/stat.h>

#include <array>

#include "admin/commands.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/text.h"

namespace ringmarch {

namespace {

// The PC's sixteen text colours.
constexpr std::array<const char*, 16> kPalette = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

void AppendEscaped(std::string& out, char32_t cp) {
  switch (cp) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      AppendUtf8(out, cp);
  }
}

// A CP437 text as HTML: every byte its glyph, control characters blanks.
std::string Html(std::string_view cp437) {
  std::string out;
  for (char c : Printable(cp437)) AppendEscaped(out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

bool Blank(const Cell& c) {
  return c.ch == ' ' || c.ch == 0 || c.ch == 0xff;
}
bool BlankCell(const Cell& c) {
  return Blank(c) && c.bg == 0;
}

// The bulletin drawn on the PC's screen, row by row, each run of one colour
// a span; blank rows at the end and blank cells at a row's end left out.
std::string BulletinHtml(std::string_view ansi) {
  Screen screen;
  screen.ansi(ansi);
  int lastRow = 0;
  for (int row = 1; row <= Screen::Rows; ++row)
    for (int col = 1; col <= Screen::Cols; ++col)
      if (!BlankCell(screen.cell(row, col))) lastRow = row;
  std::string out;
  for (int row = 1; row <= lastRow; ++row) {
    int lastCol = 0;
    for (int col = 1; col <= Screen::Cols; ++col)
      if (!BlankCell(screen.cell(row, col))) lastCol = col;
    for (int col = 1; col <= lastCol;) {
      // A blank shows only its background: it joins the run around it, and
      // a run begins in the colour of its first glyph.
      const Cell& start = screen.cell(row, col);
      Cell colour = start;
      for (int c = col; c <= lastCol && screen.cell(row, c).bg == start.bg; ++c)
        if (!Blank(screen.cell(row, c))) {
          colour = screen.cell(row, c);
          break;
        }
      out += "<span class=\"f" + std::to_string(colour.fg) + " b" + std::to_string(colour.bg) +
             (colour.blink ? " k" : "") + "\">";
      for (; col <= lastCol; ++col) {
        const Cell& c = screen.cell(row, col);
        if (c.bg != colour.bg || (!Blank(c) && (c.fg != colour.fg || c.blink != colour.blink)))
          break;
        AppendEscaped(out, Cp437ToUnicode(c.ch));
      }
      out += "</span>";
    }
    out += "\n";
  }
  return out;
}

std::string Style() {
  std::string css =
      "body{background:#000;color:#aaa;font-family:sans-serif;margin:1em}\n"
      "h1,h2{color:#ff5;font-weight:normal}\n"
      "pre{font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",monospace;line-height:1.2}\n"
      "pre.screen{display:inline-block;background:#000;padding:.5em}\n"
      ".k{animation:blink 1s steps(1) infinite}\n"
      "@keyframes blink{50%{visibility:hidden}}\n";
  for (std::size_t i = 0; i < kPalette.size(); ++i)
    css += ".f" + std::to_string(i) + "{color:" + kPalette[i] + "}";
  css += "\n";
  for (std::size_t i = 0; i < 8; ++i)
    css += ".b" + std::to_string(i) + "{background:" + kPalette[i] + "}";
  return css + "\n";
}

}  // namespace

std::string StandingsPage(std::string_view ansiBulletin, const std::vector<std::string>& champions,
                          const std::vector<std::string>& logLines) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Ringmarch standings</title>\n<style>\n" +
      Style() + "</style>\n</head>\n<body>\n<h1>Ringmarch</h1>\n";
  page += "<h2>Top Ten</h2>\n<pre class=\"screen\">" + BulletinHtml(ansiBulletin) + "</pre>\n";
  page += "<h2>Heavyweight Champion</h2>\n<p>";
  if (champions.empty()) page += "The belt is vacant.";
  for (std::size_t i = 0; i < champions.size(); ++i) page += (i ? ", " : "") + Html(champions[i]);
  page += "</p>\n<h2>Title Matches</h2>\n";
  if (logLines.empty()) {
    page += "<p>No title match yet.</p>\n";
  } else {
    page += "<pre>";
    for (const std::string& line : logLines) page += Html(line) + "\n";
    page += "</pre>\n";
  }
  return page + "</body>\n</html>\n";
}

int ExportHtml(GameDir& game, AdminIo& io, const fs::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    io.err << "ringmarch-admin: " << dir.string() << ": no such directory\n";
    return 1;
  }
  // What an export killed before its rename left here: its own, none other.
  const std::string ours = "." + std::string(StandingsPageName) + ".";
  for (const fs::path& p : StaleTemporaryFiles(dir)) {
    std::error_code ec;
    if (p.filename().string().starts_with(ours)) fs::remove(p, ec);
  }
  const std::string ansi = ReadExisting(BulletinPlace(game).ansi);
  std::vector<std::string> champions;
  const std::string ladder = ReadLocked(game.file(LadderFileName)).value_or("");
  for (const TitleRecord& r : DecodeLadder(SplitRecords(ladder, TitleRecordSize)))
    if (HoldsTitle(r)) champions.push_back(TrimRight(r.Name));
  std::vector<std::string> log;
  if (const auto found = FindFile(game.dir(), TitleLogFileName))
    for (const std::string& line : SplitLines(ReadLocked(*found).value_or("")))
      if (!Trim(line).empty()) log.push_back(TitleLogText(ParseTitleLogLine(line)));
  WriteWhole(dir / StandingsPageName, StandingsPage(ansi, champions, log));
  return 0;
}

}  // namespace ringmarch
