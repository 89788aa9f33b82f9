#include "console/console.h"

#include <algorithm>

#include "console/keys.h"

namespace sd {

std::string Console::ReadKey(double now) {
  if (now - lastShown_ >= (trickling_ ? kTrickleRefreshInterval : kRefreshInterval)) {
    DrawKeptBack();
    io_.Show(screen_);
    lastShown_ = now;
    shownVersion_ = screen_.Version();
    streamedBefore_ = streamed_;
    streamed_ = 0;
  }
  if (!typeahead_.empty()) {
    std::string key = std::move(typeahead_.front());
    typeahead_.pop_front();
    return key;
  }
  return io_.ReadKey();
}

bool Console::TakeTypeahead() {
  bool taken = false;
  for (std::string key = io_.ReadKey(); !key.empty(); key = io_.ReadKey()) {
    typeahead_.push_back(std::move(key));
    taken = true;
  }
  return taken;
}

void Console::DrawKeptBack() {
  if (!keptBack_) return;
  keptBack_ = false;
  if (keptDrawing_) keptDrawing_();
}

void Console::ShowIdle(double now) {
  if (Changed()) lastIdleChange_ = now;
  DrawKeptBack();
  io_.Show(screen_);
  lastShown_ = now;
  shownVersion_ = screen_.Version();
  streamedBefore_ = streamed_;
  streamed_ = 0;
}

void Console::Wait(double deadline) {
  trickling_ = false;
  if (receiver_ != nullptr) deadline = std::min(deadline, receiver_->Due());
  TakeTypeahead();
  const double now = io_.Now();
  // A pass that only takes what is already queued (its deadline is now) is
  // part of a busy loop, whose key reads redraw at most kRefreshInterval
  // apart; any other wait shows what changed before it sleeps.
  if (deadline > now) ShowIdle(now);
  io_.Wait(deadline, receiver_ != nullptr ? receiver_->PollFd() : -1);
  if (receiver_ != nullptr) receiver_->Receive();
}

void Console::WaitInStream(double deadline, double lineFrom) {
  trickling_ = false;
  TakeTypeahead();
  const int fd = receiver_ != nullptr ? receiver_->PollFd() : -1;
  const auto sleep = [&](double until) {
    if (lineFrom > io_.Now()) {
      io_.WaitHoldingLine(until, fd, lineFrom);
    } else {
      io_.Wait(until, fd);
    }
  };
  const double due = lastIdleChange_ + kRefreshInterval;
  if (Changed() && io_.Now() < due) {
    // A change was shown by a wait less than a refresh interval ago: this one
    // is shown when the interval ends, unless an event or the deadline comes
    // first, so that a line that wakes the program every millisecond does not
    // have the screen redrawn every millisecond.
    sleep(std::min(deadline, due));
    const double now = io_.Now();
    if (now >= due) ShowIdle(now);
    if (now < due || now >= deadline || TakeTypeahead()) {
      if (receiver_ != nullptr) receiver_->Receive();
      return;
    }
  }
  ShowIdle(io_.Now());
  sleep(deadline);
  if (receiver_ != nullptr) receiver_->Receive();
}

void Console::WaitStreaming(double deadline) {
  TakeTypeahead();
  if (receiver_ != nullptr) deadline = std::min(deadline, receiver_->Due());
  const double now = io_.Now();
  // A line that brought nothing over the last two redraws is quiet, not
  // trickling: its first bytes wake the wait at once, and a quiet line never
  // wakes it at all.
  const std::size_t streamed = streamedBefore_ + streamed_;
  trickling_ = streamed > 0 && streamed < kStreamBurst;
  const double interval = trickling_ ? kTrickleRefreshInterval : kRefreshInterval;
  // The same sum each time it is compared, so that a wait to the instant a
  // redraw is due finds it due.
  if (Changed() && now >= lastShown_ + interval) ShowIdle(now);
  const double showDue = lastShown_ + interval;
  const bool pending = Changed();
  // A line that trickles (a serial line delivers a few bytes a millisecond)
  // is taken once a redraw, not once a millisecond: the program wakes about
  // 20 times a second however the bytes come. A line that brought a burst
  // since the redraw before the last one is fast: it is not held, so that a
  // writer the device makes wait is not held up with it.
  const int fd = receiver_ != nullptr ? receiver_->PollFd() : -1;
  if (trickling_ && now < showDue) {
    io_.WaitHoldingLine(deadline, fd, showDue);
  } else {
    io_.Wait(pending ? std::min(deadline, showDue) : deadline, fd);
  }
  // What this wait receives is shown by the next one, once the mode has drawn
  // it: the redraw that is due then shows the latest bytes, not the ones before.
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

bool Console::EscTyped(EscScope scope) {
  if (scope == EscScope::kHeldOrSince &&
      std::find(typeahead_.begin(), typeahead_.end(), keys::kEsc) != typeahead_.end()) {
    return true;
  }
  if (scope != EscScope::kTypedAhead) {
    for (std::string key = io_.ReadKey(); !key.empty(); key = io_.ReadKey()) {
      if (key == keys::kEsc) return true;
    }
    return false;
  }
  TakeTypeahead();
  const auto esc = std::find(typeahead_.begin(), typeahead_.end(), keys::kEsc);
  if (esc == typeahead_.end()) return false;
  typeahead_.erase(typeahead_.begin(), esc + 1);
  return true;
}

void Console::DropKeys() {
  typeahead_.clear();
  while (!io_.ReadKey().empty()) {
  }
}

}  // namespace sd
