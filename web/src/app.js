// SPDX-License-Identifier: MIT
// The playground page: editors for the files, the assembly, trace, report and
// DOS panes, the examples menu, share links and window.zarvo.
import { EditorState, StateEffect, StateField, RangeSetBuilder } from '@codemirror/state';
import { EditorView, Decoration, keymap, lineNumbers, highlightActiveLine, drawSelection } from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { syntaxHighlighting, defaultHighlightStyle } from '@codemirror/language';
import { setDiagnostics, lintGutter } from '@codemirror/lint';
import { deflateSync, inflateSync, strToU8, strFromU8 } from 'fflate';
import { loadPrograms, runProgram } from './runtime.js';
import { runInDos } from './dos.js';
import { definitionLanguage } from './definition_mode.js';
import { text, splitLines, sourcePlaces, addDataPlaces, parseJsonLines, parseLint, traceError } from './analysis.js';

const page = {
  programs: null,       // the compiled WebAssembly modules
  examples: null,       // the examples menu, read from examples/ when the site was built
  files: new Map(),     // name -> EditorView, in tab order
  program: '',          // the source file compiled
  active: '',           // the file whose editor is shown
  asmView: null,        // the assembly pane
  places: [],           // per assembly line, its {file, line} or null
  last: null,           // the latest compile()
  analysis: Promise.resolve(null),  // the latest analysis (trace, lint, markers)
  compileTimer: 0,      // the pending compile after an edit
  running: false,       // a run in DOSBox goes on
  runInput: '',         // the standard input of a run, as given (CR LF kept)
};

const $ = (id) => document.getElementById(id);

// ---- linked lines: a line decoration set each editor can be told to show ----

const setLinked = StateEffect.define();
const linkedLines = StateField.define({
  create: () => Decoration.none,
  update(decorations, transaction) {
    for (const effect of transaction.effects)
      if (effect.is(setLinked))
        return effect.value;
    return decorations.map(transaction.changes);
  },
  provide: (field) => EditorView.decorations.from(field),
});
const linkedLine = Decoration.line({ class: 'cm-linked' });

function showLinked(view, lineNumbers) {
  const builder = new RangeSetBuilder();
  const sorted = [...new Set(lineNumbers)].filter((n) => n >= 1 && n <= view.state.doc.lines).sort((a, b) => a - b);
  for (const number of sorted) {
    const line = view.state.doc.line(number);
    builder.add(line.from, line.from, linkedLine);
  }
  view.dispatch({ effects: setLinked.of(builder.finish()) });
}

// ---- editors ----

function isDefinition(name) {
  return name.toLowerCase().endsWith('.def');
}

function makeEditor(name, content) {
  const extensions = [
    lineNumbers(), history(), drawSelection(), highlightActiveLine(), lintGutter(), linkedLines,
    syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
    // Ctrl-Enter runs without leaving the keys. Tab indents, as in an editor;
    // Escape and then Tab leaves the editor.
    keymap.of([{ key: 'Mod-Enter', run: () => { runFromKeys(); return true; } },
      ...defaultKeymap, ...historyKeymap, indentWithTab]),
    EditorView.contentAttributes.of({ 'aria-label': `${name} editor` }),
    EditorView.updateListener.of((update) => {
      if (update.docChanged)
        scheduleCompile();
      if (update.selectionSet || update.docChanged)
        linkFromSource(name, update.state);
    }),
  ];
  if (isDefinition(name))
    extensions.push(definitionLanguage);
  const view = new EditorView({ state: EditorState.create({ doc: content, extensions }) });
  view.dom.dataset.file = name;
  return view;
}

function renderTabs() {
  const tabs = $('file-tabs');
  tabs.replaceChildren();
  for (const name of page.files.keys()) {
    const tab = document.createElement('button');
    tab.type = 'button';
    tab.role = 'tab';
    tab.className = 'tab';
    tab.textContent = name + (name === page.program ? ' ★' : '');
    tab.title = name === page.program ? `${name} (the program compiled)` : name;
    tab.dataset.file = name;
    tab.setAttribute('aria-selected', String(name === page.active));
    tab.tabIndex = name === page.active ? 0 : -1;
    tab.addEventListener('click', () => showFile(name));
    tabs.append(tab);
  }
  const programs = $('program');
  programs.replaceChildren();
  for (const name of page.files.keys()) {
    if (isDefinition(name) || name === 'cats.en')
      continue;
    const option = new Option(name, name, false, name === page.program);
    programs.append(option);
  }
}

