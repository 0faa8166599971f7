// The page in headless Chromium draws the same frames as the native capture tool: ten times
// across every effect type of the script, mean absolute difference below 3 per channel.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { PNG } from "pngjs";
import { openPage, pageSession, root, startPlainServer, startServer } from "./browser.mjs";

const width = 640, height = 480;
const nativeBuild = process.env.QUORVANE_NATIVE_BUILD || path.join(root, "build");
const outDir = path.join(nativeBuild, "web-frames");
// What each time shows (rows of the script): particle sprites; picture and overlay;
// particles under a fade; particles and a surface; the cube mesh; trails in the hall; two
// surfaces; particles fading; a surface; surfaces with the credits.
const times = [8.0, 20.0, 25.0, 33.0, 37.0, 63.0, 87.0, 100.0, 120.0, 132.0];

const session = pageSession(outDir);
const { skip } = session;

function nativeFrame(t) {
  const file = path.join(outDir, `native-${t.toFixed(1)}.png`);
  execFileSync(path.join(nativeBuild, "quorvane-capture"),
               ["-C", nativeBuild, "--size", `${width}x${height}`, "--at", String(t), "-o", file]);
  const png = PNG.sync.read(readFileSync(file));
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, j = 0; i < width * height; ++i, j += 4) png.data.copy(rgb, i * 3, j, j + 3);
  return rgb;
}

// A fresh page for every frame, as the capture tool is a fresh process for every --at.
async function webFrame(t, on = session.browser, name = "web") {
  await on.reload();
  const base64 = await on.page.evaluate((t, w, h) => {
    const rgb = globalThis.quorvaneTest.frameAt(t, w, h);
    if (!rgb) return null;
    let text = "";
    for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode(...rgb.subarray(i, i + 0x8000));
    return btoa(text);
  }, t, width, height);
  assert.ok(base64, "the page drew no frame");
  const rgb = Buffer.from(base64, "base64");
  const png = new PNG({ width, height });
  for (let i = 0; i < width * height; ++i) {
    rgb.copy(png.data, i * 4, i * 3, i * 3 + 3);
    png.data[i * 4 + 3] = 255;
  }
  writeFileSync(path.join(outDir, `${name}-${t.toFixed(1)}.png`), PNG.sync.write(png));
  return rgb;
}

function meanDifference(a, b) {
  const sum = [0, 0, 0];
  for (let i = 0; i < a.length; ++i) sum[i % 3] += Math.abs(a[i] - b[i]);
  return sum.map((s) => s / (a.length / 3));
}

function assertMatchesNative(web, native, t) {
  const diff = meanDifference(web, native);
  const lit = native.reduce((n, v) => n + (v > 16 ? 1 : 0), 0);
  console.log(`t=${t}: mean |web - native| r ${diff[0].toFixed(3)} g ${diff[1].toFixed(3)} ` +
              `b ${diff[2].toFixed(3)} (native lit samples ${lit})`);
  for (const d of diff) assert.ok(d < 3, `mean difference ${diff.map((x) => x.toFixed(2))} at ${t} s`);
}

for (const t of times) {
  test(`web frame at ${t} s matches the native capture`, { skip }, async () => {
    assertMatchesNative(await webFrame(t), nativeFrame(t), t);
  });
}

// Served as most static hosts serve, without the isolation headers: the module without
// threads, its ray caster on the main thread, draws the same frames.
test("from a plain static server the page plays and matches native", { skip }, async () => {
  const plain = await startPlainServer();
  const other = await openPage(plain.url);
  try {
    const { page } = other;
    assert.deepEqual(await page.evaluate(() => [globalThis.crossOriginIsolated,
                                                globalThis.quorvaneModule]), [false, "single"]);
    for (const t of [8.0, 37.0, 87.0]) {
      assertMatchesNative(await webFrame(t, other, "plain"), nativeFrame(t), t);
    }
    await other.reload();
    await page.setViewport({ width: 800, height: 400 });
    await page.click("#mode");  // windowed: headless has no fullscreen to give
    await page.click("#run");
    assert.equal(await page.evaluate(() => Module.quorvaneAudio?.context?.state), "running");
    await page.waitForFunction(() => document.getElementById("canvas").width > 300);
    await new Promise((r) => setTimeout(r, 1500));
    await page.keyboard.press("Space");
    const [, seconds] = /^q u o r v a n e +(\d+\.\d) s/.exec(await page.title()) ?? [];
    assert.ok(Number(seconds) > 0, `the piece plays (title "${await page.title()}")`);
    assert.equal(await page.evaluate(() => document.getElementById("message").hidden), true,
                 "no message for the viewer");
    const errors = other.log.filter((l) => /error|abort|exception|SharedArrayBuffer/i.test(l) &&
                                           !/cannot load picture/.test(l));
    assert.deepEqual(errors, []);
  } finally {
    await other.close();
    plain.stop();
  }
});

