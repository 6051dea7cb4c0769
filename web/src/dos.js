// SPDX-License-Identifier: MIT
// Runs a .COM in DOSBox (the npm package emulators, loaded by the page as
// window.emulators) the way zarvo-dev run does: a batch file runs the program
// with its output sent to OUT.TXT and writes its exit code to CODE.TXT.
import { runBatch, dosboxConf, commandTail, refuseArguments, parseExitCode } from './dos_settings.js';

export { refuseArguments, commandTail };

const encoder = new TextEncoder();

// Text as single bytes, as DOS reads it (the page shows DOS's bytes as Latin-1).
function latin1Bytes(value) {
  return Uint8Array.from(value, (c) => c.charCodeAt(0) & 0xff);
}

const pollMilliseconds = 50;
// A call to the emulator's worker that gets no answer in this time counts as
// failed: the package leaves some promises unsettled when its worker fails.
const answerMilliseconds = 5000;

class Ended extends Error {}

// The promise, or a rejection once `milliseconds` pass or `signal` fires.
function settled(promise, milliseconds, signal, what) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`DOSBox did not answer (${what})`)), milliseconds);
    const onAbort = () => reject(new Ended());
    signal?.addEventListener('abort', onAbort, { once: true });
    promise.then(resolve, reject).finally(() => {
      clearTimeout(timer);
      signal?.removeEventListener('abort', onAbort);
    });
  });
}

// The sizes of the files on drive C, by upper-case name. The package's
// fsReadFile never settles for a file that is not there, so a file is read
// only once the listing shows it.
async function driveSizes(ci, signal) {
  const tree = await settled(ci.fsTree(), answerMilliseconds, signal, 'listing drive C');
  const sizes = new Map();
  for (const node of tree?.nodes ?? [])
    if (node.nodes === null)
      sizes.set(node.name.toUpperCase(), node.size ?? 0);
  return sizes;
}

// Draws each frame of the DOS screen into the canvas, until stopped.
function showScreen(ci, canvas) {
  const context = canvas.getContext('2d');
  let image = null;
  let drawing = true;
  ci.events().onFrameSize((width, height) => {
    canvas.width = width;
    canvas.height = height;
    image = context.createImageData(width, height);
  });
  ci.events().onFrame((rgb, rgba) => {
    if (!drawing)
      return;
    if (image === null) {
      canvas.width = ci.width();
      canvas.height = ci.height();
      image = context.createImageData(canvas.width, canvas.height);
    }
    if (rgba !== null) {
      image.data.set(rgba.subarray(0, image.data.length));
    } else if (rgb !== null) {
      for (let from = 0, to = 0; to < image.data.length; from += 3, to += 4) {
        image.data[to] = rgb[from];
        image.data[to + 1] = rgb[from + 1];
        image.data[to + 2] = rgb[from + 2];
        image.data[to + 3] = 255;
      }
    }
    context.putImageData(image, 0, 0);
  });
  return () => { drawing = false; };
}

// Runs the program's bytes with the arguments `args` and standard input
// `input`. Resolves, always, to one of
//   {output, exitCode}              the program ended (output: bytes, CR LF as DOS wrote them)
//   {failure, end: 'refused'}       the arguments cannot be passed
//   {failure, end: 'timedOut'}      it ran past timeoutMilliseconds (output: what it printed so far)
//   {end: 'stopped'}                `signal` fired (the Stop button)
//   {failure, end: 'noResult'}      the emulator failed
// onState('starting' | 'running') and onOutput(bytes so far) report progress.
export async function runInDos(emulators, com, {
  canvas = null, timeoutMilliseconds = 10000, args = [], input = '', signal = null,
  onState = () => {}, onOutput = () => {}, timeoutFailure = null,
} = {}) {
  const refused = refuseArguments(args);
  if (refused !== null)
    return { failure: refused, end: 'refused' };
  if (signal?.aborted)
    return { end: 'stopped' };
  onState('starting');
  let ci = null;
  let abandoned = false;
  let stopDrawing = () => {};
  let output = new Uint8Array();
  try {
    const starting = emulators.dosboxWorker([
      { dosboxConf, jsdosConf: { version: '8' } },
      // The package hands these to its worker, which takes the buffers away.
      { path: 'PROG.COM', contents: com.slice() },
      { path: 'IN.TXT', contents: typeof input === 'string' ? latin1Bytes(input) : input.slice() },
      { path: 'RUN.BAT', contents: encoder.encode(runBatch(commandTail(args))) },
    ]);
    // A stop while it starts still ends the emulator once it is there.
    starting.then((started) => { if (abandoned && ci === null) started.exit().catch(() => {}); }, () => {});
    ci = await settled(starting, 30000, signal, 'starting');
    if (canvas !== null)
      stopDrawing = showScreen(ci, canvas);
    onState('running');
    const deadline = performance.now() + timeoutMilliseconds;
    let outputSize = 0;
    for (;;) {
      const sizes = await driveSizes(ci, signal);
      if (sizes.has('OUT.TXT') && sizes.get('OUT.TXT') !== outputSize) {
        output = await settled(ci.fsReadFile('OUT.TXT'), answerMilliseconds, signal, 'reading OUT.TXT');
        outputSize = output.length;
        onOutput(output);
      }
      if ((sizes.get('CODE.TXT') ?? 0) > 0) {
        const exitCode = parseExitCode(await settled(ci.fsReadFile('CODE.TXT'), answerMilliseconds, signal, 'reading CODE.TXT'));
        if (exitCode !== null) {
          // The program has closed OUT.TXT: this is all of it.
          if (sizes.has('OUT.TXT'))
            output = await settled(ci.fsReadFile('OUT.TXT'), answerMilliseconds, signal, 'reading OUT.TXT');
          onOutput(output);
          return { output, exitCode };
        }
      }
      if (performance.now() > deadline)
        return { failure: timeoutFailure ?? `the program did not finish within ${timeoutMilliseconds / 1000} s`, end: 'timedOut', output };
      await settled(new Promise((resolve) => setTimeout(resolve, pollMilliseconds)), answerMilliseconds, signal, 'waiting');
    }
  } catch (failure) {
    if (failure instanceof Ended)
      return { end: 'stopped', output };
    return { failure: String(failure?.message ?? failure), end: 'noResult', output };
  } finally {
    stopDrawing();
    abandoned = true;
    ci?.exit().catch(() => {});
  }
}
