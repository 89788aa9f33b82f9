/*
 * Reads setpoints over the host port and, for a chosen one, downloads a new value. The full read
 * gathers its rows first and draws the table only if no request timed out. The menu loop reads the
 * chosen setpoint, takes an entry, downloads it and reads it back; a time-out or an empty entry
 * goes back to the menu, and only selection 0 leaves. Each answer passes through ResponseLine,
 * which the next complete one replaces.
 */
#include "modes/host/setpoints.h"

#include <array>
#include <string>

#include "console/menu_select.h"
#include "modes/host/download_box.h"
#include "modes/host/host_exchange.h"
#include "modes/host/host_text.h"

namespace sd {

namespace {

constexpr int kSetpointDigits = 7;
// The width of the title row, " Reading All Setpoints ", which is 23 characters; the value rows
// have to match it.
constexpr int kTableInner = 23;
// The width of the sent row with a seven-character entry: 1 + 7 + 44 characters of text + 2 for
// the spaced number + 1 = 55.
constexpr int kResultInner = 55;

constexpr std::array<std::string_view, 4> kExplanation = {
    host::kExplanationLine1,
    host::kExplanationLine2,
    " size a setpoint value of 25 lb must be downloaded to the 3160 as 2500     ",
    " Setpoints that do not match the increment size will be ignored.           ",
};

// " 1" to " 4": the number as the download's texts show it.
std::string SpacedNumber(int n) {
  // The result is two characters wide only for a single digit, and the framed rows count on that
  // width.
  std::string text = std::to_string(n);
  text.insert(text.begin(), ' ');
  return text;
}

}  // namespace

void ReadAllSetpoints(Program& program) {
  ProgramState& s = program.state;
  Screen& screen = program.screen();
  bool readFailed = false;
  screen.SetWindow(16, 24);
  screen.ClearWindow();

  // One element more than there are setpoints, so that a row is indexed by its setpoint number;
  // element 0 stays empty.
  std::array<std::string, kSetpointCount + 1> rows;
  for (int n = 1; n <= kSetpointCount; ++n) {
    // Written as a line, so a second CR follows the request's own.
    DropWaitingBytes(program.port);
    // SendHostRequest would send the request without the extra line end, so its two steps,
    // dropping and writing, are done separately here.
    program.port.WriteLine(HostRequest(s, ReadSetpointRequest(n)));
    AwaitHostResponse(program);
    if (s.responseReceived == 1) {
      rows[static_cast<std::size_t>(n)] =
          host::Framed(" Setpoint #" + std::string(1, static_cast<char>('0' + n)) + " = " +
                       ResponseField(s.ResponseLine, kSetpointFieldLength) + " ");
    } else {
      // The loop goes on after a failure, so the remaining setpoints are still requested although
      // no table will be drawn.
      readFailed = true;
    }
  }
  if (readFailed) return;

  // The table takes eight rows, 16 to 23. The line end after its bottom border only moves the
  // cursor to row 24, so nothing scrolls.
  host::WriteCentredLine(screen, host::TopBorder(kTableInner));
  host::WriteCentredLine(screen, host::Framed(" Reading All Setpoints "));
  host::WriteCentredLine(screen, host::Separator(kTableInner));
  for (int n = 1; n <= kSetpointCount; ++n)
    host::WriteCentredLine(screen, rows[static_cast<std::size_t>(n)]);
  host::WriteCentredLine(screen, host::BottomBorder(kTableInner));
}

void SendSetpoint(Program& program) {
  ProgramState& s = program.state;
  Screen& screen = program.screen();
  for (;;) {
    screen.SetWindow(12, 24);
    RecallSelection(s.setpointSelection, s.lastSetpointSelection);
    MenuSelect(program.console, s.SetpointMenu, kSetpointCount, s.setpointSelection, 12, 41);
    if (s.setpointSelection == 0) {
      screen.ClearWindow();
      return;
    }
    const int n = s.setpointSelection;
    const std::string read = ReadSetpointRequest(n);
    // The menu's top border and title stay on rows 12 and 13.
    screen.SetWindow(14, 24);
    screen.ClearWindow();

    SendHostRequest(program, read);
    AwaitHostResponse(program);
    // Returns to the menu instead of ending the action, so another setpoint can be tried after a
    // time-out.
    if (s.responseReceived != 1) continue;

    const std::string entryText = host::EnterDownloadValue(
        program, kExplanation,
        "Setpoint #" + SpacedNumber(n) + " current value = " +
            ResponseField(s.ResponseLine, kSetpointFieldLength) + ": Enter new setpoint value.",
        kSetpointDigits);
    if (entryText.empty()) continue;  // Esc: the entry has cleared rows 14 to 24

    // Passes the same read request as above, so the value verified is that of the setpoint just
    // written.
    host::DownloadAndReadBack(program, DownloadSetpointRequest(n, entryText), read);
    if (s.responseReceived != 1) continue;

    host::WriteCentredLine(screen, host::TopBorder(kResultInner));
    host::WriteCentredLine(
        screen, host::Framed(" " + entryText + " setpoint weight sent to 3160 for setpoint #" +
                             SpacedNumber(n) + " "));
    host::WriteCentredLine(
        screen,
        host::Framed("    Verified Setpoint #" + SpacedNumber(n) + " = " +
                     ResponseField(s.ResponseLine, kSetpointFieldLength) + " read from 3160     "));
    host::WriteCentred(screen, host::BottomBorder(kResultInner));
  }
}

}  // namespace sd
