// Starts `tools/web/serve.py` (or a plain static server) on a free port and Debian's Chromium
// headless against it.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
export const webDir = process.env.QUORVANE_WEB_DIR || path.join(root, "build-web");

// Flags that work on a machine without a GPU or network: SwiftShader draws WebGL. Chromium's
// sandbox stays on but for root, under which it cannot start.
const chromiumFlags = [
  "--headless", "--disable-gpu", "--enable-unsafe-swiftshader",
  "--use-angle=swiftshader", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  "--autoplay-policy=no-user-gesture-required",
  ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
];

// `port` 0 picks a free one.
export function startServer(folder = webDir, port = 0) {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", [path.join(root, "tools/web/serve.py"), folder, "--port", String(port)],
                         { stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    server.stdout.on("data", (chunk) => {
      out += chunk;
      const m = out.match(/at (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (m) resolve({ url: m[1], stop: () => server.kill() });
    });
    server.on("exit", (code) => reject(new Error(`serve.py ended (${code}): ${out}`)));
  });
}

// Python's own static server, as most hosts serve: no cross-origin isolation headers.
export function startPlainServer(folder = webDir) {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1", "0"],
                         { cwd: folder, stdio: ["ignore", "pipe", "ignore"] });
    let out = "";
    server.stdout.on("data", (chunk) => {
      out += chunk;
      const m = out.match(/port (\d+)/);
      if (m) resolve({ url: `http://127.0.0.1:${m[1]}/`, stop: () => server.kill() });
    });
    server.on("exit", (code) => reject(new Error(`http.server ended (${code}): ${out}`)));
  });
}

// Chromium with a profile of its own, which close() removes again.
export async function launch() {
  const profile = mkdtempSync(path.join(tmpdir(), "quorvane-chromium-"));
  const browser = await puppeteer.launch({
    executablePath: chromium, headless: true, args: chromiumFlags, userDataDir: profile,
    protocolTimeout: 600_000,
  });
  return {
    browser,
    async close() { await browser.close(); rmSync(profile, { recursive: true, force: true }); },
  };
}

// beforeLoad(page) runs before the navigation (viewport, network conditions); ready: false
// returns as soon as the page has loaded, before the piece is ready.
export async function openPage(url, { beforeLoad, ready: waitReady = true } = {}) {
  const { browser, close } = await launch();
  const page = await browser.newPage();
  const log = [];
  page.on("console", (m) => log.push(m.text()));
  page.on("pageerror", (e) => log.push(String(e)));
  const ready = () => page.waitForFunction(() => globalThis.quorvaneReady === true,
                                           { timeout: 300_000 });
  await beforeLoad?.(page);
  const started = Date.now();
  await page.goto(url, { waitUntil: "load" });
  if (waitReady) await ready();
  const loadMs = Date.now() - started;
  return {
    browser, page, log, loadMs,
    ready,
    async reload() { await page.reload({ waitUntil: "load" }); await ready(); },
    close,
  };
}

export const haveBrowserSetup = () =>
  existsSync(chromium) && existsSync(path.join(webDir, "index.html")) &&
  existsSync(path.join(webDir, "quorvane.wasm"));

// One page for a test file: before() makes `outDir` (when given), starts serve.py and opens the
// page (with openPage's `beforeLoad`, when given), after() closes both. The session holds them
// once before() has run; `skip` is why the file's tests cannot run here (false when they can).
export function pageSession(outDir, { beforeLoad } = {}) {
  const session = { skip: haveBrowserSetup() ? false : "needs chromium and make web" };
  before(async () => {
    if (session.skip) return;
    if (outDir) mkdirSync(outDir, { recursive: true });
    session.server = await startServer();
    session.browser = await openPage(session.server.url, { beforeLoad });
  });
  after(async () => {
    await session.browser?.close();
    session.server?.stop();
  });
  return session;
}
