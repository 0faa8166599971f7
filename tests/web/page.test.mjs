// The page around the piece in headless Chromium: loading with a progress bar, the form on a
// phone and on a large screen, and every way the piece ends leaving the form usable.
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { PNG } from "pngjs";
import { openPage, pageSession, root, webDir } from "./browser.mjs";

const nativeBuild = process.env.QUORVANE_NATIVE_BUILD || path.join(root, "build");
const outDir = path.join(nativeBuild, "web-frames");
const version = /project\(quorvane VERSION ([0-9.]+)/.exec(
  readFileSync(path.join(root, "CMakeLists.txt"), "utf8"))[1];

const session = pageSession(outDir);
const { skip } = session;

const visible = (page, id) => page.evaluate((id) => !document.getElementById(id).hidden, id);

// Run starts the piece (the title shows the time once paused), and Esc ends it again.
async function assertPlays(page, how) {
  if (how === "click") await page.click("#run");
  else await page.keyboard.press("Enter");
  assert.equal(await visible(page, "settings"), false, `${how} starts the piece`);
  await page.keyboard.press("Space");
  assert.match(await page.title(), /^q u o r v a n e +\d+\.\d s/, `${how}: the piece runs`);
  await page.keyboard.press("Escape");
  assert.equal(await visible(page, "settings"), true, "Esc ends the piece");
  await page.waitForFunction(() => document.getElementById("status-text").textContent === "");
}

for (const [width, height] of [[393, 851], [851, 393], [1920, 1080]]) {
  test(`the form at ${width} x ${height}: whole labels, nothing overlaps, inside the page`, { skip }, async () => {
    const { page } = session.browser;
    await page.setViewport({ width, height });
    const layout = await page.evaluate(() => {
      const ids = ["run", "close", "resolution", "depth", "mode", "delay", "loop-choice", "status", "version"];
      const boxes = ids.map((id) => {
        const e = document.getElementById(id);
        const r = e.getBoundingClientRect();
        return { id, scroll: e.scrollWidth, client: e.clientWidth, r: [r.left, r.top, r.right, r.bottom] };
      });
      const f = document.getElementById("settings").getBoundingClientRect();
      return { boxes, form: [f.left, f.top, f.right, f.bottom],
               fontSize: parseFloat(getComputedStyle(document.getElementById("settings")).fontSize) };
    });
    for (const b of layout.boxes) {
      assert.ok(b.scroll <= b.client, `${b.id} is clipped: ${b.scroll} > ${b.client}`);
    }
    for (let i = 0; i < layout.boxes.length; ++i) {
      for (let j = i + 1; j < layout.boxes.length; ++j) {
        const [a, b] = [layout.boxes[i].r, layout.boxes[j].r];
        const overlap = a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
        assert.ok(!overlap, `${layout.boxes[i].id} overlaps ${layout.boxes[j].id}`);
      }
    }
    const [l, t, r, b] = layout.form;
    assert.ok(l >= 0 && t >= 0 && r <= width && b <= height, `the form ${layout.form} fits`);
    // It grows with the page: on a large screen its type is larger than the dialog's 12 px.
    if (width >= 1920) assert.ok(layout.fontSize > 16, `type size ${layout.fontSize}`);
    await page.screenshot({ path: path.join(outDir, `form-${width}x${height}.png`) });
  });
}

test("make web's folder holds only what the page loads, so a host can serve all of it", { skip }, () => {
  const names = new Set(readdirSync(webDir));
  for (const entry of readdirSync(webDir, { withFileTypes: true })) {
    assert.ok(entry.isFile(), `${entry.name} in ${webDir} is not a file of the page`);
    const [, file, compressed] = /^(.*?)(\.br|\.gz)?$/.exec(entry.name);
    if (compressed) assert.ok(names.has(file), `${entry.name} is the copy of no file`);
    else assert.ok(names.has(`${file}.br`) && names.has(`${file}.gz`), `${file} has no .br and .gz`);
    assert.match(file, /^(index\.html|quorvane[\w.-]*\.(js|wasm|data|webmanifest|png)|\w+\.rad)$/);
  }
});

test("the page's label shows the project's version", { skip }, async () => {
  const text = await session.browser.page.evaluate(() => document.getElementById("version").textContent);
  assert.equal(text, `version ${version}`);
});

test("fit is the default and draws the band at the canvas's device pixels", { skip }, async () => {
  await session.browser.reload();
  const { page } = session.browser;
  await page.setViewport({ width: 800, height: 400, deviceScaleFactor: 2 });
  assert.equal(await page.evaluate(() => document.getElementById("resolution").value), "fit");
  await page.click("#mode");
  await page.click("#run");
  await page.waitForFunction(() => document.getElementById("canvas").width === 1600);
  assert.equal(await page.evaluate(() => document.getElementById("canvas").height), 800);
  await page.keyboard.press("Escape");
  await page.setViewport({ width: 800, height: 600, deviceScaleFactor: 1 });
});

test("a slow download shows a progress bar with megabytes, then Run is offered", { skip }, async () => {
  const slow = await openPage(session.server.url, {
    ready: false,
    async beforeLoad(page) {
      const cdp = await page.createCDPSession();
      await cdp.send("Network.enable");
      // 10 Mbit/s, as a viewer on a slow line.
      await cdp.send("Network.emulateNetworkConditions", {
        offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 1e6 / 8,
      });
    },
  });
  try {
    const { page } = slow;
    await page.waitForFunction(() => {
      const p = document.getElementById("progress");
      return !p.hidden && p.value > 0.1 && p.value < 0.9;
    }, { timeout: 60_000, polling: 50 });
    const state = await page.evaluate(() => ({
      text: document.getElementById("status-text").textContent,
      run: document.getElementById("run").disabled,
      box: document.getElementById("progress").getBoundingClientRect().toJSON(),
    }));
    assert.match(state.text, /^\d+\.\d \/ \d+\.\d MB$/);
    assert.equal(state.run, true, "Run waits for the piece");
    const file = path.join(outDir, "loading.png");
    const shot = await page.screenshot({ path: file });
    // The bar is drawn: its box holds more than the form's background.
    const png = PNG.sync.read(shot);
    const colours = new Set();
    for (let y = Math.ceil(state.box.top); y < Math.floor(state.box.bottom); ++y) {
      for (let x = Math.ceil(state.box.left); x < Math.floor(state.box.right); ++x) {
        const i = (y * png.width + x) * 4;
        colours.add((png.data[i] << 16) | (png.data[i + 1] << 8) | png.data[i + 2]);
      }
    }
    assert.ok(colours.size > 1, `the progress bar shows in ${file}`);
    await slow.ready();
    assert.equal(await page.evaluate(() => document.getElementById("run").disabled), false);
  } finally {
    await slow.close();
  }
});

test("after Esc, Esc the form answers: Run starts, Enter restarts", { skip }, async () => {
  await session.browser.reload();
  const { page } = session.browser;
  await page.click("#mode");
  await page.click("#run");
  await page.keyboard.press("Escape");  // ends the piece
  await page.keyboard.press("Escape");  // the form's Close
  assert.equal(await visible(page, "message"), false, "no error for the viewer");
  assert.equal(await visible(page, "closed"), true);
  await page.keyboard.press("Enter");
  assert.equal(await visible(page, "settings"), true, "Enter brings the form back");
  await assertPlays(page, "click");
  await assertPlays(page, "Enter");
});

test("after Close a click brings the form back and it runs", { skip }, async () => {
  await session.browser.reload();
  const { page } = session.browser;
  await page.click("#mode");
  await page.click("#close");
  assert.equal(await visible(page, "settings"), false);
  assert.equal(await visible(page, "message"), false, "no error for the viewer");
  await page.mouse.click(10, 10);
  assert.equal(await visible(page, "settings"), true);
  assert.equal(await page.evaluate(() => document.activeElement?.id), "run");
  await assertPlays(page, "Enter");
  await assertPlays(page, "click");
});

test("after a fullscreen run ends the focus is on Run: Enter restarts", { skip }, async () => {
  await session.browser.reload();
  const { page } = session.browser;
  await page.click("#run");  // fullscreen, the form's default
  assert.equal(await visible(page, "settings"), false);
  // The stage goes fullscreen a little after the click; ending before it has would leave it
  // to go fullscreen over the form afterwards (a busy machine, other pages loading).
  await page.waitForFunction(() => document.fullscreenElement?.id === "stage", { timeout: 5000 })
    .catch(() => {});
  await page.evaluate(() => Module._quorvane_end());  // as the piece's end does
  await page.waitForFunction(() => document.fullscreenElement === null);
  // The form lies outside the fullscreen stage, where nothing takes the focus: Run takes it
  // on the fullscreen change, which Chromium sends a frame after fullscreenElement is null.
  await page.waitForFunction(() => document.activeElement?.id === "run", { timeout: 5000 })
    .catch(() => {});
  assert.equal(await page.evaluate(() => document.activeElement?.id), "run");
  await page.waitForFunction(() => document.getElementById("status-text").textContent === "");
  await page.keyboard.press("Enter");
  assert.equal(await visible(page, "settings"), false, "Enter restarts the piece");
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => document.fullscreenElement === null);
  await page.click("#mode");
  await assertPlays(page, "click");
});

// Geometry stays on the GPU: the meshes go up while the page prepares and are not sent again,
// not even by a scene's first frame; the trails' ribbons go up in their own compact vertices,
// indexed, and so do the surfaces' quads (119.6 s and 119.7 s: the ring cluster's largest
// frames).
test("the mesh, the trails and the surfaces upload under 1 MB a frame", { skip }, async () => {
  await session.browser.reload();
  const bytes = await session.browser.page.evaluate(() => {
    const test = globalThis.quorvaneTest;
    test.benchStart(640, 480);
    const perFrame = [];
    for (const t of [36.0, 36.1, 36.2, 37.0, 62.0, 62.1, 63.0, 63.1, 119.6, 119.7]) {
      test.uploadedBytes();
      test.benchFrame(t);
      perFrame.push(test.uploadedBytes());
    }
    return perFrame;
  });
  console.log(`uploaded bytes per frame: ${bytes.join(" ")}`);
  for (const [i, b] of bytes.entries()) assert.ok(b < 1 << 20, `frame ${i}: ${b} bytes uploaded`);
});
