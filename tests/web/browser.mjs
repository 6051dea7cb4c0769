// SPDX-License-Identifier: MIT
// The playground in headless Chromium, served on 127.0.0.1 by web/serve.mjs:
//   node browser.mjs ZARVO ZARVO_DEV EXAMPLES CATALOG DIST SCRATCH SCREENSHOT
// First as a person uses it: the controls found by their accessible names,
// clicked, and typed into (share and open the link in a fresh browser, a
// damaged link, long and endless runs, Stop and the time limit, a reload, an
// upload and the .zip, a NASM error at its source line, a phone, 50 Runs in
// a row, the input latency on a 10^4-line source). Then window.zarvo, for
// scripts: hello.peb against native zarvo, lint and compile errors at their
// lines, a sample's arguments and input, the offline page. Screenshots of
// the main states go into SCRATCH/shots. ZARVO_WEB_RUNS=200 runs each
// bundled sample that many times instead of 50 Runs of hello.peb. Exit code
// 77 (skipped) when Debian's chromium is missing.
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
const { unzipSync, strFromU8, deflateSync, strToU8 } = require('fflate');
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
  if (process.env.ZARVO_WEB_ONLY && !new RegExp(process.env.ZARVO_WEB_ONLY).test(name))
    return;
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
  const shots = join(scratch, 'shots');
  mkdirSync(shots, { recursive: true });
  const shoot = (p, name) => p.screenshot({ path: join(shots, `${name}.png`) });

  // ---- as a person uses the page ----
  const button = (p, name) => p.getByRole('button', { name, exact: true });
  const runEnded = /ended with exit code|stopped after|did not finish within|No result|Nothing to run|Not run|Cannot run/;
  async function runEnd(p, timeout = 60000) {
    await p.waitForFunction((words) => new RegExp(words).test(document.getElementById('dos-status').textContent),
      runEnded.source, { timeout });
    return p.textContent('#dos-status');
  }
  // The page marks <body data-compiling> until the newest compile is analysed.
  async function compiledAs(p, program) {
    await p.waitForFunction((name) => document.getElementById('status').textContent.startsWith(`${name}: `) &&
      document.body.dataset.compiling === undefined && !document.getElementById('run').disabled, program, { timeout: 30000 });
  }
  async function clickRun(p, timeout) {
    await button(p, 'Run').click();
    return runEnd(p, timeout);
  }
  async function replaceText(p, file, value) {
    await p.getByRole('tab', { name: new RegExp(`^${file.replace(/\./g, '\\.')}( ★)?$`) }).click();
    await p.locator(`.cm-content[aria-label="${file} editor"]`).click();
    await p.keyboard.press('Control+A');
    await p.keyboard.insertText(value);
  }
  async function openExampleFromMenu(p, value) {
    await p.getByLabel('Example').selectOption(value);
    await compiledAs(p, value.split('/')[1]);
  }
  async function upload(p, paths) {
    const [chooser] = await Promise.all([p.waitForEvent('filechooser'), button(p, 'Upload').click()]);
    await chooser.setFiles(paths);
  }
  const fresh = async (viewport = { width: 1366, height: 768 }) => {
    const freshContext = await browser.newContext({ viewport });
    const freshPage = await freshContext.newPage();
    freshPage.on('pageerror', (error) => errors.push(String(error)));
    return { freshContext, freshPage };
  };

  await check('a person: Run shows the output with its exit code, and the result is in view at 1366x768', async () => {
    await openExampleFromMenu(page, 'pebble/hello.peb');
    const status = await clickRun(page);
    assert.match(status, /^hello\.peb: ended with exit code 0 after/);
    assert.equal(await page.textContent('#dos-output'), readFileSync(join(pebble, 'hello.out'), 'latin1'));
    assert.equal(await page.textContent('#dos-exit'), '0');
    const box = await page.locator('#dos-output').boundingBox();
    assert.ok(box.y >= 0 && box.y + box.height <= 768, JSON.stringify(box));
    await shoot(page, 'run-hello');
  });

  await check('a person: Share shows and copies the link, and a fresh browser opens every file, the program, arguments and input', async () => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: url });
    await openExampleFromMenu(page, 'pebble/arith.peb');
    await page.getByLabel('Arguments').fill('one two');
    await page.getByLabel('Standard input').fill('some input\n');
    await button(page, 'Share').click();
    const link = await page.getByLabel('Share link').inputValue();
    assert.ok(link.startsWith(url) && link.includes('#files='), link);
    assert.equal(page.url(), link);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
    await shoot(page, 'share');
    const files = await page.evaluate(() => window.zarvo.getFiles());
    const { freshContext, freshPage } = await fresh();
    await freshPage.goto(link);
    await compiledAs(freshPage, 'arith.peb');
    assert.deepEqual(await freshPage.evaluate(() => window.zarvo.getFiles()), files);
    assert.equal(await freshPage.getByLabel('Program', { exact: true }).inputValue(), 'arith.peb');
    assert.equal(await freshPage.getByLabel('Arguments').inputValue(), 'one two');
    assert.equal(await freshPage.getByLabel('Standard input').inputValue(), 'some input\n');
    await freshContext.close();
    console.log(`  the share link of the Pebble example is ${link.length} characters`);
  });

  await check('a person: damaged, truncated and crafted links say why and keep the work; a pasted link loads (hashchange)', async () => {
    const crafted = (value) => '#files=' + Buffer.from(deflateSync(strToU8(JSON.stringify(value)))).toString('base64url');
    const good = await page.getByLabel('Share link').inputValue();
    const links = [
      ['#files=AAAA%%%', /characters a share link never has/],
      [new URL(good).hash.slice(0, 60), /does not unpack|ends too early|not a workspace/],
      [crafted({ files: null }), /holds no files/],
      [crafted({ files: { 'a.peb': 7 } }), /holds no text/],
      [crafted({ files: { '../x.peb': '' } }), /leaves the workspace/],
      [crafted({ files: { 'a.peb': '' }, program: 'b.peb' }), /program is not one of its files/],
      ['#files=' + Buffer.from(deflateSync(new Uint8Array(20 << 20))).toString('base64url'), /unpacks to more than/],
    ];
    const { freshContext, freshPage } = await fresh();
    await freshPage.goto(url + links[2][0]);
    await compiledAs(freshPage, 'hello.peb');
    assert.match(await freshPage.textContent('#notice'), /This share link cannot be opened: it holds no files\. Your work is as it was\./);
    await shoot(freshPage, 'damaged-link');
    await freshContext.close();
    await replaceText(page, 'arith.peb', '-- my own work\r\nend.\r\n');
    const before = await page.evaluate(() => window.zarvo.getFiles());
    for (const [hash, reason] of links) {
      await page.evaluate((h) => { window.location.hash = h; }, hash);
      await page.waitForFunction(() => /cannot be opened/.test(document.getElementById('notice').textContent));
      assert.match(await page.textContent('#notice'), reason, hash.slice(0, 80));
      assert.deepEqual(await page.evaluate(() => window.zarvo.getFiles()), before, hash.slice(0, 80));
      await page.evaluate(() => { document.getElementById('notice').textContent = ''; });
    }
    // A good link pasted into the open tab opens it, and the work before is one click away.
    await page.evaluate((h) => { window.location.hash = h; }, new URL(good).hash);
    await page.waitForFunction(() => /Opened the shared workspace/.test(document.getElementById('notice').textContent));
    assert.notDeepEqual(await page.evaluate(() => window.zarvo.getFiles()), before);
    await button(page, 'Restore previous work').click();
    assert.deepEqual(await page.evaluate(() => window.zarvo.getFiles()), before);
  });

  await check('a person: a 10^4-iteration loop runs to its output; an endless one ends by Stop, another by the time limit', async () => {
    await openExampleFromMenu(page, 'pebble/loop.peb');
    await replaceText(page, 'loop.peb', 'use "lib.peb"\nvar i: int\n\ni := 1\nwhile i <= 10000\n  print i\n  writeln\n  i := i + 1\nwend\nend.\n');
    await compiledAs(page, 'loop.peb');
    const status = await clickRun(page, 120000);
    assert.match(status, /^loop\.peb: ended with exit code 0/);
    const lines = (await page.textContent('#dos-output')).split('\r\n');
    assert.equal(lines.length, 10001);
    assert.equal(lines[9999], '10000');
    await replaceText(page, 'loop.peb', 'use "lib.peb"\nvar i: int\n\ni := 1\nwhile i > 0\n  i := 1\nwend\nend.\n');
    await compiledAs(page, 'loop.peb');
    await button(page, 'Run').click();
    await page.waitForFunction(() => /running for [1-9]/.test(document.getElementById('dos-status').textContent), null, { timeout: 30000 });
    await shoot(page, 'running');
    assert.equal(await button(page, 'Run').isDisabled(), true);
    await button(page, 'Stop').click();
    assert.match(await runEnd(page, 5000), /^loop\.peb: stopped after/);
    assert.equal(await button(page, 'Run').isDisabled(), false);
    // The limit, set in Settings, with zarvo-dev run's words; then Escape stops one too.
    await page.getByText('Settings').click();
    await page.getByLabel('Time limit').fill('2');
    await page.getByLabel('Time limit').press('Tab');
    assert.match(await clickRun(page, 20000), /^loop\.peb did not finish within 2 s/);
    await shoot(page, 'timed-out');
    assert.equal(await button(page, 'Run').isDisabled(), false);
    await button(page, 'Run').click();
    await page.waitForFunction(() => /running for/.test(document.getElementById('dos-status').textContent));
    await page.keyboard.press('Escape');
    assert.match(await runEnd(page, 5000), /stopped after/);
    await page.getByLabel('Time limit').fill('10');
    await page.getByLabel('Time limit').press('Tab');
  });

  await check('a person: an edit is kept over a reload; an example asks nothing but keeps the work a click away', async () => {
    await openExampleFromMenu(page, 'pebble/hello.peb');
    await page.getByRole('tab', { name: 'hello.peb ★' }).click();
    await page.locator('.cm-content[aria-label="hello.peb editor"]').click();
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('-- kept over a reload\n');
    await page.waitForTimeout(600);
    await page.reload();
    await compiledAs(page, 'hello.peb');
    const files = await page.evaluate(() => window.zarvo.getFiles());
    assert.ok(files['hello.peb'].startsWith('-- kept over a reload\n'), files['hello.peb']);
    await openExampleFromMenu(page, 'pebble/fizzbuzz.peb');
    await button(page, 'Restore previous work').click();
    assert.deepEqual(await page.evaluate(() => window.zarvo.getFiles()), files);
  });

  const tiny = join(scratch, 'tiny');
  mkdirSync(tiny, { recursive: true });
  cpSync(new URL('../dev/test/t.def', import.meta.url), join(tiny, 't.def'));
  writeFileSync(join(tiny, 'bad.t'), 'text hi Hello\nsay sya\nexit 00\n');
  await check('a person: upload two files, a NASM error shows at its source line and links from the Report; Download gives them back', async () => {
    await upload(page, [join(tiny, 't.def'), join(tiny, 'bad.t')]);
    await page.waitForFunction(() => /Added t\.def, bad\.t\./.test(document.getElementById('notice').textContent));
    await page.getByLabel('Program', { exact: true }).selectOption('bad.t');
    await page.waitForFunction(() => /^bad\.t: compiled, nasm exit code 1/.test(document.getElementById('status').textContent));
    await page.waitForFunction(() => (document.querySelector('.cm-editor[data-file="bad.t"]')?.dataset.diagnostics ?? '').includes('error'));
    const inline = await page.evaluate(() => JSON.parse(document.querySelector('.cm-editor[data-file="bad.t"]').dataset.diagnostics));
    assert.ok(inline.some((d) => d.line === 2 && d.severity === 'error' && /^bad\.t:2: error: symbol `sya' not defined/.test(d.message)), JSON.stringify(inline));
    await page.locator('#editor .cm-lint-marker-error').first().waitFor({ timeout: 10000 });
    await shoot(page, 'nasm-error');
    await button(page, 'bad.t:2').click();
    assert.equal(await page.evaluate(() => document.activeElement.closest('.cm-editor')?.dataset.file), 'bad.t');
    const [download] = await Promise.all([page.waitForEvent('download'), button(page, 'Download').click()]);
    const zipped = unzipSync(new Uint8Array(readFileSync(await download.path())));
    const files = await page.evaluate(() => window.zarvo.getFiles());
    assert.deepEqual(Object.fromEntries(Object.entries(zipped).map(([name, bytes]) => [name, strFromU8(bytes)])), files);
    assert.equal(files['t.def'], readFileSync(join(tiny, 't.def'), 'utf8'));
  });

  await check('a person: Delete has Undo; a library with no code says why it cannot run', async () => {
    await button(page, 'Delete').click();
    const deleted = await page.textContent('#notice');
    assert.match(deleted, /^Deleted /);
    await button(page, 'Undo').click();
    await openExampleFromMenu(page, 'demo/hello.demo');
    await page.getByLabel('Program', { exact: true }).selectOption('greetings.demo');
    await page.waitForFunction(() => /Cannot run: greetings\.demo has no code of its own/.test(document.getElementById('dos-status').textContent));
    assert.equal(await button(page, 'Run').isDisabled(), true);
  });

  await check('a person on a phone (390x844) sees the output after Run', async () => {
    const { freshContext, freshPage } = await fresh({ width: 390, height: 844 });
    await freshPage.goto(url);
    await compiledAs(freshPage, 'hello.peb');
    assert.match(await clickRun(freshPage), /ended with exit code 0/);
    const box = await freshPage.locator('#dos-output').boundingBox();
    assert.ok(box.y >= 0 && box.y < 844, JSON.stringify(box));
    const width = await freshPage.evaluate(() => ({ page: document.documentElement.scrollWidth, screen: window.innerWidth }));
    assert.ok(width.page <= width.screen, JSON.stringify(width));
    await shoot(freshPage, 'phone-after-run');
    await freshContext.close();
  });

  const runsEach = Number(process.env.ZARVO_WEB_RUNS ?? 0);
  await check(runsEach > 0 ? `a person: ${runsEach} Runs in a row of each bundled sample, none hangs` : 'a person: 50 Runs in a row, none hangs', async () => {
    const samples = runsEach > 0 ? ['pebble/hello.peb', 'pebble/arith.peb', 'pebble/fizzbuzz.peb', 'pebble/loop.peb',
      'pebble/precedence.peb', 'pebble/procs.peb', 'pebble/divide.peb', 'demo/hello.demo', 'demo/divide.demo'] : ['pebble/hello.peb'];
    for (const sample of samples) {
      await openExampleFromMenu(page, sample);
      const stem = sample.replace(/^.*\//, '').replace(/\.[^.]*$/, '');
      const expected = existsSync(join(examples, sample.split('/')[0], `${stem}.out`))
        ? readFileSync(join(examples, sample.split('/')[0], `${stem}.out`), 'latin1') : null;
      for (let i = 0; i < (runsEach || 50); ++i) {
        const status = await clickRun(page, 30000);
        assert.match(status, /ended with exit code/, `${sample}, run ${i + 1}`);
        if (expected !== null)
          assert.equal(await page.textContent('#dos-output'), expected, `${sample}, run ${i + 1}`);
      }
    }
  });

  await check('a person: typing into a 10^4-line source while it compiles (input latency measured)', async () => {
    const big = ['use "lib.peb"', 'var i: int', ...Array.from({ length: 10000 }, (_, n) => `i := ${n % 100}`), 'end.'].join('\n') + '\n';
    writeFileSync(join(tiny, 'big.peb'), big);
    await openExampleFromMenu(page, 'pebble/hello.peb');
    await upload(page, [join(tiny, 'big.peb')]);
    await page.waitForFunction(() => /Added big\.peb/.test(document.getElementById('notice').textContent));
    await page.getByLabel('Program', { exact: true }).selectOption('big.peb');
    await page.waitForFunction(() => /^big\.peb: compiled, assembled/.test(document.getElementById('status').textContent), null, { timeout: 60000 });
    await page.locator('.cm-content[aria-label="big.peb editor"]').click();
    await page.keyboard.press('Control+End');
    await page.evaluate(() => {
      window.latencies = [];
      document.addEventListener('keydown', (event) => {
        const at = event.timeStamp;
        requestAnimationFrame(() => setTimeout(() => window.latencies.push(performance.now() - at), 0));
      }, { capture: true });
    });
    await page.keyboard.type('-- typed while it compiles', { delay: 30 });
    await page.waitForTimeout(300);
    const latencies = (await page.evaluate(() => window.latencies)).sort((a, b) => a - b);
    const p95 = latencies[Math.floor(latencies.length * 0.95)];
    console.log(`  input latency on a 10^4-line source: median ${latencies[latencies.length >> 1].toFixed(1)} ms, 95th percentile ${p95.toFixed(1)} ms over ${latencies.length} keys`);
    await page.waitForFunction(() => /^big\.peb: compiled, assembled/.test(document.getElementById('status').textContent), null, { timeout: 60000 });
    assert.ok((await page.evaluate(() => window.zarvo.assembly())).split('\n').length > 10000);
    await shoot(page, 'big-source');
  });

  // ---- window.zarvo, for scripts ----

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
    await runEnd(page);
    const shown = await page.evaluate(() => ({
      status: document.getElementById('dos-status').textContent,
      output: document.getElementById('dos-output').textContent,
    }));
    assert.ok(shown.output.includes('Hello, world!'), shown.output);
    assert.equal(shown.output, readFileSync(join(pebble, 'hello.out'), 'latin1'));
    const exitCode = existsSync(join(pebble, 'hello.exit')) ? readFileSync(join(pebble, 'hello.exit'), 'utf8').trim() : '0';
    assert.match(shown.status, new RegExp(`ended with exit code ${exitCode} `));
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
    // The gutter draws the markers of the lines in view: go to the line, as
    // a person would, with CodeMirror's go-to-line keys.
    await page.locator('.cm-content[aria-label="peb.def editor"]').click();
    await page.keyboard.press('Control+Alt+g');
    await page.keyboard.type(String(planted.line));
    await page.keyboard.press('Enter');
    await page.locator('#editor .cm-lint-marker-warning').first().waitFor({ timeout: 10000 });
    await shoot(page, 'lint');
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

  await check('a program is coloured with zarvo-dev tokens\' classes: its keywords, numbers, names and strings', async () => {
    await page.evaluate(() => window.zarvo.openExample('pebble/procs.peb'));
    await page.evaluate(() => window.zarvo.compile());
    await page.evaluate(() => window.zarvo.analysis());
    await page.click('#file-tabs [data-file="procs.peb"]');
    await page.waitForSelector('#editor .cm-token-keyword');
    const tokens = native(zarvoDev, ['tokens', 'procs.peb']);
    assert.equal(tokens.status, 0);
    const answer = JSON.parse(tokens.stdout.toString('utf8'));
    const lines = readFileSync(join(pebble, 'procs.peb'), 'utf8').split('\n');
    // The editor draws the lines in view: the program's first 20 are.
    const expected = answer.tokens.filter(([line]) => line <= 20)
      .map(([line, start, length, kind]) => `${line} ${lines[line - 1].slice(start, start + length)} ${answer.legend[kind]}`);
    const shown = await page.evaluate(() => [...document.querySelectorAll('#editor .cm-line')].slice(0, 20).flatMap((line, i) =>
      [...line.querySelectorAll('[class*="cm-token-"]')].map((span) =>
        `${i + 1} ${span.textContent} ${[...span.classList].find((c) => c.startsWith('cm-token-') && c !== 'cm-token-declaration').slice(9)}`)));
    assert.deepEqual(shown, expected);
    for (const kind of ['keyword', 'number', 'variable', 'function', 'string', 'comment', 'operator'])
      assert.ok(shown.some((entry) => entry.endsWith(` ${kind}`)), kind);
    assert.ok(shown.includes('15 fact function'), shown.join('\n'));
    assert.ok(shown.includes('16 1 number'), shown.join('\n'));
    const declared = await page.$$eval('#editor .cm-token-declaration', (spans) => spans.map((span) => span.textContent));
    assert.ok(declared.includes('result') && declared.includes('show'), declared.join(' '));
    await page.locator('#editor').screenshot({ path: join(shots, 'program-colours.png') });
    await page.evaluate(() => window.zarvo.openExample('pebble/hello.peb'));
    await page.evaluate(() => window.zarvo.compile());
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
    await runEnd(page);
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
