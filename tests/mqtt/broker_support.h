// Helpers for the publisher's tests: a real mosquitto of the test's own on
// 127.0.0.1 and a free port, a subscriber that records what the broker
// delivers, and the publisher's wait run for real.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "mqtt/mqtt_publisher.h"

namespace sd::mqtt::testing {

inline double Now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Waits for `done` up to `bound` seconds, looking every 10 ms.
inline bool WaitUntil(const std::function<bool()>& done, double bound) {
  const double end = Now() + bound;
  while (!done()) {
    if (Now() > end) return false;
    ::poll(nullptr, 0, 10);
  }
  return true;
}

// Where Debian puts the broker and its password tool; empty when absent.
inline std::string Installed(const char* name) {
  for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/usr/local/sbin/", "/usr/local/bin/"}) {
    const std::string path = std::string(folder) + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// A TCP socket bound to 127.0.0.1 on a free port; listening unless told not to.
struct Listener {
  int fd = -1;
  int port = 0;
  explicit Listener(bool listening = true) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    if (listening) ::listen(fd, 8);
  }
  ~Listener() {
    if (fd >= 0) ::close(fd);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
};

struct BrokerConfig {
  bool persistence = false;
  std::string user;  // with a password: anonymous clients are refused
  std::string password;
  std::string extra;  // more lines for the listener (TLS)
  int port = 0;       // 0: a free one
};

// mosquitto on 127.0.0.1 with a configuration of its own in a folder of
// its own; Stop() and Start() again keep the port.
class Broker {
 public:
  explicit Broker(BrokerConfig config = {}) : config_(std::move(config)) {
    std::string folder = std::filesystem::temp_directory_path() / "mqtt-broker-XXXXXX";
    dir_ = ::mkdtemp(folder.data());
    port_ = config_.port;
    if (port_ == 0) {
      Listener probe(false);  // a free port, given back for the broker to take
      port_ = probe.port;
    }
    std::ofstream conf(dir_ + "/mosquitto.conf");
    conf << "listener " << port_ << " 127.0.0.1\n" << config_.extra;
    if (::geteuid() == 0) conf << "user root\n";  // else it would change to its own user
    // The subscribers of the tests take every record at QoS 1: a subscriber
    // slowed by a busy machine must not have the broker drop what it queued
    // beyond its default of 1,000 messages.
    conf << "max_queued_messages 0\n";
    if (config_.persistence) {
      // The plant's session holds whatever comes while it is away.
      conf << "persistence true\npersistence_location " << dir_ << "/\n";
    } else {
      conf << "persistence false\n";
    }
    if (config_.user.empty()) {
      conf << "allow_anonymous true\n";
    } else {
      conf << "allow_anonymous false\npassword_file " << dir_ << "/passwords\n";
      const std::string command = Installed("mosquitto_passwd") + " -c -b " + dir_ + "/passwords " +
                                  config_.user + " " + config_.password + " >/dev/null 2>&1";
      ok_ = std::system(command.c_str()) == 0;
    }
    conf.close();
    if (ok_) Start();
  }
  ~Broker() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  // Starts it and waits until it listens; false, with its log, when it did not.
  bool Start() {
    const std::string program = Installed("mosquitto");
    const std::string log = dir_ + "/mosquitto.log";
    const std::string config = dir_ + "/mosquitto.conf";
    pid_ = ::fork();
    if (pid_ == 0) {
      // The broker goes with the test, even with one that crashed.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execl(program.c_str(), "mosquitto", "-c", config.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ok_ = pid_ > 0 && WaitUntil([this] { return Listening() || Exited(); }, 10) && pid_ > 0;
    return ok_;
  }
  // Ends it as a service manager would (its store is saved when it keeps one).
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!WaitUntil([this] { return Exited(); }, 10)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  bool ok() const { return ok_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string Url(const std::string& topic, const char* scheme = "mqtt") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + "/" + topic;
  }
  const std::string& dir() const { return dir_; }
  std::string Log() const {
    std::ifstream in(dir_ + "/mosquitto.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  bool Exited() {
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ <= 0;
  }
  bool Listening() const {
    std::ifstream tcp("/proc/net/tcp");
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X 00000000:0000 0A", port_);
    std::string line;
    while (std::getline(tcp, line)) {
      if (line.find(wanted) != std::string::npos) return true;
    }
    return false;
  }
  BrokerConfig config_;
  std::string dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  bool ok_ = true;
};

// A client of the test's own, subscribed at QoS 1 to TOPIC and TOPIC/status,
// recording every message in the order the broker delivered them. It runs
// the library's own thread: it stands for the plant's software.
class Subscriber {
 public:
  struct Message {
    std::string topic;
    std::string payload;
    bool retained;
  };
  // `id` with a session the broker keeps across reconnects; none: a clean one.
  Subscriber(int port, const std::string& topic, const std::string& id = "") : topic_(topic) {
    mosquitto_lib_init();
    client_ = mosquitto_new(id.empty() ? nullptr : id.c_str(), id.empty(), this);
    mosquitto_connect_callback_set(client_, &Subscriber::OnConnect);
    mosquitto_subscribe_callback_set(client_, &Subscriber::OnSubscribe);
    mosquitto_message_callback_set(client_, &Subscriber::OnMessage);
    mosquitto_reconnect_delay_set(client_, 1, 1, false);
    mosquitto_connect(client_, "127.0.0.1", port, 30);
    mosquitto_loop_start(client_);
  }
  ~Subscriber() {
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, true);
    mosquitto_destroy(client_);
    mosquitto_lib_cleanup();
  }
  Subscriber(const Subscriber&) = delete;
  Subscriber& operator=(const Subscriber&) = delete;

  // Waits until the broker confirmed the subscription, up to `bound` seconds.
  bool Subscribed(double bound = 10) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(bound),
                             [this] { return subscribed_; });
  }
  // Waits until `done` holds for what has come, up to `bound` seconds.
  bool WaitFor(const std::function<bool(const std::vector<Message>&)>& done, double bound = 20) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(bound),
                             [&] { return done(messages_); });
  }
  std::vector<Message> Messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  // The payloads that came on one topic, in order.
  std::vector<std::string> On(const std::string& topic) {
    std::vector<std::string> payloads;
    for (const Message& message : Messages()) {
      if (message.topic == topic) payloads.push_back(message.payload);
    }
    return payloads;
  }

 private:
  static void OnConnect(struct mosquitto* client, void* self, int rc) {
    auto* subscriber = static_cast<Subscriber*>(self);
    if (rc != 0) return;
    const std::string status = subscriber->topic_ + "/status";
    mosquitto_subscribe(client, nullptr, subscriber->topic_.c_str(), 1);
    mosquitto_subscribe(client, nullptr, status.c_str(), 1);
  }
  static void OnSubscribe(struct mosquitto*, void* self, int, int, const int*) {
    auto* subscriber = static_cast<Subscriber*>(self);
    std::lock_guard lock(subscriber->mutex_);
    if (++subscriber->subacks_ >= 2) subscriber->subscribed_ = true;
    subscriber->changed_.notify_all();
  }
  static void OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* message) {
    auto* subscriber = static_cast<Subscriber*>(self);
    std::lock_guard lock(subscriber->mutex_);
    subscriber->messages_.push_back(
        Message{message->topic,
                std::string(static_cast<const char*>(message->payload),
                            static_cast<std::size_t>(message->payloadlen)),
                message->retain});
    subscriber->changed_.notify_all();
  }

  std::string topic_;
  struct mosquitto* client_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  int subacks_ = 0;
  bool subscribed_ = false;
  std::vector<Message> messages_;
};

