/*
 * Tests TSHOperation, which turns string lists into the shell's double-NUL name lists, asks the
 * shell to delete, move, copy or rename, and shows a folder browser that sets FolderName. The
 * fixtures swap the static shell entry points for recorders. Each recorder copies what it was
 * handed, then returns a canned answer, or passes the request to the real shell when passOn or
 * browsePassOn is set. SetUp resets the recorded state and TearDown restores the real functions,
 * and BrowseFolderTest adds the browser hook on top.
 */
#include "Shoperation.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "WinTestSupport.h"

namespace {

using namespace test;

// The whole name list as the shell reads it: up to and including the double NUL.
std::wstring Block(const wchar_t* list) {
  // A null list is recorded as "(null)", which the cases expect for operations that have no
  // destination.
  if (!list) return L"(null)";
  std::wstring out;
  for (size_t i = 0;; ++i) {
    out += list[i];
    // Normal end: the NUL just appended follows another NUL, so "C:\a\0C:\b\0\0" stops at its last
    // unit with both NULs kept.
    if (list[i] == L'\0' && i > 0 && list[i - 1] == L'\0') return out;
    // A list that opens with two NULs is empty; the second NUL is added here so it still reads as
    // a double NUL.
    if (list[i] == L'\0' && i == 0 && list[1] == L'\0') return out + L'\0';
  }
}

// Keeps the literal's embedded NULs and drops only its own terminator. L"C:\\a\0\0" has N = 7,
// which gives the six units C, :, \, a, NUL, NUL.
template <size_t N>
std::wstring Z(const wchar_t (&text)[N]) {
  return std::wstring(text, N - 1);
}

// One shell request as received, with the name lists copied into strings so the record stands
// alone after the call.
struct RecordedOp {
  HWND hwnd;
  UINT func;
  std::wstring from, to;
  FILEOP_FLAGS flags;
  BOOL aborted;
  HANDLE mappings;
  LPCWSTR progressTitle;
};
// These are globals because RecordOperation is a plain function pointer and can reach the test's
// state only through them.
std::vector<RecordedOp> ops;
bool passOn = false;
int fakeResult = 0;

int WINAPI RecordOperation(LPSHFILEOPSTRUCTW op) {
  ops.push_back({op->hwnd, op->wFunc, Block(op->pFrom), Block(op->pTo), op->fFlags, op->fAnyOperationsAborted,
                 op->hNameMappings, op->lpszProgressTitle});
  // Recording happens before forwarding, so the aborted flag is the value the wrapper set, not the
  // shell's answer.
  return passOn ? SHFileOperationW(op) : fakeResult;
}

class ShoperationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ops.clear();
    passOn = false;
    fakeResult = 0;
    TSHOperation::ShellFileOperation = RecordOperation;
  }
  void TearDown() override {
    TSHOperation::ShellFileOperation = SHFileOperationW;
  }
  // Members are built in declaration order, so window exists before form takes its handle, and
  // form exists before shop takes its address.
  TestWindow window;
  TestForm form{window.Handle()};
  TSHOperation* shop = new TSHOperation(&form);  // freed by form
};

TEST_F(ShoperationTest, StartsWithItsInitialValues) {
  // 65 is 0x41, the same flags that the several-destination Move and Copy cases send.
  EXPECT_EQ(shop->Flags, 65u);
  EXPECT_TRUE(shop->Root.empty() && shop->FolderName.empty() && shop->Title.empty());
  EXPECT_EQ(shop->Owner(), &form);
}

