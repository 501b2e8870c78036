#pragma once

namespace quenvale::test {

// The audio tests run each audition in a process of its own, started from this binary with this
// flag: the sound server a process first reaches is the one it keeps, and each test wants its own.
//
//   QuenvalePlatformQtTests --audition-child <recording> <from> <to> [kept ranges as lower:upper ...]
//
// It auditions the recording through the Qt output with a PreviewPlayer on monitor pair(0, 1),
// prints "playing" once the sound has started, and at the end one line "problem=<text>" (empty
// without one), "played=<0|1>" and "frame=<cursor>". The exit code is 0, or 2 when the audition
// did not end within a minute.
inline constexpr const char* auditionChildFlag = "--audition-child";

int runAuditionChild(int argc, char** argv);

}  // namespace quenvale::test
