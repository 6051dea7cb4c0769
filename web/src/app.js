// SPDX-License-Identifier: MIT
// The playground page: starts the compile worker, fills the examples menu,
// opens the work (a share link, the browser's copy, or hello.peb), and wires
// the controls to the modules that do the work.
import { page, $ } from './state.js';
import { makePipeline } from './pipeline.js';
import { decodeShare, encodeShare, ShareLinkError } from './share.js';
import {
  setWorkspaceHooks, setFiles, setRunInput, setSettings, replaceWorkspace, workspace, tabKeys, showFile,
  addFile, renameFile, deleteFile, setProgram, showNotice, scheduleSave, saveNow, showBeside, refuseName,
} from './workspace.js';
import { savedWorkspace } from './storage.js';
import { makePanes, showCompile, showAnalysis, linkFromSource } from './panes.js';
import { run, stop, runFromUser, setCompile, showButtons, clearRunResult } from './run.js';
import { downloadZip, downloadAssembly, downloadCom, takeFiles, watchDrops, newLanguage } from './files_io.js';
import { setUpLayout } from './layout.js';
import { makeApi } from './api.js';

const requested = new Map();   // request id -> when it was asked for

// Asks the worker for a compile of what the editors hold now; the newest
// request's results are shown as they come.
export function compile() {
  const request = page.programs.request({ files: workspace().files, program: page.program, settings: page.settings });
  requested.set(request.id, performance.now());
  page.pending = request;
  page.analysis = request.analysed;
  // For scripts that wait for the page to settle.
  document.body.dataset.compiling = '';
  const done = () => { if (page.programs.latest === request.id) delete document.body.dataset.compiling; };
  request.analysed.then(done, done);
  return request;
}

let compileTimer = 0;
function scheduleCompile() {
  if (compileTimer === 0)
    compileTimer = setTimeout(() => { compileTimer = 0; compile(); }, 0);
}

// Resolves once the newest compile is shown (compiling now if an edit waits).
async function compiled() {
  if (compileTimer !== 0 || page.pending === null) {
    clearTimeout(compileTimer);
    compileTimer = 0;
    compile();
  }
  return page.pending.compiled;
}

function onCompiled(result) {
  const asked = requested.get(page.programs.latest);
  page.last = result;
  page.analysed = null;
  showCompile(result);
  result.milliseconds.shown = performance.now() - asked;
  clearRunResult();
  showButtons();
}

function onAnalysed(analysis, id) {
  page.analysed = analysis;
  requested.delete(id);
  showAnalysis(analysis, id);
  clearRunResult();
  showButtons();
}

// ---- share links ----

async function share() {
  const link = new URL(encodeShare(workspace()), window.location.href).href;
  window.history.replaceState(null, '', link);
  page.sharedHash = window.location.hash;
  const box = $('share-link');
  box.value = link;
  $('share-box').hidden = false;
  box.focus();
  box.select();
  try {
    await navigator.clipboard.writeText(link);
    $('status').textContent = `Share link copied (${link.length} characters).`;
  } catch {
    $('status').textContent = `Share link made (${link.length} characters): copy it from the box.`;
  }
  return link;
}

// Opens the share link of a fragment; false when it is none. A link that
// cannot be opened leaves the work as it was and says why.
function openShared(hash) {
  let shared;
  try {
    shared = decodeShare(hash);
  } catch (failure) {
    if (!(failure instanceof ShareLinkError))
      throw failure;
    showNotice(`This share link cannot be opened: ${failure.message}. Your work is as it was.`);
    $('status').textContent = 'The share link could not be opened.';
    return 'refused';
  }
  if (shared === null)
    return false;
  replaceWorkspace(shared, 'the shared workspace');
  page.sharedHash = hash;
  return true;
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
  if (language === undefined)
    return;
  replaceWorkspace({ files: language.files, program, ...(language.runs?.[program] ?? {}) }, `the example ${languageName}: ${program}`);
  // The menu is an action: once done, it offers the next.
  $('examples').value = '';
}

function defaultWorkspace() {
  const first = page.examples.languages.find((l) => l.name === 'pebble') ?? page.examples.languages[0];
  const program = first.programs.includes('hello.peb') ? 'hello.peb' : first.programs[0];
  return { files: first.files, program, ...(first.runs?.[program] ?? {}) };
}

