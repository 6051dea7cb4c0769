// SPDX-License-Identifier: MIT
// A program's colours, from the tokens the WebAssembly zarvo-dev gives (the
// language server's own analysis: the rules that took each statement say
// what every byte is), as CodeMirror mark decorations.
import { StateEffect, StateField, RangeSetBuilder } from '@codemirror/state';
import { EditorView, Decoration } from '@codemirror/view';

const setTokens = StateEffect.define();

export const programTokens = StateField.define({
  create: () => Decoration.none,
  update(decorations, transaction) {
    for (const effect of transaction.effects)
      if (effect.is(setTokens))
        return effect.value;
    // An edit since the compile keeps the colours where their text went.
    return decorations.map(transaction.changes);
  },
  provide: (field) => EditorView.decorations.from(field),
});

const marks = new Map();
function markOf(kind, declaration) {
  const key = `${kind}/${declaration}`;
  if (!marks.has(key))
    marks.set(key, Decoration.mark({ class: `cm-token-${kind}${declaration ? ' cm-token-declaration' : ''}` }));
  return marks.get(key);
}

// Byte offsets within a line (zarvo reads UTF-8 bytes) to the line's
// UTF-16 positions; null when every character is one byte.
function byteToCharacter(text) {
  if (!/[^\x00-\x7f]/.test(text))
    return null;
  const map = [];
  let i = 0;
  for (const character of text) {
    const code = character.codePointAt(0);
    const bytes = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    for (let b = 0; b < bytes; ++b)
      map.push(i);
    i += character.length;
  }
  map.push(i);
  return map;
}

// tokens --json's answer: {legend, tokens: [[line, start, length, kind, modifiers]...]}.
export function tokenRanges(doc, answer) {
  const ranges = [];
  let mapLine = 0;
  let map = null;
  for (const [line, start, length, kind, modifiers] of answer.tokens ?? []) {
    if (line < 1 || line > doc.lines)
      continue;
    const at = doc.line(line);
    if (line !== mapLine) {
      mapLine = line;
      map = byteToCharacter(at.text);
    }
    const position = (byte) => (map === null ? byte : map[Math.min(byte, map.length - 1)]);
    const from = Math.min(at.from + position(start), at.to);
    const to = Math.min(at.from + position(start + length), at.to);
    if (to > from)
      ranges.push({ from, to, kind: answer.legend[kind] ?? 'keyword', declaration: (modifiers & 1) !== 0 });
  }
  return ranges;
}

export function showTokens(view, answer) {
  const builder = new RangeSetBuilder();
  let last = -1;
  for (const range of tokenRanges(view.state.doc, answer)) {
    // Sorted and apart, as zarvo-dev gives them; anything else is left out.
    if (range.from < last)
      continue;
    builder.add(range.from, range.to, markOf(range.kind, range.declaration));
    last = range.to;
  }
  view.dispatch({ effects: setTokens.of(builder.finish()) });
}
