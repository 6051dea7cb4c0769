// SPDX-License-Identifier: MIT
// The CodeMirror editors: one per file, the read-only assembly pane, and the
// linked-lines decoration they share.
import { EditorState, StateEffect, StateField, RangeSetBuilder } from '@codemirror/state';
import { EditorView, Decoration, keymap, lineNumbers, highlightActiveLine, drawSelection } from '@codemirror/view';
import { defaultKeymap, history as undoHistory, historyKeymap, indentWithTab } from '@codemirror/commands';
import { searchKeymap, highlightSelectionMatches } from '@codemirror/search';
import { syntaxHighlighting, defaultHighlightStyle } from '@codemirror/language';
import { lintGutter, setDiagnostics } from '@codemirror/lint';
import { definitionLanguage } from './definition_mode.js';
import { programTokens } from './program_tokens.js';
import { isDefinition } from './state.js';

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

export function showLinked(view, numbers) {
  const builder = new RangeSetBuilder();
  const sorted = [...new Set(numbers)].filter((n) => n >= 1 && n <= view.state.doc.lines).sort((a, b) => a - b);
  for (const number of sorted) {
    const line = view.state.doc.line(number);
    builder.add(line.from, line.from, linkedLine);
  }
  view.dispatch({ effects: setLinked.of(builder.finish()) });
}

// The keys of the page, kept with their descriptions for the help panel.
export const pageKeys = [
  ['Ctrl-Enter', 'run the program'],
  ['Escape', 'stop a running program (in an editor: first leaves the editor\'s search or selection)'],
  ['Ctrl-F', 'search in the file; Ctrl-G / Shift-Ctrl-G next and previous match'],
  ['Ctrl-Alt-G', 'go to a line'],
  ['Ctrl-Z / Ctrl-Y', 'undo and redo in the file'],
  ['Tab / Shift-Tab', 'indent and unindent in an editor; Escape then Tab leaves it'],
  ['Arrow keys', 'move along the file tabs and the trace rows'],
  ['?', 'this help (outside the editors)'],
];

export function makeEditor(name, content, { onChange, onSelection, run, stop }) {
  const extensions = [
    lineNumbers(), undoHistory(), drawSelection(), highlightActiveLine(), highlightSelectionMatches(), lintGutter(), linkedLines,
    syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
    // Ctrl-Enter runs without leaving the keys. Tab indents, as in an editor;
    // Escape and then Tab leaves the editor.
    keymap.of([{ key: 'Mod-Enter', run: () => { run(); return true; } },
      { key: 'Escape', run: () => stop() },
      ...searchKeymap, ...defaultKeymap, ...historyKeymap, indentWithTab]),
    EditorView.contentAttributes.of({ 'aria-label': `${name} editor` }),
    EditorView.updateListener.of((update) => {
      if (update.docChanged)
        onChange(name);
      if (update.selectionSet || update.docChanged)
        onSelection(name, update.state);
    }),
  ];
  if (isDefinition(name))
    extensions.push(definitionLanguage);
  else
    extensions.push(programTokens);
  const view = new EditorView({ state: EditorState.create({ doc: content, extensions }) });
  view.dom.dataset.file = name;
  return view;
}

export function makeAssemblyView({ onLine, onHover }) {
  return new EditorView({
    state: EditorState.create({
      doc: '',
      extensions: [
        lineNumbers(), drawSelection(), highlightActiveLine(), linkedLines, lintGutter(), EditorState.readOnly.of(true),
        keymap.of([...searchKeymap, ...defaultKeymap]),
        EditorView.contentAttributes.of({ 'aria-label': 'assembly (read only)' }),
        EditorView.updateListener.of((update) => {
          if (update.selectionSet && !update.docChanged)
            onLine(update.state.doc.lineAt(update.state.selection.main.head).number);
        }),
        EditorView.domEventHandlers({
          mousemove(event, view) {
            const at = view.posAtCoords({ x: event.clientX, y: event.clientY });
            if (at !== null)
              onHover(view.state.doc.lineAt(at).number);
          },
        }),
      ],
    }),
  });
}

// Diagnostics ({line, severity, message, source}) shown in the editor, and
// kept on its element for scripts to read.
export function showDiagnostics(view, diagnostics) {
  const lines = view.state.doc.lines;
  const shown = diagnostics.map((d) => {
    const at = view.state.doc.line(Math.min(Math.max(d.line, 1), lines));
    return { from: at.from, to: at.to, severity: d.severity, message: d.message, source: d.source };
  });
  view.dispatch(setDiagnostics(view.state, shown));
  view.dom.dataset.diagnostics = JSON.stringify(diagnostics.map((d) => ({ line: d.line, severity: d.severity, message: d.message })));
}

export { EditorView };
