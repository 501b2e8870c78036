#pragma once

#include <functional>
#include <string>

namespace quenvale::test {

// The message of the QuenvaleError that `run` throws, or "" when it returns; other errors pass.
std::string errorMessage(const std::function<void()>& run);

}  // namespace quenvale::test
