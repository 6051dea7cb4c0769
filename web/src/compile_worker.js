// SPDX-License-Identifier: MIT
// The page's Web Worker: zarvo, NASM and zarvo-dev run here, so typing never
// waits for them. Each request compiles and assembles one workspace and
// answers twice: 'compiled' as soon as the assembly is there, then
// 'analysed' with the markers, trace and lint. The trace's rows stay here and
// are handed out page by page.
import { loadPrograms, runProgram } from './runtime.js';
import {
  text, splitLines, sourcePlaces, addDataPlaces, parseJsonLines, parseLintJson, traceError,
  nasmFindings, hasCode, placesWithComments, errorRule,
} from './analysis.js';

let programs = null;
let kept = { id: -1, rows: [], eventsJson: '[]', built: null, builtName: '' };

const isDefinition = (name) => name.toLowerCase().endsWith('.def');
export const outputName = (program) => program.replace(/\.[^.\\/]*$/, '') + '.asm';

function traceRow(event) {
  return {
    depth: event.depth, source: event.source, line: event.line, text: event.text,
    definition: event.definition, ruleLine: event.rule_line, pattern: event.pattern,
  };
}

// zarvo-dev tokens' one JSON line, for the program's editor; null when it
// printed none (a definition it could not read).
function programTokens(program, json) {
  try {
    const answer = JSON.parse(json);
    return { program, legend: answer.legend, tokens: answer.tokens };
  } catch {
    return null;
  }
}

// Only the newest compile asked for is worth finishing: an older one stops
// between its steps once a newer one waits.
let waiting = null;
// The programs run without giving the worker's event loop a turn, so the
// requests that came meanwhile are read first: without it each keystroke's
// compile ran to its end, one after another.
const superseded = async () => {
  await new Promise((resolve) => setTimeout(resolve, 0));
  return waiting !== null;
};

async function compile({ id, files, program, settings }) {
  const asmName = outputName(program);
  const started = performance.now();
  const zarvo = await runProgram(programs, 'zarvo', [program, asmName, ...(settings.vc ? ['-vc'] : [])], files);
  const compiled = performance.now();
  const outputBytes = zarvo.readFile(asmName);
  const result = {
    id, program, asmName,
    exitCode: zarvo.exitCode,
    report: text(zarvo.stdout),
    output: outputBytes === null ? '' : text(outputBytes),
    outputBytes: outputBytes ?? new Uint8Array(),
    com: null,
    nasm: null,
  };
  if (zarvo.exitCode === 0 && outputBytes !== null) {
    const comName = asmName.replace(/\.asm$/, '.com');
    const nasm = await runProgram(programs, 'nasm',
      ['-f', 'bin', ...(settings.wall ? ['-w+all'] : []), '-o', comName, asmName], { [asmName]: outputBytes });
    result.nasm = { exitCode: nasm.exitCode, messages: text(nasm.stdout) + text(nasm.stderr) };
    result.com = nasm.exitCode === 0 ? nasm.readFile(comName) : null;
  }
  result.milliseconds = { zarvo: compiled - started, nasm: performance.now() - compiled };
  self.postMessage({ kind: 'compiled', id, result });
  if (await superseded())
    return;

  const definitions = Object.keys(files).filter(isDefinition);
  const builtName = '.playground-build.asm';
  const built = await runProgram(programs, 'zarvo-dev', ['build', program, builtName], files);
  if (await superseded())
    return;
  const traceJson = await runProgram(programs, 'zarvo-dev', ['trace', '--json', program], files);
  if (await superseded())
    return;
  const traceText = await runProgram(programs, 'zarvo-dev', ['trace', program], files);
  if (await superseded())
    return;
  const tokens = await runProgram(programs, 'zarvo-dev', ['tokens', program], files);
  if (await superseded())
    return;
  const lint = definitions.length > 0 ? await runProgram(programs, 'zarvo-dev', ['lint', '--json', ...definitions], files) : null;
  const eventsJson = text(traceJson.stdout);
  const events = parseJsonLines(eventsJson);
  const builtBytes = built.readFile(builtName);
  const outputLines = splitLines(result.output);
  let places = builtBytes === null ? [] : sourcePlaces(text(builtBytes), builtName);
  if (settings.vc)
    places = placesWithComments(outputLines, places, Object.keys(files));
  else
    addDataPlaces(places, outputLines, events);
  const rows = events.filter((event) => event.event === 'statement').map(traceRow);
  kept = { id, rows, eventsJson, built: builtBytes, builtName };
  const error = traceError(text(traceText.stdout));
  self.postMessage({
    kind: 'analysed',
    id,
    analysis: {
      places,
      error,
      errorRule: error === null ? null : errorRule(error.message),
      lint: lint === null ? [] : parseLintJson(text(lint.stdout)),
      nasm: result.nasm === null ? [] : nasmFindings(result.nasm.messages, asmName, places),
      runnable: result.com !== null && hasCode(outputLines, places),
      tokens: programTokens(program, text(tokens.stdout)),
      traceTotal: rows.length,
      traceRows: rows.slice(0, 2000),
    },
  });
}

// What Run runs, as zarvo-dev run does: the build with markers, assembled,
// so that NASM's __?LINE?__ in a program (Pebble's message of a division by
// zero) names the source line; its code is zarvo's otherwise. Made when a
// run asks, from the analysed compile; null when it has none.
async function runCom(id) {
  if (kept.id !== id || kept.built === null)
    return null;
  const name = '.playground-run.com';
  const assembled = await runProgram(programs, 'nasm', ['-f', 'bin', '-o', name, kept.builtName], { [kept.builtName]: kept.built });
  return assembled.exitCode === 0 ? assembled.readFile(name) : null;
}

const ready = (async () => {
  programs = await loadPrograms(new URL('./', self.location.href));
})();

let compiling = false;
async function compileNewest() {
  if (compiling)
    return;
  compiling = true;
  try {
    await ready;
    while (waiting !== null) {
      const request = waiting;
      waiting = null;
      try {
        await compile(request);
      } catch (failure) {
        self.postMessage({ kind: 'failure', id: request.id, message: String(failure?.stack ?? failure) });
      }
    }
  } finally {
    compiling = false;
  }
}

self.onmessage = async (event) => {
  const request = event.data;
  if (request.kind === 'compile') {
    waiting = request;
    compileNewest();
    return;
  }
  try {
    await ready;
    if (request.kind === 'trace-rows')
      self.postMessage({ kind: 'trace-rows', id: request.id, call: request.call,
        rows: kept.id === request.id ? kept.rows.slice(request.from, request.from + request.count) : [] });
    else if (request.kind === 'events')
      self.postMessage({ kind: 'events', id: request.id, call: request.call,
        eventsJson: kept.id === request.id ? kept.eventsJson : '' });
    else if (request.kind === 'run-com')
      self.postMessage({ kind: 'run-com', id: request.id, call: request.call, com: await runCom(request.id) });
    else if (request.kind === 'ping')
      self.postMessage({ kind: 'pong', call: request.call });
  } catch (failure) {
    self.postMessage({ kind: 'failure', id: request.id, call: request.call, message: String(failure?.stack ?? failure) });
  }
};