// ---- the name form, for New file and Rename ----

function askName(label, initial, act) {
  const form = $('name-form');
  $('name-label').textContent = label;
  const input = $('name-input');
  input.value = initial;
  $('name-error').textContent = '';
  form.hidden = false;
  input.focus();
  input.select();
  form.onsubmit = (event) => {
    event.preventDefault();
    const why = act(input.value.trim());
    if (why === null) {
      form.hidden = true;
    } else {
      $('name-error').textContent = why;
    }
  };
}

function wire() {
  $('examples').addEventListener('change', (event) => openExample(event.target.value));
  $('program').addEventListener('change', (event) => { if (event.target.value) setProgram(event.target.value); });
  $('beside').addEventListener('change', (event) => showBeside(event.target.value));
  $('file-tabs').addEventListener('keydown', tabKeys);
  $('new-file').addEventListener('click', () => askName('New file name', '', (name) => refuseName(name) ?? addFile(name)));
  $('rename-file').addEventListener('click', () => askName(`Rename ${page.active} to`, page.active, (name) => renameFile(page.active, name)));
  $('delete-file').addEventListener('click', () => deleteFile(page.active));
  $('name-cancel').addEventListener('click', () => { $('name-form').hidden = true; });
  $('upload').addEventListener('click', () => $('upload-input').click());
  $('upload-input').addEventListener('change', (event) => { takeFiles([...event.target.files]); event.target.value = ''; });
  $('download-zip').addEventListener('click', downloadZip);
  $('download-asm').addEventListener('click', downloadAssembly);
  $('download-com').addEventListener('click', downloadCom);
  $('new-language').addEventListener('click', () => newLanguage(defaultWorkspace().files['cats.en']));
  $('run').addEventListener('click', runFromUser);
  $('stop').addEventListener('click', stop);
  $('share').addEventListener('click', () => share().catch((failure) => showNotice(`Share failed: ${failure.message}`)));
  $('run-args').addEventListener('input', () => { page.sharedHash = null; scheduleSave(); });
  $('run-input').addEventListener('input', (event) => { page.runInput = event.target.value; page.sharedHash = null; scheduleSave(); });
  const settingChanged = () => {
    setSettings({ vc: $('setting-vc').checked, wall: $('setting-wall').checked, timeout: Number($('run-timeout').value) || 10 });
    page.sharedHash = null;
    scheduleSave();
    scheduleCompile();
  };
  for (const id of ['setting-vc', 'setting-wall', 'run-timeout'])
    $(id).addEventListener('change', settingChanged);
  window.addEventListener('hashchange', () => openShared(window.location.hash));
  window.addEventListener('pagehide', saveNow);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && stop())
      event.preventDefault();
  });
  watchDrops(document.body);
}

async function start() {
  const base = new URL('./', import.meta.url);
  const examples = fetch(new URL('examples.json', base)).then((response) => response.json());
  page.programs = makePipeline({
    onCompiled,
    onAnalysed,
    onFailure: (message) => { $('report').textContent = message; },
  });
  page.examples = await examples;
  window.emulators.pathPrefix = new URL('emulators/', base).href;
  setWorkspaceHooks({ changed: scheduleCompile, selection: linkFromSource, run: runFromUser, stop });
  setCompile(compiled);
  makePanes();
  fillExamples();
  wire();
  setUpLayout();
  const saved = savedWorkspace();
  if (saved !== null) {
    setSettings(saved.settings);
    setFiles(saved.files, saved.program);
    setRunInput(saved);
  } else {
    const first = defaultWorkspace();
    setFiles(first.files, first.program);
    setRunInput(first);
  }
  openShared(window.location.hash);
  await compiled();
}

const ready = start();

// Offline use, once the page is up: registering sooner would compete with
// its first load. Where service workers are not allowed (a page opened from
// a file, or served over plain HTTP from another machine), it works online
// only.
ready.then(() => navigator.serviceWorker?.register('sw.js')).catch(() => {});

window.zarvo = makeApi({ ready, compiled, run, openExample, share: () => encodeShare(workspace()), openShared, setFiles, setRunInput, setProgram, showFile });
