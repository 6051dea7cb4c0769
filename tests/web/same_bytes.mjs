// SPDX-License-Identifier: MIT
// The WebAssembly programs under Node give what the native ones give:
//   node same_bytes.mjs ZARVO ZARVO_DEV NASM EXAMPLES CATALOG DIST SCRATCH
// For every sample of every example language (a source with NAME.out), in a
// scratch copy of its folder: zarvo's output file, standard output, exit code
// and the files it leaves; the same compile to standard output; NASM's .COM;
// zarvo-dev's trace, build and lint. Then runs that fail: a statement no rule
// takes, the same without a catalog, a catalog found only through NLSPATH and
// LANG, and a missing source. NASM is left out (with a note, and the test
// ends as skipped) when the native one is missing.
import { spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync, appendFileSync } from 'node:fs';
import { basename, extname, join } from 'node:path';

const [zarvo, zarvoDev, nasm, examples, catalog, dist, scratch] = process.argv.slice(2);
const failures = [];
let checks = 0;

function run(command, args, folder, environment = {}) {
  const result = spawnSync(command, args, {
    cwd: folder,
    env: { PATH: process.env.PATH, ...environment },
    encoding: 'buffer',
    maxBuffer: 1 << 28,
  });
  if (result.error)
    throw result.error;
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

// The native program and its WebAssembly build, each in its own copy of `from`.
function runBoth(label, native, wasm, args, from, { environment = {}, compareStderr = false, prepare = () => {} } = {}) {
  const nativeFolder = join(scratch, label, 'native');
  const wasmFolder = join(scratch, label, 'wasm');
  for (const folder of [nativeFolder, wasmFolder]) {
    rmSync(folder, { recursive: true, force: true });
    mkdirSync(folder, { recursive: true });
    cpSync(from, folder, { recursive: true });
    prepare(folder);
  }
  const got = { native: run(native, args, nativeFolder, environment), wasm: run('node', [join(dist, wasm), ...args], wasmFolder, environment) };
  ++checks;
  const differences = [];
  if (got.native.status !== got.wasm.status)
    differences.push(`exit code ${got.native.status} native, ${got.wasm.status} WebAssembly`);
  if (!got.native.stdout.equals(got.wasm.stdout))
    differences.push(`standard output differs:\n--- native\n${got.native.stdout}\n--- WebAssembly\n${got.wasm.stdout}`);
  if (compareStderr && !got.native.stderr.equals(got.wasm.stderr))
    differences.push(`standard error differs:\n--- native\n${got.native.stderr}\n--- WebAssembly\n${got.wasm.stderr}`);
  const left = (folder) => readdirSync(folder).sort();
  if (left(nativeFolder).join('\n') !== left(wasmFolder).join('\n'))
    differences.push(`files left differ: ${left(nativeFolder)} native, ${left(wasmFolder)} WebAssembly`);
  for (const name of left(nativeFolder)) {
    const nativeFile = join(nativeFolder, name);
    const wasmFile = join(wasmFolder, name);
    if (statSync(nativeFile).isFile() && existsSync(wasmFile) && !readFileSync(nativeFile).equals(readFileSync(wasmFile)))
      differences.push(`${name} differs`);
  }
  if (differences.length > 0)
    failures.push(`${label}: ${args.join(' ')}\n  ${differences.join('\n  ')}`);
  return { ...got, nativeFolder };
}

function samplesOf(folder) {
  const names = readdirSync(folder);
  return names.filter((name) => names.includes(basename(name, extname(name)) + '.out') && extname(name) !== '.out' &&
    extname(name) !== '.exit' && extname(name) !== '.args');
}

const haveNasm = spawnSync(nasm, ['-v']).status === 0;
if (!haveNasm)
  console.log(`${nasm} not found: the .COM files are not compared`);

for (const language of readdirSync(examples).sort()) {
  const folder = join(examples, language);
  if (!statSync(folder).isDirectory())
    continue;
  const source = join(scratch, `${language}-source`);
  rmSync(source, { recursive: true, force: true });
  cpSync(folder, source, { recursive: true });
  cpSync(catalog, join(source, 'cats.en'));
  for (const name of [...readdirSync(source)])
    if (name.endsWith('.$$$'))
      rmSync(join(source, name));
  const definitions = readdirSync(source).filter((name) => name.endsWith('.def'));
  for (const sample of samplesOf(source)) {
    const label = `${language}-${basename(sample, extname(sample))}`;
    const compiled = runBoth(label, zarvo, 'zarvo.mjs', [sample, 'out.asm'], source);
    runBoth(`${label}-stdout`, zarvo, 'zarvo.mjs', [sample], source);
    runBoth(`${label}-trace`, zarvoDev, 'zarvo-dev.mjs', ['trace', sample], source, { compareStderr: true });
    runBoth(`${label}-trace-json`, zarvoDev, 'zarvo-dev.mjs', ['trace', '--json', sample], source, { compareStderr: true });
    runBoth(`${label}-build`, zarvoDev, 'zarvo-dev.mjs', ['build', sample, 'built.asm'], source, { compareStderr: true });
    if (haveNasm && compiled.native.status === 0) {
      const assembly = join(scratch, label, 'assembly');
      rmSync(assembly, { recursive: true, force: true });
      mkdirSync(assembly, { recursive: true });
      cpSync(join(compiled.nativeFolder, 'out.asm'), join(assembly, 'out.asm'));
      runBoth(`${label}-nasm`, nasm, 'nasm.mjs', ['-f', 'bin', '-o', 'out.com', 'out.asm'], assembly, { compareStderr: true });
    }
    // A statement no rule takes (or, in a language that takes every line,
    // whatever it makes of it): the report and the exit code.
    const failing = runBoth(`${label}-error`, zarvo, 'zarvo.mjs', [sample, 'out.asm'], source, {
      prepare: (copy) => appendFileSync(join(copy, sample), '\r\n)( no rule takes this\r\n'),
    });
    if (failing.native.status === 0)
      console.log(`${label}: the planted statement compiled, so no failing run was compared`);
    runBoth(`${label}-error-no-catalog`, zarvo, 'zarvo.mjs', [sample, 'out.asm'], source, {
      prepare: (copy) => {
        appendFileSync(join(copy, sample), '\r\n)( no rule takes this\r\n');
        rmSync(join(copy, 'cats.en'));
      },
    });
    runBoth(`${label}-error-nlspath`, zarvo, 'zarvo.mjs', [sample, 'out.asm'], source, {
      environment: { NLSPATH: 'share', LANG: 'en' },
      prepare: (copy) => {
        appendFileSync(join(copy, sample), '\r\n)( no rule takes this\r\n');
        mkdirSync(join(copy, 'share'));
        renameSync(join(copy, 'cats.en'), join(copy, 'share', 'cats.en'));
      },
    });
  }
  runBoth(`${language}-missing-source`, zarvo, 'zarvo.mjs', [`missing.${definitions[0]?.slice(0, -4) ?? 'x'}`, 'out.asm'], source);
  if (definitions.length > 0)
    runBoth(`${language}-lint`, zarvoDev, 'zarvo-dev.mjs', ['lint', ...definitions], source, { compareStderr: true });
}
mkdirSync(join(scratch, 'empty'), { recursive: true });
// A definition file that is a folder: the run-time report's number and text.
runBoth('folder-definition', zarvo, 'zarvo.mjs', ['p.abc', 'out.asm'], join(scratch, 'empty'), {
  prepare: (copy) => {
    writeFileSync(join(copy, 'p.abc'), 'x\r\n');
    mkdirSync(join(copy, 'abc.def'));
  },
});

for (const failure of failures)
  console.log(`FAIL ${failure}`);
console.log(`${checks - failures.length} passed, ${failures.length} failed`);
// Without the native nasm the rest is checked, but the test ends as skipped
// (77, CTest's SKIP_RETURN_CODE), never as passed.
process.exit(failures.length !== 0 ? 1 : haveNasm ? 0 : 77);
