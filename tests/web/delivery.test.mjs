// How the page reaches a viewer: compressed from both kinds of host, within a budget of bytes
// before Run is offered, kept by its service worker for offline play after one visit, and
// replaced whole by a new build.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appendFileSync, cpSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { haveBrowserSetup, openPage, root, startPlainServer, startServer, webDir } from "./browser.mjs";

const skip = haveBrowserSetup() ? false : "needs chromium and make web";
const meshes = ["rcube20.rad", "rcube23.rad"];

// What went over the wire until the piece was ready: each response's encoding and the bytes it
// took, by file name.
async function loadCounted(url) {
  const sent = new Map();
  const opened = await openPage(url, {
    async beforeLoad(page) {
      const cdp = await page.createCDPSession();
      await cdp.send("Network.enable");
      const names = new Map();
      cdp.on("Network.responseReceived", ({ requestId, response }) => {
        const name = new URL(response.url).pathname.slice(1) || "index.html";
        const encoding = Object.entries(response.headers)
          .find(([k]) => k.toLowerCase() === "content-encoding")?.[1] ?? null;
        names.set(requestId, { name, encoding });
      });
      cdp.on("Network.loadingFinished", ({ requestId, encodedDataLength }) => {
        const r = names.get(requestId);
        if (r) sent.set(r.name, { encoding: r.encoding, bytes: encodedDataLength });
      });
    },
  });
  const total = [...sent.values()].reduce((n, r) => n + r.bytes, 0);
  return { opened, sent: new Map(sent), total };
}

const fileSize = (name, dir = webDir) => statSync(path.join(dir, name)).size;

test("serve.py sends every file brotli-compressed, within the budget before Run", { skip }, async () => {
  const server = await startServer();
  const { opened, sent, total } = await loadCounted(server.url);
  try {
    for (const name of ["index.html", "quorvane.js", "quorvane.wasm", "quorvane-data.js",
                        "quorvane.data", ...meshes]) {
      assert.equal(sent.get(name)?.encoding, "br", `${name}: ${JSON.stringify(sent.get(name))}`);
    }
    for (const name of ["quorvane.wasm", ...meshes]) {
      assert.ok(sent.get(name).bytes < 0.4 * fileSize(name), `${name} sent in ${sent.get(name).bytes} bytes`);
    }
    // The music (3.2 MB) does not shrink; all else does. 7.46 MB went before compression.
    console.log(`serve.py: ${total} bytes before Run`);
    assert.ok(total < 5.5e6, `${total} bytes before Run is offered`);
  } finally {
    await opened.close();
    server.stop();
  }
});

test("a plain static host still gets the meshes compressed, which the page inflates", { skip }, async () => {
  const server = await startPlainServer();
  const { opened, sent, total } = await loadCounted(server.url);
  try {
    for (const name of meshes) {
      const gz = sent.get(`${name}.gz`);
      assert.ok(gz, `${name} came as its .gz`);
      assert.equal(gz.encoding, null);
      assert.ok(gz.bytes < 0.4 * fileSize(name), `${name}.gz: ${gz.bytes} bytes`);
      assert.equal(sent.has(name), false, `${name} came uncompressed too`);
    }
    console.log(`plain host: ${total} bytes before Run`);
    assert.ok(total < 6.5e6, `${total} bytes before Run is offered`);
    assert.equal(await opened.page.evaluate(() => document.getElementById("run").disabled), false);
  } finally {
    await opened.close();
    server.stop();
  }
});

// Run, windowed, and the piece's time moves on: the title shows it once paused.
async function assertPlays(page) {
  await page.evaluate(() => { const m = document.getElementById("mode"); if (m.getAttribute("aria-pressed") === "false") m.click(); });
  await page.click("#run");
  await page.waitForFunction(() => Module._quorvane_demo_time() > 0.5, { timeout: 60_000 });
  await page.keyboard.press("Space");
  assert.match(await page.title(), /^q u o r v a n e +\d+\.\d s/);
  await page.keyboard.press("Escape");
}

const buildOf = (page) => page.evaluate(() => document.documentElement.dataset.build);
const keptBuilds = (page) => page.evaluate(async () => (await caches.keys()).filter((k) => k.startsWith("quorvane-")));
// The builds the page's files came tagged with (the browser's own fetches of the icons and the
// manifest left out).
const loadedBuilds = (page) => page.evaluate(() => [...new Set(performance.getEntriesByType("resource")
  .map((e) => new URL(e.name)).filter((u) => !/\.(png|webmanifest)$/.test(u.pathname))
  .map((u) => u.searchParams.get("v")))]);

test("after one visit the page plays offline, and a rebuilt page replaces the kept one", { skip }, async () => {
  // A folder of its own, as a host has it, rebuilt below as make web rebuilds it.
  const folder = mkdtempSync(path.join(tmpdir(), "quorvane-host-"));
  cpSync(webDir, folder, { recursive: true, preserveTimestamps: true });
  let server = await startServer(folder);
  const { port } = new URL(server.url);
  const browser = await openPage(server.url);
  try {
    const { page } = browser;
    await page.waitForFunction(() => globalThis.quorvaneOffline === true, { timeout: 120_000 });
    const first = await buildOf(page);
    assert.match(first, /^[0-9a-f]{16}$/);
    assert.deepEqual(await keptBuilds(page), [`quorvane-${first}`]);

    // The host is gone: the page, both modules and the data come from what was kept.
    server.stop();
    await page.reload({ waitUntil: "load" });
    await browser.ready();
    assert.equal(await buildOf(page), first);
    await assertPlays(page);

    // A new build on the host at the same address: the page that opens is the new one, all of
    // it, and it is what is kept from then on.
    appendFileSync(path.join(folder, "quorvane-caster.js"), "\n// rebuilt\n");
    execFileSync(path.join(root, "tools/web/finish.sh"), [folder], { stdio: "ignore" });
    const second = /data-build="([0-9a-f]+)"/.exec(readFileSync(path.join(folder, "index.html"), "utf8"))[1];
    assert.notEqual(second, first);
    server = await startServer(folder, Number(port));
    await page.reload({ waitUntil: "load" });
    await browser.ready();
    assert.equal(await buildOf(page), second);
    assert.deepEqual(await loadedBuilds(page), [second]);
    await page.waitForFunction(() => globalThis.quorvaneOffline === true, { timeout: 120_000 });
    assert.deepEqual(await keptBuilds(page), [`quorvane-${second}`]);
    server.stop();
    await page.reload({ waitUntil: "load" });
    await browser.ready();
    assert.equal(await buildOf(page), second);
    assert.deepEqual(await loadedBuilds(page), [second]);
    await assertPlays(page);
  } finally {
    await browser.close();
    server.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});
