// The terminal on a pseudo-terminal made by the test: raw mode and its
// restoring on every way out, keys typed on the other end, signals, hang-up,
// and what the display sends.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/screen.h"
#include "platform/display.h"
#include "platform/terminal.h"

// Takes effect only if defined before curses.h is read. That header comes last because it defines
// macros with short plain names, such as move and clear, which could rewrite code in headers after
// it.
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace sd::platform {
namespace {

// Holds both ends of a pseudo-terminal: the master plays keyboard and display, while a Terminal
// opens the slave by path_. The test's own slave descriptor stays open so that the settings can be
// read before, during and after a Terminal's life.
class Pty : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set afresh for each test, since some tests change TERM and TearDown does not put it back.
    setenv("TERM", "xterm-256color", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    char name[256];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, &size), 0);
    path_ = name;
    // Output reads until nothing is left; on a blocking master its last read would hang.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    close(slave_);
    std::setlocale(LC_ALL, "C");
  }

  termios Settings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  void Type(const std::string& bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the program has sent to the terminal so far.
  std::string Output() const {
    std::string out;
    char buffer[4096];
    // Ends on the read that fails because the master is drained. Reading consumes the bytes, so a
    // test calls Output once to discard earlier drawing and again to see only what came after.
    for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    return out;
  }
  void SetSize(int rows, int columns) const {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size);
  }
  // Closes the only master descriptor, which hangs up the slave. The -1 keeps TearDown from
  // closing the number a second time.
  void HangUp() {
    close(master_);
    master_ = -1;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// Compares the fields one by one, because a byte comparison of the structs would take in any
// padding. The separate speed fields are not compared.
bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// The key the terminal gives after `bytes` are typed, waiting as the program does.
std::string KeyAfterWait(Terminal& terminal) {
  // Reads before it waits, since a key may already be queued, and loops because a wait can end
  // without a complete key. An empty result means that none came within 5 s.
  const double giveUp = terminal.Now() + 5.0;
  for (;;) {
    std::string key = terminal.ReadKey();
    if (!key.empty() || terminal.Now() >= giveUp) return key;
    terminal.Wait(giveUp, -1);
  }
}

TEST_F(Pty, RawWhileRunningEveryKeyIsData) {
  const termios before = Settings();
  Terminal terminal(path_);
  const termios raw = Settings();
  EXPECT_EQ(raw.c_lflag & (ISIG | ICANON | ECHO | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP), 0u);
  EXPECT_EQ(raw.c_cflag, before.c_cflag);  // the line itself is left alone

  struct Case {
    const char* name;
    std::string typed;
    std::string key;
  };
  const Case cases[] = {
      {"Ctrl+C", "\x03", "\x03"},       {"Ctrl+Z", "\x1a", "\x1a"},
      {"Ctrl+\\", "\x1c", "\x1c"},      {"Ctrl+S", "\x13", "\x13"},
      {"Ctrl+Q", "\x11", "\x11"},       {"Ctrl+V", "\x16", "\x16"},
      {"Enter", "\r", keys::kEnter},    {"Up", "\x1b[A", keys::kUp},
      {"F10", "\x1b[21~", keys::F(10)}, {"lone Esc", "\x1b", keys::kEsc},
  };
  for (const Case& c : cases) {
    // Each key is collected before the next is typed, so no later byte can join the lone Esc and
    // make a sequence of it.
    Type(c.typed);
    EXPECT_EQ(KeyAfterWait(terminal), c.key) << c.name;
  }
}

TEST_F(Pty, SettingsComeBackOnEveryWayOut) {
  enum class Out { kRestore, kDestructor, kSignal };
  struct Case {
    const char* name;
    Out out;
    int signal;
  };
  const Case cases[] = {
      {"Restore", Out::kRestore, 0},
      {"destructor", Out::kDestructor, 0},
      {"SIGTERM", Out::kSignal, SIGTERM},
      {"SIGHUP", Out::kSignal, SIGHUP},
      {"SIGINT", Out::kSignal, SIGINT},
      {"SIGQUIT", Out::kSignal, SIGQUIT},
      {"SIGUSR1", Out::kSignal, SIGUSR1},
      {"SIGUSR2", Out::kSignal, SIGUSR2},
      {"SIGALRM", Out::kSignal, SIGALRM},
      {"SIGXCPU", Out::kSignal, SIGXCPU},
      {"SIGSEGV sent", Out::kSignal, SIGSEGV},
      {"first real-time", Out::kSignal, SIGRTMIN},
      {"last real-time", Out::kSignal, SIGRTMAX},
  };
  for (const Case& c : cases) {
    const termios before = Settings();
    {
      Terminal terminal(path_);
      // Proves that the settings did change; without this the comparisons below would pass even if
      // nothing were ever restored.
      ASSERT_FALSE(SameSettings(Settings(), before)) << c.name;
      if (c.out == Out::kRestore) {
        // The destructor still runs after this, so the check past the block also shows that a
        // second restoring does no harm.
        terminal.Restore();
        EXPECT_TRUE(SameSettings(Settings(), before)) << c.name;
      } else if (c.out == Out::kSignal) {
        raise(c.signal);  // blocked: it waits for the wait to take it
        try {
          terminal.Wait(kForever, -1);
          ADD_FAILURE() << c.name << ": the wait came back";
        } catch (const Terminated& ended) {
          EXPECT_EQ(ended.signal, c.signal) << c.name;
        }
      }
    }
    EXPECT_TRUE(SameSettings(Settings(), before)) << c.name;
    // Discards this round's drawing so that it does not pile up unread in the pseudo-terminal over
    // the rounds.
    Output();
  }
}

TEST_F(Pty, SigpipeIsIgnoredWhileTheTerminalRunsAndGivenBackAfter) {
  struct sigaction before {};
  sigaction(SIGPIPE, nullptr, &before);
  {
    Terminal terminal(path_);
    raise(SIGPIPE);  // would end the test program if it were not ignored
    // Gives a SIGPIPE that was caught rather than ignored the chance to surface as Terminated,
    // which would fail the test.
    terminal.Wait(terminal.Now() + 0.01, -1);
    struct sigaction during {};
    sigaction(SIGPIPE, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
  }
  struct sigaction after {};
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  Output();
}

TEST_F(Pty, ExitWithTheTerminalStillRawGivesTheSettingsBack) {
  const termios before = Settings();
  // The statement runs in a child process that shares the pseudo-terminal, so the parent can check
  // afterwards what the child left behind. The Terminal is never deleted, so only work done during
  // exit can restore the settings.
  EXPECT_EXIT(
      {
        static Terminal* left = new Terminal(path_);  // never destroyed
        (void)left;
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_TRUE(SameSettings(Settings(), before));
}

TEST_F(Pty, APasteLongerThanTheKeyQueueArrivesWhole) {
  Terminal terminal(path_);
  std::string pasted;
  // Runs through the 90 characters from '!' (33) to 'z' (122) and starts again at i = 90. None is
  // Esc or a control byte, so each is a key of its own and a lost or swapped one shows.
  for (int i = 0; i < 3000; ++i) pasted += static_cast<char>('!' + i % 90);
  Type(pasted);
  std::string received;
  while (received.size() < pasted.size()) {
    const std::string key = KeyAfterWait(terminal);
    if (key.empty()) break;  // nothing more within 5 s
    received += key;
  }
  // Must hold before std::mismatch, which walks the whole of received and would run past the end
  // of a shorter pasted.
  ASSERT_EQ(received.size(), pasted.size());
  const auto differ = std::mismatch(received.begin(), received.end(), pasted.begin());
  EXPECT_EQ(differ.first, received.end())
      << "first difference at byte " << (differ.first - received.begin());
}

TEST_F(Pty, TerminalGoneEndsTheWaitAsAHangUp) {
  Terminal terminal(path_);
  HangUp();
  try {
    // The test raises no signal: losing the terminal must itself be reported as SIGHUP.
    terminal.Wait(kForever, -1);
    FAIL() << "the wait came back";
  } catch (const Terminated& ended) {
    EXPECT_EQ(ended.signal, SIGHUP);
  }
}

TEST_F(Pty, WaitReturnsForTheSerialDevice) {
  int line[2];
  ASSERT_EQ(pipe(line), 0);
  Terminal terminal(path_);
  // A pipe stands in for the device. The byte is there before the wait starts, and since that wait
  // has no deadline, only the descriptor can end it.
  ASSERT_EQ(write(line[1], "x", 1), 1);
  terminal.Wait(kForever, line[0]);  // a byte on the device ends it
  EXPECT_EQ(terminal.ReadKey(), "");
  close(line[0]);
  close(line[1]);
}

Screen FramedScreen() {
  Screen screen;
  screen.SetColours(0, 7);
  screen.Move(1, 1);
  // Frame characters in the screen's own single-byte set. GlyphsFollowTheLocale expects these
  // three to go out as UTF-8 box drawing or, in the C locale, as +=+.
  screen.Write("\xC9\xCD\xBB");
  screen.SetColours(7, 0);
  screen.Move(2, 1);
  screen.Write("ok");
  return screen;
}

TEST_F(Pty, GlyphsFollowTheLocale) {
  struct Case {
    const char* locale;
    std::string frame;
    std::string absent;
  };
  const Case cases[] = {
      {"C.UTF-8", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", "+=+"},
      {"C", "+=+", "\xE2\x95"},
  };
  for (const Case& c : cases) {
    // Set before the Terminal is made, so that the display starts up under the locale being
    // tested.
    std::setlocale(LC_ALL, c.locale);
    Terminal terminal(path_);
    terminal.Show(FramedScreen());
    const std::string out = Output();
    EXPECT_NE(out.find(c.frame), std::string::npos) << c.locale;
    EXPECT_EQ(out.find(c.absent), std::string::npos) << c.locale;
  }
}

// The write(2) calls this process has made so far.
long WriteCalls() {
  std::FILE* io = std::fopen("/proc/self/io", "r");
  if (io == nullptr) return -1;
  long calls = -1;
  char name[32];
  // The width 31 leaves room for the terminator in name, and the newline in the format skips to
  // the next line, so that the next name starts clean. The result stays -1 if there is no syscw
  // entry.
  for (long value; std::fscanf(io, "%31[^:]: %ld\n", name, &value) == 2;) {
    if (std::string(name) == "syscw") calls = value;
  }
  std::fclose(io);
  return calls;
}

TEST_F(Pty, ARedrawReachesTheTerminalInOneWrite) {
  if (WriteCalls() < 0) GTEST_SKIP() << "no write count for this process";
  Terminal terminal(path_);
  Screen screen;
  // The first Show paints everything; once that is drained, the second has only the changed cells
  // to send.
  terminal.Show(screen);
  Output();
  // Cells changed on every other row: a cursor move before each.
  for (int row = 1; row <= Screen::kRows; row += 2) {
    screen.Move(row, 3 * row);
    screen.Write("changed");
  }
  // Getting the count only reads, so the difference holds nothing but the writes made by Show.
  const long before = WriteCalls();
  terminal.Show(screen);
  EXPECT_EQ(WriteCalls() - before, 1);
  EXPECT_NE(Output().find("changed"), std::string::npos);
}

TEST_F(Pty, CursorShowsAsTheScreenSays) {
  Terminal terminal(path_);
  terminal.Show(FramedScreen());
  Output();
  // The terminal's own sequences: a tall block, the normal cursor, none.
  char veryVisible[] = "cvvis", normal[] = "cnorm", invisible[] = "civis";
  // tigetstr answers for the terminal type that is set up at the moment, so the Terminal must
  // exist first.
  const std::string block = tigetstr(veryVisible);
  const std::string underline = tigetstr(normal);
  const std::string hidden = tigetstr(invisible);
  struct Case {
    const char* name;
    int startLine;  // 0: hidden
    std::string sent;
  };
  // The order matters: each case differs from the one before it, so the cursor has to change and
  // its sequence has to be sent every time.
  const Case cases[] = {
      {"numeric entry block", 1, block},
      {"hidden again", 0, hidden},
      {"lower scan lines", 6, underline},
  };
  Screen screen = FramedScreen();
  for (const Case& c : cases) {
    if (c.startLine == 0) {
      screen.HideCursor();
    } else {
      screen.ShowCursor(c.startLine, 11);
    }
    terminal.Show(screen);
    EXPECT_NE(Output().find(c.sent), std::string::npos) << c.name;
  }
}

TEST_F(Pty, TheNumericEntryCursorIsTheNormalOneWhereNoTallOneExists) {
  // vt220 and rxvt have no "very visible" cursor: the entry shows the normal one.
  for (const char* type : {"vt220", "rxvt"}) {
    setenv("TERM", type, 1);
    // Made anew for each type, after TERM is set, so that it starts with that type's abilities.
    Terminal terminal(path_);
    terminal.Show(FramedScreen());
    Output();
    char normal[] = "cnorm";
    const std::string shown = tigetstr(normal);
    Screen screen = FramedScreen();
    screen.ShowCursor(1, 11);
    terminal.Show(screen);
    EXPECT_NE(Output().find(shown), std::string::npos) << type;
  }
}

TEST_F(Pty, ATerminalThatCannotPlaceTheCursorIsRefused) {
  // Refused in the words an unknown type gets. The unknown type itself is
  // shown end to end: ncurses keeps memory for a type it failed to find,
  // which the leak check of the sanitizer build would report here.
  const termios before = Settings();
  // The dumb type has no sequence for placing the cursor.
  setenv("TERM", "dumb", 1);
  try {
    Terminal terminal(path_);
    ADD_FAILURE() << "dumb was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot drive the terminal type 'dumb' (see TERM)");
  }
  EXPECT_TRUE(SameSettings(Settings(), before));
  EXPECT_EQ(Output(), "");  // nothing drawn
}

// A terminal the display cannot write to (opened for reading only) is
// refused, and the copies of its descriptors go with the refusal.
TEST_F(Pty, ADisplayThatCannotStartLeavesNoDescriptorOpen) {
  // Writing to this descriptor fails although it is a real terminal. O_NOCTTY keeps the open from
  // making it the controlling terminal of the test.
  const int readOnly = open(path_.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(readOnly, 0);
  // Counts the entries of /proc/self/fd. The iterator's own descriptor is among them, but it is in
  // both counts and cancels out.
  const auto open = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  const auto before = open();
  EXPECT_THROW(Display(readOnly, readOnly), std::runtime_error);
  EXPECT_EQ(open(), before);
  close(readOnly);
}

TEST_F(Pty, SmallTerminalGetsTheRequestThenTheScreenOnceEnlarged) {
  SetSize(20, 60);
  Terminal terminal(path_);
  terminal.Show(FramedScreen());
  std::string out = Output();
  EXPECT_NE(out.find("Please enlarge the terminal to at least 80x25 (now 60x20)"),
            std::string::npos);
  EXPECT_EQ(out.find("ok"), std::string::npos);

  SetSize(25, 80);
  // The test raises the signal itself after the resize. There is no second Show, so the wait must
  // redraw the last screen it was given.
  raise(SIGWINCH);
  terminal.Wait(terminal.Now(), -1);  // takes the signal without waiting
  out = Output();
  EXPECT_NE(out.find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"), std::string::npos);
  EXPECT_NE(out.find("ok"), std::string::npos);
}

TEST_F(Pty, NarrowTerminalGetsTheRequestOnSeveralLines) {
  SetSize(10, 30);
  Terminal terminal(path_);
  terminal.Show(FramedScreen());
  const std::string out = Output();
  // The whole request is 57 characters and cannot fit in 30 columns, so its parts are looked for
  // separately: cursor movement may lie between the lines.
  EXPECT_NE(out.find("Please enlarge the terminal"), std::string::npos);
  EXPECT_NE(out.find("(now 30x10)"), std::string::npos);
}

}  // namespace
}  // namespace sd::platform
