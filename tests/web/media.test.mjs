// The page's media conventions in headless Chromium: the Media Session a lock screen and the
// media keys use (its metadata, its actions, its position), the loop choice and ?volume=N.
// The page's calls to the Media Session and the sound it hands the audio worklet are recorded
// on their way (the browser keeps no list of the handlers set).
import assert from "node:assert/strict";
import { test } from "node:test";
import { PNG } from "pngjs";
import { pageSession } from "./browser.mjs";

function recordMediaCalls() {
  const record = { handlers: {}, positions: [], peak: 0 };
  globalThis.mediaRecord = record;
  const session = navigator.mediaSession;
  const setHandler = session.setActionHandler.bind(session);
  session.setActionHandler = (action, handler) => {
    record.handlers[action] = handler;
    return setHandler(action, handler);
  };
  const setPosition = session.setPositionState?.bind(session);
  session.setPositionState = (state) => {
    record.positions.push(state);
    return setPosition?.(state);
  };
  // The loudest sample of the mixed music posted to the worklet since the last reset.
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (message, transfer) {
    if (message && message.left) {
      for (const channel of [message.left, message.right]) {
        for (const v of channel) record.peak = Math.max(record.peak, Math.abs(v));
      }
    }
    return post.call(this, message, transfer);
  };
}

const session = pageSession(undefined, { beforeLoad: (page) => page.evaluateOnNewDocument(recordMediaCalls) });
const { skip } = session;

const visible = (page, id) => page.evaluate((id) => !document.getElementById(id).hidden, id);
const demoTime = (page) => page.evaluate(() => globalThis.quorvaneTest.audio().demo);

async function open(query = "") {
  const { page } = session.browser;
  await page.goto(session.server.url + query, { waitUntil: "load" });
  await session.browser.ready();
  await page.setViewport({ width: 800, height: 400 });
  await page.click("#mode");  // windowed: headless has no fullscreen to give
  return page;
}

// Calls the handler the page set for `action`, as the browser does, and waits for two frames.
async function act(page, action, details = {}) {
  await page.evaluate(async (action, details) => {
    globalThis.mediaRecord.handlers[action]({ action, ...details });
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  }, action, details);
}

const lastPosition = (page) => page.evaluate(() => globalThis.mediaRecord.positions.at(-1));

test("after Run the Media Session shows the piece and answers its actions; pause pauses", { skip }, async () => {
  const page = await open();
  await page.click("#run");
  await page.waitForFunction(() => navigator.mediaSession.metadata !== null &&
                                   navigator.mediaSession.playbackState === "playing");
  const shown = await page.evaluate(() => {
    const m = navigator.mediaSession.metadata;
    return {
      title: m.title, artist: m.artist,
      artwork: m.artwork.map((a) => ({ src: a.src, sizes: a.sizes, type: a.type })),
      handlers: Object.entries(globalThis.mediaRecord.handlers)
        .filter(([, h]) => typeof h === "function").map(([name]) => name).sort(),
    };
  });
  assert.equal(shown.title, "q u o r v a n e");
  assert.equal(shown.artist, "The quorvane developers");
  assert.deepEqual(shown.handlers, ["nexttrack", "pause", "play", "previoustrack", "seekbackward",
                                    "seekforward", "seekto"]);
  // The artwork is the application icon, served beside the page at the size it says.
  assert.equal(shown.artwork.length, 3);
  for (const art of shown.artwork) {
    const response = await fetch(art.src);
    assert.equal(response.status, 200, art.src);
    assert.equal(art.type, "image/png");
    const png = PNG.sync.read(Buffer.from(await response.arrayBuffer()));
    assert.equal(`${png.width}x${png.height}`, art.sizes, art.src);
  }
  const start = await lastPosition(page);
  assert.equal(start.duration, 141.7);
  assert.equal(start.playbackRate, 1);
  assert.ok(start.position >= 0 && start.position < 5, `at ${start.position}`);

  // The pause action pauses: the title shows the time, which stands still, and the Media
  // Session is told where it stands.
  await act(page, "pause");
  await page.waitForFunction(() => /^q u o r v a n e +\d+\.\d s/.test(document.title));
  assert.equal(await page.evaluate(() => navigator.mediaSession.playbackState), "paused");
  const paused = await demoTime(page);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.equal(await demoTime(page), paused);
  const at = await lastPosition(page);
  assert.ok(Math.abs(at.position - paused) < 0.05, `told ${at.position}, at ${paused}`);

  // Every seek of a paused piece lands where it asks, and is told.
  const seeks = [
    ["seekto", { seekTime: 60 }, (t) => t === 60],
    ["seekforward", {}, (t) => Math.abs(t - 65) < 1e-9],
    ["seekbackward", { seekOffset: 10 }, (t) => Math.abs(t - 55) < 1e-9],
    ["nexttrack", {}, (t) => t > 55 && t <= 62],
    ["previoustrack", {}, (t) => t < 55],
  ];
  for (const [action, details, wanted] of seeks) {
    await act(page, action, details);
    const t = await demoTime(page);
    assert.ok(wanted(t), `${action}: ${t}`);
    assert.ok(Math.abs((await lastPosition(page)).position - t) < 1e-6, `${action} told`);
    assert.equal(await page.evaluate(() => navigator.mediaSession.playbackState), "paused");
  }

  await act(page, "play");
  assert.equal(await page.evaluate(() => navigator.mediaSession.playbackState), "playing");
  await page.keyboard.press("Escape");
  assert.equal(await visible(page, "settings"), true);
  // Ended, the Media Session shows nothing any more.
  assert.equal(await page.evaluate(() => navigator.mediaSession.metadata), null);
  assert.equal(await page.evaluate(() => navigator.mediaSession.playbackState), "none");
});

test("?volume=N sets the music's level: 0 is silent until the volume goes up", { skip }, async () => {
  const page = await open("?volume=0");
  await page.click("#run");
  await page.waitForFunction(() => globalThis.quorvaneTest.audio().heard > 1);
  assert.equal(await page.evaluate(() => globalThis.mediaRecord.peak), 0);
  await page.keyboard.press("ArrowUp");
  await page.evaluate(() => { globalThis.mediaRecord.peak = 0; });
  await page.waitForFunction(() => globalThis.mediaRecord.peak > 0.01);
  await page.keyboard.press("Escape");
});

test("a ?volume that is no whole number from 0 to 100 is refused in a line, and Run waits", { skip }, async () => {
  for (const value of ["101", "-5", "50%", "0.5", ""]) {
    const page = await open(`?volume=${encodeURIComponent(value)}`);
    assert.equal(await visible(page, "message"), true, value);
    assert.equal(await page.evaluate(() => document.getElementById("message").textContent),
                 `The volume in the address is a whole number from 0 to 100; "${value}" is not.`);
    await page.click("#run");
    assert.equal(await visible(page, "settings"), true, `${value}: Run does not start`);
  }
});

test("the loop choice: at the end the piece goes on from 0", { skip }, async () => {
  const page = await open();
  await page.click("#loop");
  await page.click("#run");
  await act(page, "seekto", { seekTime: 141 });
  await page.waitForFunction(() => {
    const t = globalThis.quorvaneTest.audio().demo;
    return t >= 0 && t < 5 && /^q u o r v a n e +\d+\.\d s/.test(document.title);
  }, { timeout: 30_000 });
  assert.equal(await visible(page, "settings"), false, "still playing");
  await page.keyboard.press("Escape");
  assert.equal(await visible(page, "settings"), true);
});
