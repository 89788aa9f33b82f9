// scaledemo: start-up of the real program on a terminal.
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "main/demo_instruments.h"
#include "main/read_main.h"
#include "platform/net_opener.h"
#include "platform/port_list.h"
#include "platform/serial_opener.h"
#include "platform/terminal.h"
#include "platform/traffic_log_file.h"
#include "port/net_url.h"
#include "shell/fault_summary.h"
#include "shell/options.h"
#include "shell/shell.h"
#include "sim/line_server.h"

int main(int argc, char** argv) {
  // The commands without a screen.
  if (argc > 1 && std::string(argv[1]) == "read") {
    return sd::read::ReadMain(std::vector<std::string>(argv + 2, argv + argc));
  }
  sd::Options options;
  std::string error;
  if (!sd::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "scaledemo: %s\n", error.c_str());
    return 2;
  }
  // A network port that names no host and port is a typing error, told now
  // rather than at the first open.
  for (const std::string* port : {&options.com1, &options.com2}) {
    if (!sd::IsNetUrl(*port) || sd::ParseNetUrl(*port, error)) continue;
    std::fprintf(stderr, "scaledemo: %s: %s\n", port->c_str(), error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(sd::UsageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("scaledemo %s\n", SCALEDEMO_VERSION);
    return 0;
  }
  if (options.listPorts) {
    for (const std::string& port : sd::platform::ListSerialPorts()) std::puts(port.c_str());
    return 0;
  }
  std::setlocale(LC_ALL, "");

  // The terminal first: it blocks the ending signals before anything else
  // (a simulated line's thread included) starts.
  std::unique_ptr<sd::platform::Terminal> terminal;
  try {
    terminal = std::make_unique<sd::platform::Terminal>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scaledemo: %s\n", e.what());
    return 1;
  }
  // The traffic log once the program runs: a start that fails leaves no file.
  std::unique_ptr<sd::platform::TrafficLogFile> log;
  if (!options.logPath.empty()) {
    log = sd::platform::TrafficLogFile::Open(options.logPath, error);
    if (!log) {
      terminal->Restore();
      std::fprintf(stderr, "scaledemo: %s\n", error.c_str());
      return 1;
    }
  }
  sd::Console console(*terminal);
  // Told on stderr once the terminal is given back, however the run ends.
  sd::FaultSummary faults;
  struct TellFaults {
    sd::FaultSummary& faults;
    std::unique_ptr<sd::platform::Terminal>& terminal;
    sd::platform::TrafficLogFile* log;
    ~TellFaults() {
      terminal->Restore();
      if (log != nullptr) {
        log->Flush();
        if (!log->WriteFailure().empty()) faults.AddLine("scaledemo: " + log->WriteFailure());
      }
      for (const std::string& line : faults.Lines()) std::fprintf(stderr, "%s\n", line.c_str());
    }
  } tell{faults, terminal, log.get()};
  int status = 0;
  try {
    // With --simulate, COM1 is a pseudo-terminal served inside the program by
    // the instrument each mode demonstrates.
    std::unique_ptr<sd::sim::SimulatedLine> simulated;
    std::unique_ptr<sd::DemoInstruments> demos;
    if (options.simulate) {
      simulated = std::make_unique<sd::sim::SimulatedLine>();
      demos = std::make_unique<sd::DemoInstruments>(
          [line = simulated.get()](std::unique_ptr<sd::sim::Instrument> instrument) {
            line->SetInstrument(std::move(instrument));
          },
          [&console] { return console.Now(); });
      options.com1 = simulated->SlavePath();
      // No simulated instrument stands behind COM2: unless one is named, it
      // is missing, never the machine's own second port.
      if (!options.com2Given) options.com2.clear();
    }
    sd::platform::DeviceOpener local(options.com1, options.com2);
    // A network port (tcp://, rfc2217://) is connected by the program; a
    // device path goes to the local opener.
    sd::platform::NetOpener opener(local, options.com1, options.com2, log.get());
    status = sd::RunProgram(console, opener, demos.get(), log.get(), options.start,
                            [&faults](const sd::DeviceFault& fault) { faults.Add(fault); });
    terminal->Show(console.screen());  // the blank screen the program ends on
  } catch (const sd::Terminated& ended) {
    status = 128 + ended.signal;
  } catch (const std::exception& e) {
    terminal->Restore();
    std::fprintf(stderr, "scaledemo: %s\n", e.what());
    return 1;
  } catch (...) {
    terminal->Restore();
    std::fprintf(stderr, "scaledemo: unexpected failure\n");
    return 1;
  }
  terminal->Restore();
  return status;
}
