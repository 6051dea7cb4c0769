// SPDX-License-Identifier: MIT
// The hand-coded peer: a translator of the benchmark's workload language
// written straight in C++, with no definition file. It reads a line, tells
// the statement by its keyword, and writes the assembly Zarvo writes for it
// with wl.def, byte for byte (CR LF line ends included), so that Zarvo's time
// can be set against what a compiler for this one language costs.
//
//   wl_translate prog.wl out.asm
//
// Like wl.def, a name used before its declaration stops the run with exit 1.
// It knows the workload's statements only: anything else is an error too.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::size_t bufferSize = 64 * 1024;

std::string code;  // the code stream, then the data stream, each in memory
std::string data;
std::unordered_map<std::string, std::string> types;  // declared name -> type word
std::vector<unsigned> openLabels;
unsigned nextLabel = 1;

[[noreturn]] void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "wl_translate: %s: %.*s\n", what, static_cast<int>(text.size()),
               text.data());
  std::exit(1);
}

void put(std::string& out, std::string_view text) { out.append(text); }
void endLine(std::string& out) { out.append("\r\n", 2); }

std::string_view word(std::string_view& rest) {
  std::size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  std::size_t end = rest.find(' ');
  std::string_view w = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  return w;
}

const std::string& typeOf(std::string_view name) {
  auto found = types.find(std::string(name));
  if (found == types.end())
    fail("undeclared name", name);
  return found->second;
}

void translateFile(const std::string& name);

void statement(std::string_view line) {
  std::string_view rest = line;
  std::string_view first = word(rest);
  if (first.empty())
    fail("no statement", line);
  if (first == "var") {
    std::string_view name = word(rest);
    std::string_view type = word(rest);
    types.emplace(std::string(name), std::string(type));
    put(data, name);
    put(data, " dw 0");
    endLine(data);
  } else if (first == "print") {
    put(code, " mov ax, [");
    put(code, word(rest));
    put(code, "]");
    endLine(code);
    put(code, " call print");
    endLine(code);
  } else if (first == "if") {
    std::string_view name = word(rest);
    word(rest);  // "="
    std::string_view value = word(rest);
    unsigned label = nextLabel;
    nextLabel = nextLabel == 65535 ? 1 : nextLabel + 1;
    openLabels.push_back(label);
    std::string number = std::to_string(label);
    put(code, " cmp word [");
    put(code, name);
    put(code, "], ");
    put(code, value);
    endLine(code);
    put(code, " jne $l");
    put(code, number);
    put(code, "$");
    endLine(code);
  } else if (first == "endif") {
    if (openLabels.empty())
      fail("endif without if", line);
    put(code, "$l");
    put(code, std::to_string(openLabels.back()));
    put(code, "$:");
    endLine(code);
    openLabels.pop_back();
  } else if (first == "include") {
    translateFile(std::string(word(rest)));
  } else {
    // x := y + N, or x := N
    if (word(rest) != ":=")
      fail("unknown statement", line);
    std::string_view source = word(rest);
    if (rest.find('+') == std::string_view::npos) {
      put(code, " mov word [");
      put(code, first);
      put(code, "], ");
      put(code, source);
      endLine(code);
      return;
    }
    word(rest);  // "+"
    std::string_view amount = word(rest);
    const std::string& targetType = typeOf(first);
    const std::string& sourceType = typeOf(source);
    put(code, " mov ax, ");
    put(code, sourceType);
    put(code, " [");
    put(code, source);
    put(code, "]");
    endLine(code);
    put(code, " add ax, ");
    put(code, amount);
    endLine(code);
    put(code, " mov ");
    put(code, targetType);
    put(code, " [");
    put(code, first);
    put(code, "], ax");
    endLine(code);
  }
}

void translateFile(const std::string& name) {
  std::FILE* in = std::fopen(name.c_str(), "rb");
  if (in == nullptr) {
    std::perror(name.c_str());
    std::exit(1);
  }
  std::vector<char> buffer(bufferSize);
  std::string pending;  // a line cut by the end of a buffer
  std::size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
    const char* at = buffer.data();
    const char* end = at + got;
    while (at < end) {
      const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', end - at));
      if (lineEnd == nullptr) {
        pending.append(at, end);
        break;
      }
      std::string_view line(at, static_cast<std::size_t>(lineEnd - at));
      if (!pending.empty()) {
        pending.append(line);
        line = pending;
      }
      if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
      statement(line);
      pending.clear();
      at = lineEnd + 1;
    }
  }
  if (!pending.empty())
    statement(pending);
  std::fclose(in);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wl_translate prog.wl out.asm\n");
    return 2;
  }
  translateFile(argv[1]);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  static const char header[] = "; zarvo benchmark workload\r\nSEGMENT CODE\r\n..start:\r\n";
  static const char middle[] = "\r\nSEGMENT DATA\r\n";
  static const char footer[] = "\r\nSEGMENT stack stack\r\nresb 2048\r\n stacktop:\r\n";
  std::fwrite(header, 1, sizeof header - 1, out);
  std::fwrite(code.data(), 1, code.size(), out);
  std::fwrite(middle, 1, sizeof middle - 1, out);
  std::fwrite(data.data(), 1, data.size(), out);
  std::fwrite(footer, 1, sizeof footer - 1, out);
  return std::fclose(out) == 0 ? 0 : 1;
}
