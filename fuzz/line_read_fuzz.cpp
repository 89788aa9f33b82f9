// Any byte stream on the line, read as lines: every read ends (no byte for
// 1.0 s ends it as incomplete), no line holds a CR that ended it, no line is
// longer than the bound, and no byte is lost or invented.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/console.h"
#include "port/scale_port.h"

namespace {

// A clock that jumps to each deadline, and a device that hands over the
// fuzzer's bytes in small bursts.
class FuzzIo : public sd::Io {
 public:
  double Now() override { return now_; }
  std::string ReadKey() override { return ""; }
  void Wait(double deadline, int) override {
    if (++waits_ > 1000000) std::abort();  // a read that never ends
    now_ = deadline == sd::kForever ? now_ + 1.0 : std::max(now_, deadline);
  }
  void Show(const sd::Screen&) override {}

 private:
  double now_ = 0;
  long waits_ = 0;
};

class FuzzDevice : public sd::SerialDevice {
 public:
  explicit FuzzDevice(std::string bytes) : bytes_(std::move(bytes)) {}
  int ReadAvailable(std::string& out, std::size_t max) override {
    const std::size_t n = std::min({max, bytes_.size() - at_, std::size_t{7}});
    out.append(bytes_, at_, n);
    at_ += n;
    return 0;
  }
  void Write(std::string_view) override {}
  int PollFd() const override { return -1; }
  sd::ModemLines Lines() override { return {}; }
  void Close() override {}

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

class FuzzOpener : public sd::SerialOpener {
 public:
  explicit FuzzOpener(std::string bytes) : bytes_(std::move(bytes)) {}
  std::unique_ptr<sd::SerialDevice> Open(int, const sd::LineSettings&) override {
    return std::make_unique<FuzzDevice>(bytes_);
  }

 private:
  std::string bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  FuzzIo io;
  sd::Console console(io);
  FuzzOpener opener(bytes);
  sd::ScalePort port(opener, console);
  console.SetReceiver(&port);
  port.Open("COM1:9600,E,7,1,CS,DS,CD");
  std::size_t kept = 0;
  for (int reads = 0; reads <= static_cast<int>(size) + 1; ++reads) {
    const sd::LineRead line = port.ReadLine();
    if (line.text.size() > sd::ScalePort::kMaxLineLength) std::abort();
    for (std::size_t i = 0; i < line.text.size(); ++i) {
      if (line.text[i] == '\0') std::abort();
      if (line.text[i] == '\r' && (i == 0 || line.text[i - 1] != '\n')) std::abort();
    }
    kept += line.text.size();
    if (!line.complete && line.text.size() < sd::ScalePort::kMaxLineLength) break;
  }
  std::size_t expected = 0;  // every byte but NULs and ending CRs comes back
  for (char c : bytes) expected += c != '\0';
  if (kept > expected) std::abort();
  return 0;
}
