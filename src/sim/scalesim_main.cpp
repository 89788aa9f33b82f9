// scalesim: a simulated instrument on a new pseudo-terminal (its path is
// printed), a TCP port or a serial port, served until SIGTERM or SIGINT; on a
// serial port, also until the port hangs up or fails (status 1).
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/option_table.h"
#include "platform/serial_opener.h"
#include "platform/system.h"
#include "port/device_fault.h"
#include "port/net_url.h"
#include "port/open_spec.h"
#include "sim/echo_instrument.h"
#include "sim/instrument_factory.h"
#include "sim/line_server.h"
#include "sim/noise_instrument.h"
#include "sim/tcp_line_server.h"

namespace {

using sd::cli::Shown;

// Filled in by the rows of kOptions. An empty device or listen means that the option was not
// given, which is how Parse counts the ways to serve and how main chooses between them.
struct Options {
  bool help = false;
  bool version = false;
  bool pty = false;
  std::string device;
  std::string listen;  // HOST:PORT
  std::string line = "9600,E,7,1";
  std::string instrument = "continuous";
  sd::sim::InstrumentOptions model;
};

// The instruments scalesim can play: the models, and a plain echo for wiring checks.
std::unique_ptr<sd::sim::Instrument> MakeNamed(std::string_view name,
                                               const sd::sim::InstrumentOptions& options) {
  // The two names handled here are unknown to the model list, so Usage adds them by hand. Other
  // names go on to MakeInstrument, and main takes a null result as an unknown instrument.
  if (name == "echo") return std::make_unique<sd::sim::EchoInstrument>();
  if (name == "noise")
    return std::make_unique<sd::sim::NoiseInstrument>(sd::sim::NoiseOptions{options.seed, 0});
  return sd::sim::MakeInstrument(name, options);
}

std::string Usage() {
  std::string text =
      "Usage: scalesim (--pty | --device PATH | --listen HOST:PORT) [OPTION]...\n"
      "Plays a weighing instrument on a serial line, for scaledemo or any other host.\n"
      "\n"
      "  --pty               serve on a new pseudo-terminal; its path is printed on one line\n"
      "  --device PATH       serve on a serial port (for example a USB adapter)\n"
      "  --listen HOST:PORT  serve on a TCP port, raw, one client at a time; the address\n"
      "                      is printed on one line (port 0: any free port)\n"
      "  --line SETTINGS     the port's settings with --device, the pace with --listen\n"
      "                      (default 9600,E,7,1)\n"
      "  --instrument NAME   the instrument to play (default continuous):\n";
  // The models' lines come from InstrumentKinds(), so a model listed there shows up in the help
  // with no change here.
  for (const sd::sim::InstrumentKind& kind : sd::sim::InstrumentKinds()) {
    text += "                        " + std::string(kind.name) + ": " +
            std::string(kind.description) + "\n";
  }
  text +=
      "                        echo: sends back every byte it receives\n"
      "                        noise: random bytes and escape sequences at the line speed\n"
      "  --address DIGIT     the host port's address, 2 to 9 (default 2)\n"
      "  --frame-rate N      continuous frames a second (default 10)\n"
      "  --decimal-code N    decimal-point code 0 to 7 of the frames (default 4)\n"
      "  --seed N            seed of the simulated load cycle (default 1)\n"
      "  -h, --help          show this help and exit\n"
      "  -V, --version       show the version and exit\n"
      "\n"
      "It serves until SIGTERM or SIGINT, then ends with status 0; with --device, also\n"
      "until the port hangs up or fails. Exit status: 1 on a failure (the port cannot\n"
      "be opened, hangs up or fails), 2 for a bad command line.\n"
      "\n"
      "More in the manual page: man scalesim\n";
  return text;
}

// Gives true and writes `out` on success; on a refusal `out` keeps its old value.
bool Number(std::string_view text, double low, double high, double& out) {
  try {
    size_t used = 0;
    const double value = std::stod(std::string(text), &used);
    // std::stod stops at the first character it cannot use, so the count shows trailing text:
    // "10x" gives used 2 against a size of 3 and is refused.
    if (used != text.size() || value < low || value > high) return false;
    out = value;
    return true;
  } catch (const std::exception&) {
    // std::stod throws when there is no number at all, as in "abc" or "", and when the number does
    // not fit a double. Both count as a plain refusal.
    return false;
  }
}

// A bound as the refusal gives it: 0.1, 1000, 1000000000000000.
std::string BoundText(double bound) {
  char text[32];
  // Sixteen significant digits are enough to write 1e15 in full instead of as an exponent, and few
  // enough that 0.1 does not come out as 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.16g", bound);
  return text;
}

// A number option's value within its range, or a one-line refusal that gives
// the range ("--frame-rate 0: from 0.1 to 1000").
bool InRange(const char* name, const std::string& value, double low, double high, double& out,
             std::string& error) {
  if (Number(value, low, high, out)) return true;
  error = std::string("--") + name + " " + Shown(value) + ": from " + BoundText(low) + " to " +
          BoundText(high);
  return false;
}

// One row per option: what it does with its value (flags get "").
constexpr sd::cli::Option<Options> kOptions[] = {
    {"pty", 0, false, [](Options& o, const std::string&, std::string&) { return o.pty = true; }},
    {"device", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       o.device = v;
       // An empty path has to be refused here, since Parse would otherwise take it for a missing
       // --device and report the wrong mistake.
       if (v.empty()) e = "--device needs a value";
       return !v.empty();
     }},
    {"listen", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       o.listen = v;
       if (v.empty()) e = "--listen needs a value";
       return !v.empty();
     }},
    {"line", 0, true,
     [](Options& o, const std::string& v, std::string&) {
       // Kept as text and not checked here: main parses it once it knows that a port or a socket
       // is to be served. With --pty it is not read.
       o.line = v;
       return true;
     }},
    {"instrument", 0, true,
     [](Options& o, const std::string& v, std::string&) {
       // The name is tested in main, by trying to make the instrument.
       o.instrument = v;
       return true;
     }},
    {"address", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       // Read into a local double because InRange works in doubles; the model's integer field
       // changes after the range check has passed.
       double n = 0;
       if (!InRange("address", v, 2, 9, n, e)) return false;
       o.model.address = static_cast<int>(n);
       return true;
     }},
    {"frame-rate", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       // The rate is a double in the model too, so InRange writes it directly and a fraction such
       // as 0.5 is kept.
       return InRange("frame-rate", v, 0.1, 1000, o.model.frameRate, e);
     }},
    {"decimal-code", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       double n = 0;
       if (!InRange("decimal-code", v, 0, 7, n, e)) return false;
       o.model.decimalCode = static_cast<int>(n);
       return true;
     }},
    {"seed", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       double n = 0;
       // 1e15 lies below 2 to the 53rd, so each whole seed in the range passes through the double
       // exactly.
       if (!InRange("seed", v, 0, 1e15, n, e)) return false;
       o.model.seed = static_cast<uint64_t>(n);
       return true;
     }},
    {"help", 'h', false,
     [](Options& o, const std::string&, std::string&) { return o.help = true; }},
    {"version", 'V', false,
     [](Options& o, const std::string&, std::string&) { return o.version = true; }},
};
// Returns false with a one-line `error` for a bad command line, which main turns into status 2.
bool Parse(int argc, char** argv, Options& options, std::string& error) {
  if (!sd::cli::ParseOptionTable(kOptions, std::vector<std::string>(argv + 1, argv + argc), options,
                                 "try --help", error)) {
    return false;
  }
  // Asking for help or the version needs no port, so this comes before the check that one was
  // chosen.
  if (options.help || options.version) return true;
  // Each term is 0 or 1, so the sum counts the ways to serve: none gives 0, --pty with --device
  // gives 2, and both are refused.
  if (int{options.pty} + int{!options.device.empty()} + int{!options.listen.empty()} != 1) {
    error = "give one of --pty, --device PATH or --listen HOST:PORT";
    return false;
  }
  return true;
}

