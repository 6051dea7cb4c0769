// SPDX-License-Identifier: MIT
// The page's DOS run settings against zarvo-dev's runner:
//   ZARVO_DEV=path node --test dos_settings.test.mjs
// zarvo-dev run is started with a stand-in dosbox first on PATH that keeps
// the configuration and RUN.BAT it is handed, so the two cannot drift apart
// unnoticed: the batch file and the configuration differ only where
// web/src/dos_settings.js says, and arguments are refused with the same words.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, chmodSync, mkdirSync, cpSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { runBatch, dosboxConf, refuseArguments, commandTail } from '../../../web/src/dos_settings.js';

const zarvoDev = process.env.ZARVO_DEV;
const scratch = mkdtempSync(join(tmpdir(), 'zarvo-dos-settings.'));
const bin = join(scratch, 'bin');
mkdirSync(bin);
// The stand-in: keeps what it is handed and leaves a result, as DOSBox would.
writeFileSync(join(bin, 'dosbox'), `#!/bin/sh
conf=$2
drive=$(sed -n 's/^mount c "\\(.*\\)"$/\\1/p' "$conf")
cp "$conf" "$KEEP/dosbox.conf"
cp "$drive/RUN.BAT" "$KEEP/RUN.BAT"
printf 'out' > "$drive/OUT.TXT"
printf '0\\r\\n' > "$drive/CODE.TXT"
`);
chmodSync(join(bin, 'dosbox'), 0o755);
const language = join(scratch, 'lang');
cpSync(new URL('../../dev/test/', import.meta.url), language, { recursive: true });

function zarvoDevRun(args) {
  return spawnSync(zarvoDev, ['run', 'hello.t', '--', ...args], {
    cwd: language, encoding: 'latin1',
    env: { ...process.env, PATH: `${bin}:${process.env.PATH}`, KEEP: scratch },
  });
}

test('the batch file and the configuration are zarvo-dev run\'s, but for the page\'s own lines', { skip: !zarvoDev && 'ZARVO_DEV not set' }, () => {
  for (const args of [[], ['one', 'two three']]) {
    const ran = zarvoDevRun(args);
    assert.equal(ran.status, 0, ran.stderr);
    const native = readFileSync(join(scratch, 'RUN.BAT'), 'latin1');
    // zarvo-dev reads standard input from IN.TXT only when given one, and ends with EXIT.
    const expected = native.replace(`PROG.COM${commandTail(args)} >OUT.TXT`, `PROG.COM${commandTail(args)} <IN.TXT >OUT.TXT`)
      .replace('@ECHO OFF\r\n', '@ECHO OFF\r\nCLS\r\n').replace(/:END\r\nEXIT\r\n$/, ':END\r\nPAUSE >NUL\r\n');
    assert.equal(runBatch(commandTail(args)), expected);
  }
  const conf = readFileSync(join(scratch, 'dosbox.conf'), 'latin1');
  const sections = conf.replace(/^\[sdl\]\n[^[]*\[dosbox\]\n[^[]*/, '').replace(/^mount c ".*"$/m, 'mount c .');
  assert.equal(dosboxConf, sections);
});

test('arguments DOS cannot pass are refused with zarvo-dev\'s words', { skip: !zarvoDev && 'ZARVO_DEV not set' }, () => {
  for (const args of [['a<b'], ['ok', 'x|y'], ['%PATH%'], ['say "hi"'], ['tab\there'], ['x'.repeat(126)], ['x'.repeat(60), 'y'.repeat(65)]]) {
    const refused = refuseArguments(args);
    assert.notEqual(refused, null, JSON.stringify(args));
    const ran = zarvoDevRun(args);
    assert.equal(ran.status, 2, JSON.stringify(args));
    assert.ok(ran.stderr.includes(refused), `${JSON.stringify(args)}: ${ran.stderr}`);
  }
  assert.equal(refuseArguments(['x'.repeat(125)]), null);
});

process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));
