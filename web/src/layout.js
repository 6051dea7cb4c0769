// SPDX-License-Identifier: MIT
// The page's layout and manners: the splitter between the editors and the
// results (mouse and keys), the keyboard help panel and its "?" key.
import { $ } from './state.js';
import { pageKeys } from './editors.js';

const splitKey = 'zarvo-playground/split';

function setSplit(percent) {
  const value = Math.min(80, Math.max(20, percent));
  document.documentElement.style.setProperty('--split', `${value}%`);
  const splitter = $('splitter');
  splitter.setAttribute('aria-valuenow', String(Math.round(value)));
  try { window.localStorage.setItem(splitKey, String(value)); } catch { /* kept for this visit only */ }
}

function setUpSplitter() {
  const splitter = $('splitter');
  const saved = Number((() => { try { return window.localStorage.getItem(splitKey); } catch { return null; } })());
  setSplit(saved > 0 ? saved : 50);
  splitter.addEventListener('pointerdown', (event) => {
    splitter.setPointerCapture(event.pointerId);
    const box = $('main').getBoundingClientRect();
    const move = (moved) => setSplit(((moved.clientX - box.left) / box.width) * 100);
    splitter.addEventListener('pointermove', move);
    splitter.addEventListener('pointerup', () => splitter.removeEventListener('pointermove', move), { once: true });
  });
  splitter.addEventListener('keydown', (event) => {
    const now = Number(splitter.getAttribute('aria-valuenow'));
    const moves = { ArrowLeft: now - 5, ArrowRight: now + 5, Home: 20, End: 80 };
    if (event.key in moves) {
      setSplit(moves[event.key]);
      event.preventDefault();
    }
  });
}

function setUpHelp() {
  const list = $('keys-list');
  for (const [keys, what] of pageKeys) {
    const term = document.createElement('dt');
    term.textContent = keys;
    const description = document.createElement('dd');
    description.textContent = what;
    list.append(term, description);
  }
  const panel = $('help');
  const toggle = (open = panel.hidden) => {
    panel.hidden = !open;
    $('help-button').setAttribute('aria-expanded', String(open));
    if (open)
      $('help-close').focus();
  };
  $('help-button').addEventListener('click', () => toggle());
  $('help-close').addEventListener('click', () => { toggle(false); $('help-button').focus(); });
  document.addEventListener('keydown', (event) => {
    const typing = event.target.closest?.('.cm-editor, input, textarea, select');
    if (event.key === '?' && !typing) {
      toggle();
      event.preventDefault();
    } else if (event.key === 'Escape' && !panel.hidden) {
      toggle(false);
    }
  });
}

export function setUpLayout() {
  setUpSplitter();
  setUpHelp();
}