// Left and right arrows move along the tabs, as in a tab list.
function tabKeys(event) {
  if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight')
    return;
  const names = [...page.files.keys()];
  const at = names.indexOf(page.active);
  const next = names[(at + (event.key === 'ArrowRight' ? 1 : names.length - 1)) % names.length];
  showFile(next);
  document.querySelector(`#file-tabs [data-file="${CSS.escape(next)}"]`)?.focus();
  event.preventDefault();
}

function showFile(name, line = 0) {
  const view = page.files.get(name);
  if (view === undefined)
    return;
  page.active = name;
  $('editor').replaceChildren(view.dom);
  renderTabs();
  if (line >= 1 && line <= view.state.doc.lines) {
    const at = view.state.doc.line(line).from;
    view.dispatch({ selection: { anchor: at }, effects: EditorView.scrollIntoView(at, { y: 'center' }) });
    view.focus();
  }
}

function setFiles(files, program) {
  page.files.clear();
  for (const [name, content] of Object.entries(files))
    page.files.set(name, makeEditor(name, content));
  const names = Object.keys(files);
  const sources = names.filter((n) => !isDefinition(n) && n !== 'cats.en');
  page.program = program && files[program] !== undefined ? program : sources[0] ?? '';
  showFile(page.program || names[0] || '');
  if (names.length === 0)
    $('editor').replaceChildren();
  renderTabs();
  scheduleCompile(0);
}

function getFiles() {
  const files = {};
  for (const [name, view] of page.files)
    files[name] = view.state.doc.toString();
  return files;
}

function setProgram(name) {
  if (!page.files.has(name))
    throw new Error(`no file named ${name}`);
  page.program = name;
  renderTabs();
  scheduleCompile(0);
}

function addFile() {
  const name = window.prompt('Name of the new file (for example lib.peb):', '');
  if (!name || page.files.has(name))
    return;
  page.files.set(name, makeEditor(name, ''));
  showFile(name);
}

function removeFile() {
  if (!page.active || !window.confirm(`Remove ${page.active}?`))
    return;
  page.files.delete(page.active);
  if (page.program === page.active)
    page.program = [...page.files.keys()].find((n) => !isDefinition(n) && n !== 'cats.en') ?? '';
  showFile([...page.files.keys()][0] ?? '');
  if (page.files.size === 0)
    $('editor').replaceChildren();
  renderTabs();
  scheduleCompile(0);
}

// ---- compiling ----

function scheduleCompile(delay = 150) {
  clearTimeout(page.compileTimer);
  page.compileTimer = setTimeout(() => compile().catch(showFailure), delay);
}

function showFailure(failure) {
  $('report').textContent = String(failure?.stack ?? failure);
}

const outputName = (program) => program.replace(/\.[^.\\/]*$/, '') + '.asm';

// Compiles the program with zarvo and assembles the output with NASM, as
// `zarvo PROG PROG.asm` and `nasm -f bin -o PROG.com PROG.asm` would; the
// analysis for the panes follows.
async function compile() {
  const started = performance.now();
  clearTimeout(page.compileTimer);
  page.compileTimer = 0;
  const files = getFiles();
  const program = page.program;
  const asmName = outputName(program);
  const compiling = performance.now();
  const zarvo = await runProgram(page.programs, 'zarvo', [program, asmName], files);
  const compiled = performance.now();
  const outputBytes = zarvo.readFile(asmName);
  const result = {
    program,
    exitCode: zarvo.exitCode,
    report: text(zarvo.stdout),
    output: outputBytes === null ? '' : text(outputBytes),
    outputBytes: outputBytes ?? new Uint8Array(),
    com: null,
    nasm: null,
  };
  if (zarvo.exitCode === 0 && outputBytes !== null) {
    const comName = asmName.replace(/\.asm$/, '.com');
    const nasm = await runProgram(page.programs, 'nasm', ['-f', 'bin', '-o', comName, asmName],
      { [asmName]: outputBytes });
    result.nasm = { exitCode: nasm.exitCode, messages: text(nasm.stdout) + text(nasm.stderr) };
    result.com = nasm.exitCode === 0 ? nasm.readFile(comName) : null;
  }
  const assembled = performance.now();
  page.last = result;
  showCompile(result);
  // zarvo's run, NASM's, and from the call to the assembly pane showing it.
  result.milliseconds = { zarvo: compiled - compiling, nasm: assembled - compiled, shown: performance.now() - started };
  page.analysis = analyse(files, program, result);
  return result;
}

