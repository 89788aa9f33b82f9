// `scaledemo read ...`: the composition root of the read command, which
// wires the platform's port, clock and signals, and the simulator for
// --simulate, to the command. Returns the exit status.
#pragma once

#include <string>
#include <vector>

namespace sd::read {

// `args` are the arguments after "read".
int ReadMain(const std::vector<std::string>& args);

}  // namespace sd::read
