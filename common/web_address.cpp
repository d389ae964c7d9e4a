/*
 * Builds the address from text alone, so port "080" is still written out.
 */
#include "common/web_address.h"

std::string WebAddress(std::string_view host, std::string_view portText)
{
    std::string address = "http://";
    address += host;
    if (portText != "80") {
        address += ':';
        address += portText;
    }
    return address;
}
