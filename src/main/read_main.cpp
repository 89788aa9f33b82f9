#include "main/read_main.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "console/console.h"
#include "platform/fd_output.h"
#include "platform/headless_io.h"
#include "platform/net_opener.h"
#include "platform/serial_opener.h"
#include "platform/traffic_log_file.h"
#include "port/net_url.h"
#include "port/scale_port.h"
#include "read/read_command.h"
#include "read/read_options.h"
#include "read/text_sinks.h"
#include "shell/fault_summary.h"
#include "sim/instrument_factory.h"
#include "sim/line_server.h"

namespace sd::read {

namespace {

void Tell(const std::string& line) {
  std::fprintf(stderr, "scaledemo read: %s\n", line.c_str());
}

}  // namespace

int ReadMain(const std::vector<std::string>& args) {
  ReadOptions options;
  std::string error;
  if (!ParseReadOptions(args, options, error)) {
    Tell(error);
    return kReadUsage;
  }
  if (options.help) {
    std::fputs(ReadUsageText().c_str(), stdout);
    return kReadDone;
  }
  if (IsNetUrl(options.port) && !ParseNetUrl(options.port, error)) {
    Tell(options.port + ": " + error);
    return kReadUsage;
  }
  // The MQTT publisher plugs in here: a RecordSink built from the options,
  // watched by the wait in place of the standard output's sink.
  if (!options.mqttUrl.empty()) {
    Tell("--mqtt: publishing to a broker is not built into this scaledemo");
    return kReadUsage;
  }
  std::unique_ptr<platform::TrafficLogFile> log;
  if (!options.logPath.empty()) {
    log = platform::TrafficLogFile::Open(options.logPath, error);
    if (!log) {
      Tell(error);
      return kReadUsage;
    }
  }
  ReadResult result;
  try {
    // The signals first: they are blocked before the simulated line's thread starts.
    platform::HeadlessIo io;
    Console console(io);
    std::string path = options.port;
    std::unique_ptr<sim::SimulatedLine> simulated;
    if (options.simulate) {
      simulated = std::make_unique<sim::SimulatedLine>();
      sim::InstrumentOptions made;
      made.address = options.settings.hostAddress[0] - '0';
      simulated->SetInstrument(sim::MakeInstrument(InstrumentName(options.instrument), made));
      path = simulated->SlavePath();
    }
    // COM1 is the port read; no COM2 stands behind it.
    platform::DeviceOpener local(path, "");
    platform::NetOpener opener(local, path, "", log.get());
    ScalePort port(opener, console);
    port.SetLog(log.get());
    platform::FdOutput output(STDOUT_FILENO);
    TextSink sink([&output](std::string_view bytes) { return output.Write(bytes); },
                  options.format);
    io.Watch(&sink);
    ReadContext context{console, port, sink, platform::WallStampNow,
                        options.simulate ? std::string("simulated") : options.port};
    try {
      result = RunRead(options, context);
    } catch (const DeviceFault& fault) {
      result = {kReadPortFailed, FaultSummary::LineFor(fault)};
    }
  } catch (const std::exception& e) {
    result = {kReadPortFailed, e.what()};
  }
  if (log != nullptr) {
    log->Flush();
    if (!log->WriteFailure().empty()) Tell(log->WriteFailure());
  }
  if (!result.message.empty()) Tell(result.message);
  return result.status;
}

}  // namespace sd::read
