#include "ReasonWindow.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "Files.h"
#include "WindowClass.h"

namespace archiver {

namespace {

const wchar_t kClass[] = L"Morvel7z32Reasons";
const wchar_t kPostClass[] = L"Morvel7z32ReasonsPost";
const wchar_t kTitle[] = L"7-ZIP32.DLL - 失敗の理由";
enum { kTextId = 100, kCloseId = IDCANCEL };
constexpr int kMargin = 10, kButtonW = 100, kButtonH = 28;
constexpr UINT kAddEntry = WM_APP + 1;
// The caller reads the window when its call has returned, so a report waits
// for its entry to be shown; but never for long, whatever the window's thread meets.
constexpr DWORD kShownWithinMs = 10000;

// One report on its way to the window's thread.
struct Entry {
  std::wstring text;
  HANDLE shown = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Entry() {
    if (shown) CloseHandle(shown);
  }
};

// Touched on the window's thread only.
HWND g_window = nullptr;
HFONT g_font = nullptr;

void Layout(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  const int w = r.right, h = r.bottom;
  MoveWindow(GetDlgItem(hwnd, kTextId), kMargin, kMargin, w - 2 * kMargin, h - 3 * kMargin - kButtonH, TRUE);
  MoveWindow(GetDlgItem(hwnd, kCloseId), w - kMargin - kButtonW, h - kMargin - kButtonH, kButtonW, kButtonH, TRUE);
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      Layout(hwnd);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wp) == kCloseId) {
        DestroyWindow(hwnd);
        return 0;
      }
      break;
    case WM_DESTROY:
      if (hwnd == g_window) g_window = nullptr;
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND Make() {
  RegisterWindowClass(kClass, Proc);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int w = 560, h = 360;
  HWND hwnd = CreateWindowExW(WS_EX_APPWINDOW, kClass, kTitle, WS_OVERLAPPEDWINDOW,
                              work.left + (work.right - work.left - w) / 2, work.top + (work.bottom - work.top - h) / 2,
                              w, h, nullptr, nullptr, LibraryInstance(), nullptr);
  if (!hwnd) return nullptr;
  if (!g_font) g_font = MessageFont();
  HWND text = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                                  ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_TABSTOP,
                              0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(kTextId), LibraryInstance(), nullptr);
  HWND close = CreateWindowExW(0, L"BUTTON", L"閉じる", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0,
                               0, hwnd, reinterpret_cast<HMENU>(kCloseId), LibraryInstance(), nullptr);
  SendMessageW(text, EM_SETLIMITTEXT, 0, 0);  // a long batch can fail many times
  for (HWND c : {text, close})
    if (c && g_font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(g_font), FALSE);
  Layout(hwnd);
  // Shown without taking the focus: the user may be working elsewhere.
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  return hwnd;
}

void Append(const std::wstring& entry) {
  if (!g_window) g_window = Make();
  if (!g_window) return;
  HWND text = GetDlgItem(g_window, kTextId);
  const int length = GetWindowTextLengthW(text);
  SendMessageW(text, EM_SETSEL, length, length);
  SendMessageW(text, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(entry.c_str()));
  SendMessageW(text, EM_SCROLLCARET, 0, 0);
}

// Receives the reports. A window rather than the thread's queue: a thread
// message is lost while a modal loop runs, as when the user drags the window.
LRESULT CALLBACK PostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kAddEntry) return DefWindowProcW(hwnd, msg, wp, lp);
  std::unique_ptr<std::shared_ptr<Entry>> entry(reinterpret_cast<std::shared_ptr<Entry>*>(lp));
  Append((*entry)->text);
  SetEvent((*entry)->shown);
  return 0;
}

struct Start {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<HWND> post{nullptr};
  ~Start() {
    if (ready) CloseHandle(ready);
  }
};

DWORD WINAPI WindowThread(void* p) {
  auto start = *static_cast<std::shared_ptr<Start>*>(p);
  delete static_cast<std::shared_ptr<Start>*>(p);
  RegisterWindowClass(kPostClass, PostProc);
  start->post = CreateWindowExW(0, kPostClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, LibraryInstance(), nullptr);
  const bool made = start->post != nullptr;
  SetEvent(start->ready);
  if (!made) return 0;
  start.reset();
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (g_window && IsDialogMessageW(g_window, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return 0;
}

// The window lives on a thread of the library's own, started with the first
// report: a caller's thread may never answer messages again (it waits for
// its turn, or for the other threads), and a window made on it would freeze,
// block the report that sends to it, and vanish when that thread ends.
HWND PostWindow() {
  static std::mutex lock;
  static HWND post = nullptr;
  std::lock_guard<std::mutex> hold(lock);
  if (post) return post;
  // The thread runs for as long as the process: its code must stay mapped
  // after the caller's FreeLibrary.
  HMODULE pinned = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&Proc), &pinned);
  auto start = std::make_shared<Start>();
  if (!start->ready) return nullptr;
  auto* handed = new std::shared_ptr<Start>(start);
  HANDLE thread = CreateThread(nullptr, 0, WindowThread, handed, 0, nullptr);
  if (!thread) {
    delete handed;
    return nullptr;
  }
  CloseHandle(thread);
  WaitForSingleObject(start->ready, kShownWithinMs);
  post = start->post;  // null when the thread could make no window: tried again next time
  return post;
}

std::wstring WindowsLines(const std::wstring& text) {
  std::wstring r;
  for (wchar_t c : text) {
    if (c == L'\r') continue;
    if (c == L'\n') r += L'\r';
    r += c;
  }
  return r;
}

}  // namespace

void ReportFailure(const std::wstring& heading, const std::wstring& summary, const std::string& details) {
  HWND post = PostWindow();
  if (!post) return;
  std::wstring entry = L"■ " + heading + L"\n" + summary + L"\n";
  std::wstring words = Wide(details);
  size_t start = 0;
  while (start < words.size()) {
    size_t end = words.find(L'\n', start);
    if (end == std::wstring::npos) end = words.size();
    entry += L"    " + words.substr(start, end - start) + L"\n";
    start = end + 1;
  }
  entry += L"\n";
  auto e = std::make_shared<Entry>();
  e->text = WindowsLines(entry);
  auto* posted = new std::shared_ptr<Entry>(e);
  if (!PostMessageW(post, kAddEntry, 0, reinterpret_cast<LPARAM>(posted))) {
    delete posted;
    return;
  }
  if (e->shown) WaitForSingleObject(e->shown, kShownWithinMs);
}

}  // namespace archiver
