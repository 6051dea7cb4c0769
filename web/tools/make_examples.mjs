// SPDX-License-Identifier: MIT
// Writes the examples menu of the page as JSON on standard output, read from
// the examples folder when the site is built:
//   node make_examples.mjs EXAMPLES_DIR CATALOG
// Each language folder gives its definition files and sources; its samples
// (sources with an expected NAME.out) are the programs to pick, or every
// source when it has none. The message catalog comes along, as in a folder
// where zarvo is run.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, extname, basename } from 'node:path';

const [examplesDir, catalog] = process.argv.slice(2);
const expectations = new Set(['.out', '.exit', '.args', '.in', '.err']);

function languageFolder(folder) {
  const names = readdirSync(folder).filter((name) => statSync(join(folder, name)).isFile()).sort();
  const definitions = new Set(names.filter((n) => extname(n) === '.def').map((n) => basename(n, '.def')));
  const sources = names.filter((n) => definitions.has(extname(n).slice(1)));
  const files = {};
  for (const name of names)
    if (!expectations.has(extname(name)) && !name.startsWith('.') && !name.endsWith('.$$$') && name !== 'cats.en')
      files[name] = readFileSync(join(folder, name), 'utf8');
  files['cats.en'] = readFileSync(catalog, 'utf8');
  const samples = sources.filter((n) => names.includes(basename(n, extname(n)) + '.out'));
  // A sample's arguments (NAME.args, one a line) and standard input (NAME.in).
  const runs = {};
  for (const sample of samples) {
    const stem = basename(sample, extname(sample));
    const run = {};
    if (names.includes(`${stem}.args`))
      run.args = readFileSync(join(folder, `${stem}.args`), 'latin1').split('\n').map((l) => l.replace(/\r$/, ''))
        .filter((line, i, lines) => i < lines.length - 1 || line !== '');
    if (names.includes(`${stem}.in`))
      run.input = readFileSync(join(folder, `${stem}.in`), 'latin1');
    if (Object.keys(run).length > 0)
      runs[sample] = run;
  }
  return { files, programs: samples.length > 0 ? samples : sources, runs };
}

const languages = [];
for (const name of readdirSync(examplesDir).sort()) {
  const folder = join(examplesDir, name);
  if (!statSync(folder).isDirectory())
    continue;
  const language = languageFolder(folder);
  if (language.programs.length > 0)
    languages.push({ name, ...language });
}
process.stdout.write(JSON.stringify({ languages }));
