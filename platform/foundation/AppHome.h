#pragma once

#include <string>

namespace ns {

// The folder under which the application keeps everything it writes (documents, caches,
// temporary files, preferences). QUORLO_HOME, else ~/.local/share/quorlo; tests set a fresh one.
std::string applicationHome();
void setApplicationHome(const std::string& path);

}  // namespace ns
