#include "console/console.h"

namespace sd {

namespace {
constexpr double kRefreshInterval = 1.0 / 60.0;
}

std::string Console::ReadKey() {
  const double now = io_.Now();
  if (now - lastShown_ >= kRefreshInterval) {
    io_.Show(screen_);
    lastShown_ = now;
  }
  if (!typeahead_.empty()) {
    std::string key = std::move(typeahead_.front());
    typeahead_.pop_front();
    return key;
  }
  return io_.ReadKey();
}

void Console::Wait(double deadline) {
  for (std::string key = io_.ReadKey(); !key.empty(); key = io_.ReadKey()) {
    typeahead_.push_back(std::move(key));
  }
  io_.Show(screen_);
  lastShown_ = io_.Now();
  io_.Wait(deadline, receiver_ != nullptr ? receiver_->PollFd() : -1);
  if (receiver_ != nullptr) receiver_->Receive();
}

std::string Console::WaitKey() {
  for (;;) {
    std::string key = ReadKey();
    if (!key.empty()) return key;
    Wait(kForever);
  }
}

void Console::Pause(double seconds) {
  const double end = io_.Now() + seconds;
  while (io_.Now() < end) Wait(end);
}

void Console::DropKeys() {
  typeahead_.clear();
  while (!io_.ReadKey().empty()) {
  }
}

}  // namespace sd
