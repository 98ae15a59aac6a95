#include "door/draw.h"

#include "door/events.h"
#include "door/input.h"
#include "door/output.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ringmarch {

namespace {

// Line-drawing characters of the four box styles (CP437 codes).
struct BoxStyle {
  unsigned char topLeft, topRight, bottomLeft, bottomRight, vertical, horizontal;
  unsigned char titleLeft, titleRight;
};
constexpr BoxStyle kStyles[] = {
    {218, 191, 192, 217, 179, 196, 180, 195},  // 1: single
    {201, 187, 200, 188, 186, 205, 181, 198},  // 2: double
    {214, 183, 211, 189, 186, 196, 180, 195},  // 3: double sides, single top and bottom
    {213, 184, 212, 190, 179, 205, 181, 198},  // 4: single sides, double top and bottom
};
constexpr BoxStyle kBlankStyle = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

std::string Repeat(unsigned char c, int n) {
  return n > 0 ? std::string(static_cast<std::size_t>(n), static_cast<char>(c)) : std::string();
}

std::string Ch(unsigned char c) {
  return std::string(1, static_cast<char>(c));
}

// Re-draws what lies under a shadow, darkened: bright colours become their
// dim forms, dim colours dark grey. Columns beyond the screen are skipped.
void ShadowPiece(Door& door, int row, int first, int last) {
  std::string chars;
  int colour = 8;
  for (int c = first; c <= last; ++c) {
    if (c > Screen::Cols || row > Screen::Rows) continue;
    const Cell& cell = door.screen.cell(row, c);
    chars += static_cast<char>(cell.ch);
    colour = cell.fg - 8 < 1 ? 8 : cell.fg - 8;
  }
  if (chars.empty()) return;
  // What is re-drawn is screen content, not a text with highlight marks.
  door.RawText = true;
  PutText(door, chars, Put{.fg = colour, .bg = 0, .row = row, .col = first});
}

}  // namespace

void DrawBox(Door& door, const Box& box) {
  const BoxStyle& st = (box.style >= 1 && box.style <= 4) ? kStyles[box.style - 1] : kBlankStyle;
  const int inner = box.right - box.left - 1;
  const bool fill = box.fillFg != 0 || box.fillBg != 0;
  const Put edge{.fg = box.fg, .bg = box.bg};

  Put at = edge;
  at.row = box.top;
  at.col = box.left;
  if (box.title.empty()) {
    PutText(door, Ch(st.topLeft) + Repeat(st.horizontal, inner) + Ch(st.topRight), at);
  } else {
    const std::string t = Ch(st.titleLeft) + " " + box.title + " " + Ch(st.titleRight);
    const int gap = inner - static_cast<int>(t.size());
    const int side = gap / 2;
    PutText(door, Ch(st.topLeft) + Repeat(st.horizontal, side) + t, at);
    PutText(door, Repeat(st.horizontal, side + (gap % 2 != 0 ? 1 : 0)) + Ch(st.topRight), edge);
  }

  for (int r = box.top + 1; r <= box.bottom - 1; ++r) {
    Put side = edge;
    side.row = r;
    side.col = box.left;
    PutText(door, Ch(st.vertical), side);
    if (fill)
      PutText(door, Repeat(static_cast<unsigned char>(box.fillChar), inner),
              Put{.fg = box.fillFg, .bg = box.fillBg});
    side.col = box.right;
    PutText(door, Ch(st.vertical), side);
    if (box.shadow) ShadowPiece(door, r, box.right + 1, box.right + 2);
  }

  at.row = box.bottom;
  at.col = box.left;
  PutText(door, Ch(st.bottomLeft) + Repeat(st.horizontal, inner) + Ch(st.bottomRight), at);
  if (box.shadow) {
    ShadowPiece(door, box.bottom, box.right + 1, box.right + 2);
    ShadowPiece(door, box.bottom + 1, box.left + 2, box.left + inner + 3);
  }
  if (fill) door.screen.setColour(box.fillFg, box.fillBg);
}

void ShowFile(Door& door, std::string& name, const ShowOptions& options) {
  name = Trim(name);
  std::optional<fs::path> path;
  if (!name.empty()) {
    const fs::path given(name);
    const fs::path full = given.is_absolute() ? given : door.workDir / given;
    path = FindFile(full.parent_path(), full.filename().string());
  }
  if (!path || !FileExists(*path)) {
    NewLine(door, 1);
    PutText(door, "File not found!", Put{.fg = 12, .beep = true, .newline = true, .centre = true});
    Pause(door, 2);
    return;
  }

  // The clear sequence homes the cursor only on ANSI.SYS-style terminals;
  // today's terminals leave it where it was, and the lines below are sent
  // without positions. So the cursor goes home explicitly after a clear too.
  const auto home = [&door](bool clear) {
    if (clear) ClearScreen(door);
    PutText(door, "", Put{.row = 1, .col = 1});
  };
  home(options.clearFirst);

  // No line bound: a picture may come as one long line of sequences.
  const std::vector<std::string> lines =
      ReadTextLines(*path, ReadBound{.kind = "a file to show", .line = 0});
  const bool picture = !lines.empty() && lines.front().find('\x1b') != std::string::npos;

  if (picture) {
    std::string joined;
    for (const auto& l : lines) joined += l;
    if (door.session.LocalDisplay) {
      door.screen.ansi(joined);
      door.screen.newLine();
    }
    if (!door.session.LocalMode) door.line.send(joined + std::string(1, '\0'));
  } else {
    int counter = 1;
    for (const auto& l : lines) {
      service(door);
      if (door.session.LocalDisplay) {
        door.screen.print(l);
        door.screen.newLine();
      }
      if (!door.session.LocalMode) door.line.send(l + std::string(1, '\0') + CrLf);
      ++door.CursorRow;
      door.CursorCol = 1;
      if (++counter == 22) {
        PressEnterOrExit(door);
        if (ToUpper(door.InputText) == "E") break;
        counter = 1;
        home(true);
      }
    }
  }
  if (options.pauseAtEnd) PressEnter(door);
}

}  // namespace ringmarch
