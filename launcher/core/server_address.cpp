#include "server_address.h"

#include "local_address.h"

std::string ServerUrl(const std::string& localAddress, const std::string& portText)
{
    if (portText == "80") {
        return "http://" + localAddress;
    }
    return "http://" + localAddress + ':' + portText;
}

std::string LocalServerUrl(const std::string& portText)
{
    return ServerUrl(GetLocalAddress(), portText);
}
