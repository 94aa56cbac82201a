/*
 * Returns URL text without its query.
 */
#include "src/social/oauthconsumer/OcBaseAdditions.hpp"

namespace OcBaseAdditions {

std::string URLStringWithoutQuery(const plat::URL& url)
{
    const std::string& text = url.absoluteString();
    // With no '?', find gives npos and substr keeps the whole text.
    return text.substr(0, text.find('?'));
}

}
