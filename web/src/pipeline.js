// SPDX-License-Identifier: MIT
// The compile pipeline on the page's side: each request goes to the worker
// at once, the worker finishes only the newest, and the page is told only of
// the newest request's results.
export function makePipeline({ onCompiled, onAnalysed, onFailure }) {
  const worker = new Worker(new URL('compile_worker.js', import.meta.url), { type: 'module' });
  let latest = 0;
  let calls = 0;
  const waitingCalls = new Map();
  // Per request id: the promises compile() and analysis() hand out.
  const jobs = new Map();

  function job(id) {
    let entry = jobs.get(id);
    if (entry === undefined) {
      entry = {};
      entry.compiled = new Promise((resolve, reject) => { entry.resolveCompiled = resolve; entry.rejectCompiled = reject; });
      entry.analysed = new Promise((resolve, reject) => { entry.resolveAnalysed = resolve; entry.rejectAnalysed = reject; });
      entry.compiled.catch(() => {});
      entry.analysed.catch(() => {});
      jobs.set(id, entry);
    }
    return entry;
  }

  // An older request that the worker dropped settles with the newest one's results.
  function settleUpTo(id, key, value) {
    for (const [other, entry] of jobs)
      if (other <= id) {
        entry[key](value);
        if (key === 'resolveAnalysed' || key === 'rejectAnalysed')
          jobs.delete(other);
      }
  }

  worker.onmessage = (event) => {
    const message = event.data;
    if (message.call !== undefined) {
      waitingCalls.get(message.call)?.(message);
      waitingCalls.delete(message.call);
      return;
    }
    if (message.id !== latest)
      return;
    if (message.kind === 'compiled') {
      onCompiled(message.result);
      settleUpTo(message.id, 'resolveCompiled', message.result);
    } else if (message.kind === 'analysed') {
      onAnalysed(message.analysis, message.id);
      settleUpTo(message.id, 'resolveAnalysed', message.analysis);
    } else if (message.kind === 'failure') {
      onFailure(message.message);
      settleUpTo(message.id, 'rejectCompiled', new Error(message.message));
      settleUpTo(message.id, 'rejectAnalysed', new Error(message.message));
    }
  };
  worker.onerror = (event) => onFailure(`the compile worker failed: ${event.message}`);

  function ask(message) {
    const call = ++calls;
    return new Promise((resolve) => {
      waitingCalls.set(call, resolve);
      worker.postMessage({ ...message, call });
    });
  }

  return {
    // {files, program, settings} -> {id, compiled, analysed}
    request(workspace) {
      const id = ++latest;
      const entry = job(id);
      worker.postMessage({ kind: 'compile', id, ...workspace });
      return { id, compiled: entry.compiled, analysed: entry.analysed };
    },
    get latest() { return latest; },
    traceRows: async (id, from, count) => (await ask({ kind: 'trace-rows', id, from, count })).rows,
    events: async (id) => (await ask({ kind: 'events', id })).eventsJson,
    runCom: async (id) => (await ask({ kind: 'run-com', id })).com,
    ping: () => ask({ kind: 'ping' }),
  };
}
