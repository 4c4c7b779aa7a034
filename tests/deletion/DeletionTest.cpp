// Deleting the sources after their jobs, for real: the archiver library that
// ships, the real shell and its trash (a HOME of the test's own), real links
// made by the Unix side, and archives read back with unzip.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "Archiver.h"
#include "DeleteWhatIsArchived.h"
#include "Jobs.h"
#include "WinTestSupport.h"

namespace {

using namespace test;

// "Z:\a\b" -> "/a/b", quoted for sh.
std::string Unix(const std::wstring& path) {
  std::string u = U8(path.substr(2));
  for (char& c : u)
    if (c == '\\') c = '/';
  return "'" + u + "'";
}

std::string Read(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a shell command line on the Unix side; its exit status. Wine's handle
// to a Unix program may end before the program does: the script's last act
// is to write its status into a file, which is waited for.
int Sh(const std::string& script) {
  static int serial = 0;
  const std::wstring done = FromUnixPath(MORVEL_TEST_WORK) + L"\.sh-" + std::to_wstring(GetCurrentProcessId()) +
                            L"-" + std::to_wstring(++serial);
  DeleteFileW(done.c_str());
  const std::string full = "(" + script + "); echo $? >" + Unix(done) + ".tmp && mv " + Unix(done) + ".tmp " + Unix(done);
  std::wstring command = L"Z:\\bin\\sh -c \"";
  for (wchar_t c : std::wstring(full.begin(), full.end())) {
    if (c == L'"' || c == L'\\') command += L'\\';
    command += c;
  }
  command += L"\"";
  STARTUPINFOW si{sizeof si};
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return -1;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!Exists(done) && std::chrono::steady_clock::now() < end) Sleep(2);
  const std::string status = Read(done);
  DeleteFileW(done.c_str());
  return status.empty() ? -1 : std::stoi(status);
}


// What unzip, which nobody here wrote, reads from an entry; "<none>" when it cannot.
std::string Entry(const std::wstring& archive, const std::string& name, const std::wstring& scratch) {
  if (Sh("unzip -p " + Unix(archive) + " '" + name + "' >" + Unix(scratch) + " 2>/dev/null") != 0) return "<none>";
  return Read(scratch);
}

bool Tests(const std::wstring& archive) { return Sh("unzip -tq " + Unix(archive) + " >/dev/null 2>&1") == 0; }

std::wstring Library() { return FromUnixPath(MORVEL_REAL_LIBRARY); }

class DeletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Once: the library stays loaded for a moment after it is unloaded, while
    // its engine's thread ends, and its file cannot be replaced meanwhile.
    static const bool copied = CopyFileW(Library().c_str(), (ExecutableFolder() + L"7-ZIP32.DLL").c_str(), FALSE);
    ASSERT_TRUE(copied);
    StartupFailed = false;
    ShowMessageBox = RecordBox;
    LoadArchiver(host);
    ASSERT_FALSE(StartupFailed);
    ASSERT_NE(_wgetenv(L"MORVEL_TEST_OWN_HOME"), nullptr) << "run through ctest: the trash must be the test's own";
    // Removed by the Unix side: links that earlier runs left would stop a removal from here.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Sh("rm -rf " + Unix(FromUnixPath(MORVEL_TEST_WORK)) + "/" + info->test_suite_name() + "." + info->name());
    if (!_wgetenv(L"MORVEL_TEST_NO_TRASH")) {
      const std::string trash = Unix(std::filesystem::path(TrashFiles()).parent_path().wstring());
      Sh("mkdir -p " + trash + "/files " + trash + "/info && rm -rf " + trash + "/files/* " + trash + "/info/*");
    }
    dir = FreshFolder();
    scratch = dir + L"\\.scratch";
    host.settings.delFile = true;
    host.settings.deleteMode = DeleteMode::DeleteDirectly;
    host.log.clear();
    host.events.clear();
  }
  void TearDown() override {
    UnloadArchiver();
    ShowMessageBox = MessageBoxW;
  }
  std::wstring Kept() const {
    std::wstring all;
    for (const auto& k : host.kept) all += k + L"\n";
    return all;
  }

  TestHost host;
  std::wstring dir, scratch;
};

