// scalesim: a simulated instrument on a new pseudo-terminal (its path is
// printed) or on a serial port, served until SIGTERM or SIGINT.
#include <signal.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_opener.h"
#include "platform/sim_server.h"
#include "port/device_fault.h"
#include "port/open_spec.h"
#include "sim/echo_instrument.h"

namespace {

struct InstrumentEntry {
  const char* name;
  const char* description;
  std::unique_ptr<sd::sim::Instrument> (*make)();
};

// The instruments scalesim can play, by the name --instrument takes.
const std::array<InstrumentEntry, 1> kInstruments = {{
    {"echo", "sends back every byte it receives",
     [] { return std::unique_ptr<sd::sim::Instrument>(new sd::sim::EchoInstrument); }},
}};

struct Options {
  bool help = false;
  bool pty = false;
  std::string device;
  std::string line = "9600,E,7,1";
  std::string instrument = "echo";
};

std::string Usage() {
  std::string text =
      "usage: scalesim (--pty | --device PATH) [--line BAUD,PARITY,DATA,STOP] "
      "[--instrument NAME]\n"
      "  --pty              serve on a new pseudo-terminal; its path is printed on one line\n"
      "  --device PATH      serve on a serial port (for example a USB adapter)\n"
      "  --line SETTINGS    the port's settings with --device (default 9600,E,7,1)\n"
      "  --instrument NAME  the instrument to play (default echo):\n";
  for (const InstrumentEntry& entry : kInstruments) {
    text += "                       " + std::string(entry.name) + ": " + entry.description + "\n";
  }
  text += "  --help             this text\n";
  return text;
}

bool Parse(const std::vector<std::string_view>& args, Options& options, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    if (arg == "--help") {
      options.help = true;
    } else if (arg == "--pty") {
      options.pty = true;
    } else if (arg == "--device") {
      if (!value(options.device)) return false;
    } else if (arg == "--line") {
      if (!value(options.line)) return false;
    } else if (arg == "--instrument") {
      if (!value(options.instrument)) return false;
    } else {
      error = "unknown option " + std::string(arg);
      return false;
    }
  }
  if (options.help) return true;
  if (options.pty == !options.device.empty()) {
    error = "give either --pty or --device PATH";
    return false;
  }
  return true;
}

const InstrumentEntry* FindInstrument(std::string_view name) {
  for (const InstrumentEntry& entry : kInstruments) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

int WaitForEnd() {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  int signal = 0;
  sigwait(&ending, &signal);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!Parse(std::vector<std::string_view>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "scalesim: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  const InstrumentEntry* instrument = FindInstrument(options.instrument);
  if (instrument == nullptr) {
    std::fprintf(stderr, "scalesim: unknown instrument %s\n", options.instrument.c_str());
    return 2;
  }

  // SIGTERM and SIGINT are taken by WaitForEnd, never by the serving thread.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  try {
    if (options.pty) {
      sd::platform::SimulatedLine line;
      line.SetInstrument(instrument->make());
      std::printf("%s\n", line.SlavePath().c_str());
      std::fflush(stdout);
      return WaitForEnd();
    }
    const std::optional<sd::OpenOptions> settings = sd::ParseOpenString("COM1:" + options.line);
    if (!settings) {
      std::fprintf(stderr, "scalesim: bad line settings %s\n", options.line.c_str());
      return 2;
    }
    sd::platform::DeviceOpener opener(options.device, options.device);
    sd::platform::LineServer server(opener.Open(1, settings->line), -1);
    const sd::LineSettings& l = settings->line;
    server.SetLineSpeed({l.baud, 1 + l.dataBits + (l.parity == 'N' ? 0 : 1) + l.stopBits});
    server.SetInstrument(instrument->make());
    server.Start();
    return WaitForEnd();
  } catch (const sd::DeviceFault& fault) {
    std::fprintf(stderr, "scalesim: %s\n", fault.reason().c_str());
    return 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "scalesim: %s\n", failure.what());
    return 1;
  }
}
