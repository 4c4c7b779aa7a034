#include "DeleteWhatIsArchived.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "PathText.h"
#include "Shoperation.h"
#include "StringList.h"
#include "Utf8.h"
#include "WideText.h"
#include "ZipDirectory.h"

namespace {

using Item = DeleteWhatIsArchived::Item;

struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;
struct FindCloser {
  void operator()(HANDLE h) const { FindClose(h); }
};

UniqueHandle Open(const std::wstring& path, DWORD access, DWORD share, DWORD flags = 0) {
  HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
  return UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

ULONGLONG Join(DWORD high, DWORD low) { return (ULONGLONG{high} << 32) | low; }

Item ItemOf(const std::wstring& relative, const WIN32_FIND_DATAW& d) {
  return {relative, d.dwFileAttributes, Join(d.nFileSizeHigh, d.nFileSizeLow),
          Join(d.ftLastWriteTime.dwHighDateTime, d.ftLastWriteTime.dwLowDateTime)};
}

bool IsLink(const Item& i) { return (i.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool IsFolder(const Item& i) { return (i.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

std::wstring Shown(const Item& i, const std::wstring& root) {
  return i.relative.empty() ? W(NamePart(U16(root))) : i.relative;
}

// The tree under root as the file system lists it, the root first, parents
// before their children. Links are listed, never entered: what they lead to
// is not the source's. False when a folder inside cannot be listed.
bool Walk(const std::wstring& root, std::vector<Item>& items, std::wstring& why) {
  items.clear();
  WIN32_FIND_DATAW d;
  {
    const std::unique_ptr<void, FindCloser> find(FindFirstFileExW(root.c_str(), FindExInfoBasic, &d,
                                                                  FindExSearchNameMatch, nullptr, 0));
    if (find.get() == INVALID_HANDLE_VALUE) {
      why = L"it could not be found";
      return false;
    }
  }
  items.push_back(ItemOf(L"", d));
  for (size_t next = 0; next < items.size(); ++next) {
    const Item folder = items[next];
    if (!IsFolder(folder) || IsLink(folder)) continue;
    const std::wstring prefix = folder.relative.empty() ? L"" : folder.relative + L"\\";
    HANDLE raw = FindFirstFileExW((root + L"\\" + prefix + L"*").c_str(), FindExInfoBasic, &d, FindExSearchNameMatch,
                                  nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (raw == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_NOT_FOUND) continue;
      why = L"its folder " + Shown(folder, root) + L" could not be read";
      return false;
    }
    const std::unique_ptr<void, FindCloser> find(raw);
    do {
      if (wcscmp(d.cFileName, L".") == 0 || wcscmp(d.cFileName, L"..") == 0) continue;
      items.push_back(ItemOf(prefix + d.cFileName, d));
    } while (FindNextFileW(raw, &d));
  }
  return true;
}

// Two listings of one tree agree when the same names are there with the same
// kinds, and every file has its size and last-write time. A folder's own time
// follows its entries, which the names already cover.
bool SameTree(std::vector<Item> a, std::vector<Item> b) {
  const auto byName = [](const Item& x, const Item& y) { return x.relative < y.relative; };
  std::sort(a.begin(), a.end(), byName);
  std::sort(b.begin(), b.end(), byName);
  constexpr DWORD kind = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const Item& x, const Item& y) {
    if (x.relative != y.relative || (x.attributes & kind) != (y.attributes & kind)) return false;
    return IsFolder(x) || (x.size == y.size && x.written == y.written);
  });
}

std::optional<std::vector<ZipEntry>> ReadEntries(const std::wstring& archive) {
  const auto file = Open(archive, GENERIC_READ, FILE_SHARE_READ);
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.get(), &size)) return std::nullopt;
  return ReadZipDirectory(static_cast<uint64_t>(size.QuadPart), [&](uint64_t offset, size_t n, std::string& out) {
    out.assign(n, '\0');
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN)) return false;
    size_t got = 0;
    while (got < n) {
      DWORD chunk = 0;
      const DWORD want = static_cast<DWORD>(std::min<size_t>(n - got, 1u << 20));
      if (!ReadFile(file.get(), out.data() + got, want, &chunk, nullptr) || chunk == 0) return false;
      got += chunk;
    }
    return true;
  });
}

