/*
 * Finds the end record among the archive's last bytes, follows a ZIP64 locator when one sits just
 * before it, then walks the central directory into ZipEntry values. Every read goes through the
 * caller's ZipReader, and any length that runs past the bytes read yields nothing rather than a
 * partial list. ZipCrc stands apart: a table-driven CRC-32 that can be continued across calls.
 */
#include "ZipDirectory.h"

#include <algorithm>
#include <array>

namespace {

// Little-endian: the highest byte is shifted in first, so bytes 01 02 give 0x0201. The caller
// keeps at plus bytes within b.
uint32_t Le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}
uint64_t Le64(const std::string& b, size_t at) { return Le(b, at, 4) | (uint64_t{Le(b, at + 4, 4)} << 32); }

constexpr uint32_t kEnd = 0x06054b50, kEnd64 = 0x06064b50, kLocator64 = 0x07064b50, kCentral = 0x02014b50;

struct Directory {
  uint64_t offset = 0, size = 0, count = 0;
};

// The end record is the last one in the file; a comment of up to 64 KiB may follow it.
std::optional<Directory> FindDirectory(uint64_t fileSize, const ZipReader& read) {
  if (fileSize < 22) return std::nullopt;
  // Covers a 22-byte end record, the longest comment and the 20-byte ZIP64 locator before it; a
  // 100-byte file is read whole.
  const uint64_t tailSize = std::min<uint64_t>(fileSize, 22 + 0xFFFF + 20);
  std::string tail;
  if (!read(fileSize - tailSize, static_cast<size_t>(tailSize), tail)) return std::nullopt;
  // Scans back from the last place a 22-byte record fits. A record counts only when its comment
  // ends exactly at the file's end, so a signature inside a comment is passed over.
  for (size_t at = tail.size() - 22 + 1; at-- > 0;) {
    if (Le(tail, at, 4) != kEnd || at + 22 + Le(tail, at + 20, 2) != tail.size()) continue;
    Directory d{Le(tail, at + 16, 4), Le(tail, at + 12, 4), Le(tail, at + 10, 2)};
    if (at >= 20 && Le(tail, at - 20, 4) == kLocator64) {
      std::string end64;
      // The locator's offset field names the ZIP64 end record, whose 64-bit fields replace the
      // narrow ones.
      if (!read(Le64(tail, at - 20 + 8), 56, end64) || Le(end64, 0, 4) != kEnd64) return std::nullopt;
      d = {Le64(end64, 48), Le64(end64, 40), Le64(end64, 32)};
    }
    // Compared as a difference so that offset plus size cannot overflow.
    if (d.offset > fileSize || d.size > fileSize - d.offset) return std::nullopt;
    return d;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<ZipEntry>> ReadZipDirectory(uint64_t fileSize, const ZipReader& read) {
  const auto d = FindDirectory(fileSize, read);
  if (!d) return std::nullopt;
  std::string dir;
  if (!read(d->offset, static_cast<size_t>(d->size), dir)) return std::nullopt;
  std::vector<ZipEntry> entries;
  size_t at = 0;
  for (uint64_t i = 0; i < d->count; ++i) {
    if (at + 46 > dir.size() || Le(dir, at, 4) != kCentral) return std::nullopt;
    const size_t nameLen = Le(dir, at + 28, 2), extraLen = Le(dir, at + 30, 2), commentLen = Le(dir, at + 32, 2);
    if (at + 46 + nameLen + extraLen + commentLen > dir.size()) return std::nullopt;
    ZipEntry e;
    e.utf8 = (Le(dir, at + 8, 2) & 0x0800) != 0;
    e.crc = Le(dir, at + 16, 4);
    e.size = Le(dir, at + 24, 4);
    e.name = dir.substr(at + 46, nameLen);
    e.folder = !e.name.empty() && e.name.back() == '/';
    // A size that did not fit comes in the ZIP64 extra field, first in its list.
    if (e.size == 0xFFFFFFFF) {
      size_t x = at + 46 + nameLen;
      const size_t xEnd = x + extraLen;
      bool found = false;
      // Extra fields are a 2-byte id, a 2-byte length, then data. An all-ones size without id
      // 0x0001 fails the whole directory.
      while (x + 4 <= xEnd) {
        const size_t len = Le(dir, x + 2, 2);
        if (x + 4 + len > xEnd) return std::nullopt;
        if (Le(dir, x, 2) == 0x0001 && len >= 8) {
          e.size = Le64(dir, x + 4);
          found = true;
          break;
        }
        x += 4 + len;
      }
      if (!found) return std::nullopt;
    }
    entries.push_back(std::move(e));
    at += 46 + nameLen + extraLen + commentLen;
  }
  return entries;
}

uint32_t ZipCrc(uint32_t crc, const void* data, size_t n) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // The inversions on entry and exit let ZipCrc(ZipCrc(0, a), b) equal the CRC of a followed by b.
  crc = ~crc;
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
