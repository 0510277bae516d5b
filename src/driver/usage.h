// What `hapfine --help` and `hapfine --version` print.
#pragma once

#include <string>

namespace hapfine {

std::string usage_text();
std::string version_text();

}  // namespace hapfine
