// scaledemo: start-up of the real program on a terminal.
#include <cstdio>
#include <string>
#include <vector>

#include "shell/options.h"

int main(int argc, char** argv) {
  sd::Options options;
  std::string error;
  if (!sd::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "scaledemo: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(sd::UsageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("scaledemo %s\n", SCALEDEMO_VERSION);
    return 0;
  }
  std::fprintf(stderr, "scaledemo: the terminal front end is not built yet\n");
  return 1;
}
