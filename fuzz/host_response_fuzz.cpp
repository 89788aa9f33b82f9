// Any 3160 responses, of any length and content (CR, LF and NUL aside): the
// weights table shows each response's last 8 characters and the setpoints
// table each one's last 7, exactly, with the label after it, on the rows the
// table owns; nothing above the host demo's window changes, nothing is drawn
// below the table. A response shorter than the field shows whole. A response
// that runs to the longest line taken without its CR is no response: then no
// table, only the time-out message on the window's first row.
//
// The responses are the fuzzer's bytes, a byte below 8 ending one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/centre_text.h"
#include "modes/host/host_exchange.h"
#include "modes/host/read_weights.h"
#include "modes/host/setpoints.h"
#include "tests/bench/bench.h"

namespace {

std::string Request(const std::string& body) {
  return "\x02"
         "2" +
         body + "\r";
}

std::vector<std::string> Responses(const std::uint8_t* data, std::size_t size, std::size_t count) {
  std::vector<std::string> responses(count);
  std::size_t at = 0;
  for (std::size_t i = 0; i < size && at < count; ++i) {
    const char c = static_cast<char>(data[i]);
    if (data[i] < 8) {
      ++at;
    } else if (c != '\r' && c != '\n') {
      responses[at].push_back(c);
    }
  }
  return responses;
}

std::string Last(const std::string& text, std::size_t n) {
  return text.size() > n ? text.substr(text.size() - n) : text;
}

struct Table {
  std::vector<std::string> requests;  // the bodies, one response each
  std::size_t field;                  // characters shown of each response
  int firstValueRow;                  // the row of the first value
  int lastRow;                        // the table's bottom border
};

// Runs `action` against responses to `table`'s requests and checks the rows.
template <typename Action, typename Row>
void Check(const Table& table, const std::vector<std::string>& responses, Action action,
           Row expectedRow) {
  sd::bench::Bench b;
  sd::bench::ScriptedPeer peer;
  for (std::size_t i = 0; i < table.requests.size(); ++i) {
    peer.OnRequest(table.requests[i], responses[i] + "\r", 0.01);
  }
  b.Attach(&peer);
  sd::Screen before;
  bool ended = false;
  b.Run([&](sd::Program& p) {
    p.port.Open(p.state.OpenSpec);
    before = p.screen();
    action(p);
    ended = true;
  });
  if (!ended) std::abort();
  const sd::Screen& s = b.screen();
  for (int row = 1; row <= 15; ++row) {
    if (s.Text(row) != before.Text(row)) std::abort();
  }
  bool answered = true;
  for (std::size_t i = 0; i < table.requests.size(); ++i) {
    answered = answered && responses[i].size() < sd::kHostResponseLimit;
  }
  if (!answered) {
    std::string timeOut = sd::CentreText(sd::kHostTimeOutMessage);
    timeOut.resize(80, ' ');
    if (s.Text(16) != timeOut) std::abort();
    for (int row = 17; row <= 24; ++row) {
      if (s.Text(row) != std::string(80, ' ')) std::abort();
    }
    return;
  }
  for (std::size_t i = 0; i < table.requests.size(); ++i) {
    const int row = table.firstValueRow + static_cast<int>(i);
    const std::string want = sd::CentreText(expectedRow(i, Last(responses[i], table.field)));
    if (s.Text(row, 1, static_cast<int>(want.size())) != want) std::abort();
  }
  for (int row = table.lastRow + 1; row <= 24; ++row) {
    if (s.Text(row) != std::string(80, ' ')) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 400) return 0;
  const std::vector<std::string> responses = Responses(data, size, 7);
  const sd::ProgramState defaults;

  const Table weights{{Request("UC"), Request("UD"), Request("UE")}, 8, 17, 20};
  Check(
      weights, responses, [](sd::Program& p) { sd::ReadWeights(p); },
      [&](std::size_t i, const std::string& value) {
        return "\xBA " + value + defaults.WeightLabels[i + 1] + " \xBA";
      });

  const std::vector<std::string> setpoints(responses.begin() + 3, responses.end());
  const Table table{
      {Request("UL") + "\r", Request("UM") + "\r", Request("UN") + "\r", Request("UO") + "\r"},
      7,
      19,
      23};
  Check(
      table, setpoints, [](sd::Program& p) { sd::ReadAllSetpoints(p); },
      [](std::size_t i, const std::string& value) {
        return "\xBA Setpoint #" + std::string(1, static_cast<char>('1' + i)) + " = " + value +
               " \xBA";
      });
  return 0;
}
