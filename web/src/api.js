// SPDX-License-Identifier: MIT
// window.zarvo: the page's small API for scripts and for anyone who embeds
// it (docs/playground.md lists it). The tests that stand for a person click
// the page's controls instead.
import { page } from './state.js';
import { getFiles, workspace } from './workspace.js';
import { decodeShare } from './share.js';

export function makeApi({ ready, compiled, run, openExample, share, openShared, setFiles, setRunInput, setProgram }) {
  return {
    ready,
    setFiles: (files, program) => { setFiles(files, program); },
    getFiles,
    setProgram,
    get program() { return page.program; },
    examples: () => page.examples,
    openExample,
    compile: async () => {
      const result = await compiled();
      return {
        program: result.program, output: result.output, outputBytes: result.outputBytes, report: result.report,
        exitCode: result.exitCode, com: result.com, nasm: result.nasm, milliseconds: result.milliseconds,
      };
    },
    run: (options) => run(options),
    setRunInput,
    settings: () => ({ ...page.settings }),
    assembly: () => page.asmView.state.doc.toString(),
    lint: async () => (await page.analysis)?.lint ?? [],
    // The newest analysis, with the whole trace as zarvo-dev trace --json gives it.
    analysis: async () => {
      const id = page.programs.latest;
      const analysis = await page.analysis;
      if (analysis === null)
        return null;
      const json = await page.programs.events(id);
      const events = json.split('\n').filter((line) => line.startsWith('{')).map((line) => JSON.parse(line));
      return { places: analysis.places, events, error: analysis.error, lint: analysis.lint, nasm: analysis.nasm, runnable: analysis.runnable };
    },
    shareLink: () => new URL(share(), window.location.href).href,
    openShareLink(link) {
      const hash = new URL(link, window.location.href).hash;
      if (decodeShare(hash) === null)
        throw new Error('not a share link of the playground');
      openShared(hash);
    },
    workspace,
  };
}
