// SPDX-License-Identifier: MIT
// Runs a .COM in DOSBox (the npm package emulators, loaded by the page as
// window.emulators) the way zarvo-dev run does: a batch file runs the program
// with its output sent to OUT.TXT and writes its exit code to CODE.TXT.

// "IF ERRORLEVEL n" holds for every code of n or more, so the code is found
// with descending GOTOs and written by exactly one ECHO. The batch file ends
// at the DOS prompt, so that DOSBox stays up until its files are read.
export function runBatch(tail = '') {
  let batch = `@ECHO OFF\r\nPROG.COM${tail} >OUT.TXT\r\n`;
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

// Runs the program's bytes; resolves to {output (bytes, CR LF as DOS wrote
// them), exitCode} or {failure} when DOSBox gave no result in time.
export async function runInDos(emulators, com, { canvas = null, timeoutMilliseconds = 60000 } = {}) {
  const ci = await emulators.dosboxWorker([
    { dosboxConf, jsdosConf: { version: '8' } },
    // The package hands these to its worker, which takes the buffers away.
    { path: 'PROG.COM', contents: com.slice() },
    { path: 'RUN.BAT', contents: encoder.encode(runBatch()) },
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
