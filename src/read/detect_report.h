// What `scaledemo detect` tells: a short table of what each listen gave, the
// settings found as --line takes them, the messages for nothing received and
// for no clear candidate, and the whole search as one JSON object.
#pragma once

#include <string>

#include "port/serial_device.h"
#include "read/detect_search.h"

namespace sd::read {

// "4800,O,7,1", as --line takes it.
std::string LineText(const LineSettings& line);

// The table: one row a listen with its best reading, then what was found or
// why nothing was, a line each, every line ended by "\n".
std::string DetectTable(const DetectResult& result);

// The one line for stderr when nothing was found (empty when something was).
std::string DetectFailure(const DetectResult& result);

// The search as one JSON object on one line: the outcome, the settings found
// (null when none), the best candidates, and every listen with each format's
// evidence.
std::string DetectJson(const DetectResult& result);

}  // namespace sd::read
