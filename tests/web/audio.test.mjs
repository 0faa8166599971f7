// The page's sound against its picture in headless Chromium: the clock follows what is heard,
// the browser's reported latencies counted (stubbed here on the AudioContext's prototype), and
// the audio delay from the form and from the URL.
import assert from "node:assert/strict";
import { test } from "node:test";
import { pageSession } from "./browser.mjs";

const rate = 44100;
const workletShare = 128 / rate;

// The latencies the browser reports, as the test sets them in globalThis.stubLatency; null
// leaves the browser's own.
function stubLatencies() {
  globalThis.stubLatency = null;
  for (const [name, key] of [["baseLatency", "base"], ["outputLatency", "output"]]) {
    const own = Object.getOwnPropertyDescriptor(AudioContext.prototype, name) ??
                Object.getOwnPropertyDescriptor(BaseAudioContext.prototype, name);
    Object.defineProperty(AudioContext.prototype, name, {
      configurable: true,
      get() { return globalThis.stubLatency ? globalThis.stubLatency[key] : own?.get.call(this); },
    });
  }
}

const session = pageSession(undefined, { beforeLoad: (page) => page.evaluateOnNewDocument(stubLatencies) });
const { skip } = session;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const visible = (page, id) => page.evaluate((id) => !document.getElementById(id).hidden, id);
const audio = (page) => page.evaluate(() => globalThis.quorvaneTest.audio());

async function open(query = "") {
  const { page } = session.browser;
  await page.goto(session.server.url + query, { waitUntil: "load" });
  await session.browser.ready();
  await page.setViewport({ width: 800, height: 400 });
  await page.click("#mode");  // windowed: headless has no fullscreen to give
  return page;
}

async function setDelay(page, text) {
  await page.evaluate((text) => {
    const field = document.getElementById("audio-delay");
    field.value = text;
    field.dispatchEvent(new Event("input"));
  }, text);
}

// Once the clock has aligned with the sound and it is heard past where the picture holds after
// the music started at `from` seconds (the start, a seek, a resume), checks several times that
// the piece's time is what the worklet renders now less the latencies (`stub`, or the
// browser's own when null) and its block, plus the delay: the picture is where the sound is
// heard. (Where this busy machine stalls the audio thread, the picture waits for the sound.)
async function assertFollowsHeard(page, { from, delayMs = 0, stub = null }, what) {
  await page.waitForFunction((from, delay) => {
    const a = globalThis.quorvaneTest.audio();
    return a.state === "running" && a.aligned && a.heard + delay > from + 0.1;
  }, { timeout: 20_000, polling: 50 }, from, delayMs / 1000);
  await sleep(300);
  // Readings while the worklet plays on, and has played without a break through the latency
  // (across a break the heard frame holds where the queue ran dry): the clock against the
  // sound, by the median, since a machine this busy may hold the page's main thread or the
  // audio thread up now and then.
  const offsets = [];
  for (let i = 0; i < 20 && offsets.length < 5; ++i) {
    const a = await audio(page);
    if (a.aligned && a.playing && a.steady) {
      const latency = (stub ? stub.base + stub.output : a.base + a.output) + workletShare;
      const rendered = a.startTime + (a.renderedFrame - a.startFrame) / a.rate;
      assert.ok(Math.abs(rendered - latency - a.heard) < 0.005,
                `${what}: heard at ${a.heard} s, rendered ${rendered} s, latency ${latency} s`);
      offsets.push(a.demo - (rendered - latency + delayMs / 1000));
    }
    await sleep(100);
  }
  assert.ok(offsets.length >= 3, `${what}: the sound plays (${offsets.length} readings)`);
  offsets.sort((x, y) => x - y);
  const median = offsets[offsets.length >> 1];
  assert.ok(Math.abs(median) < 0.03,
            `${what}: the piece runs ${offsets.map((x) => x.toFixed(3)).join(" ")} s ahead ` +
            `of the sound heard`);
}

for (const stub of [{ base: 0.03, output: 0.2 }, { base: 0.005, output: 0 }, { base: 0, output: 0.45 }]) {
  test(`the clock counts baseLatency ${stub.base} s and outputLatency ${stub.output} s and the worklet's block`, { skip }, async () => {
    const page = await open();
    await page.evaluate((stub) => { globalThis.stubLatency = stub; }, stub);
    await page.click("#run");
    assert.equal(await visible(page, "settings"), false, "the piece runs");
    const a = await audio(page);
    assert.equal(a.base, stub.base);
    assert.equal(a.output, stub.output);
    assert.ok(Math.abs(a.worklet - workletShare) < 1e-9, `worklet share ${a.worklet}`);
    assert.ok(Math.abs(a.total - (stub.base + stub.output + workletShare)) < 1e-9);
    await assertFollowsHeard(page, { from: 0, stub }, "after Run");
    // A seek and a pause drop the queued sound: the clock follows again at once.
    await page.keyboard.press("PageDown");
    await assertFollowsHeard(page, { from: 6, stub }, "after a seek to the next scene");
    await page.keyboard.press("Space");
    const pausedAt = (await audio(page)).demo;
    await sleep(300);
    await page.keyboard.press("Space");
    await assertFollowsHeard(page, { from: pausedAt, stub }, "after a pause");
    await page.keyboard.press("Escape");
    assert.equal(await visible(page, "settings"), true);
  });
}