function showCompile(result) {
  const state = result.exitCode === 0 ? 'compiled' : `zarvo exit code ${result.exitCode}`;
  const assembled = result.nasm === null ? '' : result.nasm.exitCode === 0 ? ', assembled' : `, nasm exit code ${result.nasm.exitCode}`;
  $('status').textContent = `${result.program}: ${state}${assembled}`;
  $('report').textContent = result.report + (result.nasm?.messages ?? '') || '(nothing printed)';
  $('run').disabled = result.com === null;
  page.asmView.dispatch({ changes: { from: 0, to: page.asmView.state.doc.length, insert: result.output } });
}

// zarvo-dev in WebAssembly: build for the markers, trace for the rule of each
// statement and the compile error, lint for each definition file.
async function analyse(files, program, result) {
  const definitions = Object.keys(files).filter(isDefinition);
  const builtName = '.playground-build.asm';
  const [built, traceJson, traceText, lint] = await Promise.all([
    runProgram(page.programs, 'zarvo-dev', ['build', program, builtName], files),
    runProgram(page.programs, 'zarvo-dev', ['trace', '--json', program], files),
    runProgram(page.programs, 'zarvo-dev', ['trace', program], files),
    definitions.length > 0 ? runProgram(page.programs, 'zarvo-dev', ['lint', ...definitions], files) : null,
  ]);
  const events = parseJsonLines(text(traceJson.stdout));
  const builtBytes = built.readFile(builtName);
  const places = builtBytes === null ? [] : sourcePlaces(text(builtBytes), builtName);
  addDataPlaces(places, splitLines(result.output), events);
  const analysis = {
    places,
    events,
    error: traceError(text(traceText.stdout)),
    lint: lint === null ? [] : parseLint(text(lint.stdout), definitions),
  };
  if (page.last === result) {
    page.places = places;
    showTrace(events);
    showDiagnostics(analysis);
  }
  return analysis;
}

function showTrace(events) {
  const list = $('trace');
  list.replaceChildren();
  for (const event of events) {
    if (event.event !== 'statement')
      continue;
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'trace-rule';
    button.style.marginLeft = `${event.depth * 1.2}em`;
    button.textContent = `${event.source}:${event.line}  ${event.text}  →  ${event.definition}:${event.rule_line}  ${event.pattern}`;
    button.title = `go to the rule at ${event.definition}:${event.rule_line}`;
    button.addEventListener('click', () => showFile(event.definition, event.rule_line));
    item.append(button);
    list.append(item);
  }
}

function diagnosticAt(view, line, severity, message) {
  const at = view.state.doc.line(Math.min(Math.max(line, 1), view.state.doc.lines));
  return { from: at.from, to: at.to, severity, message, source: severity === 'error' ? 'zarvo-dev trace' : 'zarvo-dev lint' };
}

function showDiagnostics(analysis) {
  const byFile = new Map([...page.files.keys()].map((name) => [name, []]));
  for (const finding of analysis.lint) {
    const view = page.files.get(finding.file);
    if (view !== undefined)
      byFile.get(finding.file).push(diagnosticAt(view, finding.line, 'warning', finding.message));
  }
  const error = analysis.error;
  if (error !== null && page.files.has(error.file))
    byFile.get(error.file).push(diagnosticAt(page.files.get(error.file), error.line, 'error', error.message));
  for (const [name, diagnostics] of byFile) {
    const view = page.files.get(name);
    view.dispatch(setDiagnostics(view.state, diagnostics));
    view.dom.dataset.diagnostics = JSON.stringify(diagnostics.map((d) => ({ line: view.state.doc.lineAt(d.from).number, severity: d.severity, message: d.message })));
  }
}

