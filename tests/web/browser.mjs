// SPDX-License-Identifier: MIT
// The playground in headless Chromium, served on 127.0.0.1 by web/serve.mjs:
//   node browser.mjs ZARVO ZARVO_DEV EXAMPLES CATALOG DIST SCRATCH SCREENSHOT
// Picks hello.peb from the examples menu and compares the assembly pane with
// native zarvo; runs it in DOSBox against its NAME.out and NAME.exit; plants
// a lint mistake in the definition and looks for the finding at its line, as
// native zarvo-dev lint reports it; opens a share link in a new page; saves a
// screenshot. Exit code 77 (skipped) when Debian's chromium is missing.
import { spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import assert from 'node:assert/strict';

const [zarvo, zarvoDev, examples, catalog, dist, scratch, screenshot] = process.argv.slice(2);
// Debian's chromium on PATH, or the one CHROMIUM names.
const chromiumPath = process.env.CHROMIUM ||
  (process.env.PATH ?? '').split(':').flatMap((folder) => ['chromium', 'chromium-browser'].map((name) => join(folder, name)))
    .find(existsSync);
if (chromiumPath === undefined) {
  console.log('chromium not found on PATH (apt-get install chromium): the browser test is skipped');
  process.exit(77);
}
const require = createRequire(new URL('../../web/package.json', import.meta.url));
const { chromium } = require('playwright-core');
const { startServer } = await import(new URL('../../web/serve.mjs', import.meta.url));

// A scratch copy of the Pebble example, where the native programs run.
const pebble = join(scratch, 'pebble');
rmSync(scratch, { recursive: true, force: true });
mkdirSync(scratch, { recursive: true });
cpSync(join(examples, 'pebble'), pebble, { recursive: true });
cpSync(catalog, join(pebble, 'cats.en'));

function native(program, args) {
  const result = spawnSync(program, args, { cwd: pebble, encoding: 'buffer' });
  return { status: result.status, stdout: result.stdout };
}

// The line after the first rule's pattern line: a body line planted there
// belongs to that rule.
function plantLintMistake(definition) {
  const lines = definition.split(/\r?\n/);
  const rules = lines.findIndex((line) => /^\/\.\r?$/.test(line)) + 1;
  const pattern = lines.findIndex((line, i) => i >= rules && line !== '' && line[0] !== '#' && line[0] !== ' ');
  lines.splice(pattern + 1, 0, ' !A planted');
  return { text: lines.join('\n'), line: pattern + 2 };
}

const results = [];
async function check(name, body) {
  try {
    await body();
    results.push(true);
    console.log(`ok ${name}`);
  } catch (failure) {
    results.push(false);
    console.log(`FAIL ${name}\n${failure.stack ?? failure}`);
  }
}

const { server, url } = await startServer(dist, 0);
const browser = await chromium.launch({
  executablePath: chromiumPath,
  // Chromium's sandbox cannot start as root; it stays on for anyone else.
  chromiumSandbox: process.getuid?.() !== 0,
  args: ['--disable-gpu', '--disable-quic', '--disable-sync'],
});
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('crash', () => console.log('the page crashed'));
  page.on('console', (m) => { if (process.env.WEB_TEST_CONSOLE) console.log('console:', m.text()); });
  await page.goto(url);
  await page.evaluate(() => window.zarvo.ready);

  await check('hello.peb from the examples menu: the assembly pane is native zarvo\'s', async () => {
    await page.selectOption('#examples', 'pebble/hello.peb');
    await page.waitForFunction(() => window.zarvo.program === 'hello.peb' && /^hello\.peb: /.test(document.getElementById('status').textContent));
    const expected = native(zarvo, ['hello.peb']);
    assert.equal(expected.status, 0);
    const pane = await page.evaluate(() => window.zarvo.assembly());
    assert.equal(pane, expected.stdout.toString('utf8').replace(/\r\n/g, '\n'));
    const compiled = await page.evaluate(async () => {
      const result = await window.zarvo.compile();
      return { exitCode: result.exitCode, bytes: Array.from(result.outputBytes) };
    });
    assert.equal(compiled.exitCode, 0);
    assert.deepEqual(Buffer.from(compiled.bytes), expected.stdout);
  });

  await check('Run prints what the program prints in DOS, with its exit code', async () => {
    await page.click('#run');
    await page.waitForFunction(() => /^(Exit code|No result)/.test(document.getElementById('dos-status').textContent), null, { timeout: 60000 });
    const shown = await page.evaluate(() => ({
      status: document.getElementById('dos-status').textContent,
      output: document.getElementById('dos-output').textContent,
    }));
    assert.ok(shown.output.includes('Hello, world!'), shown.output);
    assert.equal(shown.output, readFileSync(join(pebble, 'hello.out'), 'latin1'));
    const exitCode = existsSync(join(pebble, 'hello.exit')) ? readFileSync(join(pebble, 'hello.exit'), 'utf8').trim() : '0';
    assert.equal(shown.status, `Exit code ${exitCode}`);
    const ran = await page.evaluate(() => window.zarvo.run());
    assert.equal(ran.exitCode, Number(exitCode));
  });

  const definition = readFileSync(join(pebble, 'peb.def'), 'utf8');
  const planted = plantLintMistake(definition);
  await check('a lint mistake planted in the definition shows at its line, as zarvo-dev lint reports it', async () => {
    const files = await page.evaluate(() => window.zarvo.getFiles());
    files['peb.def'] = planted.text;
    writeFileSync(join(pebble, 'peb.def'), planted.text);
    const expected = native(zarvoDev, ['lint', 'peb.def']).stdout.toString('utf8').split('\n').filter((l) => l !== '');
    writeFileSync(join(pebble, 'peb.def'), definition);
    assert.ok(expected.some((line) => line.startsWith(`peb.def:${planted.line}: warning: `)), expected.join('\n'));
    await page.evaluate((given) => window.zarvo.setFiles(given, 'hello.peb'), files);
    await page.evaluate(() => window.zarvo.compile());
    const findings = await page.evaluate(() => window.zarvo.lint());
    assert.deepEqual(findings.map((finding) => finding.message), expected);
    assert.ok(findings.some((finding) => finding.line === planted.line && finding.class === 'unknown-directive'));
    await page.click('#file-tabs [data-file="peb.def"]');
    const inline = await page.evaluate(() => JSON.parse(document.querySelector('.cm-editor[data-file="peb.def"]').dataset.diagnostics));
    assert.ok(inline.some((d) => d.line === planted.line && d.severity === 'warning'), JSON.stringify(inline));
    // The gutter draws its markers at the editor's next frame.
    await page.locator('#editor .cm-lint-marker-warning').first().waitFor({ timeout: 10000 });
  });

  await check('a compile error shows at its line, with native zarvo\'s report and exit code', async () => {
    const before = await page.evaluate(() => window.zarvo.getFiles());
    const files = { ...before, 'hello.peb': `${before['hello.peb']})( no rule takes this\r\n` };
    const line = files['hello.peb'].split('\n').length - 1;
    const broken = join(scratch, 'broken');
    cpSync(pebble, broken, { recursive: true });
    writeFileSync(join(broken, 'hello.peb'), files['hello.peb']);
    const result = spawnSync(zarvo, ['hello.peb', 'hello.asm'], { cwd: broken, encoding: 'buffer' });
    const expected = { status: result.status, stdout: result.stdout };
    assert.notEqual(expected.status, 0);
    await page.evaluate((given) => window.zarvo.setFiles(given, 'hello.peb'), files);
    const compiled = await page.evaluate(() => window.zarvo.compile());
    assert.equal(compiled.exitCode, expected.status);
    assert.equal(compiled.report, expected.stdout.toString('utf8'));
    assert.equal(compiled.com, null);
    await page.evaluate(() => window.zarvo.analysis());
    const inline = await page.evaluate(() => JSON.parse(document.querySelector('.cm-editor[data-file="hello.peb"]').dataset.diagnostics));
    assert.ok(inline.some((d) => d.line === line && d.severity === 'error' && d.message.startsWith(`hello.peb:${line}: error: `)),
      JSON.stringify(inline));
    await page.evaluate((given) => window.zarvo.setFiles(given, 'hello.peb'), before);
  });

  await check('a sample\'s NAME.args and NAME.in reach the program in DOS, as zarvo-dev test passes them', async () => {
    // The tiny language of zarvo-dev test's own tests: the command tail, and
    // standard input copied out (CR LF, a tab and a Latin-1 byte).
    const language = join(scratch, 'runs');
    cpSync(new URL('../dev/test/', import.meta.url), language, { recursive: true });
    const made = spawnSync(process.execPath, [new URL('../../web/tools/make_examples.mjs', import.meta.url).pathname,
      scratch, catalog], { encoding: 'utf8' });
    assert.equal(made.status, 0, made.stderr);
    const runs = JSON.parse(made.stdout).languages.find((l) => l.name === 'runs');
    const before = await page.evaluate(() => ({ files: window.zarvo.getFiles(), program: window.zarvo.program }));
    for (const sample of ['tail.t', 'echo.t']) {
      const stem = sample.slice(0, -2);
      await page.evaluate(({ files, sample, run }) => {
        window.zarvo.setFiles(files, sample);
        window.zarvo.setRunInput(run);
      }, { files: runs.files, sample, run: runs.runs[sample] });
      const ran = await page.evaluate(() => window.zarvo.run());
      assert.equal(ran.output, readFileSync(join(language, `${stem}.out`), 'latin1'), sample);
      assert.equal(ran.exitCode, 0);
    }
    // What DOS cannot pass is refused with zarvo-dev's reason, before DOSBox.
    const refused = await page.evaluate(() => window.zarvo.run({ args: ['a<b'] }));
    assert.match(refused.failure, /^argument 1 holds '<', which DOS would not pass as it is/);
    // A share link carries them too.
    await page.evaluate(() => window.zarvo.setRunInput({ args: ['x', 'y'], input: 'z\r\n' }));
    const other = await context.newPage();
    await other.goto(await page.evaluate(() => window.zarvo.shareLink()));
    await other.evaluate(() => window.zarvo.ready);
    assert.equal(await other.evaluate(() => document.getElementById('run-args').value), 'x y');
    assert.equal((await other.evaluate(() => window.zarvo.run())).output, 'z\r\n');
    await other.close();
    await page.evaluate(({ files, program }) => {
      window.zarvo.setFiles(files, program);
      window.zarvo.setRunInput();
    }, before);
  });

  await check('a share link opened in a new page brings every file back', async () => {
    const files = await page.evaluate(() => window.zarvo.getFiles());
    const link = await page.evaluate(() => window.zarvo.shareLink());
    assert.ok(link.startsWith(url) && link.includes('#files='));
    const other = await context.newPage();
    await other.goto(link);
    await other.evaluate(() => window.zarvo.ready);
    assert.deepEqual(await other.evaluate(() => window.zarvo.getFiles()), files);
    assert.equal(await other.evaluate(() => window.zarvo.program), 'hello.peb');
    await other.close();
  });

  await check('the file tabs work with the keyboard', async () => {
    await page.focus('#file-tabs [aria-selected="true"]');
    const before = await page.evaluate(() => document.activeElement.dataset.file);
    await page.keyboard.press('ArrowRight');
    const after = await page.evaluate(() => document.activeElement.dataset.file);
    assert.notEqual(after, before);
    assert.equal(await page.evaluate(() => document.querySelector('#file-tabs [aria-selected="true"]').dataset.file), after);
  });

  await check('a phone-sized screen needs no sideways scrolling', async () => {
    const phone = await browser.newPage({ viewport: { width: 390, height: 844 } });
    await phone.goto(url);
    await phone.evaluate(() => window.zarvo.ready);
    const width = await phone.evaluate(() => ({ page: document.documentElement.scrollWidth, screen: window.innerWidth }));
    assert.ok(width.page <= width.screen, JSON.stringify(width));
    await phone.close();
  });

  await check('a source line selected lights up its assembly, as build\'s %line markers place it', async () => {
    await page.evaluate(() => window.zarvo.openExample('pebble/hello.peb'));
    await page.evaluate(() => window.zarvo.compile());
    await page.evaluate(() => window.zarvo.analysis());
    const built = native(zarvoDev, ['build', 'hello.peb', 'built.asm']);
    assert.equal(built.status, 0);
    // Output lines (markers left out) placed at hello.peb's line 2.
    const expected = [];
    let at = null;
    let number = 0;
    for (const line of readFileSync(join(pebble, 'built.asm'), 'utf8').split('\r\n')) {
      const marker = /^%line (\d+)\+\d+ (.*)$/.exec(line);
      if (marker !== null) {
        at = marker[2] === 'hello.peb' ? Number(marker[1]) : null;
        continue;
      }
      ++number;
      if (at === 2)
        expected.push(number);
    }
    assert.ok(expected.length > 0);
    await page.click('#file-tabs [data-file="hello.peb"]');
    await page.click('#editor .cm-line >> nth=1');
    const lit = await page.evaluate(() => [...document.querySelectorAll('#assembly .cm-line')]
      .map((line, i) => (line.classList.contains('cm-linked') ? i + 1 : 0)).filter((n) => n > 0));
    // The pane draws only the lines in view, which hold hello.peb's code.
    assert.deepEqual(lit, expected);
  });

  await check('the footer names the licences of NASM and DOSBox, and the site serves their texts', async () => {
    const footer = await page.textContent('footer');
    assert.match(footer, /NASM [^;]*BSD-2-Clause/);
    assert.match(footer, /emulators[^;]*GPL-2\.0/);
    const links = await page.$$eval('footer a', (anchors) => anchors.map((a) => a.href));
    const texts = {};
    for (const link of links) {
      const response = await page.request.get(link);
      assert.equal(response.status(), 200, link);
      texts[link.replace(/.*\//, '')] = await response.text();
    }
    assert.match(texts['nasm.txt'] ?? '', /2-clause BSD license/);
    assert.match(texts['emulators.txt'] ?? '', /GNU GENERAL PUBLIC LICENSE\s+Version 2/);
  });

  await check('Ctrl-Enter in an editor runs the program; no uncaught error; screenshot saved', async () => {
    assert.deepEqual(errors, []);
    await page.evaluate(() => { document.getElementById('dos-status').textContent = ''; });
    await page.click('#editor .cm-line >> nth=1');
    const before = await page.evaluate(() => window.zarvo.getFiles());
    await page.keyboard.press('Control+Enter');
    await page.waitForFunction(() => /^Exit code/.test(document.getElementById('dos-status').textContent), null, { timeout: 60000 });
    // The key ran the program and put no blank line in the editor.
    assert.deepEqual(await page.evaluate(() => window.zarvo.getFiles()), before);
    assert.deepEqual(errors, []);
    await page.screenshot({ path: screenshot });
  });
  // Last: the server stops for good here.
  await check('once opened, the page loads, compiles and runs with the server gone', async () => {
    await page.evaluate(() => navigator.serviceWorker.ready);
    await new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    });
    const other = await context.newPage();
    try {
      await other.goto(url);
      await other.evaluate(() => window.zarvo.ready);
      const compiled = await other.evaluate(() => window.zarvo.compile());
      assert.equal(compiled.exitCode, 0);
      const ran = await other.evaluate(() => window.zarvo.run());
      assert.ok(ran.output.includes('Hello, world!'), JSON.stringify(ran));
    } finally {
      await other.close();
    }
  });
} finally {
  await browser.close();
  server.close();
}
const failed = results.filter((ok) => !ok).length;
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
