#include "SystemCalls.h"

#include <mutex>

namespace {

bool UnderWine() {
  static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

std::mutex g_affinityLock;
bool g_affinityKnown = false;
DWORD_PTR g_processMask = 0, g_systemMask = 0;

}  // namespace

extern "C" BOOL WINAPI Engine_GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
  if (!UnderWine()) return GetFileInformationByHandle(file, info);
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  // The volume's serial number and the file's index serve the engine only to
  // find a file's other hard links: a file that has some gets the full answer.
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) || standard.NumberOfLinks > 1)
    return GetFileInformationByHandle(file, info);
  const auto time = [](const LARGE_INTEGER& t) {
    FILETIME f;
    f.dwLowDateTime = static_cast<DWORD>(t.QuadPart);
    f.dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(t.QuadPart) >> 32);
    return f;
  };
  *info = BY_HANDLE_FILE_INFORMATION{};
  info->dwFileAttributes = basic.FileAttributes;
  info->ftCreationTime = time(basic.CreationTime);
  info->ftLastAccessTime = time(basic.LastAccessTime);
  info->ftLastWriteTime = time(basic.LastWriteTime);
  info->nFileSizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(standard.EndOfFile.QuadPart) >> 32);
  info->nFileSizeLow = static_cast<DWORD>(standard.EndOfFile.QuadPart);
  info->nNumberOfLinks = standard.NumberOfLinks;
  return TRUE;
}

extern "C" BOOL WINAPI Engine_GetProcessAffinityMask(HANDLE process, PDWORD_PTR processMask, PDWORD_PTR systemMask) {
  if (process != GetCurrentProcess()) return GetProcessAffinityMask(process, processMask, systemMask);
  std::lock_guard<std::mutex> hold(g_affinityLock);
  if (!g_affinityKnown) {
    if (!GetProcessAffinityMask(process, &g_processMask, &g_systemMask)) return FALSE;
    g_affinityKnown = true;
  }
  *processMask = g_processMask;
  *systemMask = g_systemMask;
  return TRUE;
}

// The engine's headers declare the two as imported from a DLL, so its code
// calls through the pointers an import would fill in: here they are.
#if defined(__i386__)
#define IMPORT_POINTER(name, bytes) asm("__imp__" #name "@" #bytes)
#else
#define IMPORT_POINTER(name, bytes) asm("__imp_" #name)
#endif
extern "C" {
extern BOOL(WINAPI* const engineFileInformation)(HANDLE, LPBY_HANDLE_FILE_INFORMATION)
    IMPORT_POINTER(Engine_GetFileInformationByHandle, 8);
BOOL(WINAPI* const engineFileInformation)(HANDLE, LPBY_HANDLE_FILE_INFORMATION) = Engine_GetFileInformationByHandle;
extern BOOL(WINAPI* const engineAffinity)(HANDLE, PDWORD_PTR, PDWORD_PTR) IMPORT_POINTER(Engine_GetProcessAffinityMask, 12);
BOOL(WINAPI* const engineAffinity)(HANDLE, PDWORD_PTR, PDWORD_PTR) = Engine_GetProcessAffinityMask;
}

namespace archiver {

void NewEngineCall() {
  std::lock_guard<std::mutex> hold(g_affinityLock);
  g_affinityKnown = false;
}

}  // namespace archiver
