// SPDX-License-Identifier: MIT
// Runs a .COM in DOSBox (the npm package emulators, loaded by the page as
// window.emulators) the way zarvo-dev run does: a batch file runs the program
// with its output sent to OUT.TXT and writes its exit code to CODE.TXT.

// "IF ERRORLEVEL n" holds for every code of n or more, so the code is found
// with descending GOTOs and written by exactly one ECHO. The batch file ends
// at the DOS prompt, so that DOSBox stays up until its files are read.
// Standard input always comes from IN.TXT, empty unless given, as zarvo-dev
// test runs a sample: a program that reads it ends instead of waiting for a
// keyboard.
export function runBatch(tail = '') {
  let batch = `@ECHO OFF\r\nPROG.COM${tail} <IN.TXT >OUT.TXT\r\n`;
  for (let code = 255; code >= 1; --code)
    batch += `IF ERRORLEVEL ${code} GOTO E${code}\r\n`;
  batch += 'ECHO 0>CODE.TXT\r\nGOTO END\r\n';
  for (let code = 255; code >= 1; --code)
    batch += `:E${code}\r\nECHO ${code}>CODE.TXT\r\nGOTO END\r\n`;
  return batch + ':END\r\n';
}

const dosboxConf = `[cpu]
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c .
c:
RUN.BAT
`;

const encoder = new TextEncoder();

// What DOS takes after the program's name, as zarvo-dev checks it: printable
// ASCII but the batch line's own < > | % and ", at most 126 bytes with a blank
// before each argument. The reason as zarvo-dev words it, or null.
export const maxCommandTailLength = 126;

export function refuseArguments(args) {
  for (let i = 0; i < args.length; ++i)
    for (const byte of encoder.encode(args[i])) {
      const c = String.fromCharCode(byte);
      if (byte < 0x20 || byte > 0x7e || '<>|%"'.includes(c)) {
        const shown = byte >= 0x20 && byte <= 0x7e ? `'${c}'` : `byte 0x${byte.toString(16).toUpperCase().padStart(2, '0')}`;
        return `argument ${i + 1} holds ${shown}, which DOS would not pass as it is: arguments may hold` +
          ' printable ASCII characters other than < > | % "';
      }
    }
  const length = commandTail(args).length;
  if (length > maxCommandTailLength)
    return `the arguments make a DOS command line of ${length} bytes (a blank before each argument counted),` +
      ` and DOS takes at most ${maxCommandTailLength}`;
  return null;
}

export function commandTail(args) {
  return args.map((argument) => ` ${argument}`).join('');
}

// Text as single bytes, as DOS reads it (the page shows DOS's bytes as Latin-1).
function latin1Bytes(value) {
  return Uint8Array.from(value, (c) => c.charCodeAt(0) & 0xff);
}
const pollMilliseconds = 20;

// The exit code as the batch file wrote it: decimal digits, then CR LF.
function parseExitCode(bytes) {
  const text = new TextDecoder('latin1').decode(bytes).replace(/[\r\n]+$/, '');
  return /^[0-9]{1,3}$/.test(text) && Number(text) <= 255 ? Number(text) : null;
}

async function readWhenThere(ci, name) {
  try {
    return await ci.fsReadFile(name);
  } catch {
    return null;
  }
}

// Draws each frame of the DOS screen into the canvas.
function showScreen(ci, canvas) {
  const context = canvas.getContext('2d');
  let image = null;
  ci.events().onFrameSize((width, height) => {
    canvas.width = width;
    canvas.height = height;
    image = context.createImageData(width, height);
  });
  ci.events().onFrame((rgb, rgba) => {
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
}

// Runs the program's bytes with the arguments `args` and standard input
// `input`; resolves to {output (bytes, CR LF as DOS wrote them), exitCode}, or
// {failure} when the arguments cannot be passed or DOSBox gave no result in time.
export async function runInDos(emulators, com, { canvas = null, timeoutMilliseconds = 60000, args = [], input = '' } = {}) {
  const refused = refuseArguments(args);
  if (refused !== null)
    return { failure: refused };
  const ci = await emulators.dosboxWorker([
    { dosboxConf, jsdosConf: { version: '8' } },
    // The package hands these to its worker, which takes the buffers away.
    { path: 'PROG.COM', contents: com.slice() },
    { path: 'IN.TXT', contents: typeof input === 'string' ? latin1Bytes(input) : input.slice() },
    { path: 'RUN.BAT', contents: encoder.encode(runBatch(commandTail(args))) },
  ]);
  if (canvas !== null)
    showScreen(ci, canvas);
  const deadline = performance.now() + timeoutMilliseconds;
  try {
    for (;;) {
      const code = await readWhenThere(ci, 'CODE.TXT');
      const exitCode = code === null ? null : parseExitCode(code);
      if (exitCode !== null) {
        const output = (await readWhenThere(ci, 'OUT.TXT')) ?? new Uint8Array();
        return { output, exitCode };
      }
      if (performance.now() > deadline)
        return { failure: `the program ran over ${timeoutMilliseconds / 1000} seconds` };
      await new Promise((resolve) => setTimeout(resolve, pollMilliseconds));
    }
  } finally {
    // A frame or two more of the screen, then the emulator goes.
    setTimeout(() => ci.exit().catch(() => {}), canvas === null ? 0 : 500);
  }
}
