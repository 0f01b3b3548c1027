// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "headless_exec.h"

#include <array>
#include <climits>
#include <string>
#include <unistd.h>

namespace hydravelon
{

void ReplaceWithHeadlessProgram(char** argv)
{
    std::array<char, PATH_MAX> self {};
    // readlink() does not end the name with a zero byte, so only `length` bytes are taken.
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0)
        return;
    const std::string program(self.data(), static_cast<std::size_t>(length));
    // The folder keeps its trailing slash, so each place is joined straight onto it.
    const std::string folder = program.substr(0, program.rfind('/') + 1);
    for (const char* place : { "hydravelon-headless", HYDRAVELON_HEADLESS_INSTALLED }) {
        const std::string path = folder + place;
        // execv() returns only when it fails, and the next place is then tried.
        if (::access(path.c_str(), X_OK) == 0)
            ::execv(path.c_str(), argv);
    }
}

} // namespace hydravelon
