/*
 * Runs the read command from its arguments to its exit status. The options, the port URL, the
 * broker settings and the log file are settled first; then the clock, the line, the port and a
 * record sink are built and handed to RunRead. Errors are gathered into one result, which is told
 * on stderr after all of those objects are gone.
 */
#include "main/read_main.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>

#include "console/console.h"
#include "mqtt/mqtt_identity.h"
#include "mqtt/mqtt_sink.h"
#include "mqtt/mqtt_url.h"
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

// The broker's settings from the options; false, with `error`, for a bad
// URL or a password file that cannot be read.
bool BrokerSettings(const ReadOptions& options, mqtt::MqttSettings& settings, std::string& error) {
  const std::optional<mqtt::MqttUrl> url = mqtt::ParseMqttUrl(options.mqttUrl, error);
  if (!url) {
    error = "--mqtt " + options.mqttUrl + ": " + error;
    return false;
  }
  if (!options.mqttCa.empty() && !url->tls) {
    error = "--mqtt-ca goes with an mqtts:// URL";
    return false;
  }
  // The file is opened here only to find out early that it can be read; the settings carry its
  // path, not its contents.
  if (!options.mqttCa.empty() && !std::ifstream(options.mqttCa)) {
    error = "--mqtt-ca: cannot read " + options.mqttCa + ": " + std::strerror(errno);
    return false;
  }
  settings.url = *url;
  settings.clientId = options.mqttId;
  if (settings.clientId.empty()) {
    // Zero-filled and one byte longer than the size passed to gethostname, so the name ends in a
    // NUL even if it was cut short.
    char host[HOST_NAME_MAX + 1] = "";
    ::gethostname(host, sizeof host - 1);
    settings.clientId =
        mqtt::DeriveClientId(host, options.simulate ? std::string("simulated") : options.port);
  }
  settings.user = options.mqttUser;
  // Without a user name neither the password file nor the environment variable is looked at.
  if (!settings.user.empty()) {
    const std::optional<std::string> password =
        mqtt::ReadPassword(options.mqttPasswordFile, std::getenv(mqtt::kPasswordVariable), error);
    if (!password) return false;
    settings.password = *password;
  }
  settings.caFile = options.mqttCa;
  settings.queueLimit = static_cast<std::size_t>(options.mqttQueue);
  return true;
}

}  // namespace

// Failures before the try block return kReadUsage at once, with the port not yet opened.
// Exceptions caught after that become kReadPortFailed and still pass through the log flush at the
// end.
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
  // Only network URLs are checked here; a wrong device path shows up when the port is opened.
  if (IsNetUrl(options.port) && !ParseNetUrl(options.port, error)) {
    Tell(options.port + ": " + error);
    return kReadUsage;
  }
  mqtt::MqttSettings broker;
  if (!options.mqttUrl.empty() && !BrokerSettings(options, broker, error)) {
    Tell(error);
    return kReadUsage;
  }
  // Declared outside the try block because the opener and the port hold its bare pointer: it must
  // outlive them, and it is flushed after they are gone.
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
      // Turns the digit character into its number, '2' into 2, so the address has to begin with a
      // digit.
      made.address = options.settings.hostAddress[0] - '0';
      simulated->SetInstrument(sim::MakeInstrument(InstrumentName(options.instrument), made));
      // From here on the simulated line is opened by its path, just as a real device would be.
      path = simulated->SlavePath();
    }
    // COM1 is the port read; no COM2 stands behind it.
    platform::DeviceOpener local(path, "");
    platform::NetOpener opener(local, path, "", log.get());
    ScalePort port(opener, console);
    port.SetLog(log.get());
    platform::FdOutput output(STDOUT_FILENO);
    // The records go to the broker when one is named, else to standard output.
    std::unique_ptr<RecordSink> sink;
    if (options.mqttUrl.empty()) {
      // The lambda holds `output` by reference, so `output` has to stay declared before the sink.
      sink = std::make_unique<TextSink>(
          [&output](std::string_view bytes) { return output.Write(bytes); }, options.format);
    } else {
      sink = std::make_unique<mqtt::MqttSink>(broker, Tell, [&console] { return console.Now(); });
    }
    io.Watch(sink.get());
    // Declared after the sink and so destroyed before it: io lets go of the bare pointer while the
    // sink still exists, also when an exception leaves the block.
    struct Unwatch {
      platform::HeadlessIo& io;
      ~Unwatch() { io.Watch(nullptr); }
    } unwatch{io};
    platform::WallStamps stamps;
    ReadContext context{console, port, *sink, [&stamps] { return stamps.Now(); },
                        options.simulate ? std::string("simulated") : options.port};
    // Caught inside the outer try so that a port fault gets FaultSummary's wording instead of the
    // plain what() text.
    try {
      result = RunRead(options, context);
    } catch (const DeviceFault& fault) {
      result = {kReadPortFailed, FaultSummary::LineFor(fault)};
    }
  } catch (const std::exception& e) {
    result = {kReadPortFailed, e.what()};
  }
  // A failed log write is told to the user but leaves the exit status as the read set it.
  if (log != nullptr) {
    log->Flush();
    if (!log->WriteFailure().empty()) Tell(log->WriteFailure());
  }
  if (!result.message.empty()) Tell(result.message);
  return result.status;
}

}  // namespace sd::read
