// SPDX-License-Identifier: MIT
// Files in and out: upload (the picker or dropped on the page, several at
// once), download of the workspace as a .zip and of the program's .asm and
// .COM, and "New language".
import { zipSync, unzipSync, strToU8, strFromU8 } from 'fflate';
import { page, $ } from './state.js';
import { getFiles, addFile, showNotice, replaceWorkspace } from './workspace.js';

function offer(name, bytes, type = 'application/octet-stream') {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

const stem = (name) => name.replace(/\.[^./]*$/, '').replace(/.*\//, '') || 'workspace';

export function zipOfWorkspace() {
  const entries = {};
  for (const [name, content] of Object.entries(getFiles()))
    entries[name] = strToU8(content);
  return zipSync(entries, { level: 6, mtime: new Date(2000, 0, 1) });
}

export function downloadZip() {
  offer(`${stem(page.program)}.zip`, zipOfWorkspace(), 'application/zip');
}

export function downloadAssembly() {
  if (page.last === null || page.last.program === '')
    return showNotice('There is no assembly to download: the workspace has no program.');
  offer(page.last.asmName.replace(/.*\//, ''), page.last.outputBytes, 'text/plain');
}

export function downloadCom() {
  if (page.last?.com == null)
    return showNotice('There is no .COM to download: the program did not compile and assemble.');
  offer(page.last.asmName.replace(/.*\//, '').replace(/\.asm$/, '.com'), page.last.com);
}

// Text files, and the files of a .zip; a file of the same name is replaced.
export async function takeFiles(list) {
  const taken = [];
  const refused = [];
  const put = (name, content) => {
    if (page.files.has(name)) {
      const view = page.files.get(name);
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: content } });
      taken.push(name);
      return;
    }
    const why = addFile(name, content);
    (why === null ? taken : refused).push(why === null ? name : `${name} (${why})`);
  };
  for (const file of list) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (/\.zip$/i.test(file.name)) {
      try {
        for (const [name, content] of Object.entries(unzipSync(bytes)))
          if (!name.endsWith('/'))
            put(name, strFromU8(content, true));
      } catch {
        refused.push(`${file.name} (not a zip file that can be read)`);
      }
    } else if (bytes.length > 4 << 20) {
      refused.push(`${file.name} (over 4 MiB)`);
    } else {
      put(file.name, strFromU8(bytes, true));
    }
  }
  const words = [];
  if (taken.length > 0)
    words.push(`Added ${taken.join(', ')}.`);
  if (refused.length > 0)
    words.push(`Not added: ${refused.join(', ')}.`);
  if (words.length > 0)
    showNotice(words.join(' '));
}

export function watchDrops(target) {
  target.addEventListener('dragover', (event) => {
    if ([...(event.dataTransfer?.types ?? [])].includes('Files')) {
      event.preventDefault();
      target.classList.add('dropping');
    }
  });
  target.addEventListener('dragleave', () => target.classList.remove('dropping'));
  target.addEventListener('drop', (event) => {
    target.classList.remove('dropping');
    if (event.dataTransfer?.files?.length > 0) {
      event.preventDefault();
      takeFiles([...event.dataTransfer.files]);
    }
  });
}

// An empty language: a definition with the shapes the guide recommends
// (header, rules, a rule that takes empty lines first, a catch for the rest)
// and one program.
export const newLanguageFiles = {
  'my.def': `org 100h
/.
# Rules: a pattern line, its body lines, and an end line that begins with
# the rule's marker ("!" for the code, "@" for the data segment). The
# first rule that takes a statement wins; a statement no rule takes stops
# the compile with error 5 at its line. See the guide's "Shapes that never
# compile the wrong thing".

# an empty line does nothing (first, so that no rule below sees it)
!
!

# a line indented with a tab: take the tab off and run the rest again
!	(%x)
 !E %1
!

# message NAME TEXT: a line of text in the data segment, under a name
@message (%s) (%x)
 !a %1 byte
+%1 db "%2", 13, 10, "$"
@

# say NAME: prints a message (DOS function 09h)
!say (%s)
 &gt %1
+ mov dx, %1
+ mov ah, 09h
+ int 21h
!

# exit: back to DOS with exit code 0
!exit
+ mov ax, 4C00h
+ int 21h
!
/.
`,
  'hello.my': 'message hello Hello from a new language!\nsay hello\nexit\n',
};

export function newLanguage(catalog) {
  replaceWorkspace({ files: { ...newLanguageFiles, ...(catalog ? { 'cats.en': catalog } : {}) }, program: 'hello.my', args: [], input: '' }, 'a new language');
}
