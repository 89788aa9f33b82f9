// Any reply to the 3197's host print request, control bytes included, sent
// without a pause: every byte takes one cell of the 40 by 7 grid in order,
// left to right and row by row, the grid scrolling a row at a time once full,
// so the grid ends holding exactly the reply's tail (no byte lost, none
// invented, none interpreted); the window's frame and borders stay in place
// and nothing is written outside the window.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "modes/demand/host_print_monitor.h"
#include "modes/demand/print_capture.h"
#include "tests/bench/bench.h"

namespace {

constexpr int kGridRows = 7;
constexpr int kGridColumns = 40;

// The grid as a reader of the screen expects it after `reply`.
std::array<std::string, kGridRows> ExpectedGrid(const std::string& reply) {
  std::array<std::string, kGridRows> grid;
  grid.fill(std::string(kGridColumns, ' '));
  int r = 0;
  int c = 0;
  for (char byte : reply) {
    grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = byte;
    if (++c < kGridColumns) continue;
    c = 0;
    if (++r < kGridRows) continue;
    for (int i = 0; i + 1 < kGridRows; ++i) {
      grid[static_cast<std::size_t>(i)] = grid[static_cast<std::size_t>(i + 1)];
    }
    grid[kGridRows - 1] = std::string(kGridColumns, ' ');
    r = kGridRows - 1;
  }
  return grid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 1000) return 0;
  const std::string reply(reinterpret_cast<const char*>(data), size);

  sd::bench::Bench b;
  sd::bench::ScriptedPeer peer;
  peer.At(0.05, reply);
  b.Attach(&peer);
  sd::Screen before;
  bool ended = false;
  b.Run([&](sd::Program& p) {
    p.port.Open(p.state.OpenSpec);
    before = p.screen();
    sd::HostPrintMonitor(p);
    ended = true;
  });
  if (!ended) std::abort();
  const sd::Screen& s = b.screen();

  for (int row = 1; row <= 13; ++row) {
    if (s.Text(row) != before.Text(row) || s.Colours(row) != before.Colours(row)) std::abort();
  }
  const std::string margin(19, ' ');
  if (s.Text(14, 1, 61) != margin + '\xC9' + std::string(40, '\xCD') + '\xBB') std::abort();
  if (s.Text(15, 1, 61) != margin + '\xBA' + sd::CaptureContent(12, "POLLING FOR DATA") + '\xBA')
    std::abort();
  if (s.Text(16, 1, 61) != margin + '\xC7' + std::string(40, '\xC4') + '\xB6') std::abort();
  if (s.Text(24, 1, 61) != margin + '\xC8' + std::string(40, '\xCD') + '\xBC') std::abort();
  const std::array<std::string, kGridRows> grid = ExpectedGrid(reply);
  for (int row = 17; row <= 23; ++row) {
    if (s.Text(row, 1, 20) != margin + '\xBA' || s.At(row, 61).ch != 0xBA) std::abort();
    if (s.Text(row, 21, kGridColumns) != grid[static_cast<std::size_t>(row - 17)]) std::abort();
  }
  for (int row = 14; row <= 24; ++row) {
    if (s.Text(row, 62, 19) != std::string(19, ' ')) std::abort();
    if (s.Colours(row) != std::string(80, 'n')) std::abort();
  }
  return 0;
}