// ---- assembly <-> source links ----

function linkFromSource(file, state) {
  if (page.asmView === null)
    return;
  const line = state.doc.lineAt(state.selection.main.head).number;
  const lines = [];
  page.places.forEach((place, i) => {
    if (place !== null && place.file === file && place.line === line)
      lines.push(i + 1);
  });
  showLinked(page.asmView, lines);
  if (lines.length > 0)
    page.asmView.dispatch({ effects: EditorView.scrollIntoView(page.asmView.state.doc.line(lines[0]).from, { y: 'nearest' }) });
  const view = page.files.get(file);
  if (view !== undefined)
    showLinked(view, lines.length > 0 ? [line] : []);
}

function linkFromAssembly(asmLine, jump) {
  const place = page.places[asmLine - 1] ?? null;
  const lines = [];
  if (place !== null)
    page.places.forEach((other, i) => {
      if (other !== null && other.file === place.file && other.line === place.line)
        lines.push(i + 1);
    });
  showLinked(page.asmView, lines);
  for (const [name, view] of page.files)
    showLinked(view, place !== null && place.file === name ? [place.line] : []);
  if (jump && place !== null && place.file !== page.active)
    showFile(place.file);
}

function makeAssemblyPane() {
  page.asmView = new EditorView({
    state: EditorState.create({
      doc: '',
      extensions: [
        lineNumbers(), drawSelection(), highlightActiveLine(), linkedLines, EditorState.readOnly.of(true),
        keymap.of(defaultKeymap),
        EditorView.contentAttributes.of({ 'aria-label': 'assembly (read only)' }),
        EditorView.updateListener.of((update) => {
          if (update.selectionSet && !update.docChanged)
            linkFromAssembly(update.state.doc.lineAt(update.state.selection.main.head).number, true);
        }),
        EditorView.domEventHandlers({
          mousemove(event, view) {
            const at = view.posAtCoords({ x: event.clientX, y: event.clientY });
            if (at !== null)
              linkFromAssembly(view.state.doc.lineAt(at).number, false);
          },
        }),
      ],
    }),
  });
  $('assembly').append(page.asmView.dom);
}

// ---- running in DOS ----

// The arguments field holds the command tail, as NAME.args's lines joined
// with blanks give it.
function runArguments() {
  const tail = $('run-args').value;
  return tail === '' ? [] : [tail];
}

// Also takes what a share link brought, so only strings pass.
function setRunInput({ args = [], input = '' } = {}) {
  $('run-args').value = Array.isArray(args) ? args.map(String).join(' ') : '';
  page.runInput = typeof input === 'string' ? input : '';
  $('run-input').value = page.runInput;
}

// Runs the latest compile's .COM with `args` and `input`, by default those
// of the page's fields.
async function run({ args = runArguments(), input = page.runInput } = {}) {
  let result = page.last;
  if (result === null || page.compileTimer !== 0)
    result = await compile();
  if (result.com === null) {
    $('dos-status').textContent = 'Nothing to run: the program did not compile and assemble.';
    return { output: '', exitCode: null, failure: 'the program did not compile and assemble' };
  }
  $('dos-status').textContent = 'DOSBox is starting…';
  $('run').disabled = true;
  page.running = true;
  try {
    const ran = await runInDos(window.emulators, result.com, { canvas: $('screen'), args, input });
    if (ran.failure !== undefined) {
      $('dos-status').textContent = `No result: ${ran.failure}`;
      return { output: '', exitCode: null, failure: ran.failure };
    }
    const output = new TextDecoder('latin1').decode(ran.output);
    $('dos-output').textContent = output;
    $('dos-status').textContent = `Exit code ${ran.exitCode}`;
    return { output, exitCode: ran.exitCode };
  } finally {
    page.running = false;
    $('run').disabled = page.last.com === null;
  }
}

// One run at a time, as the Run button is disabled while one goes on.
function runFromKeys() {
  if (!page.running)
    run().catch(showFailure);
}

// ---- share links: every file in the fragment, compressed ----

