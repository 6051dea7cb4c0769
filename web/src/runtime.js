// SPDX-License-Identifier: MIT
// The playground's WebAssembly programs in the page: zarvo, zarvo-dev and
// NASM, each run as a command on files held in memory. Every run is a fresh
// instance of its module, so a program that ends the process (zarvo's error
// path) ends only that run, and no run sees what an earlier one left.

import createZarvo from 'programs/zarvo-web.mjs';
import createZarvoDev from 'programs/zarvo-dev-web.mjs';
import createNasm from 'programs/nasm-web.mjs';

const factories = { zarvo: createZarvo, 'zarvo-dev': createZarvoDev, nasm: createNasm };

// The folder the programs run in, as zarvo runs in the folder of the source.
export const workFolder = '/playground';

// emscripten fills in an environment of its own (USER, HOME, LANG and so on)
// unless told that these are unset: a program sees only what it is given.
const defaultVariables = ['USER', 'LOGNAME', 'PATH', 'PWD', 'HOME', 'LANG', '_'];

const encoder = new TextEncoder();

// Compiles the three modules once; each run instantiates one again.
export async function loadPrograms(baseUrl) {
  const names = Object.keys(factories);
  const modules = await Promise.all(names.map((name) =>
    WebAssembly.compileStreaming(fetch(new URL(`${name}.wasm`, baseUrl)))));
  const programs = {};
  names.forEach((name, i) => { programs[name] = { factory: factories[name], module: modules[i] }; });
  return programs;
}

function bytesOf(contents) {
  return typeof contents === 'string' ? encoder.encode(contents) : contents;
}

function writeFiles(FS, files) {
  for (const [name, contents] of Object.entries(files)) {
    const path = `${workFolder}/${name}`;
    const parts = path.split('/').slice(1, -1);
    let folder = '';
    for (const part of parts) {
      folder += '/' + part;
      if (!FS.analyzePath(folder).exists)
        FS.mkdir(folder);
    }
    FS.writeFile(path, bytesOf(contents));
  }
}

// Runs `name` with the arguments on the files ({NAME: text or bytes}) in the
// work folder, with only the environment given. Returns the exit code,
// standard output and error as bytes, and readFile(NAME), the bytes of a
// file the run left (null when there is none).
export async function runProgram(programs, name, args, files, environment = {}) {
  const program = programs[name];
  const stdout = [];
  const stderr = [];
  const instance = await program.factory({
    noInitialRun: true,
    thisProgram: name,
    print: () => {},
    printErr: () => {},
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(program.module, imports).then((made) => receive(made, program.module));
      return {};
    },
    preRun: [(module) => {
      for (const variable of defaultVariables)
        module.ENV[variable] = undefined;
      Object.assign(module.ENV, environment);
      module.FS.mkdir(workFolder);
      module.FS.chdir(workFolder);
      writeFiles(module.FS, files);
      module.FS.init(() => null, (byte) => stdout.push(byte), (byte) => stderr.push(byte));
    }],
  });
  let exitCode;
  try {
    exitCode = instance.callMain(args);
  } catch (failure) {
    // A trap (out of memory, a fault) ends the run as a crash would.
    stderr.push(...encoder.encode(`${name}: ${failure}\n`));
    exitCode = 134;
  }
  const readFile = (file) => {
    const path = `${workFolder}/${file}`;
    return instance.FS.analyzePath(path).exists ? instance.FS.readFile(path) : null;
  };
  return { exitCode, stdout: Uint8Array.from(stdout), stderr: Uint8Array.from(stderr), readFile };
}
