#pragma once

namespace plat {

// libxml2's one-time global initialisation. Every user of libxml2 calls this
// before its first parse; nobody calls libxml2's global cleanup, because other
// threads may still be parsing. It also sends the messages libxml2 would
// print to standard error to the log instead.
void ensureXmlInitialized();

}