// What the publisher told, one line each.
struct Told {
  std::vector<std::string> lines;
  MqttPublisher::Say Say() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
  int Count(const std::string& part) const {
    int count = 0;
    for (const std::string& line : lines) count += line.find(part) != std::string::npos;
    return count;
  }
  std::string All() const {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }
};

// Runs the publisher's wait for real, as the program's loop does, until
// `done` holds or `bound` seconds passed; `done` is looked at every 10 ms
// at least.
inline bool Drive(MqttPublisher& publisher, const std::function<bool()>& done, double bound = 20) {
  const double end = Now() + bound;
  while (!done()) {
    const double now = Now();
    if (now > end) return false;
    const double wake = std::min({publisher.Deadline(), end, now + 0.01});
    pollfd p{publisher.PollFd(), publisher.PollEvents(), 0};
    const int timeout = static_cast<int>(std::ceil(std::max(0.0, wake - now) * 1000));
    const int ready = ::poll(&p, p.fd >= 0 ? 1 : 0, timeout);
    publisher.Service(ready > 0 ? p.revents : 0, Now());
  }
  return true;
}

// One round of the wait that takes what is ready and waits for nothing.
inline void Pump(MqttPublisher& publisher) {
  pollfd p{publisher.PollFd(), publisher.PollEvents(), 0};
  const int ready = ::poll(&p, p.fd >= 0 ? 1 : 0, 0);
  publisher.Service(ready > 0 ? p.revents : 0, Now());
}

// The settings for `url`, with waits short enough for a test.
inline MqttSettings SettingsFor(const MqttUrl& url, const std::string& id = "publisher") {
  MqttSettings settings;
  settings.url = url;
  settings.clientId = id;
  return settings;
}

}  // namespace sd::mqtt::testing