// The page casts the next frame's surfaces elsewhere while it waits for that frame: on a
// thread of its own, or in a worker where it has no threads; with threads, the particles take
// their steps for that frame on a thread too. A run whose frames were cast and stepped ahead
// shows the very pixels of one cast and stepped as each is drawn, in both modules.
async function castAheadRuns(on) {
  const run = (ahead) => on.page.evaluate(async (ahead) => {
    const test = globalThis.quorvaneTest, w = 320, h = 240, step = 0.1;
    test.benchStart(w, h);
    const hashes = [];
    for (const from of [86.0, 102.0, 118.5]) {
      for (let k = 0; k < 10; ++k) {
        const t = from + k * step;
        test.benchFrame(t, ahead ? from + (k + 1) * step : -1);
        const rgb = test.benchPixels(w, h);
        let hash = 0x811c9dc5;
        for (let i = 0; i < rgb.length; ++i) hash = Math.imul(hash ^ rgb[i], 16777619) >>> 0;
        hashes.push(hash);
        // The browser's wait for the next frame, long enough for the passes however busy the
        // machine: a worker's batches arrive only while the page waits.
        const until = performance.now() + 30_000;
        do await new Promise((r) => setTimeout(r, 20));
        while (test.aheadOutstanding() > 0 && performance.now() < until);
      }
    }
    return { hashes, taken: test.aheadTaken() };
  }, ahead);
  await on.reload();
  await on.page.waitForFunction(() => globalThis.quorvaneTest.aheadAvailable(), { timeout: 60_000 });
  const cast = await run(false);
  const ahead = await run(true);
  assert.equal(cast.taken, 0);
  // Two surfaces a frame at 86-87 s, none at 102-103 s (the Duffing particles), one at
  // 118.5-119.5 s; each stretch's first frame has none.
  assert.equal(ahead.taken, 9 * 2 + 9, "every frame but the first drew what was cast ahead");
  assert.deepEqual(ahead.hashes, cast.hashes);
  assert.equal(new Set(cast.hashes).size, cast.hashes.length, "the frames differ");
}

test("frames whose surfaces were cast ahead are the frames cast as drawn", { skip }, async () => {
  await castAheadRuns(session.browser);
  // Without threads, on 4 cores: two workers, a surface each.
  const plain = await startPlainServer();
  const other = await openPage(plain.url, { beforeLoad: async (page) => {
    const cdp = await page.target().createCDPSession();
    await cdp.send("Emulation.setHardwareConcurrencyOverride", { hardwareConcurrency: 4 });
  } });
  try {
    assert.equal(await other.page.evaluate(() => globalThis.quorvaneModule), "single");
    await castAheadRuns(other);
  } finally {
    await other.close();
    plain.stop();
  }
});

// The page starts its threads with it, one per core up to a limit; a machine of more cores
// must not leave the ray caster waiting for a helper that cannot start.
test("on machines of many cores the threaded page draws the surfaces", { skip }, async () => {
  const native = nativeFrame(87.0);
  for (const cores of [4, 16]) {
    const server = await startServer();
    const other = await openPage(server.url, { beforeLoad: async (page) => {
      const cdp = await page.target().createCDPSession();
      await cdp.send("Emulation.setHardwareConcurrencyOverride", { hardwareConcurrency: cores });
    } });
    try {
      assert.equal(await other.page.evaluate(() => navigator.hardwareConcurrency), cores);
      const drawn = await Promise.race([
        webFrame(87.0, other, `cores${cores}`),
        new Promise((resolve) => setTimeout(() => resolve(null), 60_000)),
      ]);
      assert.ok(drawn, `with ${cores} cores the frame at 87 s was not drawn within 60 s`);
      assertMatchesNative(drawn, native, 87.0);
    } finally {
      await other.close();
      server.stop();
    }
  }
});

test("the page loads without errors and keeps its threads", { skip }, async () => {
  const isolated = await session.browser.page.evaluate(() => globalThis.crossOriginIsolated);
  assert.equal(isolated, true);
  const errors = session.browser.log.filter((l) => /error|abort|exception/i.test(l) && !/cannot load picture/.test(l));
  assert.deepEqual(errors, []);
  console.log(`page ready ${session.browser.loadMs} ms after navigation`);
});

test("Run starts the piece with its music; Space pauses, Home seeks, Esc brings the form back", { skip }, async () => {
  await session.browser.reload();
  const { page } = session.browser;
  await page.setViewport({ width: 800, height: 400 });
  await page.click("#mode");  // windowed: headless has no fullscreen to give
  await page.select("#resolution", "640x480");
  await page.click("#run");
  assert.equal(await page.evaluate(() => document.getElementById("settings").hidden), true);
  const audio = await page.evaluate(() => Module.quorvaneAudio?.context?.state);
  assert.equal(audio, "running", "the Run click starts the audio output");
  await page.keyboard.press("Space");
  const paused = await page.title();
  assert.match(paused, /^q u o r v a n e +\d+\.\d s/);
  await page.keyboard.press("Home");
  assert.match(await page.title(), /^q u o r v a n e +0\.0 s/);
  await page.keyboard.press("PageDown");
  assert.match(await page.title(), /^q u o r v a n e +6\.0 s +rows/);
  const size = await page.evaluate(() => [document.getElementById("canvas").width,
                                          document.getElementById("canvas").height]);
  assert.deepEqual(size, [640, 320], "an 800 x 400 window shows a 640 x 320 band, no bars");
  await page.keyboard.press("Escape");
  assert.equal(await page.evaluate(() => document.getElementById("settings").hidden), false);
});
