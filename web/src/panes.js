// SPDX-License-Identifier: MIT
// The panes beside the editors: the assembly and its links to the source
// lines, the report (every place it names a link), the findings inline in
// the editors, and the trace.
import { page, $ } from './state.js';
import { makeAssemblyView, showLinked, showDiagnostics, EditorView } from './editors.js';
import { showTokens } from './program_tokens.js';
import { splitLines, reportPlaces } from './analysis.js';
import { showFile } from './workspace.js';
import { makeTracePane } from './trace_pane.js';

let trace = null;

export function makePanes() {
  page.asmView = makeAssemblyView({ onLine: (line) => linkFromAssembly(line, true), onHover: (line) => linkFromAssembly(line, false) });
  $('assembly').append(page.asmView.dom);
  trace = makeTracePane($('trace'), {
    fetchRows: (id, from, count) => page.programs.traceRows(id, from, count),
    openRule: (file, line) => showFile(file, line),
  });
  $('report').addEventListener('click', (event) => {
    const place = event.target.closest('.place');
    if (place !== null)
      goTo(place.dataset.file, Number(place.dataset.line));
  });
}

// A place named in the report: a file of the workspace, or a line of the
// assembly pane (NASM names those).
function goTo(file, line) {
  if (page.files.has(file)) {
    showFile(file, line);
  } else if (page.last !== null && file === page.last.asmName && line >= 1 && line <= page.asmView.state.doc.lines) {
    const at = page.asmView.state.doc.line(line).from;
    page.asmView.dispatch({ selection: { anchor: at }, effects: EditorView.scrollIntoView(at, { y: 'center' }) });
    page.asmView.focus();
  }
}

function placeLink(file, line, label = `${file}:${line}`) {
  const link = document.createElement('button');
  link.type = 'button';
  link.className = 'place';
  link.dataset.file = file;
  link.dataset.line = String(line);
  link.textContent = label;
  link.title = `go to ${file} line ${line}`;
  return link;
}

// The report as text with its places made links; NASM's lines about the
// assembly also get the source place the %line markers give them.
function showReport(report, nasm = []) {
  const pane = $('report');
  const lines = splitLines(report);
  const names = [...page.files.keys(), ...(page.last ? [page.last.asmName] : [])];
  const places = reportPlaces(lines, names);
  const nasmByLine = new Map(nasm.map((finding) => [finding.message, finding]));
  const parts = [];
  lines.forEach((line, i) => {
    let at = 0;
    for (const place of places[i]) {
      parts.push(line.slice(at, place.start), placeLink(place.file, place.line, line.slice(place.start, place.end)));
      at = place.end;
    }
    parts.push(line.slice(at));
    const finding = nasmByLine.get(line);
    if (finding?.place)
      parts.push('  (', placeLink(finding.place.file, finding.place.line), ')');
    parts.push('\n');
  });
  pane.replaceChildren(...(lines.length > 0 ? parts : ['(nothing printed)']));
}

export function showCompile(result) {
  const state = result.exitCode === 0 ? 'compiled' : `zarvo exit code ${result.exitCode}`;
  const assembled = result.nasm === null ? '' : result.nasm.exitCode === 0 ? ', assembled' : `, nasm exit code ${result.nasm.exitCode}`;
  $('status').textContent = result.program === '' ? 'No program to compile: add a source whose extension has a definition (NAME.peb and peb.def).'
    : `${result.program}: ${state}${assembled}`;
  showReport(result.report + (result.nasm?.messages ?? ''));
  const view = page.asmView;
  if (view.state.doc.toString() !== result.output)
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: result.output } });
}

function diagnostic(line, severity, message, source) {
  return { line, severity, message, source };
}

export function showAnalysis(analysis, id) {
  page.places = analysis.places;
  trace.show(id, analysis.traceTotal, analysis.traceRows);
  const byFile = new Map([...page.files.keys()].map((name) => [name, []]));
  const add = (file, entry) => byFile.get(file)?.push(entry);
  for (const finding of analysis.lint)
    add(finding.file, diagnostic(finding.line, 'warning', finding.message, 'zarvo-dev lint'));
  const error = analysis.error;
  if (error !== null) {
    add(error.file, diagnostic(error.line, 'error', error.message, 'zarvo'));
    if (analysis.errorRule !== null && analysis.errorRule.file !== error.file)
      add(analysis.errorRule.file, diagnostic(analysis.errorRule.line, 'error', `the rule of the error at ${error.file}:${error.line}:\n${error.message}`, 'zarvo'));
  }
  const asm = [];
  for (const finding of analysis.nasm) {
    asm.push(diagnostic(finding.asmLine, finding.severity, finding.message, 'nasm'));
    if (finding.place !== null)
      add(finding.place.file, diagnostic(finding.place.line, finding.severity,
        `${finding.place.file}:${finding.place.line}: ${finding.severity}: ${finding.text}\n(NASM, at ${finding.message.split(': ')[0]})`, 'nasm'));
  }
  for (const [name, diagnostics] of byFile)
    showDiagnostics(page.files.get(name), diagnostics);
  const coloured = analysis.tokens === null ? undefined : page.files.get(analysis.tokens.program);
  if (coloured !== undefined)
    showTokens(coloured, analysis.tokens);
  showDiagnostics(page.asmView, asm);
  if (page.last !== null)
    showReport(page.last.report + (page.last.nasm?.messages ?? ''), analysis.nasm);
}

// ---- assembly <-> source links ----

export function linkFromSource(file, state) {
  if (page.asmView === null)
    return;
  const line = state.doc.lineAt(state.selection.main.head).number;
  const lines = [];
  page.places.forEach((place, i) => {
    if (place !== null && place.file === file && place.line === line)
      lines.push(i + 1);
  });
  showLinked(page.asmView, lines);
  if (lines.length > 0 && lines[0] <= page.asmView.state.doc.lines)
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
