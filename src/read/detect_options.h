// The command line of `scaledemo detect PORT [OPTION]...`.
#pragma once

#include <string>
#include <vector>

#include "read/detect_search.h"

namespace sd::read {

struct DetectCommand {
  std::string port;
  DetectOptions search;
  bool json = false;
  bool help = false;
  bool addressGiven = false;
};

// False with a one-line `error` for a command line that is refused.
bool ParseDetectOptions(const std::vector<std::string>& args, DetectCommand& command,
                        std::string& error);
std::string DetectUsageText();

}  // namespace sd::read
