// SPDX-License-Identifier: MIT
// The workspace: its files (tabs and editors), the program compiled, saving
// it in the browser, replacing it with a way back, and the notices for that.
import { page, $, isDefinition, isSource, chooseProgram } from './state.js';
import { makeEditor, EditorView } from './editors.js';
import { badFileName } from './share.js';
import { saveWorkspace, keepPrevious, previousWorkspace } from './storage.js';

let hooks = { changed() {}, selection() {}, run() {}, stop: () => false, shown() {} };
export function setWorkspaceHooks(given) {
  hooks = { ...hooks, ...given };
}

function editor(name, content) {
  return makeEditor(name, content, {
    onChange: () => { page.sharedHash = null; hooks.changed(); scheduleSave(); },
    onSelection: (file, state) => hooks.selection(file, state),
    run: () => hooks.run(),
    stop: () => hooks.stop(),
  });
}

export function fileNames() {
  return [...page.files.keys()];
}

export function getFiles() {
  const files = {};
  for (const [name, view] of page.files)
    files[name] = view.state.doc.toString();
  return files;
}

// Everything a share link or the browser's copy holds.
export function workspace() {
  const tail = $('run-args').value;
  return { program: page.program, files: getFiles(), args: tail === '' ? [] : [tail], input: page.runInput, settings: { ...page.settings } };
}

export function renderTabs() {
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
  const names = fileNames();
  for (const name of names.filter((n) => isSource(n, names)))
    programs.append(new Option(name, name, false, name === page.program));
  if (programs.options.length === 0)
    programs.append(new Option('(no source: a file NAME.EXT needs EXT.def)', '', true, true));
  programs.value = page.program;
  const second = $('beside');
  second.replaceChildren(new Option('(none)', ''));
  for (const name of names)
    second.append(new Option(name, name, false, name === page.second));
  second.value = page.files.has(page.second) ? page.second : '';
  for (const id of ['rename-file', 'delete-file'])
    $(id).disabled = page.files.size === 0;
}

// Left and right arrows move along the tabs, as in a tab list.
export function tabKeys(event) {
  const names = fileNames();
  const at = names.indexOf(event.target.dataset.file);
  if (at < 0)
    return;
  const moves = { ArrowLeft: at - 1, ArrowRight: at + 1, Home: 0, End: names.length - 1 };
  if (!(event.key in moves))
    return;
  const next = names[(moves[event.key] + names.length) % names.length];
  showFile(next);
  document.querySelector(`#file-tabs [data-file="${CSS.escape(next)}"]`)?.focus();
  event.preventDefault();
}

export function showFile(name, line = 0) {
  const view = page.files.get(name);
  if (view === undefined)
    return;
  page.active = name;
  if (page.second === name)
    page.second = '';
  const beside = page.files.get(page.second);
  $('editor').replaceChildren(view.dom, ...(beside ? [beside.dom] : []));
  $('editor').classList.toggle('side-by-side', beside !== undefined);
  renderTabs();
  if (line >= 1 && line <= view.state.doc.lines) {
    const at = view.state.doc.line(line).from;
    view.dispatch({ selection: { anchor: at }, effects: EditorView.scrollIntoView(at, { y: 'center' }) });
    view.focus();
  }
  hooks.shown(name);
}

export function showBeside(name) {
  page.second = page.files.has(name) && name !== page.active ? name : '';
  showFile(page.active);
}

// After any change of files: the program is a source, and a file is shown.
function settle(activate) {
  page.sharedHash = null;
  page.program = chooseProgram(fileNames(), page.program);
  if (!page.files.has(page.second))
    page.second = '';
  const shown = activate && page.files.has(activate) ? activate : page.files.has(page.active) ? page.active : page.program || fileNames()[0] || '';
  if (shown === '') {
    page.active = '';
    $('editor').replaceChildren();
    renderTabs();
  } else {
    showFile(shown);
  }
  hooks.changed();
  scheduleSave();
}

export function setFiles(files, program, activate = program) {
  page.files.clear();
  for (const [name, content] of Object.entries(files))
    page.files.set(name, editor(name, content));
  page.program = program ?? '';
  page.active = '';
  page.second = '';
  settle(activate || chooseProgram(Object.keys(files), program));
}

export function setProgram(name) {
  if (!page.files.has(name))
    throw new Error(`no file named ${name}`);
  page.program = name;
  settle(page.active);
}

