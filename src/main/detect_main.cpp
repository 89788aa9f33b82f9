#include "main/detect_main.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "cli/option_table.h"
#include "console/console.h"
#include "platform/headless_io.h"
#include "platform/net_opener.h"
#include "platform/serial_opener.h"
#include "port/device_fault.h"
#include "port/net_url.h"
#include "port/scale_port.h"
#include "read/detect_options.h"
#include "read/detect_report.h"
#include "read/detect_search.h"
#include "shell/fault_summary.h"

namespace sd::read {

namespace {

constexpr int kFound = 0;
constexpr int kNotFound = 1;
constexpr int kUsage = 2;
constexpr int kPortFailed = 3;

void Tell(const std::string& line) {
  std::fprintf(stderr, "scaledemo detect: %s\n", line.c_str());
}

// The channel as the search sets it and listens to it.
class ChannelUnderSearch : public DetectPort {
 public:
  ChannelUnderSearch(ScalePort& port, Console& console) : port_(port), console_(console) {}

  double Now() override { return console_.Now(); }
  void SetLine(const LineSettings& line) override { port_.SetLine(line); }
  void Write(std::string_view bytes) override { port_.Write(bytes); }
  void Await(double until, std::string& out) override {
    if (Take(out) > 0) return;
    console_.Wait(until);
    Take(out);
  }

 private:
  // Moves what is queued to `out`; how many bytes that was.
  std::size_t Take(std::string& out) {
    const std::string_view waiting = port_.Waiting(Now());
    out.append(waiting);
    const std::size_t n = waiting.size();
    port_.Drop(n);
    return n;
  }

  ScalePort& port_;
  Console& console_;
};

}  // namespace

int DetectMain(const std::vector<std::string>& args) {
  DetectCommand command;
  std::string error;
  if (!ParseDetectOptions(args, command, error)) {
    Tell(error);
    return kUsage;
  }
  if (command.help) {
    std::fputs(DetectUsageText().c_str(), stdout);
    return kFound;
  }
  if (IsNetUrl(command.port)) {
    const std::optional<NetUrl> url = ParseNetUrl(command.port, error);
    if (!url) {
      Tell(cli::Shown(command.port) + ": " + error);
      return kUsage;
    }
    if (url->transport == NetTransport::kRaw) {
      Tell(cli::Shown(command.port) +
           ": the line settings of a raw TCP port cannot be set from here; give the port "
           "itself, or rfc2217:// where the server speaks the COM-PORT option");
      return kUsage;
    }
  }
  DetectResult result;
  try {
    platform::HeadlessIo io;
    Console console(io);
    // COM1 is the port searched; no COM2 stands behind it.
    platform::DeviceOpener local(command.port, "");
    platform::NetOpener opener(local, command.port, "", nullptr);
    ScalePort port(opener, console);
    // The wait wakes for the port's bytes (and its connection's progress).
    console.SetReceiver(&port);
    struct Detach {
      Console& console;
      ~Detach() { console.SetReceiver(nullptr); }
    } detach{console};
    try {
      port.Open("COM1:9600,N,8,1");
      ChannelUnderSearch channel(port, console);
      result = Detect(channel, command.search);
      port.Close();
    } catch (const DeviceFault& fault) {
      Tell(FaultSummary::LineFor(fault));
      return kPortFailed;
    } catch (const Terminated& ended) {
      return 128 + ended.signal;
    }
  } catch (const std::exception& e) {
    Tell(e.what());
    return kPortFailed;
  }
  const bool found = result.outcome == DetectResult::Outcome::kFound;
  if (command.json) {
    std::printf("%s\n", DetectJson(result).c_str());
  } else {
    // The table goes where a person reads it: with the answer on a terminal,
    // else to the standard error, so that stdout holds the answer alone.
    std::FILE* table = ::isatty(STDOUT_FILENO) != 0 ? stdout : stderr;
    std::fputs(DetectTable(result).c_str(), table);
    std::fflush(table);
  }
  if (!found) {
    Tell(DetectFailure(result));
    return kNotFound;
  }
  if (!command.json) std::printf("%s\n", LineText(result.found.line).c_str());
  return std::fflush(stdout) == 0 ? kFound : kNotFound;
}

}  // namespace sd::read
