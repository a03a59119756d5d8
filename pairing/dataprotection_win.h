#pragma once

// The user-scope data protection of Windows, in plain C++ so that the file
// behind it needs nothing but Win32.

#include <vector>

namespace rdwin {

bool protectForUser(const std::vector<unsigned char> &clear, std::vector<unsigned char> &sealed);
bool unprotectForUser(const std::vector<unsigned char> &sealed, std::vector<unsigned char> &clear);
void wipe(std::vector<unsigned char> &bytes);

} // namespace rdwin
