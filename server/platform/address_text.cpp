#include "platform/network.h"

#include <cstddef>

namespace {

// Dotted text of an IPv4 address, written here: inet_ntop does it with sprintf, whose frame
// alone takes every connection thread a page deeper into its stack.
std::string DottedQuad(const unsigned char* bytes)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            text += '.';
        }
        text += std::to_string(bytes[i]);
    }
    return text;
}

// An IPv4 address in IPv6 form (::ffff:a.b.c.d), as a dual-stack socket gives IPv4 clients.
bool IsMappedIpv4(const IpAddress& address)
{
    for (std::size_t i = 0; i < 10; ++i) {
        if (address.bytes[i] != 0) {
            return false;
        }
    }
    return address.bytes[10] == 0xFF && address.bytes[11] == 0xFF;
}

}  // namespace

std::string AddressText(const sockaddr* address)
{
    const IpAddress ip = IpAddressOf(address);
    switch (ip.family) {
    case IpAddress::Family::v4:
        return DottedQuad(ip.bytes.data());
    case IpAddress::Family::v6:
        return IsMappedIpv4(ip) ? DottedQuad(ip.bytes.data() + 12) : Ipv6Text(ip);
    case IpAddress::Family::none:
        break;
    }
    return "";
}
