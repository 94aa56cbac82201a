#pragma once

#include <string>

namespace plat {

// This process's name (the program's file name, as the platform's process
// information gives it) and its identifier.
std::string processName();
int processIdentifier();

}
