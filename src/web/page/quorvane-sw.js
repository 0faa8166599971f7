// The page's service worker: keeps one build of the page (tools/web/finish.sh writes its name
// and files in here) so that it plays offline after one visit. Each build has a cache of its
// own, filled once every file has arrived; the page asks for its files tagged with its build (?v=),
// and a file is only ever answered from that build's cache, so a page never mixes two builds.
"use strict";
const build = "@QUORVANE_BUILD@";
const files = ["@QUORVANE_FILES@"];
const prefix = "quorvane-";
const cacheName = prefix + build;
const scope = new URL("./", self.location).href;
// Kept in this build's cache beside its files: the builds it replaced, whose pages may still
// be open.
const replacedKey = scope + "quorvane-replaced-builds";
// The files the page fetches as their .gz and inflates itself (the page registers this worker
// with ?inflate=A,B where the host does not compress what it sends): kept as that .gz.
const inflated = new Set((new URLSearchParams(self.location.search).get("inflate") ?? "")
  .split(",").filter((name) => files.includes(name)));

self.addEventListener("install", (event) => {
  // Asked for as the page asked (tagged with the build, the .gz where it inflates), so the
  // browser's copy from the page's own load serves, checked with the host (a 304 costs
  // nothing), never taken blindly. Nothing is kept unless every file arrived.
  event.waitUntil((async () => {
    const responses = await Promise.all(files.map(async (name) => {
      const asked = (inflated.has(name) ? `${name}.gz` : name) + `?v=${build}`;
      const response = await fetch(new Request(asked, { cache: "no-cache" }));
      if (!response.ok) throw new Error(`${asked}: ${response.status}`);
      return response;
    }));
    const cache = await caches.open(cacheName);
    await Promise.all(responses.map((response, i) => cache.put(files[i], response)));
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    const replaced = [];
    for (const name of await caches.keys()) {
      if (!name.startsWith(prefix) || name === cacheName) continue;
      replaced.push(name.slice(prefix.length));
      await caches.delete(name);
    }
    const cache = await caches.open(cacheName);
    const before = await (await cache.match(replacedKey))?.json() ?? [];
    await cache.put(replacedKey, new Response(JSON.stringify([...new Set([...before, ...replaced])])));
    await self.clients.claim();
  })());
});

// A page asks which build a worker keeps, and a page of the build that waits asks it to take
// over from the one before.
self.addEventListener("message", (event) => {
  if (event.data?.type === "build") event.ports[0]?.postMessage(build);
  else if (event.data?.type === "take-over") self.skipWaiting();
});

// The file of ours that `url` names, or null.
const fileOf = (url) => {
  if (url.origin !== self.location.origin || !url.href.startsWith(scope)) return null;
  const name = url.pathname.slice(new URL(scope).pathname.length) || "index.html";
  if (files.includes(name)) return name;
  // A mesh the page inflates: the copy kept under its own name is its .gz, or the plain file,
  // which the page takes as it is.
  const plain = name.replace(/\.gz$/, "");
  return plain !== name && files.includes(plain) ? plain : null;
};

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  // The page itself comes from the host while it answers, so a new build shows at once; from
  // this build's cache when it does not.
  if (request.mode === "navigate") {
    if (fileOf(url) !== "index.html") return;
    event.respondWith(fetch(request).catch(async () =>
      (await caches.match("index.html", { cacheName })) ?? Response.error()));
    return;
  }
  const name = fileOf(url);
  if (!name) return;
  const tag = url.searchParams.get("v");
  event.respondWith((async () => {
    const wanted = prefix + (tag ?? build);
    if (await caches.has(wanted)) {
      const kept = await caches.match(name, { cacheName: wanted });
      if (kept) return kept;
    }
    // A build that is not kept here is the host's to answer, but for one this build replaced:
    // the host has no file of it any more, and its page is told so instead of being given
    // another build's file.
    if (tag !== null && tag !== build) {
      const replaced = await (await caches.match(replacedKey, { cacheName }))?.json() ?? [];
      if (replaced.includes(tag)) {
        return new Response("this page's build has been replaced; reload it", { status: 410 });
      }
    }
    return fetch(request);
  })());
});
