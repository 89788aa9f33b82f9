// `scaledemo detect ...`: the composition root of the detect command, which
// wires the platform's port, clock and signals to the search. Returns the
// exit status.
#pragma once

#include <string>
#include <vector>

namespace sd::read {

// `args` are the arguments after "detect".
int DetectMain(const std::vector<std::string>& args);

}  // namespace sd::read
