// The far-end terminal of the end-to-end tests: a pty pair or socket read
// into libvterm, with the caller's code page 437 turned into Unicode first.
#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

// Code page 437 from 0x80 up, sixteen glyphs a row.
constexpr const char* kCp437High[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",       // 0x80
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",       // 0x90
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",       // 0xA0
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",       // 0xB0
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",       // 0xC0
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",       // 0xD0
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",       // 0xE0
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",  // 0xF0
};

// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan,
// white) as PC palette numbers.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Turns one code point into one to four UTF-8 bytes. For example, U+2502 (│) takes the third
// branch: 0xE0 | 2, 0x80 | 0x14, 0x80 | 0x02, which is E2 94 82. textAt sorts out the cell values
// 0 and -1 before it calls this.
std::string Utf8(std::uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// pump reads until the descriptor reports EAGAIN, so on a blocking one it would hang once the
// waiting bytes were used up. The old flags are read first so that setting O_NONBLOCK keeps them.
void SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) Fail("fcntl");
}

// A byte of the caller's line as the emulator takes it: UTF-8.
std::string Cp437Glyph(unsigned char byte) {
  if (byte < 0x80) return std::string(1, static_cast<char>(byte));
  return kCp437High[byte - 0x80];
}

}  // namespace

// The slave can be opened only after grantpt and unlockpt. O_NOCTTY keeps the pair from becoming
// the test process's own controlling terminal. Because the returned Terminal holds a slave
// descriptor, the door closing its own does not end the master's input.
Terminal Terminal::Pty(Flavour flavour, int rows, bool reportsSize) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) Fail("posix_openpt");
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    ::close(master);
    Fail("pty");
  }
  winsize size{};  // a new pty's own size is 0x0
  if (reportsSize) {
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = Cols;
  }
  ioctl(master, TIOCSWINSZ, &size);
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    ::close(master);
    Fail("open pty slave");
  }
  // The flag belongs to the master's open file alone, so the slave stays blocking for the door.
  SetNonBlocking(master);
  return Terminal(flavour, master, slave, name, rows);
}

// ends[0] belongs to the Terminal and doorEnd to the caller. End of file reaches pump only when
// all copies of doorEnd are closed, so a copy left open in the test keeps the connection looking
// alive.
Terminal Terminal::Socket(int& doorEnd) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) Fail("socketpair");
  SetNonBlocking(ends[0]);
  doorEnd = ends[1];
  Terminal t(Flavour::Caller, ends[0], -1, "");
  // Makes writeAll use send() with MSG_NOSIGNAL: a vanished peer then gives an error instead of a
  // SIGPIPE that would kill the test.
  t.socket_ = true;
  return t;
}

Terminal Terminal::OverSocket(int fd) {
  // If this throws, no Terminal exists yet and fd is still the caller's to close.
  SetNonBlocking(fd);
  Terminal t(Flavour::Caller, fd, -1, "");
  t.socket_ = true;
  return t;
}

Terminal::Terminal(Flavour flavour, int fd, int slave, std::string slavePath, int rows)
    : flavour_(flavour), rows_(rows), fd_(fd), slave_(slave), slavePath_(std::move(slavePath)) {
  vt_ = vterm_new(rows_, Cols);
  // feed hands over UTF-8 for all flavours, code page 437 included, so the emulator must decode
  // it.
  vterm_set_utf8(vt_, 1);
  // The screen belongs to vt_ and goes with it in vterm_free, so the destructor does not free it
  // separately.
  screen_ = vterm_obtain_screen(vt_);
  // No alternate screen: what ncurses drew stays readable after it ends.
  vterm_screen_reset(screen_, 1);
}

Terminal::Terminal(Terminal&& other) noexcept
    : flavour_(other.flavour_),
      rows_(other.rows_),
      fd_(other.fd_),
      slave_(other.slave_),
      socket_(other.socket_),
      slavePath_(std::move(other.slavePath_)),
      vt_(other.vt_),
      screen_(other.screen_),
      raw_(std::move(other.raw_)),
      answering_(other.answering_) {
  // Both destructors run, so the source must give up its descriptors and emulator, or they would
  // be closed and freed twice.
  other.fd_ = other.slave_ = -1;
  other.vt_ = nullptr;
  other.screen_ = nullptr;
}

Terminal::~Terminal() {
  if (fd_ >= 0) ::close(fd_);
  if (slave_ >= 0) ::close(slave_);
  if (vt_ != nullptr) vterm_free(vt_);
}

bool Terminal::pump() {
  bool any = false;
  while (fd_ >= 0) {
    char buffer[4096];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      any = true;
      raw_.append(buffer, static_cast<std::size_t>(n));
      feed(buffer, static_cast<std::size_t>(n));
      // The chunk is fed in full before any reply goes out, because answer can come back into pump
      // through writeAll when the door is not reading. That inner call may also close fd_, which
      // is why the loop tests it each round.
      answer();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of file or EIO: the door's end is gone for good.
    ::close(fd_);
    fd_ = -1;
  }
  return any;
}

