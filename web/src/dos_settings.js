// SPDX-License-Identifier: MIT
// How the page runs a .COM in DOSBox: the batch file, the emulator's
// configuration and the arguments DOS cannot pass. They follow zarvo-dev's
// runner (src/dev/running/dos_box.cpp); tests/web/dos_settings.test.mjs
// compares them with what zarvo-dev run hands DOSBox, so the two cannot drift.
// Where the page differs, it is for the emulator in the page:
// - standard input always comes from IN.TXT, empty unless given, as
//   zarvo-dev test runs a sample, so a program that reads it ends;
// - CLS first, so the screen shows the program's own, not the banner and
//   the mount line;
// - the batch file ends in PAUSE >NUL instead of EXIT: the emulator stays up
//   and quiet until the page has read OUT.TXT and CODE.TXT and ends it.

// "IF ERRORLEVEL n" holds for every code of n or more, so the code is found
// with descending GOTOs and written by exactly one ECHO.
export function runBatch(tail = '') {
  let batch = `@ECHO OFF\r\nCLS\r\nPROG.COM${tail} <IN.TXT >OUT.TXT\r\n`;
  for (let code = 255; code >= 1; --code)
    batch += `IF ERRORLEVEL ${code} GOTO E${code}\r\n`;
  batch += 'ECHO 0>CODE.TXT\r\nGOTO END\r\n';
  for (let code = 255; code >= 1; --code)
    batch += `:E${code}\r\nECHO ${code}>CODE.TXT\r\nGOTO END\r\n`;
  return batch + ':END\r\nPAUSE >NUL\r\n';
}

// zarvo-dev's [sdl] and [dosbox] sections choose a headless SDL output and
// the machine; the emulator in the page has no SDL and emulates that machine
// by default, so only the sections after them are given.
export const dosboxConf = `[cpu]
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

export function commandTail(args) {
  return args.map((argument) => ` ${argument}`).join('');
}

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
  const length = encoder.encode(commandTail(args)).length;
  if (length > maxCommandTailLength)
    return `the arguments make a DOS command line of ${length} bytes (a blank before each argument counted),` +
      ` and DOS takes at most ${maxCommandTailLength}`;
  return null;
}

// The exit code as the batch file wrote it: decimal digits, then CR LF.
export function parseExitCode(bytes) {
  const value = new TextDecoder('latin1').decode(bytes).replace(/[\r\n]+$/, '');
  return /^[0-9]{1,3}$/.test(value) && Number(value) <= 255 ? Number(value) : null;
}

// zarvo-dev run's words for a program past its time limit.
export function timeoutMessage(program, seconds) {
  return `${program} did not finish within ${seconds} s`;
}

// As zarvo-dev run --timeout takes it: a whole number of seconds, 1 to 86400.
export const defaultTimeoutSeconds = 10;
export function parseTimeout(value) {
  const text = String(value).trim();
  return /^[0-9]{1,5}$/.test(text) && Number(text) >= 1 && Number(text) <= 86400 ? Number(text) : null;
}
