/*
 * Works out from text alone which arguments are the batch's paths, whether a log line is a job's
 * result and whether it failed, and which path the job at work is on. It also builds the progress
 * line and Morvel's command line, and escapes text for the terminal. JobCursor keeps its place
 * between calls: each caption moves it forward through the paths, and it never moves back.
 */
#include "BatchText.h"

#include <algorithm>

#include "PathText.h"

namespace headless {

std::vector<std::u16string> BatchPaths(const std::vector<std::u16string>& arguments) {
  // Morvel lower-cases the first argument before it compares: "/N" is the switch too.
  const bool quiet = !arguments.empty() && (arguments[0] == u"/n" || arguments[0] == u"/N");
  // With no arguments the result is empty; otherwise a leading "/n" is dropped and every other
  // argument is kept in order.
  return {arguments.begin() + (quiet ? 1 : 0), arguments.end()};
}

namespace {

// "[" letters "OK] " or "NG] ", then the name.
std::optional<bool> ResultFailed(std::u16string_view line) {
  if (line.size() < 2 || line[0] != u'[') return std::nullopt;
  // For "[FileOK] x" the letters run from 1 to 6 and i ends at 7, so the test looks at "OK] " from
  // index 5.
  size_t i = 1;
  while (i < line.size() && ((line[i] >= u'A' && line[i] <= u'Z') || (line[i] >= u'a' && line[i] <= u'z'))) ++i;
  // At least one letter before "OK" or "NG": "[OK] x" is not a job's line.
  if (i < 4 || (line.substr(i - 2, 4) != u"OK] " && line.substr(i - 2, 4) != u"NG] ")) return std::nullopt;
  // Index i - 2 holds 'N' only for "NG", so a failed job gives true and a succeeded one gives
  // false.
  return line[i - 2] == u'N';
}

}  // namespace

bool IsResultLine(std::u16string_view line) { return ResultFailed(line).has_value(); }
// A line that is not a job's result counts as not failed.
bool IsFailedLine(std::u16string_view line) { return ResultFailed(line).value_or(false); }

std::optional<std::u16string> JobName(std::u16string_view caption) {
  for (std::u16string_view prefix : {u"[圧縮中/File] ", u"[圧縮中/Directory] "})
    if (caption.substr(0, prefix.size()) == prefix) return std::u16string(caption.substr(prefix.size()));
  return std::nullopt;
}

// Every path ends up with backslashes only, before any name is taken from it.
JobCursor::JobCursor(std::vector<std::u16string> paths) : paths_(std::move(paths)) {
  // Morvel reads '/' as a separator in command-line paths, as Windows does.
  for (auto& p : paths_) std::replace(p.begin(), p.end(), u'/', u'\\');
}

void JobCursor::Caption(std::u16string_view caption) {
  const std::optional<std::u16string> name = JobName(caption);
  if (!name) {
    // Clearing the name between jobs lets the next caption with the same name count as a new job.
    name_.clear();
    return;
  }
  if (*name == name_) return;  // the same job, seen again
  name_ = *name;
  // The search starts at index number_, the path just after the last job's path. With paths a, b,
  // a and number_ 1, the caption "a" is matched to index 2 and number_ becomes 3. With no match,
  // number_ stays as it is.
  for (size_t i = number_; i < paths_.size(); ++i) {
    if (NamePart(paths_[i]) == name_) {
      number_ = i + 1;
      return;
    }
  }
}

std::u16string ProgressText(size_t number, size_t count, std::u16string_view progressTitle, std::u16string_view jobName) {
  // The digits are ASCII, so widening them one char at a time is exact: 12 and 1000 give
  // "[12/1000] ".
  std::string n = "[" + std::to_string(number) + "/" + std::to_string(count) + "] ";
  std::u16string text(n.begin(), n.end());
  text += progressTitle.empty() ? jobName : progressTitle;
  return text;
}

std::optional<std::u16string> MorvelCommandLine(std::u16string_view program, const std::vector<std::u16string>& arguments) {
  std::u16string line = u"\"" + std::u16string(program) + u"\"";
  for (const auto& a : arguments) {
    // Morvel's splitter has no escape character, and an empty argument ends its list.
    if (a.empty() || a.find(u'"') != std::u16string::npos) return std::nullopt;
    line += u" \"" + a + u"\"";
  }
  // The finished line must be shorter than the limit; a line of exactly 32767 characters is
  // refused.
  if (line.size() >= kCommandLineLimit) return std::nullopt;
  return line;
}

std::u16string Escaped(std::u16string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
    // A high surrogate followed by a low one is a whole character and is copied as it is.
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      out += c;
      out += text[++i];
      continue;
    }
    if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F) && !high && !low) {
      out += c;
      continue;
    }
    const char* named = nullptr;
    switch (c) {
      case 0x07: named = "\\a"; break;
      case 0x08: named = "\\b"; break;
      case 0x09: named = "\\t"; break;
      case 0x0A: named = "\\n"; break;
      case 0x0B: named = "\\v"; break;
      case 0x0C: named = "\\f"; break;
      case 0x0D: named = "\\r"; break;
      case 0x1B: named = "\\e"; break;
    }
    if (named) {
      out.append(named, named + 2);
    } else if (c < 0x80) {
      out += u"\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += u"\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
    }
  }
  return out;
}

std::u16string NoteText(std::u16string_view text) {
  std::u16string laid(text);
  // CR LF is replaced first, so it becomes one space rather than two: "a\r\nb" gives "a b".
  for (size_t at = 0; (at = laid.find(u"\r\n", at)) != laid.npos;) laid.replace(at, 2, u" ");
  for (char16_t& c : laid)
    if (c == u'\n' || c == u'\r') c = u' ';
  return Escaped(laid);
}

// A limit of 0 never runs out, and the limit itself is still in time.
bool TimeIsUp(unsigned long long elapsedMs, unsigned long long limitMs) { return limitMs != 0 && elapsedMs > limitMs; }

}  // namespace headless
