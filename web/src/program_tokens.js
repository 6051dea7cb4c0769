// SPDX-License-Identifier: MIT
// A program's colours, from the tokens the WebAssembly zarvo-dev gives (the
// language server's own analysis: the rules that took each statement say
// what every byte is), as CodeMirror mark decorations. Only the lines in
// view are decorated, so a long program costs the page no more than a short
// one each time its analysis arrives.
import { StateEffect, StateField, RangeSetBuilder } from '@codemirror/state';
import { Decoration, ViewPlugin } from '@codemirror/view';

const setTokens = StateEffect.define();

// zarvo-dev tokens' answer for the document: {legend, tokens: [[line,
// start, length, kind, modifiers]...]}, sorted by line and start; null for none.
const tokensField = StateField.define({
  create: () => null,
  update(answer, transaction) {
    for (const effect of transaction.effects)
      if (effect.is(setTokens))
        return effect.value;
    return answer;
  },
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

// The first token at or after the line.
function firstOfLine(tokens, line) {
  let low = 0;
  let high = tokens.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (tokens[middle][0] < line)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

// The ranges of the tokens on lines `first` to `last` of the document.
export function tokenRanges(doc, answer, first = 1, last = doc.lines) {
  const ranges = [];
  const tokens = answer?.tokens ?? [];
  let mapLine = 0;
  let map = null;
  let end = -1;
  for (let i = firstOfLine(tokens, first); i < tokens.length && tokens[i][0] <= last; ++i) {
    const [line, start, length, kind, modifiers] = tokens[i];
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
    // Sorted and apart, as zarvo-dev gives them; anything else is left out.
    if (to > from && from >= end) {
      ranges.push({ from, to, kind: answer.legend[kind] ?? 'keyword', declaration: (modifiers & 1) !== 0 });
      end = to;
    }
  }
  return ranges;
}

function visibleDecorations(view) {
  const answer = view.state.field(tokensField);
  const builder = new RangeSetBuilder();
  if (answer === null)
    return builder.finish();
  let done = 0;
  for (const { from, to } of view.visibleRanges) {
    const first = Math.max(view.state.doc.lineAt(from).number, done + 1);
    const last = view.state.doc.lineAt(to).number;
    for (const range of tokenRanges(view.state.doc, answer, first, last))
      builder.add(range.from, range.to, markOf(range.kind, range.declaration));
    done = last;
  }
  return builder.finish();
}

const tokenMarks = ViewPlugin.fromClass(class {
  constructor(view) {
    this.decorations = visibleDecorations(view);
  }

  update(update) {
    const fresh = update.state.field(tokensField) !== update.startState.field(tokensField);
    // An edit since the compile keeps the colours where their text went,
    // until the next compile's tokens arrive.
    if (!fresh && update.docChanged)
      this.decorations = this.decorations.map(update.changes);
    else if (fresh || update.viewportChanged)
      this.decorations = visibleDecorations(update.view);
  }
}, { decorations: (plugin) => plugin.decorations });

export const programTokens = [tokensField, tokenMarks];

export function showTokens(view, answer) {
  view.dispatch({ effects: setTokens.of(answer) });
}
