// Frame times of the page in headless Chromium per scene, beside the native capture tool's
// `--bench` at the same size and step (not a test: `node bench.mjs [FPS] [WxH]`).
import { execFileSync } from "node:child_process";
import { readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { openPage, root, startServer } from "./browser.mjs";

const fps = Number(process.argv[2] || 10);
const [width, height] = (process.argv[3] || "640x480").split("x").map(Number);
const nativeBuild = process.env.QUORVANE_NATIVE_BUILD || path.join(root, "build");
const end = 141.7;

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

const server = await startServer();
const browser = await openPage(server.url);
const web = await browser.page.evaluate((fps, end, width, height) => {
  globalThis.quorvaneTest.benchStart(width, height);
  const frames = [];
  for (let k = 0; k / fps < end; ++k) {
    const start = performance.now();
    const rows = globalThis.quorvaneTest.benchFrame(k / fps);
    frames.push([k / fps, performance.now() - start, rows]);
  }
  return frames;
}, fps, end, width, height);
await browser.close();
server.stop();

const csv = path.join(tmpdir(), `quorvane-bench-${process.pid}.csv`);
execFileSync(path.join(nativeBuild, "quorvane-capture"),
             ["-C", nativeBuild, "--bench", "--size", `${width}x${height}`, "--fps", String(fps), "--csv", csv],
             { stdio: ["ignore", "ignore", "inherit"] });
const native = readFileSync(csv, "utf8").trim().split("\n").slice(1).map((line) => {
  const [t, ms, ...rows] = line.split(",");
  return [Number(t), Number(ms), rows.join(" ").trim()];
});
rmSync(csv, { force: true });

const scenes = new Map();
const add = (frames, which) => {
  for (const [, ms, rows] of frames) {
    const key = rows.replace(/\s+/g, " ").trim() || "(none)";
    if (!scenes.has(key)) scenes.set(key, { web: [], native: [] });
    scenes.get(key)[which].push(ms);
  }
};
add(web, "web");
add(native, "native");
console.log(`scene rows | frames | web median ms (fps) | native median ms (fps) | web/native`);
for (const [rows, s] of scenes) {
  if (!s.web.length || !s.native.length) continue;
  const w = median(s.web), n = median(s.native);
  console.log(`${rows} | ${s.web.length} | ${w.toFixed(1)} (${(1000 / w).toFixed(0)}) | ` +
              `${n.toFixed(1)} (${(1000 / n).toFixed(0)}) | ${(w / n).toFixed(2)}`);
}
const total = (xs) => xs.reduce((a, b) => a + b, 0);
const wAll = total(web.map((f) => f[1])), nAll = total(native.map((f) => f[1]));
console.log(`all | ${web.length} | ${(wAll / web.length).toFixed(1)} mean | ${(nAll / native.length).toFixed(1)} mean | ${(wAll / nAll).toFixed(2)}`);