// The ordinary case still goes: a file to the trash after its line, a folder directly.
TEST_F(DeletionTest, ArchivedSourcesGoAfterTheirLine) {
  const std::wstring file = dir + L"\\report.txt";
  WriteBytes(file, "plain");
  host.settings.deleteMode = DeleteMode::RecycleBin;
  host.watch = file;
  ProcessPath(host, file);
  EXPECT_EQ(host.events,
            (std::vector<std::wstring>{L"caption [圧縮中/File] report.txt (source there)", L"disable (source there)",
                                       L"library call (source there)", L"library returned (source there)",
                                       L"log [FileOK] report.txt (source there)", L"enable (source gone)",
                                       L"caption 完了. (source gone)"}));
  EXPECT_EQ(Read(TrashFiles() + L"\\report.txt"), "plain") << "not in the trash";
  EXPECT_EQ(Entry(dir + L"\\report.zip", "report.txt", scratch), "plain");

  const std::wstring folder = dir + L"\\photos";
  std::filesystem::create_directories(folder + L"\\inner\\empty");
  WriteBytes(folder + L"\\inner\\a.jpg", "jpg");
  SetFileAttributesW((folder + L"\\inner\\a.jpg").c_str(), FILE_ATTRIBUTE_READONLY);
  host.settings.deleteMode = DeleteMode::DeleteDirectly;
  host.settings.topFolderCompress = true;
  ProcessPath(host, folder);
  EXPECT_EQ(host.log.back(), L"[DirectoryOK] photos");
  EXPECT_FALSE(Exists(folder)) << U8(Kept());
  EXPECT_FALSE(Exists(TrashFiles() + L"\\photos"));
  EXPECT_EQ(Entry(dir + L"\\photos.zip", "photos/inner/a.jpg", scratch), "jpg");
  EXPECT_TRUE(host.kept.empty()) << U8(Kept());
}

// Links inside a source lead out of it: to a folder and a file elsewhere, and
// to the folder that receives the archive. No deletion may reach through them.
TEST_F(DeletionTest, LinksAreNeverFollowed) {
  for (const DeleteMode mode : {DeleteMode::DeleteDirectly, DeleteMode::RecycleBin}) {
    SCOPED_TRACE(mode == DeleteMode::DeleteDirectly ? "directly" : "to the recycle bin");
    const std::wstring base = dir + (mode == DeleteMode::DeleteDirectly ? L"\\d" : L"\\r");
    std::filesystem::create_directories(base + L"\\outside");
    std::filesystem::create_directories(base + L"\\out");
    std::filesystem::create_directories(base + L"\\proj");
    WriteBytes(base + L"\\outside\\o.txt", "outside data");
    WriteBytes(base + L"\\outside.txt", "outside file");
    WriteBytes(base + L"\\proj\\own.txt", "own");
    ASSERT_EQ(Sh("cd " + Unix(base + L"\\proj") + " && ln -s ../outside dirlink && ln -s ../outside.txt filelink && " +
                 "ln -s ../out destlink"),
              0);
    host.settings.deleteMode = mode;
    host.settings.destFolderMode = DestFolderMode::SpecifiedFolder;
    host.settings.destFolder = base + L"\\out";
    host.kept.clear();
    ProcessPath(host, base + L"\\proj");
    EXPECT_EQ(host.log.back(), L"[DirectoryOK] proj");
    EXPECT_EQ(Read(base + L"\\outside\\o.txt"), "outside data");
    EXPECT_EQ(Read(base + L"\\outside.txt"), "outside file");
    EXPECT_TRUE(Tests(base + L"\\out\\proj.zip")) << "the new archive was lost";
    if (mode == DeleteMode::DeleteDirectly) {
      EXPECT_EQ(Read(base + L"\\proj\\own.txt"), "own") << "a source with links stays whole";
      ASSERT_EQ(host.kept.size(), 1u);
      EXPECT_NE(host.kept[0].find(L"link"), std::wstring::npos) << U8(host.kept[0]);
    } else {
      EXPECT_FALSE(Exists(base + L"\\proj")) << U8(Kept());
      EXPECT_EQ(Sh("test -L " + Unix(TrashFiles() + L"\\proj\\dirlink")), 0) << "moved whole, links as links";
    }
  }
}