test("sound that falls behind: the picture waits for it, the music plays on unbroken", { skip }, async () => {
  const page = await open();
  await page.click("#run");
  await assertFollowsHeard(page, { from: 0 }, "after Run");
  // The output stands still for 300 ms behind the page's back, as a stalled device would.
  const before = await page.evaluate(async () => {
    const a = Module.quorvaneAudio;
    const from = { demo: Module._quorvane_demo_time(), startFrame: a.dropMark };
    await a.context.suspend();
    await new Promise((r) => setTimeout(r, 300));
    a.context.resume();
    return from;
  });
  const after = (await audio(page)).demo;
  assert.ok(after >= before.demo, `the picture goes on from ${before.demo} s, not back (${after})`);
  await assertFollowsHeard(page, { from: after }, "after the stall");
  assert.equal((await audio(page)).startFrame, before.startFrame, "the music was not placed again");
  await page.keyboard.press("Escape");
});

test("the picture follows outputLatency as it changes, either way", { skip }, async () => {
  const page = await open();
  let stub = { base: 0.005, output: 0.02 };
  await page.evaluate((stub) => { globalThis.stubLatency = stub; }, stub);
  await page.click("#run");
  await assertFollowsHeard(page, { from: 0, stub }, "after Run");
  const { startFrame } = await audio(page);
  // A Bluetooth device takes over (the sound comes 280 ms later), then the speakers again.
  for (const output of [0.3, 0.02]) {
    stub = { base: 0.005, output };
    const from = await page.evaluate((stub) => {
      globalThis.stubLatency = stub;
      return Module._quorvane_demo_time();
    }, stub);
    await assertFollowsHeard(page, { from, stub }, `outputLatency now ${output} s`);
  }
  assert.equal((await audio(page)).startFrame, startFrame, "the music was not placed again");
  await page.keyboard.press("Escape");
});

test("what headless Chromium reports, counted by the page", { skip }, async () => {
  const page = await open();
  await page.click("#run");
  await assertFollowsHeard(page, { from: 0 }, "the browser's own latencies");
  const a = await audio(page);
  const ms = (s) => (s * 1000).toFixed(1);
  console.log(`page counts: baseLatency ${ms(a.base)} ms, outputLatency ${ms(a.output)} ms, ` +
              `worklet ${ms(a.worklet)} ms, total ${ms(a.total)} ms`);
  assert.ok(Math.abs(a.total - (a.base + a.output + workletShare)) < 1e-9);
  await page.keyboard.press("Escape");
});

// The field's text: accepted (the delay in ms) or refused (null).
const delays = [
  ["0", 0], ["250", 250], ["-500", -500], ["500", 500], ["+12.5", 12.5], [" 40 ", 40], ["", 0],
  ["501", null], ["-500.5", null], ["abc", null], ["1e2", null], ["0x10", null],
  ["Infinity", null], ["12ms", null], ["-", null],
];

test("the audio delay field: a table of accepted and refused values", { skip }, async () => {
  const page = await open();
  for (const [text, ms] of delays) {
    await setDelay(page, text);
    await page.click("#run");
    if (ms === null) {
      assert.equal(await visible(page, "settings"), true, `"${text}" is refused`);
      assert.equal(await visible(page, "delay-error"), true, `"${text}": the reason shows`);
      const reason = await page.evaluate(() => document.getElementById("delay-error").textContent);
      assert.match(reason, /^The audio delay is a number of milliseconds from -500 to 500/);
      assert.equal(await page.evaluate(() => Module._quorvane_demo_time()), -1, "nothing plays");
      assert.equal(await page.evaluate(() => document.activeElement.id), "audio-delay");
    } else {
      assert.equal(await visible(page, "settings"), false, `"${text}" runs`);
      assert.equal(await visible(page, "delay-error"), false);
      if (ms === 250 || ms === -500) {
        await assertFollowsHeard(page, { from: 0, delayMs: ms }, `delay "${text}"`);
      }
      await page.keyboard.press("Escape");
      assert.equal(await visible(page, "settings"), true);
    }
  }
});

test("?audio-delay=MS fills the field; a wrong one is refused next to it at once", { skip }, async () => {
  let page = await open("?audio-delay=300");
  assert.equal(await page.evaluate(() => document.getElementById("audio-delay").value), "300");
  assert.equal(await visible(page, "delay-error"), false);
  await page.click("#run");
  await assertFollowsHeard(page, { from: 0, delayMs: 300 }, "?audio-delay=300");
  await page.keyboard.press("Escape");

  page = await open("?audio-delay=900");
  assert.equal(await visible(page, "delay-error"), true, "the reason shows before Run");
  const [field, reason] = await page.evaluate(() => [
    document.getElementById("audio-delay").getBoundingClientRect().toJSON(),
    document.getElementById("delay-error").getBoundingClientRect().toJSON()]);
  assert.ok(reason.top >= field.bottom - 1 && reason.top < field.bottom + 40,
            `the reason ${JSON.stringify(reason)} is next to the field ${JSON.stringify(field)}`);
  await page.click("#run");
  assert.equal(await visible(page, "settings"), true, "nothing plays");
  assert.equal(await page.evaluate(() => Module._quorvane_demo_time()), -1);
  await setDelay(page, "-20");
  assert.equal(await visible(page, "delay-error"), false, "a right value clears the reason");
});
