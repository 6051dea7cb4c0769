// SPDX-License-Identifier: MIT
// The playground's budgets, measured in headless Chromium on this machine
// against a site built by web/build.sh and served on 127.0.0.1:
//   node bench/web_budgets.mjs [DIST] [RUNS]     (default web/dist, 7 runs)
// - the page and its WebAssembly ready (window.zarvo.ready: the modules
//   compiled, the first compile shown), each time in a fresh browser context;
// - each Pebble sample compiled and assembled after an edit typed into its
//   editor: from compile() to its assembly in the pane (and, apart, until
//   the trace, lint and linked lines are there too);
// - the first program output after Run on a fresh page, DOSBox start included;
// - the input latency while typing into a 10 000-line source that compiles
//   (from each key's event to the frame after it, 95th percentile);
// - what the page transfers (everything it fetches, a run included), raw and
//   compressed with gzip -9 and brotli, and what the server sent in all on
//   that first visit, the service worker's offline copies included.
// Exits 1 when a median misses its budget.
import { existsSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { gzipSync, brotliCompressSync, constants } from 'node:zlib';

const root = new URL('../', import.meta.url);
const dist = process.argv[2] ?? new URL('web/dist/', root).pathname;
const runs = Number(process.argv[3] ?? 7);
const require = createRequire(new URL('web/package.json', root));
const { chromium } = require('playwright-core');
const { startServer } = await import(new URL('web/serve.mjs', root));

const chromiumPath = process.env.CHROMIUM ||
  (process.env.PATH ?? '').split(':').map((folder) => join(folder, 'chromium')).find(existsSync);
if (chromiumPath === undefined) {
  console.error('chromium not found on PATH (apt-get install chromium)');
  process.exit(2);
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const ms = (value) => `${value.toFixed(1)} ms`;

let served = 0;
const { server, url } = await startServer(dist, 0, { sent: (bytes) => { served += bytes; } });
const browser = await chromium.launch({
  executablePath: chromiumPath,
  chromiumSandbox: process.getuid?.() !== 0,
  args: ['--disable-gpu', '--disable-quic', '--disable-sync'],
});

async function freshPage() {
  const context = await browser.newContext();
  const page = await context.newPage();
  return { context, page };
}

try {
  const ready = [];
  const firstOutput = [];
  const fromNavigation = [];
  for (let i = 0; i < runs; ++i) {
    const { context, page } = await freshPage();
    const start = Date.now();
    await page.goto(url);
    await page.evaluate(() => window.zarvo.ready);
    ready.push(Date.now() - start);
    const ran = await page.evaluate(async () => {
      const t = performance.now();
      const result = await window.zarvo.run();
      return { time: performance.now() - t, output: result.output };
    });
    if (!ran.output.includes('Hello, world!'))
      throw new Error(`the first run printed ${JSON.stringify(ran.output)}`);
    firstOutput.push(ran.time);
    fromNavigation.push(Date.now() - start);
    await context.close();
  }

  const { context, page } = await freshPage();
  served = 0;
  const transferred = new Map();
  page.on('response', async (response) => {
    try {
      transferred.set(response.url(), await response.body());
    } catch {
      // A redirect or an aborted request has no body.
    }
  });
  await page.goto(url);
  await page.evaluate(() => window.zarvo.ready);
  await page.evaluate(() => window.zarvo.run());
  // The service worker has kept the site for offline use.
  await page.evaluate(() => navigator.serviceWorker.ready);
  const servedFirstVisit = served;
  const samples = await page.evaluate(() => window.zarvo.examples().languages.find((l) => l.name === 'pebble').programs);
  const compileTimes = {};
  for (const sample of samples) {
    await page.evaluate((sample) => window.zarvo.openExample(`pebble/${sample}`), sample);
    await page.evaluate(() => window.zarvo.analysis());
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+End');
    const shown = [];
    const zarvo = [];
    const panes = [];
    for (let i = 0; i < runs * 3; ++i) {
      // An edit typed into the editor: a blank at the end, then away again.
      await page.keyboard.press(i % 2 === 0 ? 'Space' : 'Backspace');
      const timed = await page.evaluate(async () => {
        // The analysis of the edit before is done, as after a pause in typing.
        await window.zarvo.analysis();
        const t = performance.now();
        const result = await window.zarvo.compile();
        await window.zarvo.analysis();
        return { milliseconds: result.milliseconds, panes: performance.now() - t, ok: result.exitCode === 0 && result.com !== null };
      });
      if (!timed.ok)
        throw new Error(`${sample} did not compile and assemble`);
      shown.push(timed.milliseconds.shown);
      zarvo.push(timed.milliseconds.zarvo);
      panes.push(timed.panes);
    }
    compileTimes[sample] = { times: shown, zarvo, panes };
  }
  // Typing into a 10 000-line source: each key starts a compile in the worker.
  const big = ['use "lib.peb"', 'var i: int', ...Array.from({ length: 10000 }, (_, n) => `i := ${n % 100}`), 'end.'].join('\n') + '\n';
  await page.evaluate((text) => {
    const files = window.zarvo.getFiles();
    window.zarvo.setFiles({ ...files, 'big.peb': text }, 'big.peb');
  }, big);
  await page.evaluate(() => window.zarvo.analysis());
  await page.click('.cm-content[aria-label="big.peb editor"]');
  await page.keyboard.press('Control+End');
  await page.evaluate(() => {
    window.latencies = [];
    document.addEventListener('keydown', (event) => {
      const at = event.timeStamp;
      requestAnimationFrame(() => setTimeout(() => window.latencies.push(performance.now() - at), 0));
    }, { capture: true });
  });
  await page.keyboard.type('-- typed while it compiles, key by key'.repeat(Math.max(1, Math.ceil(runs / 7))), { delay: 30 });
  await page.waitForTimeout(300);
  const latencies = (await page.evaluate(() => window.latencies)).sort((a, b) => a - b);
  const p95 = latencies[Math.floor(latencies.length * 0.95)];
  await context.close();

  const missed = [];
  const against = (what, value, budget) => {
    if (value >= budget)
      missed.push(`${what}: ${ms(value)}, budget ${budget} ms`);
  };
  against('page ready', median(ready), 1000);
  against('input latency (95th percentile) on a 10 000-line source', p95, 50);
  for (const [sample, { times }] of Object.entries(compileTimes))
    against(`${sample} compiled and assembled`, median(times), 50);
  against('first program output', median(firstOutput), 1000);

  console.log(`Zarvo playground budgets (${runs} runs, medians; headless Chromium, 127.0.0.1)`);
  console.log(`  page and WebAssembly ready:        ${ms(median(ready))}   (budget 1000 ms; max ${ms(Math.max(...ready))})`);
  for (const [sample, { times, zarvo, panes }] of Object.entries(compileTimes))
    console.log(`  ${sample.padEnd(14)} compiled+assembled: ${ms(median(times))}   (budget 50 ms; max ${ms(Math.max(...times))}; zarvo ${ms(median(zarvo))}; trace, lint and links too ${ms(median(panes))})`);
  console.log(`  first program output after Run:   ${ms(median(firstOutput))}   (budget 1000 ms; max ${ms(Math.max(...firstOutput))})`);
  console.log(`  input latency, 10 000-line source: ${ms(p95)} at the 95th percentile (budget 50 ms; median ${ms(median(latencies))}, ${latencies.length} keys)`);
  console.log(`  first output from navigation:      ${ms(median(fromNavigation))}`);
  let raw = 0;
  let gzip = 0;
  let brotli = 0;
  for (const body of transferred.values()) {
    raw += body.length;
    gzip += gzipSync(body, { level: 9 }).length;
    brotli += brotliCompressSync(body, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  }
  const kB = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;
  console.log(`  transferred (${transferred.size} files, a run included): ${kB(raw)} raw, ${kB(gzip)} gzip -9, ${kB(brotli)} brotli`);
  console.log(`  the server sent on a first visit, the offline copies included: ${kB(servedFirstVisit)} raw`);
  const files = readdirSync(dist).length;
  console.log(`  (the site folder holds ${files} entries; share links and the Node commands are not fetched by the page)`);
  for (const line of missed)
    console.log(`missed: ${line}`);
  process.exitCode = missed.length === 0 ? 0 : 1;
} finally {
  await browser.close();
  server.close();
}
