/*
 * Tests the job layer, which classifies each given path and then either compresses it through the
 * archiver library or renames an existing archive, and may delete the source afterwards. The tests
 * drive ProcessPath and DeleteSource against a TestHost that records events, log lines, settings
 * and window state. The MORVEL_FAKE7Z_RESULT and MORVEL_FAKE7Z_CREATE variables steer what the
 * library does, and the fixture reads its calls back from a FakeLog, keeping only the compression
 * calls. SetUp loads the library and then clears the host's records, so each test sees only its
 * own jobs.
 */
#include "Jobs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Archiver.h"
#include "WinTestSupport.h"

namespace {

using namespace test;

// Template that every profile-0 command in the cases starts with, followed by the quoted archive,
// base folder and item.
constexpr char kT[] = "a -tzip -mx=9 -mfb=64 -mpass=4 -r";

// The buffer starts zeroed, so the result is empty unless GetEnvironmentVariableW writes a value
// into it.
std::wstring Env(const wchar_t* name) {
  wchar_t value[1024] = {};
  GetEnvironmentVariableW(name, value, 1024);
  return value;
}

// Gives each test a loaded library, a host with empty event and log records, LastJobSucceeded set
// to true and a fresh working folder.
class JobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removes a library file left in the executable folder before the full library is installed
    // into that folder.
    DeleteFileW((ExecutableFolder() + L"7-ZIP32.DLL").c_str());
    library = std::make_unique<InstalledLibrary>(L"full", ExecutableFolder());
    StartupFailed = false;
    // For the whole test, message boxes go to RecordBox instead of the platform call, and TearDown
    // puts MessageBoxW back.
    ShowMessageBox = RecordBox;
    LoadArchiver(host);
    ASSERT_FALSE(StartupFailed);
    // Loading may already have logged lines and raised events, so clearing them here lets every
    // later expectation start from the test's own jobs.
    host.log.clear();
    host.events.clear();
    // A path that runs no job leaves this value in place, which
    // LastJobSucceededFollowsTheLastJobOnly relies on.
    LastJobSucceeded = true;
    dir = FreshFolder();
    // An empty result value counts as success in every test that leaves it so.
    SetEnv(L"MORVEL_FAKE7Z_RESULT", L"");
    SetEnv(L"MORVEL_FAKE7Z_CREATE", L"");
  }
  void TearDown() override {
    SetEnv(L"MORVEL_FAKE7Z_RESULT", L"");
    SetEnv(L"MORVEL_FAKE7Z_CREATE", L"");
    // The pointer and the environment outlive the fixture, so both are reset here.
    ShowMessageBox = MessageBoxW;
    library.reset();
  }
  // Keeps, in recorded order, only the calls whose header starts with "SevenZip " (rfind from
  // position 0 is a prefix test). The record accumulates, so tests compare counts taken before and
  // after a job.
  std::vector<FakeCall> SevenZipCalls() const {
    std::vector<FakeCall> out;
    for (const auto& c : fake.Calls())
      if (c.header.rfind("SevenZip ", 0) == 0) out.push_back(c);
    return out;
  }
  // The trash is real: make sure it is the test's own and start it empty.
  // Wine keeps HOME to its Unix side, hence the marker that ctest sets with it.
  void UseOwnTrash() {
    ASSERT_FALSE(Env(L"MORVEL_TEST_OWN_HOME").empty()) << "run through ctest: the deletion tests need their own HOME";
    EmptyTrash();
  }

  // Source of the recorded library calls that SevenZipCalls filters.
  FakeLog fake;
  // Holds the settings, the log lines, an ordered list of events such as "disable" and "library
  // call", the window, and the hooks that run during message processing and on each event.
  TestHost host;
  // Held by pointer so that SetUp can build it after deleting the old file and TearDown can
  // release it explicitly.
  std::unique_ptr<InstalledLibrary> library;
  // A fresh folder per test; every path the tests build sits below it.
  std::wstring dir;
};

