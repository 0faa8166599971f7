// Frame cost of the page in headless Chromium per scene, beside the native capture tool's
// `--bench` at the same size and step (a benchmark, not a test):
//   node bench.mjs [FPS] [WxH]
// draw: main-thread time (JavaScript and WebAssembly) of drawing one frame, the GPU process
// left out; frame: the same with the wait for the GPU; upload: vertex and index bytes sent to
// the GPU per frame. QUORVANE_WEB_DIR picks the build to measure; QUORVANE_BENCH_PLAIN=1 serves
// it without the isolation headers, so the page runs its single-threaded module. A frame
// starts at the first 60 Hz tick after the one before is done (GPU included), and between two
// the page casts the next frame's surfaces ahead, as it does when it plays;
// QUORVANE_BENCH_AHEAD=0 draws them back to back, each cast as it is drawn.
import { execFileSync } from "node:child_process";
import { readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { openPage, root, startPlainServer, startServer } from "./browser.mjs";

const fps = Number(process.argv[2] || 10);
const [width, height] = (process.argv[3] || "640x480").split("x").map(Number);
const nativeBuild = process.env.QUORVANE_NATIVE_BUILD || path.join(root, "build");
const end = 141.7;
const budgetMs = 1000 / 60;

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};
const median = (xs) => quantile(xs, 0.5);

const plain = process.env.QUORVANE_BENCH_PLAIN === "1";
const server = await (plain ? startPlainServer() : startServer());
const browser = await openPage(server.url);
const ahead = process.env.QUORVANE_BENCH_AHEAD !== "0";
const web = await browser.page.evaluate(async (fps, end, width, height, ahead, budgetMs) => {
  const test = globalThis.quorvaneTest;
  // Builds without the counters (older ones) report the whole frame only.
  const drawMs = Module._quorvane_bench_draw_ms ? () => Module._quorvane_bench_draw_ms() : null;
  const uploaded = Module._quorvane_uploaded_bytes ? () => Module._quorvane_uploaded_bytes() : () => -1;
  test.benchStart(width, height);
  uploaded();
  const frames = [];
  const t0 = performance.now();
  for (let k = 0; k / fps < end; ++k) {
    const start = performance.now();
    const rows = test.benchFrame(k / fps, ahead ? (k + 1) / fps : -1);
    const frame = performance.now() - start;
    frames.push({ t: k / fps, draw: drawMs ? drawMs() : frame, frame, bytes: uploaded(), rows });
    // As the page between two frames: the browser calls it again at the next 60 Hz tick after
    // this frame is done, and the surfaces' ahead thread casts the next frame meanwhile.
    if (ahead) {
      const tick = t0 + Math.ceil((performance.now() - t0) / budgetMs) * budgetMs;
      await new Promise((r) => setTimeout(r, tick - performance.now()));
    }
  }
  return frames;
}, fps, end, width, height, ahead, budgetMs);
await browser.close();
server.stop();

const csv = path.join(tmpdir(), `quorvane-bench-${process.pid}.csv`);
execFileSync(path.join(nativeBuild, "quorvane-capture"),
             ["-C", nativeBuild, "--bench", "--size", `${width}x${height}`, "--fps", String(fps), "--csv", csv],
             { stdio: ["ignore", "ignore", "inherit"] });
// time,wall_ms,cpu_ms,rows: the native figure is the CPU time.
const native = readFileSync(csv, "utf8").trim().split("\n").slice(1).map((line) => {
  const [t, , cpu, ...rows] = line.split(",");
  return { t: Number(t), ms: Number(cpu), rows: rows.join(" ").trim() };
});
rmSync(csv, { force: true });

const key = (rows) => rows.replace(/\s+/g, " ").trim() || "(none)";
const scenes = new Map();
const scene = (rows) => {
  if (!scenes.has(key(rows))) scenes.set(key(rows), { web: [], native: [] });
  return scenes.get(key(rows));
};
for (const f of web) scene(f.rows).web.push(f);
for (const f of native) scene(f.rows).native.push(f.ms);

const kb = (bytes) => (bytes < 0 ? "n/a" : (bytes / 1024).toFixed(0));
console.log(`${width}x${height}, ${fps} frames a second, ${web.length} frames, ` +
            `${plain ? "single-threaded" : "threaded"} module`);
console.log("scene rows | frames | draw median ms | draw p95 ms | frame median ms | " +
            "upload KB/frame median (max) | native CPU median ms");
for (const [rows, s] of scenes) {
  if (!s.web.length) continue;
  const draw = s.web.map((f) => f.draw), bytes = s.web.map((f) => f.bytes);
  console.log(`${rows} | ${s.web.length} | ${median(draw).toFixed(2)} | ` +
              `${quantile(draw, 0.95).toFixed(2)} | ${median(s.web.map((f) => f.frame)).toFixed(2)} | ` +
              `${kb(median(bytes))} (${kb(Math.max(...bytes))}) | ` +
              `${s.native.length ? median(s.native).toFixed(2) : "-"}`);
}
const draw = web.map((f) => f.draw);
console.log(`whole piece: draw median ${median(draw).toFixed(2)} ms, p95 ${quantile(draw, 0.95).toFixed(2)} ms, ` +
            `${draw.filter((ms) => ms > budgetMs).length} of ${draw.length} frames over ${budgetMs.toFixed(1)} ms`);