// Each case runs with a shell result of 0 and then 1. The wrapper returns true only for 0 and
// fills the same structure either way.
TEST_F(ShoperationTest, FileOperationStructures) {
  const TStringList one{L"C:\\a"}, two{L"C:\\a", L"C:\\b"}, withGap{L"C:\\a", L"", L"C:\\b"};
  const TStringList dests{L"D:\\x", L"D:\\y"}, dest{L"D:\\x"};
  using W = std::wstring;
  struct Case {
    const char* what;
    std::function<bool()> call;
    UINT func;
    W from, to;
    FILEOP_FLAGS flags;
  };
  const W null = L"(null)";
  // Delete and DeleteNoUndo differ by 0x4040. Move and Copy send 0x41 with several destinations
  // but 0x40 with one. withGap stops at its empty middle entry, and the string form of Rename
  // sends FO_MOVE.
  const Case cases[] = {
      {"Delete", [&] { return shop->Delete(two); }, FO_DELETE, Z(L"C:\\a\0C:\\b\0\0"), null, 0x4054},
      {"DeleteNoUndo", [&] { return shop->DeleteNoUndo(one); }, FO_DELETE, Z(L"C:\\a\0\0"), null, 0x0014},
      {"an empty entry ends the list", [&] { return shop->Delete(withGap); }, FO_DELETE, Z(L"C:\\a\0\0"), null,
       0x4054},
      {"Move, several destinations", [&] { return shop->Move(dests, two); }, FO_MOVE, Z(L"C:\\a\0C:\\b\0\0"),
       Z(L"D:\\x\0D:\\y\0\0"), 0x0041},
      {"Move, one destination", [&] { return shop->Move(dest, two); }, FO_MOVE, Z(L"C:\\a\0C:\\b\0\0"),
       Z(L"D:\\x\0\0"), 0x0040},
      {"Copy, several destinations", [&] { return shop->Copy(dests, two); }, FO_COPY, Z(L"C:\\a\0C:\\b\0\0"),
       Z(L"D:\\x\0D:\\y\0\0"), 0x0041},
      {"Rename list", [&] { return shop->Rename(dest, one); }, FO_RENAME, Z(L"C:\\a\0\0"), Z(L"D:\\x\0\0"),
       0x0040},
      {"Move string", [&] { return shop->Move(W(L"D:\\x"), two); }, FO_MOVE, Z(L"C:\\a\0C:\\b\0\0"),
       Z(L"D:\\x\0\0"), 0x0040},
      {"Copy string", [&] { return shop->Copy(W(L"D:\\x"), one); }, FO_COPY, Z(L"C:\\a\0\0"), Z(L"D:\\x\0\0"),
       0x0040},
      {"Rename string is a move", [&] { return shop->Rename(W(L"D:\\x"), W(L"C:\\a")); }, FO_MOVE,
       Z(L"C:\\a\0\0"), Z(L"D:\\x\0\0"), 0x0040},
  };
  for (const int result : {0, 1}) {
    fakeResult = result;
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", shell result " << result);
      ops.clear();
      EXPECT_EQ(c.call(), result == 0);
      ASSERT_EQ(ops.size(), 1u);
      // The shell's owner window is the form's window.
      EXPECT_EQ(ops[0].hwnd, window.Handle());
      EXPECT_EQ(ops[0].func, c.func);
      EXPECT_EQ(ops[0].from, c.from);
      EXPECT_EQ(ops[0].to, c.to);
      EXPECT_EQ(ops[0].flags, c.flags);
      EXPECT_EQ(ops[0].aborted, TRUE) << "preset to true";
      EXPECT_EQ(ops[0].mappings, nullptr);
      EXPECT_EQ(ops[0].progressTitle, nullptr);
    }
  }
}

// Any empty source or destination list makes the call return false before the shell is asked.
// CreateNameList returns null for an empty list; otherwise it returns a buffer freed with
// delete[], here six units for "ab", "c".
TEST_F(ShoperationTest, EmptyListsNeverReachTheShell) {
  const TStringList none, one{L"C:\\a"};
  EXPECT_FALSE(shop->Delete(none));
  EXPECT_FALSE(shop->DeleteNoUndo(none));
  EXPECT_FALSE(shop->Move(none, one));
  EXPECT_FALSE(shop->Move(one, none));
  EXPECT_FALSE(shop->Copy(L"D:\\x", none));
  EXPECT_FALSE(shop->Rename(none, none));
  EXPECT_TRUE(ops.empty());
  EXPECT_EQ(shop->CreateNameList(none), nullptr);
  std::unique_ptr<wchar_t[]> list(shop->CreateNameList(TStringList{L"ab", L"c"}));
  EXPECT_EQ(std::wstring(list.get(), 6), std::wstring(L"ab\0c\0\0", 6));
}

TEST_F(ShoperationTest, DeletesForReal) {
  // Only the variable's presence is checked; it marks a run with its own HOME, so emptying and
  // inspecting the trash touches only the test's own.
  ASSERT_NE(_wgetenv(L"MORVEL_TEST_OWN_HOME"), nullptr) << "run through ctest: the trash must be the test's own";
  EmptyTrash();
  passOn = true;
  const std::wstring dir = FreshFolder();
  WriteBytes(dir + L"\\to-trash.txt", "x");
  std::filesystem::create_directories(dir + L"\\gone-folder\\inner");
  WriteBytes(dir + L"\\gone-folder\\inner\\f", "y");

  // Delete sends the file to the trash, whereas DeleteNoUndo below removes a whole folder tree
  // without it.
  EXPECT_TRUE(shop->Delete(TStringList{dir + L"\\to-trash.txt"}));
  EXPECT_FALSE(Exists(dir + L"\\to-trash.txt"));
  EXPECT_TRUE(Exists(TrashFiles() + L"\\to-trash.txt")) << "not in the trash";

  EXPECT_TRUE(shop->DeleteNoUndo(TStringList{dir + L"\\gone-folder"}));
  EXPECT_FALSE(Exists(dir + L"\\gone-folder"));
  EXPECT_FALSE(Exists(TrashFiles() + L"\\gone-folder")) << "DeleteNoUndo must not use the trash";
}

