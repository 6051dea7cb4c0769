// SPDX-License-Identifier: MIT
// Highlighting of definition files in the editor, with the groups of the Vim
// syntax (editors/vim/syntax/zarvo.vim): each token's name below is the
// highlight tag of the group Vim links it to.
import { StreamLanguage } from '@codemirror/language';
import { controlLetters, directiveLetters } from './body_forms.js';

const sectionEnd = /^\/\.\r?$/;

// Vim group -> tag: SectionEnd Title, Unread, Comment and BodyNothing
// Comment, Marker Statement, Pattern String, Capture Identifier,
// WordCapture Type, EmitClass and TypedClass Special, DirectiveLetter
// PreProc, ControlLetter Keyword, Percent Identifier, PercentOdd Error.
function bodyClassLetter(stream, kind) {
  stream.eatSpace();
  if (kind === '!') {
    stream.next();
    stream.match(directiveLetters);
    return 'processingInstruction';
  }
  if (kind === '&') {
    stream.next();
    stream.match(controlLetters);
    return 'keyword';
  }
  stream.next();
  return 'string.special';
}

// %%, %0, %1..%9 and %Nd are forms of substitution; % and anything else is a mistake.
function percentForm(stream) {
  if (stream.match(/^%(%|0|[1-9]d?)/))
    return 'variableName';
  if (stream.match(/^%[^%0-9]d?/))
    return 'invalid';
  stream.next();
  return null;
}

function bodyLineKind(line) {
  const first = line.replace(/^ */, '')[0];
  if (first === '#')
    return 'comment';
  if (first === '+' || first === '_' || first === '!' || first === '&')
    return first;
  return 'nothing';
}

function startLine(stream, state) {
  const line = stream.string;
  state.classDone = false;
  if (state.section === 'header') {
    state.line = sectionEnd.test(line) ? 'sectionEnd' : 'header';
    if (state.line === 'sectionEnd')
      state.section = 'rules';
    return;
  }
  if (state.section === 'unread') {
    state.line = 'comment';
    return;
  }
  if (state.marker !== null) {
    if (line[0] === state.marker) {
      state.line = 'endLine';
      state.marker = null;
      return;
    }
    state.line = bodyLineKind(line);
    return;
  }
  if (sectionEnd.test(line)) {
    state.line = 'sectionEnd';
    state.section = 'unread';
    return;
  }
  if (/^ *#/.test(line)) {
    state.line = 'comment';
    return;
  }
  if (line.length > 0 && line[0] !== ' ' && line[0] !== '#') {
    state.line = 'pattern';
    state.marker = line[0];
    return;
  }
  state.line = 'header';
}

function token(stream, state) {
  if (stream.sol())
    startLine(stream, state);
  switch (state.line) {
    case 'sectionEnd':
      stream.skipToEnd();
      return 'heading';
    case 'comment':
    case 'nothing':
      stream.skipToEnd();
      return 'comment';
    case 'endLine':
      stream.skipToEnd();
      return 'controlKeyword';
    case 'pattern':
      if (stream.sol()) {
        stream.next();
        return 'controlKeyword';
      }
      if (stream.match(/^\(%s[^)]*\)?/))
        return 'typeName';
      if (stream.match(/^\(%[^)]*\)?/))
        return 'variableName';
      stream.next();
      return 'string';
    case '+':
    case '_':
    case '!':
    case '&':
      if (!state.classDone) {
        state.classDone = true;
        return bodyClassLetter(stream, state.line);
      }
      if (stream.peek() === '%')
        return percentForm(stream);
      stream.next();
      return null;
    default:
      stream.skipToEnd();
      return null;
  }
}

export const definitionLanguage = StreamLanguage.define({
  name: 'zarvo-definition',
  startState: () => ({ section: 'header', marker: null, line: 'header', classDone: false }),
  copyState: (state) => ({ ...state }),
  token,
  blankLine(state) {
    startLine({ string: '' }, state);
  },
});
