#pragma once

#include <functional>

#include "support/FaultyFileSystem.h"

namespace quenvale::test {

// Work done through a file system that a test kills part way, as a crash or kill -9 would.

// The file-system calls `body` makes (every operation but close), counted in this process.
int callsOf(const std::function<void(FileSystem&)>& body);

// Runs `body` in a forked child whose file system kills it (SIGKILL) right before its `nth` call;
// true when the child was killed there, false when it finished first. Whatever `body` throws ends
// the child quietly: the parent looks only at the disk.
bool killedBeforeCall(int nth, const std::function<void(FileSystem&)>& body);
// The same, killed right before the `nth` call of `operation`.
bool killedBefore(FileSystem::Operation operation, int nth, const std::function<void(FileSystem&)>& body);

}  // namespace quenvale::test
