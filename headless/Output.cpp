#include "Output.h"

#include <windows.h>

#include "BatchText.h"
#include "WideText.h"

namespace headless {

namespace {

// The text is escaped already: one line stays one line.
void Write(const std::u16string& text) {
  const std::wstring line = W(text) + L"\n";
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), bytes.data(), size, nullptr, nullptr);
  // One write per line: whoever follows the file sees whole lines.
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

void PrintLine(const std::wstring& text) { Write(Escaped(U16(text))); }
void PrintProgress(const std::wstring& text) { Write(u"\x01" + Escaped(U16(text))); }
void PrintNote(const std::wstring& text) { Write(u"\x02" + NoteText(U16(text))); }

}  // namespace headless