void Terminal::PumpAll(const std::vector<Terminal*>& terminals, std::chrono::milliseconds timeout) {
  std::vector<pollfd> fds;
  for (Terminal* t : terminals)
    if (!t->closed()) fds.push_back(pollfd{t->fd(), POLLIN, 0});
  // With no terminal open the poll is a plain sleep, so a caller that polls in a loop does not
  // spin. The result is not needed: pump does not block when nothing is there.
  if (!fds.empty())
    ::poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
  else
    ::poll(nullptr, 0, static_cast<int>(timeout.count()));
  for (Terminal* t : terminals) t->pump();
}

void Terminal::feed(const char* bytes, std::size_t length) {
  if (flavour_ != Flavour::Caller) {
    vterm_input_write(vt_, bytes, length);
    return;
  }
  // Control bytes and escape sequences are all below 0x80 and go as they
  // are; every byte above is a glyph.
  std::string text;
  // One byte is one glyph, so a chunk may end anywhere without splitting a character. For example,
  // 0xB3 becomes the three bytes of │.
  for (std::size_t i = 0; i < length; ++i) text += Cp437Glyph(static_cast<unsigned char>(bytes[i]));
  vterm_input_write(vt_, text.data(), text.size());
}

void Terminal::answer() {
  char buffer[256];
  for (;;) {
    const std::size_t n = vterm_output_read(vt_, buffer, sizeof buffer);
    if (n == 0) break;
    // Replies are drained even when answering is off; otherwise old ones would pile up and go out
    // after it was turned on again.
    if (answering_) writeAll(std::string_view(buffer, n));
  }
}

void Terminal::send(std::string_view bytes) {
  writeAll(bytes);
}

void Terminal::writeAll(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    const ssize_t n = socket_ ? ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                              : ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      // A write may take just part of the bytes; the loop goes on with the rest.
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The door is not reading: take what it writes meanwhile, so that
      // neither side waits for the other for ever.
      pollfd p{fd_, POLLOUT, 0};
      // After five seconds without room the remaining bytes are dropped and no error is reported.
      // The wait starts afresh each round.
      if (::poll(&p, 1, 5000) <= 0) return;
      pump();
      continue;
    }
    return;  // the door's end is gone: keys go nowhere
  }
}

// The emulator and raw_ stay, so the last screen can still be read. A second call does nothing, as
// both descriptors are then -1.
void Terminal::hangUp() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
}

std::string Terminal::row(int r) const {
  return textAt(r, 1, Cols);
}

std::string Terminal::textAt(int r, int col, int length) const {
  std::string out;
  // Stops at the last column: textAt(5, 79, 10) gives two cells.
  for (int c = col; c < col + length && c <= Cols; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &cell);
    const std::uint32_t ch = cell.chars[0];
    // An empty cell holds 0 and the right half of a wide glyph -1. Each becomes a space, so one
    // cell still yields one character, though not always one byte.
    out += (ch == 0 || ch == static_cast<std::uint32_t>(-1)) ? std::string(" ") : Utf8(ch);
  }
  return out;
}

std::string Terminal::trimmedRow(int r) const {
  std::string text = row(r);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The row keeps its trailing blanks, so a prompt that ends in a space is found. Text that runs
// over two rows is not.
bool Terminal::rowContains(int r, std::string_view text) const {
  return row(r).find(text) != std::string::npos;
}

int Terminal::findRow(std::string_view text) const {
  for (int r = 1; r <= rows_; ++r)
    if (rowContains(r, text)) return r;
  return 0;
}

bool Terminal::blank() const {
  for (int r = 1; r <= rows_; ++r)
    if (!trimmedRow(r).empty()) return false;
  return true;
}

// Bold counts as the bright half of the palette: ANSI red (1) in bold gives 4 + 8 = 12, the same
// as bright red (9). Default colours come out as 7 on 0, or 15 on 0 in bold. RGB colours and
// indexes from 16 up give -1.
Terminal::Colours Terminal::colours(int r, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{r - 1, col - 1}, &cell);
  Colours c;
  c.blink = cell.attrs.blink;
  const bool bold = cell.attrs.bold;
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) || !VTERM_COLOR_IS_INDEXED(&cell.fg)) {
    c.fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? 7 + (bold ? 8 : 0) : -1;
  } else {
    const int idx = cell.fg.indexed.idx;
    c.fg = idx < 8 ? kAnsiToPc[idx] + (bold ? 8 : 0) : idx < 16 ? kAnsiToPc[idx - 8] + 8 : -1;
  }
  if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || !VTERM_COLOR_IS_INDEXED(&cell.bg)) {
    c.bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? 0 : -1;
  } else {
    const int idx = cell.bg.indexed.idx;
    // Bright backgrounds fold onto the dark eight: index 12 becomes 4, which is PC colour 1.
    c.bg = idx < 16 ? kAnsiToPc[idx & 7] : -1;
  }
  return c;
}

int Terminal::cursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int Terminal::cursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

std::string Terminal::dump() const {
  std::string out = flavour_ == Flavour::Sysop ? "sysop's screen" : "caller's screen";
  out += " (cursor " + std::to_string(cursorRow()) + "," + std::to_string(cursorCol()) +
         (closed() ? ", hung up" : "") + "):\n";
  for (int r = 1; r <= rows_; ++r) {
    const std::string n = std::to_string(r);
    // Row numbers are padded to two places so that the text lines up, as in " 7|".
    out += std::string(2 - n.size(), ' ') + n + "|" + trimmedRow(r) + "\n";
  }
  return out;
}
