#pragma once

#include <string>
#include <string_view>

// The address a browser opens: "http://" + host, then ":" + port unless the port's text is
// "80", the one port an address may leave out.
std::string WebAddress(std::string_view host, std::string_view portText);
