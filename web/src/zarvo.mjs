// SPDX-License-Identifier: MIT
// zarvo in WebAssembly as a command: `node web/dist/zarvo.mjs ARGUMENTS` works
// like the native zarvo on the files of the current folder.
import { runCommand } from './node_command.mjs';

await runCommand('zarvo');
