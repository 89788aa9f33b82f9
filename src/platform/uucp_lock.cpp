#include "platform/uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace sd::platform {

namespace {

constexpr std::size_t kMostRead = 128;

// The whole of a small file; nullopt when it cannot be read (errno set).
std::optional<std::string> ReadSmall(System& sys, const std::string& path) {
  const int fd = sys.Open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::string contents;
  char buffer[kMostRead];
  while (contents.size() < kMostRead) {
    const ssize_t n = ReadSome(sys, fd, buffer, sizeof buffer);
    if (n <= 0) break;
    contents.append(buffer, static_cast<std::size_t>(n));
  }
  sys.Close(fd);
  return contents;
}

bool Alive(System& sys, pid_t pid) {
  // EPERM: the process exists but belongs to another user.
  if (sys.Kill(pid, 0) != 0 && errno != EPERM) return false;
  // A zombie still answers kill(); it holds nothing any more. Where its
  // state cannot be read (another user's process under hidepid), the
  // answer of kill() stands.
  const std::optional<std::string> stat = ReadSmall(sys, "/proc/" + std::to_string(pid) + "/stat");
  const std::optional<char> state = stat ? ProcessState(*stat) : std::nullopt;
  return state != 'Z' && state != 'X';
}

std::string SystemText(int error) {
  return std::strerror(error);
}

}  // namespace

std::string UucpLockName(std::string_view resolvedPath) {
  std::string_view rest = resolvedPath;
  if (rest.substr(0, 5) == "/dev/") rest.remove_prefix(5);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  std::string name = "LCK..";
  for (char c : rest) name.push_back(c == '/' ? '_' : c);
  return name;
}

std::optional<pid_t> UucpLockPid(std::string_view contents) {
  std::size_t i = 0;
  while (i < contents.size() && (contents[i] == ' ' || contents[i] == '\t')) ++i;
  std::int64_t pid = 0;
  std::size_t digits = 0;
  while (i < contents.size() && contents[i] >= '0' && contents[i] <= '9' && digits < 10) {
    pid = pid * 10 + (contents[i] - '0');
    ++i;
    ++digits;
  }
  if (digits > 0) {
    if (pid <= 0 || pid > INT32_MAX) return std::nullopt;
    return static_cast<pid_t>(pid);
  }
  if (contents.size() == sizeof(std::int32_t)) {
    std::int32_t binary = 0;
    std::memcpy(&binary, contents.data(), sizeof binary);
    if (binary > 0) return static_cast<pid_t>(binary);
  }
  return std::nullopt;
}

std::string UucpLockContents(pid_t pid) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%10d\n", static_cast<int>(pid));
  return buffer;
}

std::optional<char> ProcessState(std::string_view stat) {
  const std::size_t close = stat.rfind(')');
  if (close == std::string_view::npos || close + 2 >= stat.size() || stat[close + 1] != ' ') {
    return std::nullopt;
  }
  const char state = stat[close + 2];
  if (state < 'A' || state > 'z') return std::nullopt;
  return state;
}

UucpLock::Attempt UucpLock::Take(System& sys, const std::string& lockDir,
                                 const std::string& devicePath) {
  Attempt attempt;
  std::string resolved;
  if (!sys.RealPath(devicePath.c_str(), resolved)) return attempt;
  attempt.lockPath = lockDir + "/" + UucpLockName(resolved);
  const pid_t self = ::getpid();

  // The lock is written whole under a name of its own and then linked into
  // place, so no other program ever reads a lock half written.
  const std::string temporary = lockDir + "/LTMP." + std::to_string(self);
  sys.Unlink(temporary.c_str());
  const int fd = sys.Create(temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
  int createError = 0;
  if (fd < 0) {
    createError = errno;
  } else {
    const bool written = WriteAll(sys, fd, UucpLockContents(self));
    if (!written) createError = errno != 0 ? errno : EIO;
    sys.Close(fd);
    if (!written) sys.Unlink(temporary.c_str());
  }

  // Twice: once more after a stale lock has been removed.
  for (int round = 0; round < 2; ++round) {
    if (createError == 0) {
      if (sys.Link(temporary.c_str(), attempt.lockPath.c_str()) == 0) {
        sys.Unlink(temporary.c_str());
        attempt.lock.reset(new UucpLock(sys, attempt.lockPath));
        return attempt;
      }
      if (errno != EEXIST) {
        createError = errno;
        sys.Unlink(temporary.c_str());
      }
    }
    const std::optional<std::string> contents = ReadSmall(sys, attempt.lockPath);
    if (!contents && errno != ENOENT) {
      // There, but not a lock this program can read (O_NOFOLLOW: a symbolic
      // link, dangling or not, gives ELOOP): other programs see the port
      // locked, and nothing shows the lock stale.
      attempt.held =
          "lock " + attempt.lockPath +
          (errno == ELOOP ? " is a symbolic link" : " cannot be read (" + SystemText(errno) + ")");
      if (createError == 0) sys.Unlink(temporary.c_str());
      return attempt;
    }
    if (!contents) {
      if (createError == 0) continue;  // let go meanwhile
      break;
    }
    const std::optional<pid_t> holder = UucpLockPid(*contents);
    if (holder && Alive(sys, *holder)) {
      if (createError == 0) sys.Unlink(temporary.c_str());
      attempt.holder = *holder;
      return attempt;
    }
    // Stale: its process is gone or a zombie.
    if (sys.Unlink(attempt.lockPath.c_str()) != 0) {
      if (createError == 0) sys.Unlink(temporary.c_str());
      attempt.note =
          "stale lock " + attempt.lockPath + " cannot be removed (" + SystemText(errno) + ")";
      return attempt;
    }
  }
  if (createError == 0) sys.Unlink(temporary.c_str());
  if (createError != 0) {
    attempt.note =
        "no lock file: cannot create one in " + lockDir + " (" + SystemText(createError) + ")";
  }
  return attempt;
}

UucpLock::~UucpLock() {
  sys_.Unlink(path_.c_str());
}

}  // namespace sd::platform