// Also takes what a share link brought, so only strings pass.
export function setRunInput({ args = [], input = '' } = {}) {
  page.sharedHash = null;
  $('run-args').value = Array.isArray(args) ? args.map(String).join(' ') : '';
  page.runInput = typeof input === 'string' ? input : '';
  $('run-input').value = page.runInput;
  scheduleSave();
}

export function setSettings(settings = {}) {
  page.settings = { vc: settings.vc === true, wall: settings.wall === true, timeout: Number.isInteger(settings.timeout) ? settings.timeout : 10 };
  $('setting-vc').checked = page.settings.vc;
  $('setting-wall').checked = page.settings.wall;
  $('run-timeout').value = String(page.settings.timeout);
}

// Why a name cannot be given to a new or renamed file, or null.
export function refuseName(name, except = '') {
  const bad = badFileName(name);
  if (bad !== null)
    return bad;
  if (name !== except && page.files.has(name))
    return `there is a file named ${name} already`;
  return null;
}

export function addFile(name, content = '') {
  const refused = refuseName(name);
  if (refused !== null)
    return refused;
  page.files.set(name, editor(name, content));
  settle(name);
  return null;
}

// Renaming keeps the editor's text and its undo history.
export function renameFile(from, to) {
  const refused = from === to ? null : refuseName(to);
  if (refused !== null || from === to)
    return refused;
  const entries = [...page.files].map(([name, view]) => [name === from ? to : name, view]);
  const files = getFiles();
  page.files.clear();
  for (const [name, view] of entries)
    page.files.set(name, name === to ? editor(to, files[from]) : view);
  if (page.program === from)
    page.program = to;
  if (page.second === from)
    page.second = to;
  settle(to);
  return null;
}

export function deleteFile(name) {
  const names = fileNames();
  const at = names.indexOf(name);
  if (at < 0)
    return;
  const view = page.files.get(name);
  const wasProgram = page.program === name;
  page.files.delete(name);
  settle(names[at + 1] ?? names[at - 1]);
  showNotice(`Deleted ${name}.`, 'Undo', () => {
    if (page.files.has(name))
      return;
    const entries = [...page.files];
    entries.splice(at, 0, [name, view]);
    page.files = new Map(entries);
    if (wasProgram)
      page.program = name;
    settle(name);
  });
}

// ---- notices: what just happened, with one action (Undo, Restore) ----

export function showNotice(message, label = '', action = null) {
  const notice = $('notice');
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = label;
  button.addEventListener('click', () => { hideNotice(); action(); });
  const close = document.createElement('button');
  close.type = 'button';
  close.textContent = '×';
  close.setAttribute('aria-label', 'dismiss');
  close.addEventListener('click', hideNotice);
  const words = document.createElement('span');
  words.textContent = message;
  notice.replaceChildren(words, ...(action ? [button] : []), close);
  notice.hidden = false;
}

export function hideNotice() {
  $('notice').hidden = true;
  $('notice').replaceChildren();
}

// Replaces the whole workspace (an example, a share link, New language); the
// one it replaces is kept, and "Restore previous work" brings it back.
export function replaceWorkspace(next, what) {
  const before = workspace();
  const changed = JSON.stringify(before.files) !== JSON.stringify(next.files);
  if (page.files.size > 0 && changed)
    keepPrevious(before);
  setSettings({ ...page.settings, ...(next.settings ?? {}) });
  setFiles(next.files, next.program);
  setRunInput(next);
  if (page.files.size > 0 && changed && before.files && Object.keys(before.files).length > 0)
    showNotice(`Opened ${what}.`, 'Restore previous work', () => replaceWorkspace(previousWorkspace() ?? before, 'your previous work'));
}

// ---- saving as it changes ----

let saveTimer = 0;
let warned = false;
export function scheduleSave() {
  clearTimeout(saveTimer);
  saveTimer = setTimeout(saveNow, 300);
}

export function saveNow() {
  clearTimeout(saveTimer);
  saveTimer = 0;
  if (page.files.size === 0 && page.program === '')
    return;
  const current = workspace();
  if (!saveWorkspace(current) && !warned) {
    warned = true;
    showNotice('This browser does not keep the work here (no room, or storage is off): use Share or Download to keep it.');
  }
  // A share link in the address bar that no longer holds the work would
  // bring the older work back on a reload.
  if (window.location.hash.startsWith('#files=') && window.location.hash !== page.sharedHash)
    window.history.replaceState(null, '', window.location.pathname + window.location.search);
  // Nor does the link shown.
  if (page.sharedHash === null)
    $('share-box').hidden = true;
}

export { isDefinition };
