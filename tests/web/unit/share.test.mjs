// SPDX-License-Identifier: MIT
// Share links under Node: a workspace comes back whole, and every kind of
// bad link is refused with its reason instead of opened.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { encodeShare, decodeShare, ShareLinkError, limits } from '../../../web/src/share.js';

const { deflateSync, strToU8 } = createRequire(new URL('../../../web/package.json', import.meta.url))('fflate');
const crafted = (value) => '#files=' + Buffer.from(deflateSync(strToU8(typeof value === 'string' ? value : JSON.stringify(value)))).toString('base64url');

test('a workspace comes back whole, settings and all', () => {
  const workspace = {
    program: 'a.peb', files: { 'a.peb': 'writeln "é\u0000"\r\n', 'peb.def': 'x'.repeat(5000), 'sub/lib.peb': '' },
    args: ['one two'], input: 'line\r\n\u00ff', settings: { vc: true, wall: false, timeout: 3 },
  };
  assert.deepEqual(decodeShare(encodeShare(workspace)), workspace);
  assert.equal(decodeShare('#other'), null);
  assert.equal(decodeShare(''), null);
});

test('bad links are refused with a reason', () => {
  const cases = [
    ['#files=', /holds no data/],
    ['#files=ab$c', /characters a share link never has/],
    ['#files=abcde', /ends too early/],
    ['#files=AAAAAAAA', /does not unpack|ends too early/],
    [crafted('not json'), /not a workspace/],
    [crafted('null'), /not a workspace/],
    [crafted([1]), /not a workspace/],
    [crafted({ files: null }), /holds no files/],
    [crafted({ files: [] }), /holds no files/],
    [crafted({ files: {} }), /holds no files/],
    [crafted({ files: { 'a.peb': null } }), /holds no text/],
    [crafted({ files: { '': 'x' } }), /empty or too long/],
    [crafted({ files: { '../a.peb': 'x' } }), /leaves the workspace/],
    [crafted({ files: { '/etc/a': 'x' } }), /cannot be a file's/],
    [crafted({ files: { 'a.peb': '' }, program: 'b.peb' }), /program is not one of its files/],
    [crafted({ files: { 'a.peb': '' }, program: 3 }), /program is not one of its files/],
    [crafted({ files: { 'a.peb': '' }, args: 'x' }), /arguments are not text/],
    [crafted({ files: { 'a.peb': '' }, input: {} }), /standard input is not text/],
    [crafted({ files: { 'a.peb': '' }, settings: { vc: 'yes' } }), /setting vc is not on or off/],
    [crafted({ files: { 'a.peb': '' }, settings: { timeout: 0 } }), /time limit/],
    [crafted({ files: Object.fromEntries(Array.from({ length: limits.files + 1 }, (_, i) => [`f${i}`, ''])) }), /more than/],
    ['#files=' + Buffer.from(deflateSync(new Uint8Array(limits.inflatedBytes + 1))).toString('base64url'), /unpacks to more than/],
  ];
  for (const [hash, reason] of cases)
    assert.throws(() => decodeShare(hash), (failure) => failure instanceof ShareLinkError && reason.test(failure.message), hash.slice(0, 60));
});
