// SPDX-License-Identifier: MIT
#include "diagnostics/diagnostics.h"

#include "state/compiler_state.h"
#include "platform/platform.h"

namespace {

// Ends a failed compile with the catalog's message for an error number, printed or handed to an
// observer. reportError tries three places for a catalog, then takes one of three endings, each
// leaving through exitProcess. An observer takes over the whole report: it gets a null message
// when no catalog opened, and otherwise a text, possibly empty.
[[noreturn]] void reportToObserver(int number, std::int16_t catalog) {
  if (catalog < 1) {
    state.observer->compileError(number, nullptr);
    exitProcess(number);
  }
  const std::string message = getCatalogMessage(catalog, 1, static_cast<std::int16_t>(number), "");
  closeCatalog(catalog);
  state.observer->compileError(number, &message);
  exitProcess(1);
}

}  // namespace

void reportError(CompileError error) {
  const int number = static_cast<int>(error);
  std::int16_t catalog = openCatalog("cats");
  // The backslash makes openCatalog load this path directly instead of searching NLSPATH.
  if (catalog < 1)
    catalog = openCatalog(".\\cats.en");
  if (catalog < 1)
    catalog = openInstalledCatalog();
  if (state.observer != nullptr && state.observer->compileError != nullptr)
    reportToObserver(number, catalog);
  if (catalog < 1) {
    // The temporary files are not closed on this path, but the lines written
    // so far still reach them.
    flushQuietly(state.codeFile);
    flushQuietly(state.dataFile);
    writeLine(standardOutput, "Sorry, This program has problems, but i don't know what they are");
    writeLine(standardOutput,
              "because some moron forgot to give you the file that has all of my error");
    writeLine(standardOutput, "definations in it.  If you wanted to know, it was error #" +
                                  std::to_string(number) + ".");
    exitProcess(number);
  }
  // Looked up before closeCatalog, which resets the id and would turn the lookup into its empty
  // default.
  writeLine(standardOutput,
            getCatalogMessage(catalog, 1, static_cast<std::int16_t>(number), ""));
  writeLine(standardOutput, "  " + state.sourceName + "(" + std::to_string(state.lineNumber) +
                                "): " + std::string(state.sourceLine));
  closeCatalog(catalog);
  closeTextFile(state.codeFile);
  closeTextFile(state.dataFile);
  exitProcess(1);
}
