// The page on phones and in browsers without fullscreen: the bar and the form clear of an
// iPhone's notch and home indicator, the full window where the Fullscreen API is missing, the
// live region, and a console kept quiet (no pixels read back, no blocking waits warned of).
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";
import { KnownDevices } from "puppeteer-core";
import { haveBrowserSetup, openPage, root, startServer } from "./browser.mjs";

const skip = haveBrowserSetup() ? false : "needs chromium and make web";
const outDir = path.join(process.env.QUORVANE_NATIVE_BUILD || path.join(root, "build"), "web-frames");

// As iPhone Safari: no fullscreen for anything but a video.
const withoutFullscreenApi = () => {
  for (const name of ["requestFullscreen", "webkitRequestFullscreen"]) delete Element.prototype[name];
  for (const name of ["fullscreenEnabled", "webkitFullscreenEnabled"]) {
    Object.defineProperty(Document.prototype, name, { get: () => false, configurable: true });
  }
};

const state = (page) => page.evaluate(() => document.getElementById("state").textContent);
const waitState = (page, pattern, timeout = 60_000) => page.waitForFunction(
  (source) => new RegExp(source).test(document.getElementById("state").textContent),
  { timeout }, pattern.source);
const centre = ([x, y, w, h]) => [x + w / 2, y + h / 2];

// An iPhone 12's safe area in CSS pixels, each way it is held.
const iPhones = [
  { device: "iPhone 12 landscape", insets: { left: 47, right: 47, top: 0, bottom: 21 } },
  { device: "iPhone 12", insets: { left: 0, right: 0, top: 47, bottom: 34 } },
];

for (const { device, insets } of iPhones) {
  test(`${device}: the form and every control of the bar lie inside the safe area`, { skip }, async () => {
    const server = await startServer();
    const phone = await openPage(server.url, {
      async beforeLoad(page) {
        await page.evaluateOnNewDocument(withoutFullscreenApi);
        await page.emulate(KnownDevices[device]);
        const cdp = await page.createCDPSession();
        await cdp.send("Emulation.setSafeAreaInsetsOverride", { insets });
      },
    });
    try {
      const { page } = phone;
      const { width, height } = page.viewport();
      const inside = ([x, y, w, h], what) => {
        assert.ok(x >= insets.left && x + w <= width - insets.right && y >= insets.top &&
                  y + h <= height - insets.bottom, `${what} [${x}, ${y}, ${w}, ${h}] in ${width} x ${height}`);
      };
      const form = await page.evaluate(() => {
        const r = document.getElementById("settings").getBoundingClientRect();
        return [r.x, r.y, r.width, r.height];
      });
      inside(form, "the form");
      // It says how to open the page without the browser's bars.
      assert.equal(await page.evaluate(() => document.getElementById("install-hint").hidden), false);
      // A fixed size: "fit" would draw at the phone's three device pixels a CSS pixel, so slowly
      // in software that on a busy machine the bar fades between two taps. The layout is the
      // same at any resolution: the bar is laid out in CSS pixels.
      await page.select("#resolution", "640x480");
      await page.tap("#run");
      await waitState(page, /^playing$/);
      // Fullscreen, the form's default, is the full window: the picture edge to edge.
      const canvas = await page.evaluate(() => {
        const r = document.getElementById("canvas").getBoundingClientRect();
        return [document.body.classList.contains("full-window"), r.x, r.y, r.width, r.height];
      });
      assert.deepEqual(canvas, [true, 0, 0, width, height]);
      await page.touchscreen.tap(width / 2, height / 2);  // the bar shows
      const targets = await page.evaluate(() => globalThis.quorvaneTest.barTargets());
      assert.ok(targets.playPause[2] >= 44, "the bar has its buttons");
      for (const [name, box] of Object.entries(targets)) if (box[2] > 0) inside(box, name);
      // The targets answer where they are drawn. On a busy machine the bar may have faded
      // since the first tap, and a tap then only shows it again.
      for (let tries = 0; !/^paused/.test(await state(page)) && tries < 3; ++tries) {
        await page.touchscreen.tap(...centre(targets.playPause));
        await waitState(page, /^paused at \d+\.\d s$/, 10_000).catch(() => {});
      }
      assert.match(await state(page), /^paused at \d+\.\d s$/);
      await page.screenshot({ path: path.join(outDir, `${device.replaceAll(" ", "-")}.png`) });
    } finally {
      await phone.close();
      server.stop();
    }
  });
}

