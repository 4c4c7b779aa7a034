// What the deletion rule costs a folder job with deletion on: the same job
// (the library's call, then a direct deletion) on three folders made alike:
// with the rule; with the same direct deletion but no listing before, no
// comparison and no look at the archive; with the shell's plain delete that
// Morvel used before.
//   driver <7-ZIP32.DLL> <folder: rule> <folder: no check> <folder: shell>   (Windows paths)
// Prints one line per variant: listing before, library call, deletion (with
// the listing after, the comparison and the archive's check), total, in ms.
#include <windows.h>

#include <chrono>
#include <optional>
#include <cstdio>
#include <string>

#include "Component.h"
#include "DeleteWhatIsArchived.h"
#include "Shoperation.h"
#include "StringList.h"

namespace {

using SevenZipFunction = int(WINAPI*)(HWND, LPCSTR, LPSTR, DWORD);
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

std::string Utf8(const std::wstring& s) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.c_str(), -1, out.data(), n, nullptr, nullptr);
  out.pop_back();
  return out;
}

class Owner : public TComponent {
 public:
  Owner() : TComponent(nullptr) {}
  HWND WindowHandle() override { return nullptr; }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 2;
  const HMODULE library = LoadLibraryW(argv[1]);
  if (!library) return 3;
  const auto setUnicode = reinterpret_cast<BOOL(WINAPI*)(BOOL)>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, "SevenZipSetUnicodeMode")));
  const auto sevenZip =
      reinterpret_cast<SevenZipFunction>(reinterpret_cast<void (*)()>(GetProcAddress(library, "SevenZip")));
  if (!setUnicode || !sevenZip) return 4;
  setUnicode(TRUE);
  Owner owner;
  TSHOperation shop(&owner);
  static char output[65536];

  static const char* const names[] = {"rule", "nocheck", "shell"};
  for (int variant = 0; variant < 3; ++variant) {
    const bool rule = variant == 0;
    const std::wstring folder = argv[2 + variant], archive = folder + L".zip";
    const std::string command =
        "a -tzip -mx=9 -mfb=64 -mpass=4 -r \"" + Utf8(archive) + "\" \"" + Utf8(folder) + "\\\" *";
    const auto t0 = Clock::now();
    std::optional<DeleteWhatIsArchived> deletion;
    if (rule) deletion.emplace(folder, archive, true, false);
    const auto t1 = Clock::now();
    const int code = sevenZip(nullptr, command.c_str(), output, 0xFFFF);
    const auto t2 = Clock::now();
    std::wstring kept;
    if (rule)
      kept = deletion->Apply(DeleteMode::DeleteDirectly, shop);
    else if (variant == 1)
      kept = DeleteItem(folder, DeleteMode::DeleteDirectly, shop);
    else
      shop.DeleteNoUndo(TStringList{folder});
    const auto t3 = Clock::now();
    const bool gone = GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
    std::printf("%s code=%d gone=%d before=%.1f library=%.1f deletion=%.1f total=%.1f%s%s\n",
                names[variant], code, gone ? 1 : 0, Ms(t0, t1), Ms(t1, t2), Ms(t2, t3), Ms(t0, t3),
                kept.empty() ? "" : " kept=", Utf8(kept).c_str());
  }
  FreeLibrary(library);
  return 0;
}
