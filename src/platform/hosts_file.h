// HostsFileLists: whether the system finds a host name in its own hosts file
// before it would ask a name server, so that looking it up is instant: the
// hosts file names it and the name service switch reads that file first.
// Any other name may wait on a name server. A file that cannot be read, or
// is too large to read here, counts as not listing the name.
#pragma once

#include <string_view>

#include "platform/system.h"

namespace sd::platform {

bool HostsFileLists(System& sys, std::string_view host,
                    const char* switchPath = "/etc/nsswitch.conf",
                    const char* hostsPath = "/etc/hosts");

}  // namespace sd::platform