// Both signals must already be blocked, as main does before it starts a server; sigwait takes a
// pending signal, and an unblocked one would end the process by its default action. The servers
// work on while this waits.
int WaitForEnd() {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  int signal = 0;
  sigwait(&ending, &signal);
  return 0;
}

// A fault as scalesim tells it: the device's reason, and what would help
// where the user may not open it.
std::string FaultText(const sd::DeviceFault& fault) {
  // Without advice the reason stands alone, with no dangling colon.
  return fault.advice().empty() ? fault.reason() : fault.reason() + ": " + fault.advice();
}

// Serves until SIGTERM or SIGINT (0), or until the line goes (1, with the
// device's reason on stderr).
int ServeUntilEndOrLineGone(sd::sim::LineServer& server) {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sd::platform::System& sys = sd::platform::RealSystem();
  // A signalfd reports signals that are blocked, so this too relies on the mask set in main. It
  // lets one poll wait for a signal and for the loss of the line.
  const int signals = sys.SignalFd(ending, SFD_CLOEXEC);
  const int gone = sys.EventFd(0, EFD_CLOEXEC);
  if (signals < 0 || gone < 0) {
    std::fprintf(stderr, "scalesim: cannot wait: %s\n", std::strerror(errno));
    return 1;
  }
  std::mutex mutex;
  std::string reason;
  // Set before Start, so that a line lost at once is still reported. The callback holds references
  // to locals of this function, so the server must be stopped before it returns.
  server.OnLineGone([&](const std::string& why) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Stored before the eventfd is written, so the text is in place by the time the poll below
      // wakes for it.
      reason = why;
    }
    // An eventfd takes an eight-byte integer; adding 1 to its zero count makes it readable.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = sys.Write(gone, &one, sizeof one);
  });
  server.Start();
  pollfd fds[2] = {{signals, POLLIN, 0}, {gone, POLLIN, 0}};
  while (sys.Poll(fds, 2, -1) < 0 && errno == EINTR) {
  }
  // Stopped before the closes, because the callback writes to `gone`: a late call could otherwise
  // hit a closed or reused descriptor.
  server.Stop();
  sys.Close(signals);
  sys.Close(gone);
  // The signal is looked at first, so if the line goes at the same moment the run still ends with
  // status 0.
  if ((fds[0].revents & POLLIN) != 0) return 0;
  std::lock_guard<std::mutex> lock(mutex);
  std::fprintf(stderr, "scalesim: %s\n", reason.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!Parse(argc, argv, options, error)) {
    std::fprintf(stderr, "scalesim: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("scalesim %s\n", SCALEDEMO_VERSION);
    return 0;
  }
  // Makes an instrument just to test the name and drops it again. Done before a port is opened, a
  // wrong name ends with status 2 and touches no device.
  if (MakeNamed(options.instrument, options.model) == nullptr) {
    std::fprintf(stderr, "scalesim: unknown instrument %s\n", Shown(options.instrument).c_str());
    return 2;
  }

  // SIGTERM and SIGINT are taken by WaitForEnd, never by the serving thread.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  // Must come before the first server is made: a new thread inherits the mask of the one that
  // starts it, so the servers' threads have both signals blocked as well.
  sd::platform::RealSystem().SignalMask(SIG_BLOCK, &ending, nullptr);

  try {
    if (options.pty) {
      sd::sim::SimulatedLine line;
      line.SetInstrument(MakeNamed(options.instrument, options.model));
      std::printf("%s\n", line.SlavePath().c_str());
      // Output to a pipe is held in a buffer, and the program now waits for a signal; without the
      // flush a script reading the path would get nothing until the end.
      std::fflush(stdout);
      return WaitForEnd();
    }
    // The parser expects a port name in front, so a fixed one is added; of the result just the
    // line settings are used.
    const std::optional<sd::OpenOptions> settings = sd::ParseOpenString("COM1:" + options.line);
    if (!settings) {
      std::fprintf(stderr, "scalesim: bad line settings %s\n", Shown(options.line).c_str());
      return 2;
    }
    const sd::LineSettings& l = settings->line;
    // The pace follows from both numbers: 9600,E,7,1 has a start bit, 7 data bits, parity and a
    // stop bit, 10 in all, so 960 characters a second.
    const sd::sim::LineSpeed speed{l.baud, l.BitsPerCharacter()};
    if (!options.listen.empty()) {
      std::string why;
      const std::optional<sd::NetUrl> at = sd::ParseHostPort(options.listen, true, why);
      if (!at) {
        std::fprintf(stderr, "scalesim: --listen %s: %s\n", options.listen.c_str(), why.c_str());
        return 2;
      }
      // The factory runs on the server's thread, once for each client served. It may hold
      // `options` by reference because they are declared outside this block and outlive the
      // server.
      sd::sim::TcpLineServer server(at->host, at->port, speed, [&options] {
        return MakeNamed(options.instrument, options.model);
      });
      std::printf("%s\n", server.Address().c_str());
      std::fflush(stdout);
      return WaitForEnd();
    }
    // There are no COM ports here: the device goes by its path.
    sd::platform::DeviceOpener opener(options.device, options.device);
    sd::sim::LineServer server(opener.OpenPath(options.device, options.device, settings->line), -1);
    // Speed and instrument are set before ServeUntilEndOrLineGone calls Start.
    server.SetLineSpeed(speed);
    server.SetInstrument(MakeNamed(options.instrument, options.model));
    return ServeUntilEndOrLineGone(server);
  } catch (const sd::DeviceFault& fault) {
    // This handler comes ahead of the general one so that the advice is printed along with the
    // reason.
    std::fprintf(stderr, "scalesim: %s\n", FaultText(fault).c_str());
    return 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "scalesim: %s\n", failure.what());
    return 1;
  }
}
