// scaledemo: start-up of the real program on a terminal.
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/terminal.h"
#include "port/device_fault.h"
#include "port/serial_device.h"
#include "shell/options.h"
#include "shell/shell.h"

namespace {

// TEMPORARY, until the serial device opener is merged: every port is missing.
class NoPortsOpener : public sd::SerialOpener {
 public:
  std::unique_ptr<sd::SerialDevice> Open(int comPort, const sd::LineSettings&) override {
    throw sd::DeviceFault(sd::kDeviceUnavailable,
                          "COM" + std::to_string(comPort) + ": serial devices not built yet");
  }
};

}  // namespace

int main(int argc, char** argv) {
  sd::Options options;
  std::string error;
  if (!sd::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "scaledemo: %s\n", error.c_str());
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
  NoPortsOpener opener;
  sd::Console console(*terminal);
  int status = 0;
  try {
    status = sd::RunProgram(console, opener, nullptr, nullptr);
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
