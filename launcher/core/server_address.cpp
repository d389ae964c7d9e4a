/*
 * Builds the server's web address, either for a given host or for the one GetLocalAddress returns.
 */
#include "launcher/core/server_address.h"

#include "common/local_address.h"
#include "common/web_address.h"

std::string ServerUrl(const std::string& localAddress, const std::string& portText)
{
    return WebAddress(localAddress, portText);
}

std::string LocalServerUrl(const std::string& portText)
{
    return ServerUrl(GetLocalAddress(), portText);
}
