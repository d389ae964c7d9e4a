#pragma once

#include <string>

// The address to open: the port is left out exactly when its text is "80".
std::string ServerUrl(const std::string& localAddress, const std::string& portText);

// The address under which this computer serves the port text on the LAN.
std::string LocalServerUrl(const std::string& portText);
