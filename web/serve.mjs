// SPDX-License-Identifier: MIT
// A small static server for the built playground, on 127.0.0.1 only:
//   node web/serve.mjs [PORT [FOLDER]]   (default 8080 and web/dist; 0 picks a free port)
// The tests and the bench start it with startServer and stop it with close().
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
  '.map': 'application/json',
  '.png': 'image/png',
};

export const distFolder = fileURLToPath(new URL('./dist/', import.meta.url));

// Serves `folder`; resolves to {server, url} once it listens. `sent`, when
// given, is told the size of each body sent.
export function startServer(folder = distFolder, port = 0, { sent = () => {} } = {}) {
  const root = normalize(folder + sep);
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    try {
      // A file not changed since the copy a browser (or the page's service
      // worker) holds is not sent again.
      const modified = new Date(Math.floor((await stat(file)).mtimeMs / 1000) * 1000);
      const since = Date.parse(request.headers['if-modified-since'] ?? '');
      const headers = {
        'Content-Type': types[extname(file)] ?? 'application/octet-stream',
        'Cache-Control': 'no-cache',
        'Last-Modified': modified.toUTCString(),
      };
      if (!Number.isNaN(since) && modified.getTime() <= since) {
        response.writeHead(304, headers).end();
        return;
      }
      const body = await readFile(file);
      response.writeHead(200, headers);
      response.end(body);
      sent(body.length);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      resolve({ server, url: `http://127.0.0.1:${server.address().port}/` });
    });
  });
}

if (process.argv[1] && fileURLToPath(import.meta.url) === normalize(process.argv[1])) {
  const port = process.argv[2] === undefined ? 8080 : Number(process.argv[2]);
  const { url } = await startServer(process.argv[3] ?? distFolder, port);
  console.log(`The playground is at ${url} (Ctrl-C stops the server)`);
}
