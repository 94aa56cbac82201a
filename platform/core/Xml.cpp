#include "platform/core/Xml.hpp"

#include <libxml/parser.h>

#include <mutex>

namespace plat {

void ensureXmlInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

}
