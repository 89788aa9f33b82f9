#include "platform/host_lookup.h"

#include <fcntl.h>
#include <netdb.h>
#include <signal.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace sd::platform {

namespace {

// What the child writes: one Answer, then `count` Entry records.
struct Answer {
  std::int32_t result;  // getaddrinfo's: 0 or an EAI_ code
  std::int32_t error;   // errno, for EAI_SYSTEM
  std::uint32_t count;
};
struct Entry {
  std::int32_t family;
  std::uint32_t length;
  sockaddr_storage address;
};
// Enough for any host a port is reached at; the whole answer then fits in
// the pipe's buffer, so the child never waits to write it.
constexpr std::uint32_t kMostAddresses = 32;
constexpr std::size_t kLongestAnswer = sizeof(Answer) + kMostAddresses * sizeof(Entry);

// The child: asks the system, writes the answer to `out` and ends at once,
// running none of the program's exit handlers and flushing none of its
// buffers; nothing it does reaches back into the program.
[[noreturn]] void AnswerInChild(System& sys, int out, const char* host, const char* port) {
  int status = 1;
  try {
    sys.DieWithParent();
    // The child holds none of the program's devices, sockets or files open:
    // a port the program closes is closed for its peer at once.
    if (out > 3) sys.CloseRange(3, static_cast<unsigned>(out) - 1);
    sys.CloseRange(static_cast<unsigned>(out) + 1, ~0u);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    errno = 0;
    const int result = sys.Resolve(host, port, hints, &found);
    Answer answer{result, errno, 0};
    std::string entries;
    for (const addrinfo* a = result == 0 ? found : nullptr;
         a != nullptr && answer.count < kMostAddresses; a = a->ai_next) {
      if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
      Entry entry{};
      entry.family = a->ai_family;
      entry.length = a->ai_addrlen;
      std::memcpy(&entry.address, a->ai_addr, a->ai_addrlen);
      entries.append(reinterpret_cast<const char*>(&entry), sizeof entry);
      ++answer.count;
    }
    if (result == 0) sys.FreeResolved(found);
    std::string bytes(reinterpret_cast<const char*>(&answer), sizeof answer);
    bytes += entries;
    if (WriteAll(sys, out, bytes)) status = 0;
  } catch (...) {
    // Whatever went wrong, the child never returns into the program.
  }
  for (;;) sys.Exit(status);  // the call is virtual: the compiler cannot see that it ends here
}

}  // namespace

void HostLookup::Start(const std::string& host, const std::string& port) {
  Stop();
  received_.clear();
  addresses_.clear();
  reason_.clear();
  int fds[2] = {-1, -1};
  if (sys_.Pipe(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return Fail(std::string("cannot start the lookup: ") + std::strerror(errno));
  }
  const pid_t pid = sys_.Fork();
  if (pid == 0) {
    sys_.Close(fds[0]);
    AnswerInChild(sys_, fds[1], host.c_str(), port.c_str());
  }
  const int error = errno;
  sys_.Close(fds[1]);
  if (pid < 0) {
    sys_.Close(fds[0]);
    return Fail(std::string("cannot start the lookup: ") + std::strerror(error));
  }
  child_ = pid;
  fd_ = UniqueFd(sys_, fds[0]);
  state_ = State::kPending;
}

HostLookup::State HostLookup::Poll() {
  if (state_ != State::kPending) return state_;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ReadSome(sys_, fd_.get(), buffer, sizeof buffer);
    if (n > 0) {
      received_.append(buffer, static_cast<std::size_t>(n));
      if (received_.size() > kLongestAnswer) break;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return state_;
    break;  // the child has ended (or its pipe failed): what came is all there is
  }
  Reap();
  Parse();
  return state_;
}

void HostLookup::Parse() {
  Answer answer{};
  if (received_.size() < sizeof answer) return Fail("the lookup ended without an answer");
  std::memcpy(&answer, received_.data(), sizeof answer);
  if (answer.count > kMostAddresses ||
      received_.size() != sizeof answer + answer.count * sizeof(Entry)) {
    return Fail("the lookup ended without an answer");
  }
  if (answer.result != 0) return Fail(LookupFailure(answer.result, answer.error));
  for (std::uint32_t i = 0; i < answer.count; ++i) {
    Entry entry{};
    std::memcpy(&entry, received_.data() + sizeof answer + i * sizeof entry, sizeof entry);
    AddNetAddress(addresses_, entry.family, reinterpret_cast<const sockaddr*>(&entry.address),
                  entry.length);
  }
  state_ = State::kFound;
}

void HostLookup::Fail(std::string reason) {
  Reap();
  reason_ = std::move(reason);
  state_ = State::kFailed;
}

void HostLookup::Stop() {
  Reap();
  if (state_ == State::kPending) state_ = State::kIdle;
}

// A child at work is killed first; one that has ended is a zombie until
// waited for. SIGKILL cannot be caught or held back, so the wait is short.
void HostLookup::Reap() {
  if (child_ > 0) {
    sys_.Kill(child_, SIGKILL);
    while (sys_.WaitPid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
  }
  fd_.Reset();
}

}  // namespace sd::platform