test("without the Fullscreen API the full window stands in: Run, the bar's button and F11 leave and enter it", { skip }, async () => {
  const server = await startServer();
  const browser = await openPage(server.url, {
    beforeLoad: (page) => page.evaluateOnNewDocument(withoutFullscreenApi),
  });
  try {
    const { page } = browser;
    await page.setViewport({ width: 800, height: 400 });
    const fullWindow = () => page.evaluate(() => [document.body.classList.contains("full-window"),
                                                  globalThis.quorvanePage.isFullscreen()]);
    await page.click("#run");  // fullscreen, the form's default
    await waitState(page, /^playing$/);
    assert.deepEqual(await fullWindow(), [true, true]);
    await page.mouse.move(400, 200);
    await page.mouse.move(410, 210);  // the bar shows
    const targets = await page.evaluate(() => globalThis.quorvaneTest.barTargets());
    await page.mouse.click(...centre(targets.fullscreen));
    assert.deepEqual(await fullWindow(), [false, false]);
    await page.keyboard.press("F11");
    assert.deepEqual(await fullWindow(), [true, true]);
    await page.keyboard.press("Escape");  // the piece ends, and so does the full window
    assert.equal(await page.evaluate(() => document.getElementById("settings").hidden), false);
    assert.deepEqual(await fullWindow(), [false, false]);
    assert.equal(await state(page), "");
    const errors = browser.log.filter((l) => /error|exception|not a function/i.test(l));
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    server.stop();
  }
});

test("playing at fit with threads the page reads no pixel back and warns of no blocking wait; the live region follows", { skip }, async () => {
  const server = await startServer();
  const browser = await openPage(server.url, {
    beforeLoad: (page) => page.evaluateOnNewDocument(() => {
      globalThis.pixelsRead = 0;
      const read = WebGL2RenderingContext.prototype.readPixels;
      WebGL2RenderingContext.prototype.readPixels = function (...args) {
        ++globalThis.pixelsRead;
        return read.apply(this, args);
      };
    }),
  });
  try {
    const { page } = browser;
    await page.setViewport({ width: 1280, height: 720 });
    assert.equal(await page.evaluate(() => globalThis.quorvaneModule), "threads");
    await page.click("#mode");  // windowed, at fit
    await page.click("#run");
    await waitState(page, /^playing$/);
    await page.waitForFunction(() => Module._quorvane_demo_time() > 3, { timeout: 60_000 });
    await page.keyboard.press("Space");
    const [, seconds] = /^q u o r v a n e +(\d+\.\d) s/.exec(await page.title());
    assert.equal(await state(page), `paused at ${seconds} s`);
    await page.keyboard.press("Space");
    await waitState(page, /^playing$/);
    await page.keyboard.press("Escape");
    assert.equal(await state(page), "");
    assert.equal(await page.evaluate(() => globalThis.pixelsRead), 0, "pixels read back");
    assert.deepEqual(browser.log.filter((l) => /Blocking on the main thread/.test(l)), []);
    // The canvas is named for a screen reader, and the state is a polite live region.
    assert.deepEqual(await page.evaluate(() => [
      document.getElementById("canvas").getAttribute("aria-label"),
      document.getElementById("state").getAttribute("aria-live")]),
    ["quorvane, the piece's pictures as they play", "polite"]);
  } finally {
    await browser.close();
    server.stop();
  }
});
