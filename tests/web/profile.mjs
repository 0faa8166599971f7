// Where the page's main thread spends a stretch of the piece: Chromium's CPU profile (through
// the DevTools protocol) over the benchmark's frames from FROM to TO seconds, summed by function
// (self time), the heaviest first. A tool, not a test:
//   node profile.mjs FROM TO [FPS] [WxH]
// Function names of the WebAssembly need a build linked with --profiling-funcs; without them
// the module's functions show as wasm-function[N]. QUORVANE_WEB_DIR and QUORVANE_BENCH_PLAIN
// as for bench.mjs.
import { openPage, startPlainServer, startServer } from "./browser.mjs";

const from = Number(process.argv[2] ?? 118);
const to = Number(process.argv[3] ?? 139);
const fps = Number(process.argv[4] || 10);
const [width, height] = (process.argv[5] || "640x480").split("x").map(Number);
const plain = process.env.QUORVANE_BENCH_PLAIN === "1";

const server = await (plain ? startPlainServer() : startServer());
const browser = await openPage(server.url);
const cdp = await browser.page.target().createCDPSession();
await cdp.send("Profiler.enable");
await cdp.send("Profiler.setSamplingInterval", { interval: 100 });
await browser.page.evaluate((w, h) => globalThis.quorvaneTest.benchStart(w, h), width, height);
// Frames before FROM build the state the stretch starts from; only the stretch is sampled.
await browser.page.evaluate((from, fps) => {
  for (let k = 0; k / fps < from; ++k) globalThis.quorvaneTest.benchFrame(k / fps);
}, from, fps);
await cdp.send("Profiler.start");
const frames = await browser.page.evaluate((from, to, fps) => {
  let n = 0;
  for (let k = Math.ceil(from * fps); k / fps < to; ++k, ++n) globalThis.quorvaneTest.benchFrame(k / fps);
  return n;
}, from, to, fps);
const { profile } = await cdp.send("Profiler.stop");
await browser.close();
server.stop();

// Self time per node from the samples and their time deltas.
const self = new Map();
const byId = new Map(profile.nodes.map((n) => [n.id, n]));
profile.samples.forEach((id, i) => self.set(id, (self.get(id) || 0) + (profile.timeDeltas[i] || 0)));
const total = new Map();
let all = 0;
for (const [id, us] of self) {
  const f = byId.get(id).callFrame;
  const name = `${f.functionName || "(anonymous)"} ${f.url ? f.url.split("/").pop() : ""}`.trim();
  total.set(name, (total.get(name) || 0) + us);
  all += us;
}
const idle = ["(idle)", "(program)", "(garbage collector)"];
const busy = [...total].filter(([name]) => !idle.includes(name)).reduce((a, [, us]) => a + us, 0);
console.log(`${plain ? "single-threaded" : "threaded"} module, ${from}-${to} s at ${fps} fps, ` +
            `${frames} frames, ${width}x${height}: ${(busy / 1000 / frames).toFixed(2)} ms a frame ` +
            `busy (${(all / 1000 / frames).toFixed(2)} ms sampled)`);
for (const [name, us] of [...total].sort((a, b) => b[1] - a[1]).slice(0, 40)) {
  console.log(`${(us / 1000 / frames).toFixed(3).padStart(8)} ms/frame ` +
              `${((100 * us) / all).toFixed(1).padStart(5)} %  ${name}`);
}