std::wstring EntryText(const ZipEntry& e) {
  const UINT codePage = e.utf8 ? CP_UTF8 : CP_OEMCP;
  const int n = MultiByteToWideChar(codePage, 0, e.name.data(), static_cast<int>(e.name.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(codePage, 0, e.name.data(), static_cast<int>(e.name.size()), out.data(), n);
  return out;
}

bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The upper-case form that CompareStringOrdinal's ignore-case compares.
std::wstring Folded(std::wstring s) {
  if (!s.empty()) CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

std::optional<uint32_t> FileCrc(const std::wstring& path) {
  const auto file = Open(path, GENERIC_READ, FILE_SHARE_READ, FILE_FLAG_SEQUENTIAL_SCAN);
  if (!file) return std::nullopt;
  std::vector<char> buffer(1 << 16);
  uint32_t crc = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return std::nullopt;
    if (got == 0) return crc;
    crc = ZipCrc(crc, buffer.data(), got);
  }
}

// A name that stands for its item: not empty, not "." or "..", no wildcard.
bool ProperName(const std::wstring& name) {
  return !name.empty() && name.find_first_not_of(L". ") != std::wstring::npos &&
         name.find_first_of(L"*?") == std::wstring::npos;
}

// Asked of the shell only for a full path that ends in the item's own name:
// it expands wildcards and would take a root or a parent reference for a tree.
bool ShellMayTake(const std::wstring& path, const std::wstring& full) {
  if (!ProperName(W(NamePart(U16(path)))) || full.empty() || !ProperName(W(NamePart(U16(full))))) return false;
  if (full.rfind(L"\\\\", 0) == 0 && std::count(full.begin(), full.end(), L'\\') < 4) return false;  // \\server\share
  return full.size() < MAX_PATH;  // the shell's delete works in buffers of that size
}

// Deletes the listed items, files first and each only while it is as listed,
// then the folders that are left empty, deepest first. A file that changed,
// or one that appeared since the listing, keeps itself and its folders.
std::wstring RemoveListed(const std::wstring& root, const std::vector<Item>& items) {
  std::wstring kept;
  const auto full = [&](const Item& i) { return i.relative.empty() ? root : root + L"\\" + i.relative; };
  for (const Item& i : items) {
    if (IsFolder(i)) continue;
    const std::wstring path = full(i);
    if (i.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM))
      SetFileAttributesW(path.c_str(), i.attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
    // No one else may hold it while we look and delete: the look is then the truth.
    const auto file = Open(path, DELETE | FILE_READ_ATTRIBUTES, 0, FILE_FLAG_OPEN_REPARSE_POINT);
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_DISPOSITION_INFO gone{TRUE};
    const bool same = file && GetFileInformationByHandle(file.get(), &info) &&
                      Join(info.nFileSizeHigh, info.nFileSizeLow) == i.size &&
                      Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime) == i.written;
    if (!same || !SetFileInformationByHandle(file.get(), FileDispositionInfo, &gone, sizeof gone)) {
      if (kept.empty()) kept = L"kept in part: " + Shown(i, root) + (same ? L" could not be deleted" : L" changed");
      if (i.attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), i.attributes);
    }
  }
  for (auto i = items.rbegin(); i != items.rend(); ++i) {
    if (!IsFolder(*i)) continue;
    const std::wstring path = full(*i);
    if (i->attributes & FILE_ATTRIBUTE_READONLY)
      SetFileAttributesW(path.c_str(), i->attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!RemoveDirectoryW(path.c_str()) && kept.empty())
      kept = L"kept in part: the folder " + Shown(*i, root) + L" did not become empty";
  }
  return kept;
}

std::wstring FirstLink(const std::vector<Item>& items, const std::wstring& root) {
  for (const Item& i : items)
    if (IsLink(i)) return Shown(i, root);
  return {};
}

std::wstring ToTheBin(const std::wstring& path, TSHOperation& shop) {
  const std::wstring full = FullPath(path);
  if (!ShellMayTake(path, full)) return L"the recycle bin cannot take this path";
  const bool taken = shop.Delete(TStringList{full});
  if (GetFileAttributesW(ExtendedPath(full).c_str()) != INVALID_FILE_ATTRIBUTES)
    return taken ? L"the recycle bin did not take it" : L"the recycle bin cannot take it";
  return {};
}

std::wstring Directly(const std::wstring& root, const std::vector<Item>& items) {
  if (const std::wstring link = FirstLink(items, root); !link.empty())
    return L"it holds a link, " + link + L", and a direct deletion never follows one";
  return RemoveListed(root, items);
}

}  // namespace

