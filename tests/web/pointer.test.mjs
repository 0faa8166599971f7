// The page's pointer and touch controls in headless Chromium, on an emulated phone (Pixel 5,
// held sideways) and with a mouse: taps show the controls, then pause and resume; a drag on
// the seek bar seeks to the time under the finger; the bar's exit brings the form back.
import assert from "node:assert/strict";
import { test } from "node:test";
import { PNG } from "pngjs";
import { KnownDevices } from "puppeteer-core";
import { pageSession } from "./browser.mjs";

const session = pageSession();
const { skip } = session;
const end = 141.7;

const titleTime = async (page) => {
  // The browser's document.title folds runs of spaces into one.
  const m = (await page.title()).match(/^q u o r v a n e +(\d+\.\d) s/);
  return m ? Number(m[1]) : null;
};

const waitForTitle = async (page, wanted = () => true) => {
  for (let i = 0; i < 100; ++i) {
    const t = await titleTime(page);
    if (t !== null && wanted(t)) return t;
    await new Promise((r) => setTimeout(r, 100));
  }
  return null;
};

// The control bar in CSS pixels, by the player's layout rule: 48 px high along the bottom of
// the 2:1 band; play/pause and mute at the left, 48 px each, then the volume slider (80 px) and
// the time (132 px) when the band is 560 px or wider, the seek bar, and at the right the
// overlay, fullscreen and exit buttons, 48 px each.
async function barLayout(page) {
  const { width, height, left, top } = await page.evaluate(() => {
    const r = document.getElementById("canvas").getBoundingClientRect();
    return { width: r.width, height: r.height, left: r.left, top: r.top };
  });
  const bandWidth = Math.min(width, 2 * height), bandHeight = bandWidth / 2;
  const band = { x: left + (width - bandWidth) / 2, y: top + (height - bandHeight) / 2 };
  const y = band.y + bandHeight - 24;
  const wide = bandWidth >= 560;
  const seekLeft = band.x + 2 * 48 + (wide ? 80 + 132 : 0);
  const seekRight = band.x + bandWidth - 3 * 48;
  const track = { x: seekLeft + 12, width: seekRight - seekLeft - 24 };
  return {
    y,
    picture: { x: band.x + bandWidth / 2, y: band.y + bandHeight / 3 },
    playPause: { x: band.x + 24, y },
    // Inert: a tap there only keeps the controls showing.
    time: { x: band.x + 2 * 48 + (wide ? 80 + 66 : 0), y },
    exit: { x: band.x + bandWidth - 24, y },
    xAt: (t) => track.x + (t / end) * track.width,
  };
}

async function startWindowed(page) {
  // A fixed size: "fit" would draw at the phone's device pixels, far slower in software.
  await page.select("#resolution", "640x480");
  await page.click("#mode");  // windowed: headless has no fullscreen to give
  await page.click("#run");
  assert.equal(await page.evaluate(() => document.getElementById("settings").hidden), true);
}

test("on a phone a tap shows the controls, then taps pause and resume and a drag on the bar seeks", { skip }, async () => {
  await session.browser.reload();
  const { page } = session.browser;
  await page.emulate(KnownDevices["Pixel 5 landscape"]);
  await session.browser.ready();  // a touch screen: puppeteer loads the page again
  await startWindowed(page);
  const bar = await barLayout(page);

  await page.touchscreen.tap(bar.picture.x, bar.picture.y);
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await titleTime(page), null, "the first tap only shows the controls");
  // The controls fade 2 s after the last touch: on a slow machine each tap that needs them
  // showing comes right after a tap on the bar's time, which does nothing else.
  const tapShown = async (target) => {
    await page.touchscreen.tap(bar.time.x, bar.time.y);
    await page.touchscreen.tap(target.x, target.y);
  };
  await tapShown(bar.picture);
  const paused = await waitForTitle(page);
  assert.notEqual(paused, null, "the second tap pauses");
  await new Promise((r) => setTimeout(r, 800));
  assert.equal(await titleTime(page), paused);

  await page.touchscreen.tap(bar.time.x, bar.time.y);
  await page.touchscreen.touchStart(bar.xAt(20), bar.y);
  await page.touchscreen.touchMove(bar.xAt(60), bar.y - 10);
  await page.touchscreen.touchMove(bar.xAt(100), bar.y - 40);
  await page.touchscreen.touchEnd();
  const sought = await waitForTitle(page, (t) => t !== paused);
  assert.ok(Math.abs(sought - 100) <= 0.5, `a drag to 100 s sought to ${sought} s`);
  await new Promise((r) => setTimeout(r, 800));
  assert.equal(await titleTime(page), sought, "still paused after the seek");

  await tapShown(bar.playPause);
  assert.ok(await waitForTitle(page, (t) => t > sought + 0.3), "the play button resumes");

  // Each target is at least 44 CSS px high: the bar's centre line is 24 px above its foot.
  await tapShown(bar.exit);
  assert.equal(await page.evaluate(() => document.getElementById("settings").hidden), false);
});

test("with a mouse a click pauses, a click on the bar seeks there and the wheel seeks 5 s", { skip }, async () => {
  const { page } = session.browser;
  // Leaving the phone's touch screen makes puppeteer load the page again: before the reload
  // that waits for the piece, never during the clicks on the form.
  await page.setViewport({ width: 800, height: 400 });
  await session.browser.reload();
  await startWindowed(page);
  const bar = await barLayout(page);
  await page.mouse.move(bar.picture.x, bar.picture.y);
  await page.mouse.click(bar.picture.x, bar.picture.y);
  const paused = await waitForTitle(page);
  assert.notEqual(paused, null, "a click pauses");

  await page.mouse.move(bar.xAt(63), bar.y);
  await page.mouse.click(bar.xAt(63), bar.y);
  const sought = await waitForTitle(page, (t) => t !== paused);
  assert.ok(Math.abs(sought - 63) <= 0.5, `a click at 63 s sought to ${sought} s`);

  await page.mouse.wheel({ deltaY: -100 });
  const wheeled = await waitForTitle(page, (t) => t !== sought);
  assert.ok(Math.abs(wheeled - (sought + 5)) <= 0.11, `the wheel went from ${sought} to ${wheeled}`);

  // The overlay over the paused picture (its text at the band's top left), then the picture
  // as it was; the pointer off the seek bar, whose preview of the moment under it would fade
  // with the bar.
  await page.mouse.move(bar.picture.x, bar.picture.y);
  const clip = { x: bar.picture.x - 400, y: bar.y - 180, width: 400, height: 60 };
  const shot = async () => {
    await new Promise((r) => setTimeout(r, 500));
    return PNG.sync.read(await page.screenshot({ clip })).data;
  };
  const changed = (a, b) => {
    let n = 0;
    for (let i = 0; i < a.length; i += 4) n += a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2];
    return n / (a.length / 4);
  };
  const before = await shot();
  await page.keyboard.press("KeyI");
  const overlay = await shot();
  await page.keyboard.press("KeyI");
  const after = await shot();
  assert.ok(changed(before, overlay) > 0.2, `the overlay changed ${changed(before, overlay)} of the text area`);
  assert.equal(changed(before, after), 0, "the picture is as it was without the overlay");
  await page.keyboard.press("Escape");
  assert.equal(await page.evaluate(() => document.getElementById("settings").hidden), false);
});
