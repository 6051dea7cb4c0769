// SPDX-License-Identifier: MIT
// The playground's service worker: the page also loads and runs offline once
// it has been opened. Every file of the site is kept when the worker is
// installed (DOSBox's too, so that a first Run works offline); each request
// then goes to the network first, so a rebuilt site is seen at once, and the
// copy kept answers only when the network cannot.
const cacheName = 'zarvo-playground';

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const listing = await fetch('site-files.json', { cache: 'no-cache' });
    const files = await listing.json();
    const cache = await caches.open(cacheName);
    await cache.addAll(['./', ...files]);
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin)
    return;
  event.respondWith((async () => {
    try {
      const response = await fetch(request);
      if (response.ok) {
        const cache = await caches.open(cacheName);
        await cache.put(request, response.clone());
      }
      return response;
    } catch (failure) {
      const kept = await caches.match(request, { ignoreSearch: true });
      if (kept !== undefined)
        return kept;
      throw failure;
    }
  })());
});