std::wstring ExtendedPath(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  // The full form of a device name would be the device ("\\.\COM1"): such a
  // name is put after its folder's full form as it is.
  const std::u16string text = U16(path);
  const std::wstring name = W(NamePart(text)), folder = W(FolderPart(text));
  std::wstring full;
  if (ProperName(name) && IsDeviceName(name)) {
    full = FullPath(folder.empty() ? L"." : folder);
    if (!full.empty() && full.back() != L'\\') full += L'\\';
    if (!full.empty()) full += name;
  } else {
    full = FullPath(path);
  }
  if (full.empty()) return {};
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring FullPath(const std::wstring& path) {
  if (path.empty()) return {};
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return {};
  std::wstring full(n, L'\0');
  const DWORD m = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (m == 0 || m >= n) return {};
  full.resize(m);
  return full;
}

bool IsDeviceName(const std::wstring& name) {
  std::wstring stem = name.substr(0, name.find_first_of(L".:"));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (wchar_t& c : stem) c = static_cast<wchar_t>(towlower(c));
  static const wchar_t* const plain[] = {L"con", L"prn", L"aux", L"nul", L"conin$", L"conout$"};
  if (std::any_of(std::begin(plain), std::end(plain), [&](const wchar_t* d) { return stem == d; })) return true;
  const bool numbered = stem.size() == 4 && (stem.rfind(L"com", 0) == 0 || stem.rfind(L"lpt", 0) == 0);
  return numbered && ((stem[3] >= L'1' && stem[3] <= L'9') || stem[3] == L'\u00b9' || stem[3] == L'\u00b2' ||
                      stem[3] == L'\u00b3');
}

std::wstring DeleteItem(const std::wstring& path, DeleteMode mode, TSHOperation& shop) {
  const std::wstring name = W(NamePart(U16(path)));
  if (!ProperName(name)) return L"the path does not end in the item's own name";
  const std::wstring root = ExtendedPath(path);
  std::vector<Item> items;
  std::wstring why;
  if (root.empty() || !Walk(root, items, why)) return why.empty() ? L"it could not be found" : why;
  if (mode == DeleteMode::RecycleBin) return ToTheBin(path, shop);
  return Directly(root, items);
}

DeleteWhatIsArchived::DeleteWhatIsArchived(const std::wstring& source, const std::wstring& archive, bool folder,
                                           bool topFolder)
    : source_(source), root_(ExtendedPath(source)), archive_(ExtendedPath(archive)), folder_(folder),
      topFolder_(topFolder) {
  if (!ProperName(W(NamePart(U16(source))))) {
    unreadable_ = L"the path does not end in the item's own name";
    return;
  }
  if (root_.empty() || archive_.empty() || !Walk(root_, before_, unreadable_)) {
    if (unreadable_.empty()) unreadable_ = L"it has no full path";
    return;
  }
  // No archive yet, or the archive's name is the source's own (a file that
  // bears the extension): then nothing of an earlier source is in it.
  if (GetFileAttributesW(archive_.c_str()) == INVALID_FILE_ATTRIBUTES || SameNameIgnoringCase(archive_, root_)) return;
  // The archive is there already: its entries must stay the bytes they are,
  // for they may be all that is left of an earlier source.
  const auto entries = ReadEntries(archive_);
  const std::wstring shownArchive = W(NamePart(U16(archive)));
  if (!entries) {
    refusal_ = shownArchive + L" exists and its entries cannot be read";
    return;
  }
  // Names as Windows compares them, so that a twin in another case meets its entry.
  std::map<std::wstring, size_t> byName;
  for (size_t k = 0; k < entries->size(); ++k) byName.emplace(Folded(EntryText((*entries)[k])), k);
  for (const Item& i : before_) {
    if (IsFolder(i) || IsLink(i)) continue;
    const auto found = byName.find(Folded(EntryName(i)));
    if (found == byName.end()) continue;
    const ZipEntry& e = (*entries)[found->second];
    const std::wstring path = i.relative.empty() ? root_ : root_ + L"\\" + i.relative;
    const auto crc = e.size == i.size ? FileCrc(path) : std::nullopt;
    if (!crc || *crc != e.crc) {
      refusal_ = shownArchive + L" already holds " + EntryText(e) + L" with other content";
      return;
    }
  }
}

std::wstring DeleteWhatIsArchived::EntryName(const Item& item) const {
  std::wstring name;
  if (!folder_)
    name = W(NamePart(U16(source_)));
  else if (topFolder_)
    name = W(NamePart(U16(source_))) + (item.relative.empty() ? L"" : L"\\" + item.relative);
  else
    name = item.relative;
  std::replace(name.begin(), name.end(), L'\\', L'/');
  return name;
}

std::wstring DeleteWhatIsArchived::CheckArchive(const std::vector<Item>& items) const {
  const auto entries = ReadEntries(archive_);
  if (!entries) {
    // The library tested it; a format other than ZIP is taken on that word.
    char head[2] = {};
    DWORD got = 0;
    const auto file = Open(archive_, GENERIC_READ, FILE_SHARE_READ);
    if (file && ReadFile(file.get(), head, 2, &got, nullptr) && got == 2 && head[0] == '7' && head[1] == 'z') return {};
    return L"the archive cannot be read back";
  }
  std::map<std::wstring, uint64_t> sizes;
  for (const ZipEntry& e : *entries)
    if (!e.folder) sizes[EntryText(e)] = e.size;
  for (const Item& i : items) {
    if (IsFolder(i) || IsLink(i)) continue;
    const auto found = sizes.find(EntryName(i));
    if (found == sizes.end()) return L"the archive does not hold " + Shown(i, root_);
    if (found->second != i.size) return L"the archive holds " + Shown(i, root_) + L" at another size";
  }
  return {};
}

std::wstring DeleteWhatIsArchived::Apply(DeleteMode mode, TSHOperation& shop) {
  if (!refusal_.empty()) return refusal_;
  if (!unreadable_.empty()) return unreadable_;
  std::vector<Item> after;
  std::wstring why;
  if (!Walk(root_, after, why)) return why;
  if (!SameTree(before_, after)) return L"it changed while it was packed";
  if (why = CheckArchive(after); !why.empty()) return why;
  if (mode == DeleteMode::RecycleBin) return ToTheBin(source_, shop);
  return Directly(root_, after);
}
