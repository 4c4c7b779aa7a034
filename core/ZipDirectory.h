// The entries a ZIP archive lists in its central directory: enough to tell
// what an archive holds without unpacking it. Plain C++, no disk access: the
// caller hands in a way to read bytes at an offset.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ZipEntry {
  std::string name;  // as stored; UTF-8 when utf8 is set, '/' between folders
  bool utf8 = false;
  bool folder = false;  // a name that ends in '/'
  uint32_t crc = 0;
  uint64_t size = 0;  // uncompressed
};

// Reads n bytes at offset into out; false when they cannot all be read.
using ZipReader = std::function<bool(uint64_t offset, size_t n, std::string& out)>;

// Nothing when the bytes are not a readable ZIP (no end record, a directory
// that runs off the file or holds a malformed entry).
std::optional<std::vector<ZipEntry>> ReadZipDirectory(uint64_t fileSize, const ZipReader& read);

// The CRC-32 that ZIP stores, continued over more bytes (start with 0).
uint32_t ZipCrc(uint32_t crc, const void* data, size_t n);
