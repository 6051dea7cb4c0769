// SPDX-License-Identifier: MIT
// The page's state, shared by its modules.
export const page = {
  programs: null,       // the compile pipeline (the worker)
  examples: null,       // the examples menu, read from examples/ when the site was built
  files: new Map(),     // name -> EditorView, in tab order
  program: '',          // the source file compiled
  active: '',           // the file whose editor is shown
  second: '',           // the file shown beside it, or ''
  asmView: null,        // the assembly pane
  places: [],           // per assembly line, its {file, line} or null
  last: null,           // the latest compile's result
  lastId: 0,            // its request id
  analysis: Promise.resolve(null),  // the latest analysis (trace, lint, markers)
  analysed: null,       // the latest analysis, once there
  pending: null,        // the newest request, until its results are shown
  running: null,        // the run in DOSBox going on: {stop}
  runInput: '',         // the standard input of a run, as given (CR LF kept)
  settings: { vc: false, wall: false, timeout: 10 },
  sharedHash: null,     // the share link in the address bar, while it still holds the work
};

export const $ = (id) => document.getElementById(id);

export const isDefinition = (name) => name.toLowerCase().endsWith('.def');

// A source is a file whose extension names a definition file of the workspace.
export function isSource(name, names) {
  const dot = name.lastIndexOf('.');
  if (dot <= 0 || isDefinition(name) || name === 'cats.en')
    return false;
  const definition = name.slice(dot + 1).toLowerCase() + '.def';
  return names.some((other) => other.toLowerCase() === definition || other.toLowerCase().endsWith('/' + definition));
}

// The program to compile after the files changed: the one chosen while it is
// still a source, otherwise the first source.
export function chooseProgram(names, wanted) {
  if (wanted && names.includes(wanted) && isSource(wanted, names))
    return wanted;
  return names.find((name) => isSource(name, names)) ?? '';
}
