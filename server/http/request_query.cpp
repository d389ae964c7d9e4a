/*
 * Walks the query's parts between "&" and compares each name, undecoded, with the wanted one.
 */
#include "http/request_query.h"

bool HasQueryParameter(std::string_view rawTarget, std::string_view name)
{
    const std::size_t question = rawTarget.find('?');
    if (question == std::string_view::npos) {
        return false;
    }
    std::string_view query = rawTarget.substr(question + 1);
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        if (part.substr(0, part.find('=')) == name) {
            return true;
        }
        // Must come before remove_prefix: npos + 1 wraps to 0, and the loop would never end.
        if (amp == std::string_view::npos) {
            return false;
        }
        query.remove_prefix(amp + 1);
    }
}
