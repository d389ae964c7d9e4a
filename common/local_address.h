#pragma once

#include <string>

// The IPv4 address under which this computer is reached on the LAN, as dotted-quad text:
// the local end of the route the system would take towards a public address.
// Never fails: "127.0.0.1" when there is no such route.
std::string GetLocalAddress();
