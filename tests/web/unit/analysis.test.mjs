// SPDX-License-Identifier: MIT
// The readers of what zarvo-dev and NASM print, under Node.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sourcePlaces, nasmFindings, hasCode, reportPlaces, errorRule, parseLintJson, placesWithComments } from '../../../web/src/analysis.js';
import { chooseProgram, isSource } from '../../../web/src/state.js';

test('NASM messages are placed at the source line through the markers', () => {
  const built = '%line 1+0 a.t\r\n mov dx, sya\r\n%line 2+1 .b.asm\r\nSEGMENT DATA\r\n';
  const places = sourcePlaces(built, '.b.asm');
  const found = nasmFindings("a.asm:1: error: symbol `sya' not defined\na.asm:2: warning: w [-w+other]\nnasm: fatal: x\n", 'a.asm', places);
  assert.deepEqual(found.map((f) => [f.asmLine, f.severity, f.place]), [[1, 'error', { file: 'a.t', line: 1 }], [2, 'warning', null]]);
});

test('a library of data alone has no code to run', () => {
  const lines = ['org 100h', '%ifndef x', '%endif', '', 'SEGMENT DATA', 'hello db "x"'];
  const places = [null, { file: 'g.demo', line: 1 }, { file: 'g.demo', line: 1 }, null, null, { file: 'g.demo', line: 1 }];
  assert.equal(hasCode(lines, places), false);
  assert.equal(hasCode([...lines.slice(0, 4), ' mov ax, 1', ...lines.slice(4)], [...places.slice(0, 4), { file: 'g.demo', line: 2 }, ...places.slice(4)]), true);
});

test('report places, the rule of an error, lint --json, -vc comments', () => {
  assert.deepEqual(reportPlaces(["  a.t(3): say x", "  rule t.def:26 '!say (%s)'", 'b.t:1: no', 'a.t:x'], ['a.t', 't.def']),
    [[{ start: 2, end: 8, file: 'a.t', line: 3 }], [{ start: 7, end: 15, file: 't.def', line: 26 }], [], []]);
  assert.deepEqual(errorRule("a.t:3: error: E\n  a.t(3): say x\n  rule t.def:26 '!say (%s)'"), { file: 't.def', line: 26 });
  assert.deepEqual(parseLintJson('{"file":"t.def","line":5,"class":"shadowed-rule","text":"never"}\nnot json\n'),
    [{ file: 't.def', line: 5, class: 'shadowed-rule', message: 't.def:5: warning: never [-Wshadowed-rule]' }]);
  assert.deepEqual(placesWithComments(['org 100h', ';a.t  1 say x', ' mov dx, x'], [null, { file: 'a.t', line: 1 }], ['a.t']),
    [null, { file: 'a.t', line: 1 }, { file: 'a.t', line: 1 }]);
});

test('the program chosen is always a source with a definition', () => {
  assert.equal(chooseProgram(['cats.en', 'peb.def', 'lib.peb', 'a.peb'], 'a.peb'), 'a.peb');
  assert.equal(chooseProgram(['cats.en', 'peb.def', 'lib.peb', 'a.peb'], 'gone.peb'), 'lib.peb');
  assert.equal(chooseProgram(['cats.en', 'notes.txt', 'x.peb'], ''), '');
  assert.equal(isSource('x.PEB', ['peb.def']), true);
  assert.equal(isSource('peb.def', ['peb.def']), false);
});
