// PartsCounterDemand: the 3197 parts counter's demand commands, each ended by
// CR alone whatever the line-end setting. Three of them carry a number typed
// in a boxed field; the print request shows the printout, the host print the
// raw reply. Each pass of the menu reopens the channel with the current
// settings.
#include <array>
#include <string>
#include <string_view>

#include "console/box_drawing.h"
#include "console/centre_text.h"
#include "console/menu_select.h"
#include "console/numeric_entry.h"
#include "modes/demand/host_print_monitor.h"
#include "modes/demand/print_capture.h"
#include "modes/modes.h"
#include "protocol/demand_commands.h"

namespace sd {

namespace {

enum Item : int {
  kClearToHome = 1,
  kAutoTare = 2,
  kManualTare = 3,
  kManualApw = 4,
  kSampleSize = 5,
  kRequestPrint = 6,
  kHostPrint = 7,
  kZeroScale = 8,
};

struct ManualEntry {
  std::string_view prompt;
  std::string_view pointKey;
  int fieldWidth;
  int padWithZeros;
  int boxWidth;     // inside the box: one more than the field where a point may widen it
  int entryColumn;  // the box's first inside column once centred
  std::string_view letter;
  std::string_view suffix;
};

constexpr std::array<ManualEntry, 3> kManualEntries = {{
    {"Enter Manual Tare Weight", ".", 5, 1, 6, 38, kPartsManualTare,
     " tare weight sent to Parts Counter"},
    {"Enter Average Piece Weight", ".", 6, 0, 7, 38, kPartsAverageWeight,
     " average piece weight sent to Parts Counter"},
    {"Manual Sample Size", "", 4, 1, 4, 39, kPartsSampleSize, " sample size sent to Parts Counter"},
}};

void ManualEntryItem(Program& program, const ManualEntry& entry) {
  ProgramState& s = program.state;
  Screen& screen = program.screen();
  screen.SetWindow(14, 24);
  screen.ClearWindow();
  // Esc in the field clears this window: the prompt and the box go with it.
  screen.SetWindow(17, 24);
  screen.WriteLine(CentreText(entry.prompt));
  screen.WriteLine(CentreText(TopBorder(entry.boxWidth)));
  screen.WriteLine(CentreText(EmptyRow(entry.boxWidth)));
  screen.WriteLine(CentreText(BottomBorder(entry.boxWidth)));
  screen.Move(19, entry.entryColumn);
  int fieldWidth = entry.fieldWidth;
  std::string entryText;
  NumericEntry(program.console, s.NumericKeys, entry.pointKey, fieldWidth, entry.padWithZeros,
               entryText);
  if (entryText.empty()) return;
  // The confirmation says the command is going out; it is written first.
  screen.Move(21, 1);
  screen.WriteLine(CentreText(entryText + std::string(entry.suffix)));
  program.port.Write(PartsCounterCommand(entry.letter, entryText));
}

}  // namespace

void PartsCounterDemand(Program& program) {
  ProgramState& s = program.state;
  ScalePort& port = program.port;
  Screen& screen = program.screen();
  for (;;) {
    RecallSelection(s.partsSelection, s.lastPartsSelection);
    port.Close();
    port.Open(s.OpenSpec);
    // Drawn over what is there: the main menu shows beside it, and what the
    // last action left on rows 14 to 24 stays.
    screen.SetWindow(2, 24);
    MenuSelect(program.console, s.PartsMenu, 8, s.partsSelection, 2, 18);
    switch (s.partsSelection) {
      case 0:
        screen.ClearWindow();
        return;
      case kClearToHome:
        port.Write(PartsCounterCommand(kPartsClearToHome));
        break;
      case kAutoTare:
        port.Write(PartsCounterCommand(kPartsAutoTare));
        break;
      case kManualTare:
      case kManualApw:
      case kSampleSize:
        ManualEntryItem(program,
                        kManualEntries[static_cast<size_t>(s.partsSelection - kManualTare)]);
        break;
      case kRequestPrint:
      case kHostPrint:
        // Nothing older than the request may reach the capture or the grid.
        port.Close();
        port.Open(s.OpenSpec);
        port.Write(PartsCounterCommand(kPartsPrint));
        if (s.partsSelection == kRequestPrint) {
          PrintCapture(program);
        } else {
          HostPrintMonitor(program);
        }
        break;
      case kZeroScale:
        port.Write(PartsCounterCommand(kPartsZero));
        break;
      default:
        break;
    }
  }
}

}  // namespace sd
