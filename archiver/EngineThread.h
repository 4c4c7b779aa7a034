// The thread the engine works on, so that the caller's thread keeps its
// windows painted. Made with the first call of a batch and kept, asleep,
// until no call has come for a second: under Wine a new thread for every
// call cost about a millisecond, a hand-over to a waiting one a tenth of that.
// While it lives it holds the library loaded; it lets go when it ends.
// Windows only.
#pragma once
#include <windows.h>

namespace archiver {

// Runs job(arg) on the engine's thread and returns at once with an event
// that is set once the job has run; null when no thread can be had. One job
// at a time: the caller waits for that event before it hands over the next.
HANDLE RunOnEngineThread(void (*job)(void*), void* arg);

}  // namespace archiver