// A source the trash cannot take (another file system than the home) stays.
TEST_F(DeletionTest, RecycleBinNeverDeletesForGood) {
  if (Sh("test -d /dev/shm && test -w /dev/shm && [ \"$(stat -c %d /dev/shm)\" != \"$(stat -c %d " + Unix(dir) +
         ")\" ]") != 0)
    GTEST_SKIP() << "no /dev/shm on another file system here";
  const std::wstring shm = L"Z:\\dev\\shm\\morvel-deletion-" + std::to_wstring(GetCurrentProcessId());
  std::filesystem::remove_all(shm);
  std::filesystem::create_directories(shm + L"\\folder");
  WriteBytes(shm + L"\\file.txt", "file on tmpfs");
  WriteBytes(shm + L"\\folder\\in.txt", "folder on tmpfs");
  host.settings.deleteMode = DeleteMode::RecycleBin;
  host.settings.destFolderMode = DestFolderMode::SpecifiedFolder;
  host.settings.destFolder = dir;
  ProcessPath(host, shm + L"\\file.txt");
  ProcessPath(host, shm + L"\\folder");
  EXPECT_EQ(host.log, (std::vector<std::wstring>{L"[FileOK] file.txt", L"[DirectoryOK] folder"}));
  // A file may be copied into the trash; a folder cannot be, and stays.
  const bool fileKept = Exists(shm + L"\\file.txt");
  EXPECT_EQ(Read(fileKept ? shm + L"\\file.txt" : TrashFiles() + L"\\file.txt"), "file on tmpfs");
  EXPECT_EQ(Read(shm + L"\\folder\\in.txt"), "folder on tmpfs");
  ASSERT_EQ(host.kept.size(), fileKept ? 2u : 1u) << U8(Kept());
  EXPECT_NE(host.kept.back().find(L"recycle bin"), std::wstring::npos) << U8(host.kept.back());
  std::filesystem::remove_all(shm);
}

// Run by ctest a second time with a data home where no trash folder can be made.
TEST_F(DeletionTest, NoTrashMeansNoDeletion) {
  if (!_wgetenv(L"MORVEL_TEST_NO_TRASH")) GTEST_SKIP() << "only where no trash can be made";
  WriteBytes(dir + L"\\keep.txt", "keep");
  host.settings.deleteMode = DeleteMode::RecycleBin;
  ProcessPath(host, dir + L"\\keep.txt");
  EXPECT_EQ(host.log, (std::vector<std::wstring>{L"[FileOK] keep.txt"}));
  EXPECT_EQ(Read(dir + L"\\keep.txt"), "keep");
  EXPECT_EQ(host.kept.size(), 1u) << U8(Kept());
}

