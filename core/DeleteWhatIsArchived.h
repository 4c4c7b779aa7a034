// The rule for deleting a source after its job: a source goes only when every
// byte of it is in the tested archive. What is on disk under the source at the
// moment of deletion must be what it was before the library read it (names,
// sizes, last-write times), the archive must list each of its files at its
// size, a job never replaces an entry of an archive that existed before it by
// other bytes, no deletion follows a link out of the source, and the recycle
// bin setting never deletes for good. Otherwise the source stays whole, and
// the reason is handed back for the user.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "CompressionSettings.h"

class TSHOperation;

class DeleteWhatIsArchived {
 public:
  // Looks at the source and at an archive that already exists under its name.
  // Call it before the library, with the paths of the job; entries are the
  // names the source's items get in the archive: under the folder's own name
  // when topFolder is set, else the folder's contents at the top; a file is
  // its own name.
  DeleteWhatIsArchived(const std::wstring& source, const std::wstring& archive, bool folder, bool topFolder);

  // Why the job must not run: it would replace an entry of the existing
  // archive by other bytes, or the archive's entries cannot be read to tell.
  // Empty when the job may run.
  const std::wstring& Refusal() const { return refusal_; }

  // After a successful job: deletes the source when the rule holds. The reason
  // the source was kept (wholly or in part), or empty when it went.
  std::wstring Apply(DeleteMode mode, TSHOperation& shop);

  struct Item {
    std::wstring relative;  // from the source, '\' between folders; empty for the source itself
    DWORD attributes = 0;
    ULONGLONG size = 0;
    ULONGLONG written = 0;  // last-write time
    bool operator==(const Item&) const = default;
  };

 private:
  bool Snapshot(std::vector<Item>& items, std::wstring& why) const;
  std::wstring EntryName(const Item& item) const;  // UTF-8, '/' between folders
  std::wstring CheckArchive(const std::vector<Item>& items) const;
  std::wstring DeleteDirectly(const std::vector<Item>& items) const;

  std::wstring source_;  // the full path as the user gave it, for the shell
  std::wstring root_;    // the same in its \\?\ form, for our own calls
  std::wstring archive_;
  bool folder_;
  bool topFolder_;
  std::vector<Item> before_;
  std::wstring unreadable_;  // why the snapshot before the call is not to be trusted
  std::wstring refusal_;
};

// Deletes one item through the shell as the mode says, never following a link
// and never deleting for good what the recycle bin cannot take. The reason it
// is still there, or empty when it went.
std::wstring DeleteItem(const std::wstring& path, DeleteMode mode, TSHOperation& shop);

// The form of a path that names the file itself: "\\?\" before the full path,
// so that a name Windows reads as a device (nul.txt, COM1.log) or a path past
// 260 characters reaches the file. Empty when the path has no full form.
std::wstring ExtendedPath(const std::wstring& path);

// The full path of path as Windows resolves it; empty when it has none.
std::wstring FullPath(const std::wstring& path);

// True for a name that a plain path turns into a device: con, prn, aux, nul,
// com1-com9, lpt1-lpt9, with any extension.
bool IsDeviceName(const std::wstring& name);
