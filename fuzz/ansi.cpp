// The screen's ANSI interpreter: the same bytes give the same screen however
// they are split over calls, whole, in pieces of any size, or byte by byte;
// the cursor never leaves the screen.
//
// Input: one byte choosing the scrolling area and seeding the split, then
// the bytes.
#include "fuzz_support.h"
#include "platform/screen.h"

using namespace ringmarch;
using namespace ringmarch::fuzz;

namespace {

void SameScreen(Screen& a, Screen& b) {
  for (int r = 1; r <= Screen::Rows; ++r)
    for (int c = 1; c <= Screen::Cols; ++c)
      Check(a.cell(r, c) == b.cell(r, c), "a cell differs with the split");
  Check(a.row() == b.row() && a.col() == b.col(), "the cursor differs with the split");
  Check(a.fg() == b.fg() && a.bg() == b.bg(), "the colour differs with the split");
  Check(a.cursorVisible() == b.cursorVisible(), "the cursor's visibility differs");
  Check(a.scrollTop() == b.scrollTop() && a.scrollBottom() == b.scrollBottom(),
        "the scrolling area differs");
  Check(a.takeBells() == b.takeBells(), "the bells differ with the split");
}

void Start(Screen& s, std::uint8_t choice) {
  if (choice & 1) s.setScrollArea(1, 23);
  if (choice & 2) s.setColour(choice >> 4, (choice >> 2) & 7);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 16384) return 0;
  const std::uint8_t choice = data[0];
  const std::string_view bytes = AsText(data + 1, size - 1);

  Screen whole, pieces, single;
  for (Screen* s : {&whole, &pieces, &single}) Start(*s, choice);
  whole.ansi(bytes);

  std::uint32_t state = choice * 2654435761u + 1;
  for (std::size_t at = 0; at < bytes.size();) {
    state = state * 1103515245u + 12345u;
    const std::size_t n = std::min<std::size_t>(bytes.size() - at, (state >> 16) % 9);
    pieces.ansi(bytes.substr(at, n));
    at += n;
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) single.ansi(bytes.substr(at, 1));

  Check(whole.row() >= 1 && whole.row() <= Screen::Rows, "the cursor row left the screen");
  Check(whole.col() >= 1 && whole.col() <= Screen::Cols, "the cursor column left the screen");
  SameScreen(whole, pieces);
  Screen again;
  Start(again, choice);
  again.ansi(bytes);
  SameScreen(again, single);
  return 0;
}