// Something written into the folder after the engine read it, and before the
// deletion: the folder stays whole.
TEST_F(DeletionTest, SourceChangedWhilePackedStays) {
  struct Case {
    const char* what;
    std::function<void(const std::wstring&)> change;
  };
  const Case cases[] = {
      {"a file added", [](const std::wstring& f) { WriteBytes(f + L"\\late.txt", "late"); }},
      {"a file appended to",
       [](const std::wstring& f) {
         // The engine may hold the file for a moment without sharing it for writing.
         for (int tries = 0; tries < 5000; ++tries) {
           const HANDLE h = CreateFileW((f + L"\\small.txt").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
           if (h == INVALID_HANDLE_VALUE) {
             Sleep(1);
             continue;
           }
           DWORD wrote = 0;
           WriteFile(h, "+", 1, &wrote, nullptr);
           CloseHandle(h);
           if (wrote == 1) return;
         }
       }},
  };
  std::mt19937 random(7);
  std::string noise(6 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring folder = dir + L"\\big";
    std::filesystem::remove_all(folder);
    DeleteFileW((dir + L"\\big.zip").c_str());
    std::filesystem::create_directories(folder);
    WriteBytes(folder + L"\\noise.bin", noise);
    WriteBytes(folder + L"\\small.txt", "small");
    // The change comes once the archive's temporary file is there: the engine has read the folder.
    std::thread changer;
    std::atomic<bool> changed{false};
    host.onEvent = [&](const std::wstring& what) {
      if (what == L"library call")
        changer = std::thread([&] {
          const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (!Exists(dir + L"\\big.zip.7z32tmp") && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          if (!Exists(dir + L"\\big.zip.7z32tmp")) return;
          const std::string small = Read(folder + L"\\small.txt");
          c.change(folder);
          changed = Exists(folder + L"\\late.txt") || Read(folder + L"\\small.txt") != small;
        });
      if (what == L"library returned") changer.join();
    };
    host.kept.clear();
    ProcessPath(host, folder);
    host.onEvent = nullptr;
    ASSERT_TRUE(changed) << "the change never came during the job";
    EXPECT_EQ(host.log.back(), L"[DirectoryOK] big");
    EXPECT_EQ(Read(folder + L"\\noise.bin"), noise);
    EXPECT_TRUE(Exists(folder + L"\\small.txt"));
    EXPECT_EQ(host.kept, (std::vector<std::wstring>{L"big: it changed while it was packed"}));
  }
}

// Two jobs into one archive: the second may not replace what the first put
// there by other bytes, since the first source may be gone by then.
TEST_F(DeletionTest, JobsMeetingInOneArchiveLoseNothing) {
  struct Source {
    std::wstring path;  // under the case's folder
    std::string bytes;  // written at path, or at path\x.jpg for a folder
    std::wstring line;
    bool deleted;
  };
  struct Case {
    const char* what;
    bool dest;  // into one destination folder
    std::vector<Source> sources;
    std::wstring archive;
    std::vector<std::pair<std::string, std::string>> entries;  // what the archive then holds
  };
  const Case cases[] = {
      {"same name from two folders",
       true,
       {{L"a\\report.txt", "A", L"[FileOK] report.txt", true}, {L"b\\report.txt", "B", L"[FileNG] report.txt", false}},
       L"out\\report.zip",
       {{"report.txt", "A"}}},
      {"same name, same bytes",
       true,
       {{L"a\\same.txt", "S", L"[FileOK] same.txt", true}, {L"b\\same.txt", "S", L"[FileOK] same.txt", true}},
       L"out\\same.zip",
       {{"same.txt", "S"}}},
      {"two folders whose names overlap inside",
       true,
       {{L"a\\photos", "1", L"[DirectoryOK] photos", true}, {L"b\\photos", "2", L"[DirectoryNG] photos", false}},
       L"out\\photos.zip",
       {{"photos/x.jpg", "1"}}},
      {"case twins in one folder",
       false,
       {{L"Notes.txt", "first", L"[FileOK] Notes.txt", true}, {L"notes.txt", "second", L"[FileNG] notes.txt", false}},
       L"Notes.zip",
       {{"Notes.txt", "first"}}},
      {"other names add entries",
       false,
       {{L"a.txt", "text", L"[FileOK] a.txt", true}, {L"a.doc", "doc", L"[FileOK] a.doc", true}},
       L"a.zip",
       {{"a.txt", "text"}, {"a.doc", "doc"}}},
  };
  host.settings.topFolderCompress = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring base = dir + L"\\" + std::wstring(c.what, c.what + strlen(c.what));
    std::filesystem::create_directories(base + L"\\out");
    host.settings.destFolderMode = c.dest ? DestFolderMode::SpecifiedFolder : DestFolderMode::SameAsSource;
    host.settings.destFolder = base + L"\\out";
    std::vector<std::wstring> lines;
    for (const Source& s : c.sources) {
      const std::wstring path = base + L"\\" + s.path;
      const bool folder = s.line.find(L"Directory") != std::wstring::npos;
      // Written by the Unix side: from here, notes.txt would open Notes.txt.
      const std::wstring file = folder ? path + L"\\x.jpg" : path;
      ASSERT_EQ(Sh("mkdir -p \"$(dirname " + Unix(file) + ")\" && printf " + s.bytes + " >" + Unix(file)), 0);
    }
    host.log.clear();
    host.kept.clear();
    for (const Source& s : c.sources) ProcessPath(host, base + L"\\" + s.path);
    for (const Source& s : c.sources) lines.push_back(s.line);
    EXPECT_EQ(host.log, lines);
    for (const Source& s : c.sources)  // asked of the Unix side, which tells case twins apart
      EXPECT_EQ(Sh("test -e " + Unix(base + L"\\" + s.path)) == 0, !s.deleted) << U8(s.path);
    const std::wstring archive = base + L"\\" + c.archive;
    EXPECT_TRUE(Tests(archive));
    for (const auto& [name, bytes] : c.entries) EXPECT_EQ(Entry(archive, name, scratch), bytes) << name;
    for (const auto& k : host.kept) EXPECT_NE(k.find(L"already holds"), std::wstring::npos) << U8(k);
  }
}

// Names Windows reads as devices: never a hang, never an empty stand-in.
TEST_F(DeletionTest, DeviceNames) {
  // At the top: the job fails and names it; the file is untouched.
  for (const wchar_t* name : {L"COM1.log", L"aux.txt", L"nul", L"con.tar.gz"}) {
    SCOPED_TRACE(U8(name));
    const std::wstring path = dir + L"\\" + name;
    WriteBytes(L"\\\\?\\" + path, "real bytes");
    host.log.clear();
    host.kept.clear();
    EXPECT_EQ(ClassifyPath(path), PathKind::PlainFile);
    ProcessPath(host, path);
    EXPECT_EQ(host.log, (std::vector<std::wstring>{L"[FileNG] " + std::wstring(name)}));
    ASSERT_EQ(host.kept.size(), 1u);
    EXPECT_NE(host.kept[0].find(L"device"), std::wstring::npos) << U8(host.kept[0]);
    EXPECT_EQ(Read(L"\\\\?\\" + path), "real bytes");
  }
  // An archive so named is renamed as the file it is.
  WriteBytes(L"\\\\?\\" + dir + L"\\aux.7z", "7z-bytes");
  host.log.clear();
  ProcessPath(host, dir + L"\\aux.7z");
  EXPECT_EQ(host.log, (std::vector<std::wstring>{L"[RenameOK] aux.7z"}));
  EXPECT_EQ(Read(L"\\\\?\\" + dir + L"\\aux.zip"), "7z-bytes");

  // Inside a folder: the real files are packed, and then the folder may go.
  const std::wstring src = dir + L"\\src";
  std::filesystem::create_directories(src);
  const std::pair<const wchar_t*, const char*> inside[] = {
      {L"nul.txt", "not empty"}, {L"aux.c", "int main;"}, {L"com1.h", "#define X"}, {L"plain.txt", "plain"}};
  for (const auto& [name, bytes] : inside) WriteBytes(L"\\\\?\\" + src + L"\\" + name, bytes);
  host.log.clear();
  host.kept.clear();
  ProcessPath(host, src);
  EXPECT_EQ(host.log, (std::vector<std::wstring>{L"[DirectoryOK] src"}));
  for (const auto& [name, bytes] : inside) EXPECT_EQ(Entry(dir + L"\\src.zip", U8(name), scratch), bytes) << U8(name);
  EXPECT_FALSE(Exists(src)) << U8(Kept());
}

}  // namespace