function base64url(bytes) {
  let binary = '';
  for (const byte of bytes)
    binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(value) {
  const binary = atob(value.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

function shareLink() {
  const shared = JSON.stringify({ program: page.program, files: getFiles(), args: runArguments(), input: page.runInput });
  const url = new URL(window.location.href);
  url.hash = 'files=' + base64url(deflateSync(strToU8(shared), { level: 9 }));
  return url.href;
}

function readShareLink(hash) {
  if (!hash.startsWith('#files='))
    return null;
  try {
    const shared = JSON.parse(strFromU8(inflateSync(fromBase64url(hash.slice('#files='.length)))));
    return typeof shared.files === 'object' ? shared : null;
  } catch {
    return null;
  }
}

async function share() {
  const link = shareLink();
  history.replaceState(null, '', link);
  $('share-link').value = link;
  $('share-link').hidden = false;
  $('share-link').select();
  try {
    await navigator.clipboard.writeText(link);
    $('status').textContent = 'Share link copied.';
  } catch {
    $('status').textContent = 'Share link made: copy it from the box.';
  }
  return link;
}

// ---- the examples menu ----

function fillExamples() {
  const menu = $('examples');
  for (const language of page.examples.languages) {
    const group = document.createElement('optgroup');
    group.label = language.name;
    for (const program of language.programs)
      group.append(new Option(`${language.name}: ${program}`, `${language.name}/${program}`));
    menu.append(group);
  }
}

// A sample comes with its NAME.args and NAME.in, as zarvo-dev test runs it.
function openExample(value) {
  const [languageName, program] = value.split('/');
  const language = page.examples.languages.find((l) => l.name === languageName);
  if (language !== undefined) {
    setFiles(language.files, program);
    setRunInput(language.runs?.[program]);
  }
}

// ---- start ----

async function start() {
  const base = new URL('./', import.meta.url);
  const [programs, examples] = await Promise.all([
    loadPrograms(base),
    fetch(new URL('examples.json', base)).then((response) => response.json()),
  ]);
  page.programs = programs;
  page.examples = examples;
  window.emulators.pathPrefix = new URL('emulators/', base).href;
  makeAssemblyPane();
  fillExamples();
  $('examples').addEventListener('change', (event) => openExample(event.target.value));
  $('program').addEventListener('change', (event) => setProgram(event.target.value));
  $('file-tabs').addEventListener('keydown', tabKeys);
  $('add-file').addEventListener('click', addFile);
  $('remove-file').addEventListener('click', removeFile);
  $('run').addEventListener('click', () => run().catch(showFailure));
  $('share').addEventListener('click', () => share().catch(showFailure));
  $('run-input').addEventListener('input', (event) => { page.runInput = event.target.value; });
  const shared = readShareLink(window.location.hash);
  if (shared !== null) {
    setFiles(shared.files, shared.program);
    setRunInput(shared);
  } else {
    const first = examples.languages.find((l) => l.name === 'pebble') ?? examples.languages[0];
    const program = first.programs.includes('hello.peb') ? 'hello.peb' : first.programs[0];
    $('examples').value = `${first.name}/${program}`;
    setFiles(first.files, program);
    setRunInput(first.runs?.[program]);
  }
  await compile();
}

const ready = start();

// Offline use, once the page is up: registering sooner would compete with
// its first load. Where service workers are not allowed (a page opened from
// a file, or served over plain HTTP from another machine), it works online
// only.
ready.then(() => navigator.serviceWorker?.register('sw.js')).catch(() => {});

window.zarvo = {
  ready,
  setFiles: (files, program) => { setFiles(files, program); },
  getFiles,
  setProgram,
  get program() { return page.program; },
  examples: () => page.examples,
  openExample,
  compile: async () => {
    const result = await compile();
    return { program: result.program, output: result.output, outputBytes: result.outputBytes, report: result.report, exitCode: result.exitCode, com: result.com, nasm: result.nasm, milliseconds: result.milliseconds };
  },
  run: (options) => run(options),
  setRunInput,
  assembly: () => page.asmView.state.doc.toString(),
  lint: async () => (await page.analysis)?.lint ?? [],
  analysis: () => page.analysis,
  shareLink,
  openShareLink(link) {
    const shared = readShareLink(new URL(link, window.location.href).hash);
    if (shared === null)
      throw new Error('not a share link of the playground');
    setFiles(shared.files, shared.program);
    setRunInput(shared);
  },
};
