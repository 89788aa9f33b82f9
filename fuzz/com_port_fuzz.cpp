// Telnet and COM-PORT bytes from a server, in pieces. Two properties:
// - a stream built from the input of data bytes (0xFF doubled), option
//   negotiations, subnegotiations and bare commands, sent after the open is
//   ready: the data bytes come out exactly once, in order, unescaped, and
//   every answer is a negotiation of an option the server itself raised,
//   never more answers for an option than the server sent commands for it,
//   and never a subnegotiation;
// - the raw input from the first byte: no more data out than came in, and
//   the client's bytes are well-formed negotiations plus the line settings
//   at most once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/codecs/com_port_client.h"

namespace {

constexpr unsigned char IAC = 255, SB = 250, SE = 240, DO = 253, WILL = 251;

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

std::string Sub(std::initializer_list<int> payload) {
  std::string out = Bytes({IAC, SB, 44});
  for (int v : payload) out.push_back(static_cast<char>(v));
  return out + Bytes({IAC, SE});
}

// Feeds `stream` in pieces whose sizes come from `sizes`.
void Feed(sd::ComPortClient& client, std::string_view stream, std::string_view sizes,
          std::string& data, std::string& reply) {
  std::size_t i = 0;
  while (!stream.empty()) {
    const std::size_t n =
        sizes.empty() ? 7 : 1 + static_cast<unsigned char>(sizes[i++ % sizes.size()]) % 9;
    client.Receive(stream.substr(0, n), data, reply);
    stream.remove_prefix(std::min(n, stream.size()));
  }
}

// Counts the three-byte negotiations in `reply` per option; aborts on
// anything else, SB included.
std::array<int, 256> Answers(const std::string& reply) {
  std::array<int, 256> count{};
  for (std::size_t i = 0; i < reply.size(); i += 3) {
    if (i + 3 > reply.size() || static_cast<unsigned char>(reply[i]) != IAC ||
        static_cast<unsigned char>(reply[i + 1]) < WILL) {
      std::abort();
    }
    ++count[static_cast<unsigned char>(reply[i + 2])];
  }
  return count;
}

void Structured(std::string_view in) {
  sd::ComPortClient client({9600, 'E', 7, 1});
  client.Start();
  std::string data;
  std::string reply;
  client.Receive(Bytes({IAC, DO, 44}) + Sub({101, 0, 0, 0x25, 0x80}) + Sub({102, 7}) +
                     Sub({103, 3}) + Sub({104, 1}),
                 data, reply);
  if (client.state() != sd::ComPortClient::State::kReady || !data.empty()) std::abort();

  std::string stream;
  std::string expected;
  std::array<int, 256> commands{};
  std::size_t at = 0;
  auto next = [&]() -> unsigned char {
    return at < in.size() ? static_cast<unsigned char>(in[at++]) : 0;
  };
  while (at < in.size() / 2) {
    const unsigned char op = next();
    switch (op % 4) {
      case 0: {
        const char byte = static_cast<char>(next());
        expected.push_back(byte);
        stream.push_back(byte);
        if (static_cast<unsigned char>(byte) == IAC) stream.push_back(byte);
        break;
      }
      case 1: {
        const unsigned char option = next();
        stream += Bytes({IAC, WILL + (op >> 2) % 4, option});
        ++commands[option];
        break;
      }
      case 2: {
        stream += Bytes({IAC, SB, next()});
        for (int n = next() % 8; n > 0; --n) {
          const char byte = static_cast<char>(next());
          stream.push_back(byte);
          if (static_cast<unsigned char>(byte) == IAC) stream.push_back(byte);
        }
        stream += Bytes({IAC, SE});
        break;
      }
      default:
        stream += Bytes({IAC, 241 + (op >> 2) % 9});  // NOP to go-ahead
        break;
    }
  }
  data.clear();
  reply.clear();
  Feed(client, stream, in.substr(at), data, reply);
  if (data != expected) std::abort();
  const std::array<int, 256> answers = Answers(reply);
  for (std::size_t option = 0; option < answers.size(); ++option) {
    if (answers[option] > commands[option]) std::abort();
  }
}

void Raw(std::string_view in) {
  sd::ComPortClient client({9600, 'E', 7, 1});
  client.Start();
  std::string data;
  std::string reply;
  Feed(client, in, in, data, reply);
  if (data.size() > in.size()) std::abort();
  // The settings go out at most once, all seven together; the rest is negotiations.
  const std::string settings = Sub({1, 0, 0, 0x25, 0x80}) + Sub({2, 7}) + Sub({3, 3}) +
                               Sub({4, 1}) + Sub({5, 1}) + Sub({5, 8}) + Sub({5, 11});
  const std::size_t found = reply.find(settings);
  if (found != std::string::npos) {
    reply.erase(found, settings.size());
    if (reply.find(settings) != std::string::npos) std::abort();
  }
  Answers(reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  Structured(in);
  Raw(in);
  return 0;
}
