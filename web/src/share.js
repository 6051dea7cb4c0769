// SPDX-License-Identifier: MIT
// Share links: the workspace in the link's fragment (#files=...), as JSON
// compressed with deflate and written in base64url. The fragment never
// reaches a server. Reading one checks everything it holds, so a damaged,
// truncated or crafted link is refused with a reason instead of opened.
import { deflateSync, Inflate, strToU8, strFromU8 } from 'fflate';

export const sharePrefix = '#files=';
// Far above any workspace a person writes, far below what would hurt the page.
export const limits = { linkCharacters: 4_000_000, inflatedBytes: 16 << 20, files: 500, nameLength: 255 };

export class ShareLinkError extends Error {}

function base64url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(value) {
  if (!/^[A-Za-z0-9_-]*$/.test(value))
    throw new ShareLinkError('its data holds characters a share link never has (was it cut or changed?)');
  if (value.length % 4 === 1)
    throw new ShareLinkError('its data ends too early (was it cut?)');
  const binary = atob(value.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

// Inflates at most limits.inflatedBytes, so a small link cannot fill the memory.
function inflateLimited(bytes) {
  const chunks = [];
  let total = 0;
  let ended = false;
  const inflater = new Inflate((chunk, final) => {
    total += chunk.length;
    if (total > limits.inflatedBytes)
      throw new ShareLinkError(`it unpacks to more than ${limits.inflatedBytes >> 20} MiB`);
    chunks.push(chunk);
    ended ||= final;
  });
  try {
    for (let at = 0; at < bytes.length; at += 0x10000)
      inflater.push(bytes.subarray(at, at + 0x10000), at + 0x10000 >= bytes.length);
  } catch (failure) {
    if (failure instanceof ShareLinkError)
      throw failure;
    throw new ShareLinkError('its data does not unpack (was it cut or changed?)');
  }
  if (!ended)
    throw new ShareLinkError('its data ends too early (was it cut?)');
  const all = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    all.set(chunk, at);
    at += chunk.length;
  }
  return all;
}

// A file name the workspace can hold: a relative path without . or .. parts.
export function badFileName(name) {
  if (typeof name !== 'string' || name === '' || name.length > limits.nameLength)
    return 'a file name is empty or too long';
  if (/[\u0000-\u001f\\]/.test(name) || name.startsWith('/') || name.endsWith('/'))
    return `the file name '${name}' cannot be a file's`;
  if (name.split('/').some((part) => part === '' || part === '.' || part === '..'))
    return `the file name '${name}' leaves the workspace's folder`;
  return null;
}

export function encodeShare(workspace) {
  const shared = {
    program: workspace.program,
    files: workspace.files,
    args: workspace.args ?? [],
    input: workspace.input ?? '',
  };
  if (workspace.settings !== undefined)
    shared.settings = workspace.settings;
  return sharePrefix + base64url(deflateSync(strToU8(JSON.stringify(shared)), { level: 9 }));
}

// The workspace of a fragment: {program, files, args, input, settings}; null
// when the fragment is no share link; throws ShareLinkError when it is one
// that cannot be opened.
export function decodeShare(hash) {
  if (typeof hash !== 'string' || !hash.startsWith(sharePrefix))
    return null;
  const data = hash.slice(sharePrefix.length);
  if (data.length > limits.linkCharacters)
    throw new ShareLinkError(`it is longer than ${limits.linkCharacters} characters`);
  if (data === '')
    throw new ShareLinkError('it holds no data');
  let shared;
  try {
    shared = JSON.parse(strFromU8(inflateLimited(fromBase64url(data))));
  } catch (failure) {
    if (failure instanceof ShareLinkError)
      throw failure;
    throw new ShareLinkError('its data is not a workspace (was it cut or changed?)');
  }
  if (shared === null || typeof shared !== 'object' || Array.isArray(shared))
    throw new ShareLinkError('its data is not a workspace');
  const { files } = shared;
  if (files === null || typeof files !== 'object' || Array.isArray(files))
    throw new ShareLinkError('it holds no files');
  const names = Object.keys(files);
  if (names.length === 0)
    throw new ShareLinkError('it holds no files');
  if (names.length > limits.files)
    throw new ShareLinkError(`it holds more than ${limits.files} files`);
  for (const name of names) {
    const bad = badFileName(name);
    if (bad !== null)
      throw new ShareLinkError(bad);
    if (typeof files[name] !== 'string')
      throw new ShareLinkError(`the file '${name}' holds no text`);
  }
  const program = shared.program ?? '';
  if (typeof program !== 'string' || (program !== '' && !names.includes(program)))
    throw new ShareLinkError('its program is not one of its files');
  const args = shared.args ?? [];
  if (!Array.isArray(args) || !args.every((a) => typeof a === 'string'))
    throw new ShareLinkError('its arguments are not text');
  const input = shared.input ?? '';
  if (typeof input !== 'string')
    throw new ShareLinkError('its standard input is not text');
  const settings = {};
  const given = shared.settings ?? {};
  if (given === null || typeof given !== 'object' || Array.isArray(given))
    throw new ShareLinkError('its settings are not settings');
  for (const key of ['vc', 'wall'])
    if (given[key] !== undefined) {
      if (typeof given[key] !== 'boolean')
        throw new ShareLinkError(`its setting ${key} is not on or off`);
      settings[key] = given[key];
    }
  if (given.timeout !== undefined) {
    if (!Number.isInteger(given.timeout) || given.timeout < 1 || given.timeout > 86400)
      throw new ShareLinkError('its time limit is not a whole number of seconds from 1 to 86400');
    settings.timeout = given.timeout;
  }
  return { program, files: { ...files }, args, input, settings };
}
