// SPDX-License-Identifier: MIT
// Running the program in DOSBox from the page: Run and Stop, the time limit,
// and a status that says what is happening.
import { page, $ } from './state.js';
import { runInDos } from './dos.js';
import { timeoutMessage, parseTimeout, defaultTimeoutSeconds } from './dos_settings.js';

let compileNow = async () => null;
export function setCompile(compile) {
  compileNow = compile;
}

const decoder = new TextDecoder('latin1');

function setRunState(text) {
  $('dos-status').textContent = text;
}

function showButtons() {
  const running = page.running !== null;
  $('run').disabled = running || !(page.last?.com && page.analysed?.runnable !== false);
  $('stop').disabled = !running;
  $('run').setAttribute('aria-disabled', String($('run').disabled));
}
export { showButtons };

// Why the latest compile cannot run, or null.
export function whyNotRunnable() {
  if (page.last === null)
    return 'the program has not compiled yet';
  if (page.last.program === '')
    return 'there is no program: add a source whose extension has a definition';
  if (page.last.exitCode !== 0)
    return `${page.last.program} did not compile (zarvo exit code ${page.last.exitCode}); see the Report`;
  if (page.last.com === null)
    return `${page.last.program} did not assemble (nasm exit code ${page.last.nasm?.exitCode}); see the Report`;
  if (page.analysed?.runnable === false)
    return `${page.last.program} has no code of its own to run (it holds only data, a library for other sources to use): choose a program that uses it`;
  return null;
}

export function runArguments() {
  const tail = $('run-args').value;
  return tail === '' ? [] : [tail];
}

export function timeoutSeconds() {
  return parseTimeout($('run-timeout').value) ?? defaultTimeoutSeconds;
}

// Runs the newest compile's .COM. Resolves to {output, exitCode}, or
// {failure, end} (refused, timedOut, noResult, nothing), or {end: 'stopped'}.
export async function run({ args = runArguments(), input = page.runInput, timeout = timeoutSeconds() } = {}) {
  if (page.running !== null)
    return { failure: 'a run goes on already', end: 'busy' };
  // The run is of what the editors hold now.
  await compileNow();
  const why = whyNotRunnable();
  if (why !== null) {
    setRunState(`Nothing to run: ${why}.`);
    return { output: '', exitCode: null, failure: why, end: 'nothing' };
  }
  const program = page.last.program;
  const stopper = new AbortController();
  const started = performance.now();
  let phase = 'starting';
  const tick = () => {
    const seconds = Math.floor((performance.now() - started) / 1000);
    setRunState(phase === 'starting' ? `${program}: DOSBox is starting…` : `${program}: running for ${seconds} s (Stop or Escape ends it)`);
  };
  const timer = setInterval(tick, 1000);
  page.running = { stop: () => stopper.abort() };
  showButtons();
  $('dos-output').textContent = '';
  $('dos-exit').textContent = '';
  tick();
  scrollResultIntoView();
  try {
    // The build with markers, which the analysis of the compile keeps.
    const compiled = page.last;
    await page.analysis?.catch(() => null);
    const com = (await page.programs.runCom(compiled.id).catch(() => null)) ?? compiled.com;
    const ran = await runInDos(window.emulators, com, {
      canvas: $('screen'), args, input, signal: stopper.signal,
      timeoutMilliseconds: timeout * 1000,
      timeoutFailure: timeoutMessage(program, timeout),
      onState: (state) => { phase = state; tick(); },
      onOutput: (bytes) => { $('dos-output').textContent = decoder.decode(bytes); },
    });
    const seconds = ((performance.now() - started) / 1000).toFixed(1);
    const output = ran.output === undefined ? '' : decoder.decode(ran.output);
    $('dos-output').textContent = output;
    if (ran.end === 'stopped') {
      setRunState(`${program}: stopped after ${seconds} s.`);
      return { output, exitCode: null, end: 'stopped', failure: 'stopped' };
    }
    if (ran.failure !== undefined) {
      setRunState(ran.end === 'timedOut' ? `${ran.failure} (the time limit; change it in Settings).` :
        ran.end === 'refused' ? `Not run: ${ran.failure}.` : `No result: ${ran.failure}.`);
      return { output, exitCode: null, failure: ran.failure, end: ran.end };
    }
    setRunState(`${program}: ended with exit code ${ran.exitCode} after ${seconds} s.`);
    $('dos-exit').textContent = String(ran.exitCode);
    return { output, exitCode: ran.exitCode };
  } finally {
    clearInterval(timer);
    page.running = null;
    showButtons();
  }
}

// True when a run was going on.
export function stop() {
  if (page.running === null)
    return false;
  page.running.stop();
  return true;
}

// After Run, the result in view: on a narrow screen the panes stack, and the
// DOS pane is below the editor.
function scrollResultIntoView() {
  const pane = $('dos');
  const box = pane.getBoundingClientRect();
  if (box.top < 0 || box.top > window.innerHeight - 120)
    pane.scrollIntoView({ block: 'start', behavior: 'instant' });
}

export function runFromUser() {
  if (page.running === null)
    run().catch((failure) => setRunState(`No result: ${failure?.message ?? failure}`));
}

export function outputText() {
  return $('dos-output').textContent;
}

export function clearRunResult() {
  if (page.running !== null)
    return;
  $('dos-output').textContent = '';
  $('dos-exit').textContent = '';
  const why = whyNotRunnable();
  setRunState(why === null ? 'Press Run (Ctrl-Enter) to run the program in DOSBox.' : `Cannot run: ${why}.`);
}