// Classification goes by what is on disk. Folders count as folders even when named like an
// archive, files are judged by their leading bytes whatever their extension, and anything that
// cannot be opened is Unreadable.
TEST_F(JobsTest, ClassifyRealFiles) {
  std::filesystem::create_directories(dir + L"\\backup.zip");
  WriteBytes(dir + L"\\zip", "PK\x03\x04rest");
  WriteBytes(dir + L"\\doc.docx", "PK");
  WriteBytes(dir + L"\\seven", "7z\xBC\xAF\x27\x1C");
  WriteBytes(dir + L"\\lower", "pk..");
  WriteBytes(dir + L"\\swapped", "KP..");
  // One byte of the two-byte marker is not enough, so this is a plain file. The lowercase and
  // swapped forms show the match is case-sensitive and ordered.
  WriteBytes(dir + L"\\one", "P");
  WriteBytes(dir + L"\\empty", "");
  WriteBytes(dir + L"\\text.txt", "hello");
  WriteBytes(dir + L"\\held", "PK..");
  // Share mode 0 locks the file against every other open, so classifying cannot read it.
  const HANDLE held = CreateFileW((dir + L"\\held").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  WriteBytes(dir + L"\\shared", "7z");
  // The read and write sharing lets a classifying open with the same sharing still succeed, so
  // this file is still recognised.
  const HANDLE shared = CreateFileW((dir + L"\\shared").c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(shared, INVALID_HANDLE_VALUE);
  // Open elsewhere for deletion: sharing reads and writes only, as classifying does, refuses it.
  WriteBytes(dir + L"\\deleting", "PK..");
  const HANDLE deleting = CreateFileW((dir + L"\\deleting").c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(deleting, INVALID_HANDLE_VALUE);

  const struct {
    std::wstring path;
    PathKind kind;
  } cases[] = {
      {dir + L"\\backup.zip", PathKind::Folder},
      {dir, PathKind::Folder},
      {dir + L"\\", PathKind::Folder},
      {dir + L"\\zip", PathKind::ZipArchive},
      {dir + L"\\doc.docx", PathKind::ZipArchive},
      {dir + L"\\seven", PathKind::SevenZipArchive},
      {dir + L"\\lower", PathKind::PlainFile},
      {dir + L"\\swapped", PathKind::PlainFile},
      {dir + L"\\one", PathKind::PlainFile},
      {dir + L"\\empty", PathKind::PlainFile},
      {dir + L"\\text.txt", PathKind::PlainFile},
      {dir + L"\\shared", PathKind::SevenZipArchive},  // open elsewhere, but sharing reads and writes
      {dir + L"\\held", PathKind::Unreadable},         // open elsewhere without read sharing
      {dir + L"\\deleting", PathKind::Unreadable},     // open elsewhere with delete access
      {dir + L"\\missing", PathKind::Unreadable},
      {L"", PathKind::Unreadable},
  };
  // The U8 path in the failure message identifies which case failed.
  for (const auto& c : cases)
    EXPECT_EQ(ClassifyPath(c.path), c.kind) << U8(c.path);
  // The handles are closed only after all cases have run, so each lock holds during
  // classification.
  CloseHandle(held);
  CloseHandle(shared);
  CloseHandle(deleting);
}

// Each case runs one compression job and checks the exact command bytes, the header seen during
// the call, the host's event order and the end state. For report.txt in folder D under profile 0,
// the command is kT followed by "D\report.zip", "D\" and "report.txt", each quoted.
TEST_F(JobsTest, CompressionCommandsReachTheLibraryByteForByte) {
  const std::wstring out = dir + L"\\out";
  std::filesystem::create_directories(out);
  const std::string d = U8(dir);
  // Profile 4's text pushes the command past 2047 bytes, to show that the whole command is passed
  // on without being cut.
  const std::string longTemplate = std::string(kT) + " -w" + std::string(2100, 'x');
  struct Case {
    const char* what;
    std::wstring name;
    bool folder;
    bool top;
    // -1 selects no profile; the expected command then has no template and starts with a space.
    int profile;
    std::string templ;  // profile 4's text when profile == 4
    std::wstring dest;  // empty: next to the source
    std::string command;
    std::wstring line, caption;
  };
  // A folder with its top folder is added as "photos\*" from its parent. Without the top folder,
  // the base moves into the folder and the item becomes "*". A folder named backup.zip gets
  // backup.zip.zip, so the extension is appended, not swapped.
  const Case cases[] = {
      {"file", L"report.txt", false, false, 0, "", L"",
       std::string(kT) + " \"" + d + "\\report.zip\" \"" + d + "\\\" \"report.txt\"", L"[FileOK] report.txt",
       L"[圧縮中/File] report.txt"},
      {"three kana", L"かなカ.txt", false, false, 0, "", L"",
       std::string(kT) + " \"" + d + "\\\xE3\x81\x8B\xE3\x81\xAA\xE3\x82\xAB.zip\" \"" + d +
           "\\\" \"\xE3\x81\x8B\xE3\x81\xAA\xE3\x82\xAB.txt\"",
       L"[FileOK] かなカ.txt", L"[圧縮中/File] かなカ.txt"},
      {"file into DestFolder", L"report.txt", false, false, 0, "", out,
       std::string(kT) + " \"" + d + "\\out\\report.zip\" \"" + d + "\\\" \"report.txt\"", L"[FileOK] report.txt",
       L"[圧縮中/File] report.txt"},
      {"folder with its top folder", L"photos", true, true, 0, "", L"",
       std::string(kT) + " \"" + d + "\\photos.zip\" \"" + d + "\\\" \"photos\\*\"", L"[DirectoryOK] photos",
       L"[圧縮中/Directory] photos"},
      {"folder contents", L"photos", true, false, 1, "", L"",
       "a -tzip -mx=0 -r \"" + d + "\\photos.zip\" \"" + d + "\\photos\\\" *", L"[DirectoryOK] photos",
       L"[圧縮中/Directory] photos"},
      {"a folder named like an archive", L"backup.zip", true, false, 0, "", L"",
       std::string(kT) + " \"" + d + "\\backup.zip.zip\" \"" + d + "\\backup.zip\\\" *", L"[DirectoryOK] backup.zip",
       L"[圧縮中/Directory] backup.zip"},
      {"no profile selected", L"report.txt", false, false, -1, "", L"",
       " \"" + d + "\\report.zip\" \"" + d + "\\\" \"report.txt\"", L"[FileOK] report.txt",
       L"[圧縮中/File] report.txt"},
      {"a command beyond 2047 bytes", L"report.txt", false, false, 4, longTemplate, L"",
       longTemplate + " \"" + d + "\\report.zip\" \"" + d + "\\\" \"report.txt\"", L"[FileOK] report.txt",
       L"[圧縮中/File] report.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases reuse names such as report.txt and photos, which are written or created again each
    // time.
    const std::wstring source = dir + L"\\" + c.name;
    if (c.folder)
      std::filesystem::create_directories(source);
    else
      WriteBytes(source, "plain text");
    // Every setting is assigned on each pass because host keeps what the previous case set.
    host.settings.topFolderCompress = c.top;
    host.settings.profileIndex = c.profile;
    // Widens char by char, which keeps the ASCII template text intact.
    host.settings.profiles[4] = std::wstring(c.templ.begin(), c.templ.end());
    host.settings.destFolderMode = c.dest.empty() ? DestFolderMode::SameAsSource : DestFolderMode::SpecifiedFolder;
    host.settings.destFolder = c.dest;
    host.events.clear();
    // Calls accumulate across cases, so the count before the job is the baseline.
    const size_t before = SevenZipCalls().size();
    // Preset to false so that the true checked afterwards must have been set by this job.
    LastJobSucceeded = false;

    ProcessPath(host, source);

    const auto calls = SevenZipCalls();
    // Each job makes exactly one library call.
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().command, c.command);
    // During the call: the full output buffer offered, the window disabled, the job's caption up.
    EXPECT_EQ(calls.back().header, "SevenZip size=65535 enabled=0 caption=" + U8(c.caption) +
                                       " length=" + std::to_string(c.command.size()));
    // The log line comes after the library returns and before the window is enabled again, and the
    // final caption comes last.
    EXPECT_EQ(host.events, (std::vector<std::wstring>{L"caption " + c.caption, L"disable", L"library call",
                                                      L"library returned", L"log " + c.line, L"enable",
                                                      L"caption 完了."}));
    EXPECT_TRUE(LastJobSucceeded);
    EXPECT_EQ(host.window.Caption(), L"完了.");
    EXPECT_TRUE(IsWindowEnabled(host.window.Handle()));
  }
}

// Every code is nonzero, including a negative and a large one. Each must log an NG line and still
// run the full caption, disable and enable sequence.
TEST_F(JobsTest, AnyNonzeroResultIsAFailureAndKeepsTheSource) {
  const std::wstring source = dir + L"\\report.txt";
  WriteBytes(source, "plain");
  // Deletion is switched on, so Exists(source) below proves that a failed job skips it.
  host.settings.delFile = true;
  host.settings.deleteMode = DeleteMode::DeleteDirectly;
  for (const wchar_t* code : {L"1", L"-1", L"32768"}) {
    SetEnv(L"MORVEL_FAKE7Z_RESULT", code);
    host.events.clear();
    LastJobSucceeded = true;
    ProcessPath(host, source);
    EXPECT_FALSE(LastJobSucceeded);
    EXPECT_EQ(host.events, (std::vector<std::wstring>{L"caption [圧縮中/File] report.txt", L"disable",
                                                      L"library call", L"library returned",
                                                      L"log [FileNG] report.txt", L"enable", L"caption 完了."}));
    EXPECT_TRUE(Exists(source));
  }
}

// Trace: missing leaves true from SetUp, a with result 1 sets false, b with an empty result sets
// true, a fails again to false, and missing keeps false. Unreadable paths add no log line, so
// exactly three lines result.
TEST_F(JobsTest, LastJobSucceededFollowsTheLastJobOnly) {
  const std::wstring a = dir + L"\\a.txt", b = dir + L"\\b.txt", missing = dir + L"\\missing";
  WriteBytes(a, "a");
  WriteBytes(b, "b");
  ProcessPath(host, missing);
  EXPECT_TRUE(LastJobSucceeded) << "a batch of unreadable paths leaves the initial value";
  SetEnv(L"MORVEL_FAKE7Z_RESULT", L"1");
  ProcessPath(host, a);
  SetEnv(L"MORVEL_FAKE7Z_RESULT", L"");
  ProcessPath(host, b);
  EXPECT_TRUE(LastJobSucceeded);
  SetEnv(L"MORVEL_FAKE7Z_RESULT", L"1");
  ProcessPath(host, a);
  ProcessPath(host, missing);
  EXPECT_FALSE(LastJobSucceeded) << "an unreadable path keeps the failure before it";
  EXPECT_EQ(host.log, (std::vector<std::wstring>{L"[FileNG] a.txt", L"[FileOK] b.txt", L"[FileNG] a.txt"}));
}

// onProcessMessages runs while the job processes pending messages. The changed fileExt must appear
// in the archive name, so the settings are read after that point.
TEST_F(JobsTest, SettingsAreReadAfterPendingMessagesRan) {
  const std::wstring source = dir + L"\\report.txt";
  WriteBytes(source, "plain");
  host.onProcessMessages = [&] { host.settings.fileExt = L".7z"; };  // as if the dialog had just been closed
  ProcessPath(host, source);
  ASSERT_EQ(SevenZipCalls().size(), 1u);
  EXPECT_NE(SevenZipCalls()[0].command.find("\\report.7z\""), std::string::npos) << SevenZipCalls()[0].command;
}

// Setting closing during message processing stops the job before anything is logged or called, and
// LastJobSucceeded keeps its preset.
TEST_F(JobsTest, ClosingDuringTheDispatchStopsThePath) {
  const std::wstring source = dir + L"\\report.txt";
  WriteBytes(source, "plain");
  host.onProcessMessages = [&] { host.closing = true; };
  LastJobSucceeded = false;
  ProcessPath(host, source);
  EXPECT_TRUE(host.log.empty());
  EXPECT_TRUE(SevenZipCalls().empty());
  EXPECT_FALSE(LastJobSucceeded);
}

// A close during the library call still lets the success be logged, but it stops the source
// deletion that delFile asks for.
TEST_F(JobsTest, WindowClosingDuringTheCallKeepsTheSource) {
  const std::wstring source = dir + L"\\report.txt";
  WriteBytes(source, "plain");
  host.settings.delFile = true;
  host.settings.deleteMode = DeleteMode::DeleteDirectly;
  // onEvent runs for each host event, and "library call" is raised while the library works, as the
  // event list in the compression test shows.
  host.onEvent = [&](const std::wstring& what) {
    if (what == L"library call") host.closing = true;  // a close that arrives while the library works
  };
  ProcessPath(host, source);
  EXPECT_EQ(host.log, (std::vector<std::wstring>{L"[FileOK] report.txt"}));
  EXPECT_TRUE(Exists(source));
}

// A source that is already an archive by content is renamed to carry FileExt instead of being
// compressed. The only event is the log line, the caption stays and the library is never called.
TEST_F(JobsTest, RenameArchives) {
  struct Case {
    const char* what;
    std::wstring name, bytes, ext, exists;  // exists: a file already there
    std::wstring line, after;               // after: the name it bears afterwards
    bool ok;
  };
  // Names don't decide: an .xlsx holding the zip marker is renamed, and an empty FileExt drops the
  // extension (b.zip becomes b). An existing target gives NG and leaves both files as they were.
  const Case cases[] = {
      {"7z archive gets FileExt", L"old.7z", L"7z", L".zip", L"", L"[RenameOK] old.7z", L"old.zip", true},
      {"office document is a ZIP", L"sheet.xlsx", L"PK", L".zip", L"", L"[RenameOK] sheet.xlsx", L"sheet.zip", true},
      {"target exists", L"a.7z", L"7z", L".zip", L"a.zip", L"[RenameNG] a.7z", L"a.7z", false},
      {"empty FileExt removes the extension", L"b.zip", L"PK", L"", L"", L"[RenameOK] b.zip", L"b", true},
      {"kana name", L"写真.7z", L"7z", L".zip", L"", L"[RenameOK] 写真.7z", L"写真.zip", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring path = dir + L"\\" + c.name;
    // The content is the case's marker bytes followed by filler, so classification sees an
    // archive.
    WriteBytes(path, U8(c.bytes) + "payload");
    if (!c.exists.empty()) WriteBytes(dir + L"\\" + c.exists, "other");
    host.settings.fileExt = c.ext;
    host.SetCaption(L"untouched");
    host.events.clear();
    // Preset to the opposite of the expected outcome, so the check proves that the rename set it.
    LastJobSucceeded = !c.ok;
    ProcessPath(host, path);
    EXPECT_EQ(host.events, (std::vector<std::wstring>{L"log " + c.line}));
    EXPECT_EQ(LastJobSucceeded, c.ok);
    EXPECT_TRUE(Exists(dir + L"\\" + c.after));
    if (!c.exists.empty()) {
      std::ifstream in(std::filesystem::path(dir + L"\\" + c.exists), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(text, "other") << "the existing file must not be replaced";
    }
  }
  EXPECT_EQ(host.window.Caption(), L"untouched");
  EXPECT_TRUE(SevenZipCalls().empty()) << "renaming never calls the library";

  // Onto its own name: the line follows the platform's answer, and the file stays.
  const std::wstring same = dir + L"\\same.zip";
  WriteBytes(same, "PK");
  host.settings.fileExt = L".zip";
  host.log.clear();
  const bool platform = MoveFileW(same.c_str(), same.c_str()) != FALSE;
  ProcessPath(host, same);
  EXPECT_EQ(host.log, (std::vector<std::wstring>{platform ? L"[RenameOK] same.zip" : L"[RenameNG] same.zip"}));
  EXPECT_TRUE(Exists(same));
}

// In each of these cases the new archive lands inside the source folder or is the source file
// itself, and delFile is on. In both delete modes the source and the archive must survive, and
// nothing may reach the trash.
TEST_F(JobsTest, SourceHoldingTheNewArchiveIsKept) {
  ASSERT_NO_FATAL_FAILURE(UseOwnTrash());
  struct Case {
    const char* what;
    std::wstring source;  // relative to dir
    bool folder;
    std::wstring dest;     // relative to dir; empty: next to the source
    std::wstring archive;  // where the library writes, relative to dir
    std::wstring line;
  };
  const Case cases[] = {
      {"DestFolder is the folder itself", L"p1", true, L"p1", L"p1\\p1.zip", L"[DirectoryOK] p1"},
      {"DestFolder is a subfolder", L"p2", true, L"p2\\sub", L"p2\\sub\\p2.zip", L"[DirectoryOK] p2"},
      {"DestFolder in other case with a trailing separator", L"p3", true, L"P3\\", L"p3\\p3.zip", L"[DirectoryOK] p3"},
      {"folder given with a trailing separator", L"p4\\", true, L"", L"p4\\.zip", L"[DirectoryOK] "},
      {"archive path is the file itself", L"broken.zip", false, L"", L"broken.zip", L"[FileOK] broken.zip"},
  };
  host.settings.delFile = true;
  // Both modes run over the same folders. Nothing is deleted, so the second pass finds them in
  // place.
  for (const DeleteMode mode : {DeleteMode::RecycleBin, DeleteMode::DeleteDirectly}) {
    host.settings.deleteMode = mode;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const std::wstring source = dir + L"\\" + c.source;
      if (c.folder) {
        std::filesystem::create_directories(source);
        std::filesystem::create_directories(dir + L"\\" + c.source + L"\\sub");
        WriteBytes(source + L"\\keep.txt", "data");
      } else {
        WriteBytes(source, "not a zip");
      }
      host.settings.destFolderMode = c.dest.empty() ? DestFolderMode::SameAsSource : DestFolderMode::SpecifiedFolder;
      host.settings.destFolder = c.dest.empty() ? L"" : dir + L"\\" + c.dest;
      // The library writes its archive at this path, which for broken.zip is the source itself.
      SetEnv(L"MORVEL_FAKE7Z_CREATE", dir + L"\\" + c.archive);
      host.log.clear();
      ProcessPath(host, source);
      EXPECT_EQ(host.log, (std::vector<std::wstring>{c.line}));
      EXPECT_TRUE(LastJobSucceeded);
      EXPECT_TRUE(Exists(dir + L"\\" + c.archive)) << "the new archive was lost";
      EXPECT_TRUE(Exists(source));
    }
  }
  // RecycleBin mode would leave items in the test's own trash, so an empty trash shows that
  // neither mode deleted anything.
  EXPECT_TRUE(std::filesystem::is_empty(TrashFiles())) << "nothing may have gone to the trash";
}

// The shell call is replaced by a recorder here: a guard that failed must not
// be able to delete anything real.
std::vector<std::wstring> shellDeletes;
// Building a wstring from pFrom records the list's first name, up to its first NUL. The function
// reports success without touching the disk.
int WINAPI RecordFileOperation(LPSHFILEOPSTRUCTW op) {
  shellDeletes.push_back(op->pFrom);
  return 0;
}

// Every path here is empty, wildcarded, ends in a dot segment or a separator, is a drive root or a
// bare drive, or is missing. None may reach the shell, while a plain existing file still does.
TEST_F(JobsTest, DeleteSourceRefusesPathsThatDoNotNameTheItem) {
  std::filesystem::create_directories(dir + L"\\sub");
  WriteBytes(dir + L"\\a.txt", "a");
  TSHOperation::ShellFileOperation = RecordFileOperation;
  shellDeletes.clear();
  for (const std::wstring& path : {std::wstring(), dir + L"\\*", dir + L"\\a.tx?", dir + L"\\sub\\..",
                                   dir + L"\\sub\\.", dir + L"\\sub\\", std::wstring(L"C:\\"), std::wstring(L"Z:\\"),
                                   std::wstring(L"C:"), dir + L"\\missing.txt"}) {
    DeleteSource(host, path);
    EXPECT_TRUE(shellDeletes.empty()) << "deleted for " << U8(path);
    shellDeletes.clear();
  }
  DeleteSource(host, dir + L"\\a.txt");
  EXPECT_EQ(shellDeletes, (std::vector<std::wstring>{dir + L"\\a.txt"})) << "a proper path must still go through";
  // This test swaps the call outside SetUp and TearDown, so it restores the real one itself.
  TSHOperation::ShellFileOperation = SHFileOperationW;
}

// SHCNE_UPDATEDIR must arrive for the source's parent folder, even for an unreadable path whose
// folder does not exist, and never for the destination.
TEST_F(JobsTest, ShellIsToldAboutTheSourceFolder) {
  host.window.WatchShellUpdates();
  const std::wstring sub = dir + L"\\src";
  const std::wstring out = dir + L"\\out";
  std::filesystem::create_directories(sub);
  std::filesystem::create_directories(out);
  WriteBytes(sub + L"\\report.txt", "plain");
  host.settings.destFolderMode = DestFolderMode::SpecifiedFolder;
  host.settings.destFolder = out;
  // Matches a recorded folder without regard to case.
  const auto seen = [&](const std::wstring& folder) {
    return std::find_if(host.window.updates.begin(), host.window.updates.end(), [&](const std::wstring& u) {
             return _wcsicmp(u.c_str(), folder.c_str()) == 0;
           }) != host.window.updates.end();
  };

  ProcessPath(host, dir + L"\\gone\\missing.txt");  // Unreadable: still notified
  // The updates reach the window as messages, so the check is retried while messages are pumped.
  EXPECT_TRUE(PumpUntil([&] { return seen(dir + L"\\gone"); }))
      << "no SHCNE_UPDATEDIR for the folder of an unreadable path";
  ProcessPath(host, sub + L"\\report.txt");
  EXPECT_TRUE(PumpUntil([&] { return seen(sub); })) << "no SHCNE_UPDATEDIR for the source folder";
  // This is checked after both jobs, so neither job notified the destination.
  EXPECT_FALSE(seen(out)) << "the destination is not what is notified";
}

}  // namespace
