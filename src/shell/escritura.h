// What the shell's file writers share: the text of a system error, and a whole write to a
// descriptor.
#pragma once

#include <string>
#include <string_view>

namespace corvan::shell {

// "QUE: strerror (os error N)".
std::string error_os(const std::string& que, int err);

// Writes all of `datos` to `fd`, retrying after interruptions; false with errno set on failure.
bool escribir_todo(int fd, std::string_view datos);

}  // namespace corvan::shell
