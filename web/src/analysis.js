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

// lint --json's findings: {file, line, class, message}, `message` the line
// the text form prints ("FILE:LINE: warning: TEXT [-WCLASS]").
export function parseLintJson(value) {
  const findings = [];
  for (const finding of parseJsonLines(value))
    if (typeof finding.file === 'string' && Number.isInteger(finding.line) && typeof finding.text === 'string')
      findings.push({
        file: finding.file, line: finding.line, class: finding.class ?? '',
        message: `${finding.file}:${finding.line}: warning: ${finding.text}${finding.class ? ` [-W${finding.class}]` : ''}`,
      });
  return findings;
}

// NASM's "FILE:LINE: error: TEXT" and "FILE:LINE: warning: TEXT" lines about
// the assembly, each with the source place of its assembly line (through
// build's %line markers, `places`), or none for the lines zarvo writes itself.
export function nasmFindings(messages, asmName, places) {
  const findings = [];
  for (const line of splitLines(messages)) {
    if (!line.startsWith(asmName + ':'))
      continue;
    const found = /^(\d+): (error|warning|fatal): (.*)$/.exec(line.slice(asmName.length + 1));
    if (found === null)
      continue;
    const asmLine = Number(found[1]);
    findings.push({
      asmLine,
      severity: found[2] === 'warning' ? 'warning' : 'error',
      text: found[3],
      message: line,
      place: places[asmLine - 1] ?? null,
    });
  }
  return findings;
}

// Whether the output has code of the program's own: a line before the data
// segment placed at a source statement that is not a NASM directive. A
// library of data alone (the demo's greetings.demo) has none, and its .COM
// would run its data as code.
export function hasCode(outputLines, places) {
  for (let i = 0; i < outputLines.length; ++i) {
    const line = outputLines[i].trim();
    if (/^SEGMENT\s+DATA\b/i.test(line))
      break;
    if (places[i] != null && line !== '' && !line.startsWith('%') && !line.startsWith(';') && !/^[.\w$@?]+:$/.test(line))
      return true;
  }
  return false;
}

// The places report lines name ("FILE:LINE" or "FILE(LINE)"), for the files
// given: per line, a list of {start, end, file, line}.
export function reportPlaces(lines, fileNames) {
  const names = new Set(fileNames);
  return lines.map((line) => {
    const found = [];
    for (const match of line.matchAll(/([^\s:()'"]+)(?::(\d+)|\((\d+)\))/g))
      if (names.has(match[1]))
        found.push({ start: match.index, end: match.index + match[0].length, file: match[1], line: Number(match[2] ?? match[3]) });
    return found;
  });
}

// The rule an error names ("rule FILE:LINE"), or null.
export function errorRule(message) {
  const found = /(?:^|\n)\s*rule (\S+):(\d+) /.exec(message);
  return found === null ? null : { file: found[1], line: Number(found[2]) };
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

// The places of an output compiled with -vc, from those of the same output
// without it: each ";FILE  LINE TEXT" comment -vc adds is placed at that line.
export function placesWithComments(outputLines, places, fileNames) {
  const names = new Set(fileNames);
  const result = [];
  let plain = 0;
  for (const line of outputLines) {
    const comment = /^;(\S+) {2}(\d+) /.exec(line) ?? /^;(\S+) {2}(\d+)$/.exec(line);
    if (comment !== null && names.has(comment[1]) && plain < places.length + 1) {
      result.push({ file: comment[1], line: Number(comment[2]) });
      continue;
    }
    result.push(places[plain++] ?? null);
  }
  return result;
}