TEST_F(ShoperationTest, MovesCopiesAndRenamesForReal) {
  passOn = true;
  const std::wstring dir = FreshFolder();
  std::filesystem::create_directories(dir + L"\\x");
  std::filesystem::create_directories(dir + L"\\y");
  for (const wchar_t* n : {L"\\a", L"\\b", L"\\c", L"\\d"}) WriteBytes(dir + n, "data");

  // Several destinations: each source goes to its own target name.
  EXPECT_TRUE(shop->Move(TStringList{dir + L"\\x\\a2", dir + L"\\y\\b2"}, TStringList{dir + L"\\a", dir + L"\\b"}));
  EXPECT_TRUE(Exists(dir + L"\\x\\a2") && Exists(dir + L"\\y\\b2"));
  EXPECT_FALSE(Exists(dir + L"\\a") || Exists(dir + L"\\b"));

  // Copying into a folder keeps the name, so c appears at x\c and the original stays.
  EXPECT_TRUE(shop->Copy(dir + L"\\x", TStringList{dir + L"\\c"}));
  EXPECT_TRUE(Exists(dir + L"\\c") && Exists(dir + L"\\x\\c"));

  // The one-to-one rename carries the item into another folder.
  EXPECT_TRUE(shop->Rename(dir + L"\\y\\d-renamed", dir + L"\\d"));
  EXPECT_TRUE(Exists(dir + L"\\y\\d-renamed"));
  EXPECT_FALSE(Exists(dir + L"\\d"));
}

// ---- the folder browser

struct RecordedBrowse {
  HWND owner;
  std::string root;  // the item list's bytes: it is freed once the call returns
  // Records only whether a display buffer was given; its content is not inspected.
  bool displayBuffer;
  // Compared after the call, while shop->Title still owns the text.
  const wchar_t* title;
  UINT flags;
  BFFCALLBACK callback;
  LPARAM param;
  int image;
};
std::vector<RecordedBrowse> browses;
bool browsePassOn = false;

// A null root is recorded as "(null)". Without browsePassOn the recorder returns null, which
// BrowseFolder treats as a cancel.
PIDLIST_ABSOLUTE WINAPI RecordBrowse(LPBROWSEINFOW info) {
  const auto* root = reinterpret_cast<const char*>(info->pidlRoot);
  browses.push_back({info->hwndOwner, root ? std::string(root, ILGetSize(info->pidlRoot)) : "(null)",
                     info->pszDisplayName != nullptr, info->lpszTitle, info->ulFlags,
                     info->lpfn, info->lParam, info->iImage});
  return browsePassOn ? SHBrowseForFolderW(info) : nullptr;
}

// Adds the browser hook to the base fixture, plus a fresh dir with subfolders one and two.
class BrowseFolderTest : public ShoperationTest {
 protected:
  void SetUp() override {
    // The base runs first so that both hooks are set, and TearDown undoes them in reverse order.
    ShoperationTest::SetUp();
    browses.clear();
    browsePassOn = false;
    TSHOperation::ShellBrowseForFolder = RecordBrowse;
    dir = FreshFolder();
    std::filesystem::create_directories(dir + L"\\one");
    std::filesystem::create_directories(dir + L"\\two");
  }
  void TearDown() override {
    TSHOperation::ShellBrowseForFolder = SHBrowseForFolderW;
    ShoperationTest::TearDown();
  }
  std::wstring dir;
};

// Whether Root or FolderName fails to parse, BrowseFolder returns false without a dialog and
// leaves FolderName as it was.
TEST_F(BrowseFolderTest, UnparsableRootOrSelectionShowsNothing) {
  for (const bool badRoot : {true, false}) {
    shop->Root = badRoot ? dir + L"\\no-such-folder" : dir;
    shop->FolderName = badRoot ? dir + L"\\one" : dir + L"\\no-such-folder";
    const std::wstring before = shop->FolderName;
    EXPECT_FALSE(shop->BrowseFolder());
    EXPECT_TRUE(browses.empty()) << "a dialog was asked for";
    EXPECT_EQ(shop->FolderName, before);
  }
}

