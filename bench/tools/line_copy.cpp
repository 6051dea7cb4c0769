// SPDX-License-Identifier: MIT
// The unit of the benchmark: copy the lines of one or more text files into
// one output file through 64 KiB buffers, finding each line end on the way.
// Nothing can turn lines into lines faster than this, so every other tool
// is measured as a multiple of it.
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t bufferSize = 64 * 1024;

// Appends one line to the output buffer, flushing it when it is full.
void putLine(std::FILE* out, std::vector<char>& outBuffer, std::size_t& used,
             const char* text, std::size_t length) {
  if (used + length > outBuffer.size()) {
    std::fwrite(outBuffer.data(), 1, used, out);
    used = 0;
  }
  if (length > outBuffer.size()) {
    std::fwrite(text, 1, length, out);
    return;
  }
  std::memcpy(outBuffer.data() + used, text, length);
  used += length;
}

bool copyLines(const char* name, std::FILE* out, std::vector<char>& outBuffer, std::size_t& used) {
  std::FILE* in = std::fopen(name, "rb");
  if (in == nullptr) {
    std::perror(name);
    return false;
  }
  std::vector<char> inBuffer(bufferSize);
  std::vector<char> pending;  // a line cut by the end of a buffer
  std::size_t got;
  while ((got = std::fread(inBuffer.data(), 1, inBuffer.size(), in)) > 0) {
    const char* at = inBuffer.data();
    const char* end = at + got;
    while (at < end) {
      const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', end - at));
      if (lineEnd == nullptr) {
        pending.insert(pending.end(), at, end);
        break;
      }
      if (!pending.empty()) {
        pending.insert(pending.end(), at, lineEnd + 1);
        putLine(out, outBuffer, used, pending.data(), pending.size());
        pending.clear();
      } else {
        putLine(out, outBuffer, used, at, lineEnd + 1 - at);
      }
      at = lineEnd + 1;
    }
  }
  if (!pending.empty()) putLine(out, outBuffer, used, pending.data(), pending.size());
  std::fclose(in);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: line_copy OUTFILE INFILE...\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  std::vector<char> outBuffer(bufferSize);
  std::size_t used = 0;
  for (int i = 2; i < argc; ++i)
    if (!copyLines(argv[i], out, outBuffer, used)) return 2;
  std::fwrite(outBuffer.data(), 1, used, out);
  return std::fclose(out) == 0 ? 0 : 2;
}
