// SPDX-License-Identifier: MIT
#include "dev/lsp/features/workspace.h"

#include "definitions/tool_interface.h"
#include "dev/lsp/protocol/message_reader.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

// The documents are held by unique_ptr, so the pointer stays good while others are opened or
// closed. It ends when this path is closed or opened anew.
Document* Workspace::documentAt(const std::string& path) const {
  const auto found = documents.find(path);
  return found == documents.end() ? nullptr : found->second.get();
}

std::optional<TextLines> Workspace::fileText(const std::string& path) const {
  // The editor's text goes before the disk, so that callers see unsaved changes.
  if (const Document* document = documentAt(path))
    return document->lines;
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return std::nullopt;
  std::string text;
  char buffer[65536];
  // The last, short block makes read fail but still leaves its bytes in the buffer; gcount keeps
  // them from being lost.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(file.gcount()));
    // The size is tested after each block, so the text can pass the bound by up to one buffer. The
    // rest of the file is dropped.
    if (text.size() > maxMessageBytes)
      break;
  }
  TextLines lines;
  setText(lines, std::move(text));
  return lines;
}

Location Workspace::lineLocation(const std::string& path, std::uint32_t line) const {
  Location location{uriOfPath(path), {{line, 0}, {line, 0}}};
  // If the file cannot be read, the location keeps an empty range at the start of the line.
  if (std::optional<TextLines> lines = fileText(path))
    location.range = lineRange(*lines, line, encoding);
  return location;
}

OverlayLookup Workspace::overlay() const {
  // The lookup holds this and gives out pointers to the documents' own texts, so it must not
  // outlive the workspace. It gives null for a file that is not open.
  return [this](const std::string& folder, const std::string& name) -> const std::string* {
    const Document* document = documentAt(normalPath(name, folder));
    return document == nullptr ? nullptr : &document->lines.text;
  };
}

// A file is a source when a definition for its extension lies in its folder, on the disk or open
// and unsaved: "a.xyz" needs "xyz.def" beside it.
DocumentKind Workspace::kindOf(const std::string& path) const {
  const std::string name = baseName(path);
  const std::string extension = sourceExtension(name);
  if (extension == ".def")
    return DocumentKind::definition;
  // Such an extension is missing or just a dot and names no definition.
  if (extension.size() < 2)
    return DocumentKind::other;
  const std::string definition = folderOf(path) + "/" + extension.substr(1) + ".def";
  struct stat info {};
  const bool exists = documentAt(definition) != nullptr ||
                      (::stat(definition.c_str(), &info) == 0 && S_ISREG(info.st_mode));
  return exists ? DocumentKind::source : DocumentKind::other;
}

void Workspace::check(Document& document) {
  if (!document.dirty)
    return;
  document.dirty = false;
  // The kind is worked out anew, since the definition may have come or gone after the last check.
  document.kind = kindOf(document.path);
  document.trace.reset();
  document.report.reset();
  if (document.kind == DocumentKind::definition)
    document.report = checkDefinition(document.path, limits, overlay());
  if (document.kind == DocumentKind::source) {
    document.trace = traceSource(document.path, limits, overlay());
    // The old assembly goes in any case, so a source that fails to compile does not keep showing
    // an outdated one.
    document.assembly.clear();
    if (assemble && !document.trace->error)
      document.assembly = assembleSource(document.path, limits, overlay());
  }
  checked_.push_back(&document);
}

void Workspace::checkChanged() {
  for (auto& [at, document] : documents)
    if (document->dirty && document->kind == DocumentKind::definition)
      check(*document);
  // Definitions checked above are no longer dirty, so check returns at once for them.
  for (auto& [at, document] : documents)
    check(*document);
}

bool Workspace::anyChanged() const {
  return std::any_of(documents.begin(), documents.end(),
                     [](const auto& entry) { return entry.second->dirty; });
}

std::vector<Document*> Workspace::takeChecked() {
  std::vector<Document*> taken;
  // The swap leaves the list empty, so a check is handed out only once.
  taken.swap(checked_);
  return taken;
}

Document& Workspace::open(const std::string& uri, const std::string& path, std::string text) {
  auto document = std::make_unique<Document>();
  document->uri = uri;
  document->path = path;
  // Known now, so that a definition opened is checked before its sources.
  document->kind = kindOf(path);
  setText(document->lines, std::move(text));
  Document& opened = *document;
  documents[path] = std::move(document);
  // Sources that used this file read it from the disk so far and must now be checked against the
  // editor's text.
  markUsers(path);
  for (auto& [at, other] : documents)
    if (other->kind == DocumentKind::other)
      other->dirty = true;  // a definition may have come
  return opened;
}

void Workspace::changed(Document& document) {
  document.dirty = true;
  markUsers(document.path);
}

// The path is taken by value, so a caller may pass the one held in the document that erase
// destroys.
void Workspace::close(std::string path) {
  markUsers(path);
  documents.erase(path);
}

// A document without a trace has no list of files used and is passed over.
void Workspace::markUsers(const std::string& path) {
  for (auto& [at, document] : documents) {
    if (document->kind == DocumentKind::other || !document->trace)
      continue;
    const std::vector<std::string>& used = document->trace->filesUsed;
    if (std::find(used.begin(), used.end(), path) != used.end())
      document->dirty = true;
  }
}

// Documents of the kind other are marked too, as they may turn out to be sources at the next
// check.
void Workspace::markEverySource() {
  for (auto& [at, document] : documents)
    if (document->kind != DocumentKind::definition)
      document->dirty = true;
}
