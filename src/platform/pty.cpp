/*
 * Opens the master end, which also fills in the slave's path, or throws errno.
 */
#include "platform/pty.h"

#include <cerrno>
#include <system_error>

namespace sd::platform {

Pty::Pty(System& sys) : master_(sys, sys.OpenPseudoTerminal(slavePath_)) {
  if (!master_.valid()) throw std::system_error(errno, std::generic_category(), "posix_openpt");
}

}  // namespace sd::platform
