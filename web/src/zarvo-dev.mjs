// SPDX-License-Identifier: MIT
// zarvo-dev in WebAssembly as a command: `node web/dist/zarvo-dev.mjs ARGUMENTS` works
// like the native zarvo-dev on the files of the current folder.
import { runCommand } from './node_command.mjs';

await runCommand('zarvo-dev');
