// A thread that keeps to the processor an environment variable names (a
// decimal number), when the variable is set and names one of the process's.
// Under Wine every window, file and message call of a thread is a request to
// the Wine server; Morvel's launcher holds that server on one processor and
// names it to the threads that make most of those requests (Morvel's own, the
// headless runner's, the archiver library's engine thread), so that no request
// has to wake another processor. Unset, nothing changes. Windows only.
#pragma once
#include <windows.h>

inline void KeepToHeldProcessor(const wchar_t* variable) {
  wchar_t text[8] = {};
  const DWORD n = GetEnvironmentVariableW(variable, text, 8);
  if (n == 0 || n >= 8) return;
  unsigned cpu = 0;
  for (DWORD i = 0; i < n; ++i) {
    if (text[i] < L'0' || text[i] > L'9') return;
    cpu = cpu * 10 + static_cast<unsigned>(text[i] - L'0');
  }
  DWORD_PTR process = 0, system = 0;
  if (cpu >= sizeof(DWORD_PTR) * 8 || !GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return;
  const DWORD_PTR mask = DWORD_PTR(1) << cpu;
  if (process & mask) SetThreadAffinityMask(GetCurrentThread(), mask);
}