// With no Root the root is null, with no FolderName the lParam is 0, and an empty Title becomes an
// empty string rather than null. Setting Root and FolderName gives a non-null root and a nonzero
// lParam.
TEST_F(BrowseFolderTest, BrowseInfoContents) {
  shop->Title = L"";
  shop->Flags = 0x51;
  EXPECT_FALSE(shop->BrowseFolder());  // the recorder answers like a cancel
  ASSERT_EQ(browses.size(), 1u);
  EXPECT_EQ(browses[0].owner, window.Handle());
  EXPECT_EQ(browses[0].root, "(null)") << "no Root: the whole namespace";
  EXPECT_TRUE(browses[0].displayBuffer);
  ASSERT_NE(browses[0].title, nullptr) << "an empty Title is an empty prompt, not none";
  EXPECT_STREQ(browses[0].title, L"");
  EXPECT_EQ(browses[0].flags, 0x51u);
  EXPECT_EQ(browses[0].callback, &TSHOperation::BrowseCallback);
  EXPECT_EQ(browses[0].param, 0) << "no FolderName: the selection request carries no item list";
  EXPECT_EQ(browses[0].image, 0);

  shop->Root = dir;
  shop->FolderName = dir + L"\\one";
  shop->Title = L"選んで";
  browses.clear();
  EXPECT_FALSE(shop->BrowseFolder());
  ASSERT_EQ(browses.size(), 1u);
  EXPECT_NE(browses[0].root, "(null)");
  EXPECT_NE(browses[0].param, 0);
  EXPECT_STREQ(browses[0].title, L"選んで");
  EXPECT_EQ(shop->FolderName, dir + L"\\one") << "a cancel keeps FolderName";
}

TEST_F(BrowseFolderTest, OverlongRootReachesTheParserEmpty) {
  // A Root of 260 units or more would name dir if passed whole; it is parsed
  // as an empty name instead, exactly like parsing "" directly.
  std::wstring longRoot = dir;
  while (longRoot.size() < 300) longRoot += L"\\.";
  // Parses "" directly through the desktop folder to learn what an empty name yields on this
  // platform.
  IShellFolder* desktop = nullptr;
  ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
  wchar_t empty[1] = {L'\0'};
  PIDLIST_RELATIVE fromEmpty = nullptr;
  const bool emptyParses = SUCCEEDED(desktop->ParseDisplayName(nullptr, nullptr, empty, nullptr, &fromEmpty, nullptr));
  desktop->Release();

  shop->Root = longRoot;
  EXPECT_FALSE(shop->BrowseFolder());
  // If "" does not parse, BrowseFolder shows nothing, as for any unparsable root. Otherwise the
  // recorded root bytes must equal those of the direct parse.
  if (emptyParses) {
    ASSERT_EQ(browses.size(), 1u);
    const auto* bytes = reinterpret_cast<const char*>(fromEmpty);
    EXPECT_EQ(browses[0].root, std::string(bytes, ILGetSize(fromEmpty)));
  } else {
    EXPECT_TRUE(browses.empty());
  }
  // CoTaskMemFree accepts null, so it runs whether or not the parse succeeded.
  CoTaskMemFree(fromEmpty);
}

// Runs the real dialog. A DialogWatcher on this thread finds it, records its static texts,
// optionally selects another folder and then clicks a button.
TEST_F(BrowseFolderTest, RealDialogAcceptedAndCancelled) {
  browsePassOn = true;
  shop->Root = dir;
  shop->Title = L"圧縮先のフォルダを選択してください";
  struct Case {
    const char* what;
    std::wstring initial;  // FolderName on entry
    std::wstring pick;     // selected by the watcher; empty: leave the initial selection
    int button;
    bool result;
    std::wstring after;
  };
  const Case cases[] = {
      {"accept the initial selection", dir + L"\\one", L"", IDOK, true, dir + L"\\one"},
      {"pick another folder", dir + L"\\one", dir + L"\\two", IDOK, true, dir + L"\\two"},
      {"cancel", dir + L"\\one", dir + L"\\two", IDCANCEL, false, dir + L"\\one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shop->FolderName = c.initial;
    std::vector<std::wstring> statics;
    DialogWatcher watcher(GetCurrentThreadId(), [&](HWND dialog) {
      statics = ChildTexts(dialog, L"Static");
      if (!c.pick.empty()) SelectInBrowser(dialog, c.pick);
      // The click is posted so that the dialog handles it from its own message loop. lParam
      // carries the button's handle, as a BN_CLICKED notification does.
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, c.button)));
    });
    const bool result = shop->BrowseFolder();
    watcher.Join();
    ASSERT_TRUE(watcher.Found()) << "the folder browser never appeared";
    EXPECT_EQ(result, c.result);
    // The folder name is compared without regard to case.
    EXPECT_EQ(_wcsicmp(shop->FolderName.c_str(), c.after.c_str()), 0)
        << std::filesystem::path(shop->FolderName).string();
    // Title must appear among the dialog's static texts.
    EXPECT_NE(std::find(statics.begin(), statics.end(), shop->Title), statics.end()) << "the prompt is not shown";
    EXPECT_EQ(browses.back().owner, window.Handle());
  }
}

}  // namespace
