// SPDX-License-Identifier: MIT
// Runs one of the playground's WebAssembly programs as a command under Node:
// the native program's arguments, the real files of the current folder, the
// environment of the process, and its exit code.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';

// emscripten fills in an environment of its own (USER, HOME, LANG and so
// on) unless told that these are unset: the program must see only ours.
const defaultVariables = ['USER', 'LOGNAME', 'PATH', 'PWD', 'HOME', 'LANG', '_'];

export async function runCommand(name) {
  const require = createRequire(import.meta.url);
  const create = require(`./${name}-node.cjs`);
  const program = await create({
    thisProgram: name,
    wasmBinary: readFileSync(new URL(`./${name}.wasm`, import.meta.url)),
    preRun: [(module) => {
      for (const variable of defaultVariables)
        module.ENV[variable] = undefined;
      Object.assign(module.ENV, process.env);
    }],
  });
  // Ends the process with the program's exit code, also when it returns from main.
  program.callMain(process.argv.slice(2));
}
