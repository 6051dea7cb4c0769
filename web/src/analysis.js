// SPDX-License-Identifier: MIT
// What the panes show beside the assembly, read from what zarvo-dev prints:
// the source place of each assembly line (build's %line markers), the trace
// of each statement, and lint's findings.

const decoder = new TextDecoder();

export function text(bytes) {
  return decoder.decode(bytes);
}

// The lines of a text without their line ends, as zarvo reads and writes them.
export function splitLines(value) {
  const lines = value.split(/\r\n|\r|\n/);
  if (lines.length > 0 && lines[lines.length - 1] === '')
    lines.pop();
  return lines;
}

// For each line of zarvo's output, the {file, line} of the statement that
// wrote it, or null. build's output is zarvo's with "%line N+0 FILE" markers
// before the code of each source line and "%line N+1 OUTPUT" back at the
// output; removing the markers gives zarvo's output line for line.
export function sourcePlaces(builtAssembly, outputName) {
  const places = [];
  let place = null;
  for (const line of splitLines(builtAssembly)) {
    const marker = /^%line (\d+)\+(\d+) (.*)$/.exec(line);
    if (marker === null) {
      places.push(place);
      continue;
    }
    place = marker[3] === outputName ? null : { file: marker[3], line: Number(marker[1]) };
  }
  return places;
}

// The data segment's lines come from trace's write events: the k-th line
// written to the data stream is the k-th line after "SEGMENT DATA". Each is
// given the place of the source statement (depth 0) that wrote it.
export function addDataPlaces(places, outputLines, events) {
  const start = outputLines.indexOf('SEGMENT DATA');
  if (start < 0)
    return;
  let statement = null;
  let index = start + 1;
  for (const event of events) {
    if (event.event === 'statement' && event.depth === 0)
      statement = { file: event.source, line: event.line };
    if (event.event === 'write' && event.stream === 'data' && index < places.length)
      places[index++] = statement;
  }
}

export function parseJsonLines(value) {
  const events = [];
  for (const line of splitLines(value)) {
    try {
      events.push(JSON.parse(line));
    } catch {
      // A line that is no JSON (a message) is not an event.
    }
  }
  return events;
}

// "FILE:LINE: warning: TEXT [-WCLASS]" lines of lint, for the files given.
export function parseLint(value, definitionNames) {
  const findings = [];
  for (const line of splitLines(value)) {
    for (const file of definitionNames) {
      const rest = line.startsWith(file + ':') ? line.slice(file.length + 1) : null;
      const found = rest === null ? null : /^(\d+): warning: (.*)$/.exec(rest);
      if (found === null)
        continue;
      const kind = /\[-W([a-z-]+)\]$/.exec(found[2]);
      findings.push({ file, line: Number(found[1]), class: kind ? kind[1] : '', message: line });
      break;
    }
  }
  return findings;
}

// The compile error of a text trace: from its "FILE:LINE: error:" line to the
// end, with the place it names.
export function traceError(value) {
  const lines = splitLines(value);
  for (let i = 0; i < lines.length; ++i) {
    const found = /^(.*):(\d+): error: /.exec(lines[i]);
    if (found !== null && !lines[i].startsWith(' '))
      return { file: found[1], line: Number(found[2]), message: lines.slice(i).join('\n') };
  }
  return null;
}
