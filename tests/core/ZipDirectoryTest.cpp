/*
 * Tests the ZIP central-directory reader on archives built in memory. Zip writes only central
 * entries, an end record and a comment, and Read hands ReadZipDirectory that buffer through a
 * bounds-checked read callback. The cases check each entry's name, size, UTF-8 and folder flags
 * and CRC, refusal of damaged input, and the CRC function on its own.
 */
#include "ZipDirectory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Appends v little-endian, low byte first: Put(b, 0x0800, 2) adds 0x00 then 0x08.
void Put(std::string& b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A ZIP's directory part: one central entry per name (local headers are not read),
// the end record, and a comment after it.
std::string Zip(const std::vector<std::pair<std::string, uint64_t>>& entries, bool zip64 = false,
                const std::string& comment = "") {
  // These 10 bytes make dirAt 10, so the offset stored in the end record is not zero.
  std::string b(10, 'x');  // stands for the local headers and data
  const size_t dirAt = b.size();
  for (const auto& [name, size] : entries) {
    Put(b, 0x02014b50, 4);
    // Flag 0x0800 is the general-purpose bit for UTF-8 names, which the test expects to read back
    // as utf8.
    Put(b, 20, 2), Put(b, 20, 2), Put(b, 0x0800, 2), Put(b, 8, 2), Put(b, 0, 4);
    Put(b, 0x12345678, 4);                   // crc
    Put(b, zip64 ? 0xFFFFFFFF : size, 4);    // compressed
    Put(b, zip64 ? 0xFFFFFFFF : size, 4);    // uncompressed
    // The ZIP64 extra field is 20 bytes: a 4-byte header plus two 8-byte sizes.
    Put(b, name.size(), 2), Put(b, zip64 ? 20 : 0, 2), Put(b, 0, 2);
    Put(b, 0, 2), Put(b, 0, 2), Put(b, 0, 4), Put(b, 0, 4);
    b += name;
    if (zip64) Put(b, 0x0001, 2), Put(b, 16, 2), Put(b, size, 8), Put(b, size, 8);
  }
  const size_t dirSize = b.size() - dirAt;
  // The end record is 22 bytes: signature, two disk numbers, then the entry count for this disk
  // and in total.
  Put(b, 0x06054b50, 4), Put(b, 0, 2), Put(b, 0, 2), Put(b, entries.size(), 2), Put(b, entries.size(), 2);
  Put(b, dirSize, 4), Put(b, dirAt, 4), Put(b, comment.size(), 2);
  return b + comment;
}

std::optional<std::vector<ZipEntry>> Read(const std::string& bytes) {
  return ReadZipDirectory(bytes.size(), [&](uint64_t at, size_t n, std::string& out) {
    // Comparing n with size minus at avoids the overflow that at plus n could cause.
    if (at > bytes.size() || n > bytes.size() - at) return false;
    out = bytes.substr(at, n);
    return true;
  });
}

TEST(ZipDirectory, ReadsNamesAndSizes) {
  const uint64_t big = 5'000'000'000ull;
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::pair<std::string, uint64_t>> want;
  } cases[] = {
      {"two entries", Zip({{"a.txt", 5}, {"sub/", 0}}), {{"a.txt", 5}, {"sub/", 0}}},
      {"a comment after the end record", Zip({{"x", 1}}, false, "PK\x05\x06 not the end"), {{"x", 1}}},
      {"sizes in the ZIP64 field", Zip({{"huge.bin", big}}, true), {{"huge.bin", big}}},
      {"no entries", Zip({}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto entries = Read(c.bytes);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ((*entries)[i].name, c.want[i].first);
      EXPECT_EQ((*entries)[i].size, c.want[i].second);
      EXPECT_TRUE((*entries)[i].utf8);
      EXPECT_EQ((*entries)[i].folder, c.want[i].first.back() == '/');
      EXPECT_EQ((*entries)[i].crc, 0x12345678u);
    }
  }
}

TEST(ZipDirectory, RefusesWhatIsNoZip) {
  const std::string good = Zip({{"a.txt", 5}, {"b.txt", 7}});
  std::string wrongCount = good;
  wrongCount[good.size() - 12] = 3;  // the end record claims a third entry
  std::string pastEnd = good;
  pastEnd[good.size() - 6] = 0x7F;  // the directory would start past the file
  // Cut end record, shifted offsets, and sizes of 0xFFFFFFFF with no ZIP64 field to hold the real
  // ones.
  const std::string cases[] = {"", "plain text, long enough to hold an end record", good.substr(0, good.size() - 3),
                               good.substr(12), wrongCount, pastEnd, Zip({{"z", 0xFFFFFFFF}})};
  for (const auto& bytes : cases) EXPECT_FALSE(Read(bytes)) << bytes.size() << " bytes";
}

TEST(ZipDirectory, CrcAsZipStoresIt) {
  // 0xCBF43926 is the standard CRC-32 check value for "123456789".
  EXPECT_EQ(ZipCrc(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(ZipCrc(ZipCrc(0, "1234", 4), "56789", 5), 0xCBF43926u) << "continued over pieces";
  EXPECT_EQ(ZipCrc(0, "", 0), 0u);
}

}  // namespace
