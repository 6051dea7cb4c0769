// SPDX-License-Identifier: MIT
// nasm in WebAssembly as a command: `node web/dist/nasm.mjs ARGUMENTS` works
// like the native nasm on the files of the current folder.
import { runCommand } from './node_command.mjs';

await runCommand('nasm');
