#include "EngineThread.h"

#include <mutex>

#include "HeldProcessor.h"

namespace archiver {

namespace {

// How long the thread waits for the next call before it ends.
constexpr DWORD kIdleMs = 1000;

// Made once and kept for the life of the library, so that a caller still
// looking at `done` never finds it closed; only the thread comes and goes.
struct Worker {
  std::mutex lock;
  HANDLE go = CreateEventW(nullptr, FALSE, FALSE, nullptr);   // auto-reset: a job is waiting
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // manual-reset: the job has run
  bool running = false;                                       // a thread is there to take it
  void (*job)(void*) = nullptr;
  void* arg = nullptr;
};

Worker& TheWorker() {
  static Worker* w = new Worker;  // never freed: a thread may still be ending when statics go
  return *w;
}

// On 32-bit x86 a new thread's stack is aligned to 4 bytes only, and the
// engine's SSE code needs 16: the entry point realigns it.
#if defined(__GNUC__) && defined(__i386__)
__attribute__((force_align_arg_pointer))
#endif
DWORD WINAPI WorkerMain(void* module) {
  Worker& w = TheWorker();
  // Where the host holds the Wine server, this thread keeps to the same processor.
  KeepToHeldProcessor(L"SEVENZIP32_ENGINE_CPU");
  for (;;) {
    if (WaitForSingleObject(w.go, kIdleMs) != WAIT_OBJECT_0) {
      std::unique_lock<std::mutex> hold(w.lock);
      // A job handed over while the wait ran out is still taken.
      if (WaitForSingleObject(w.go, 0) != WAIT_OBJECT_0) {
        w.running = false;
        hold.unlock();
        FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
      }
    }
    w.job(w.arg);
    SetEvent(w.done);
  }
}

}  // namespace

HANDLE RunOnEngineThread(void (*job)(void*), void* arg) {
  Worker& w = TheWorker();
  if (!w.go || !w.done) return nullptr;
  std::lock_guard<std::mutex> hold(w.lock);
  if (!w.running) {
    // The thread's code must stay mapped while it runs, whatever the caller
    // unloads: it holds a reference to the library and gives it back as it ends.
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&WorkerMain), &self))
      return nullptr;
    HANDLE thread = CreateThread(nullptr, 0, WorkerMain, self, 0, nullptr);
    if (!thread) {
      FreeLibrary(self);
      return nullptr;
    }
    CloseHandle(thread);
    w.running = true;
  }
  ResetEvent(w.done);
  w.job = job;
  w.arg = arg;
  SetEvent(w.go);
  return w.done;
}

}  // namespace archiver
