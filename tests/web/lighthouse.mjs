// Lighthouse on the page in the browser tests' Chromium, its mobile preset (the default), and
// Chromium's own installability check (a measure, not a test: its scores follow the machine):
//   node lighthouse.mjs [--plain] [--desktop]
// prints each category's score and the installability errors (none: installable), and exits
// 1 when performance is under 90, another category under 100 or the page is not installable.
// --plain serves the build as a host without the isolation headers; QUORVANE_WEB_DIR picks the
// build. The full report goes to build/web-frames/lighthouse.json.
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import lighthouse from "lighthouse";
import { launch, root, startPlainServer, startServer } from "./browser.mjs";

const plain = process.argv.includes("--plain");
const desktop = process.argv.includes("--desktop");
const outDir = path.join(process.env.QUORVANE_NATIVE_BUILD || path.join(root, "build"), "web-frames");

const server = await (plain ? startPlainServer() : startServer());
const { browser, close } = await launch();
let failed = false;
try {
  const port = Number(new URL(browser.wsEndpoint()).port);
  const result = await lighthouse(server.url, { port, output: "json", logLevel: "error" },
    desktop ? (await import("lighthouse/core/config/desktop-config.js")).default : undefined);
  mkdirSync(outDir, { recursive: true });
  writeFileSync(path.join(outDir, "lighthouse.json"), result.report);
  const { categories, audits } = result.lhr;
  for (const [id, category] of Object.entries(categories)) {
    const score = Math.round(category.score * 100);
    const wanted = id === "performance" ? 90 : 100;
    failed ||= score < wanted;
    console.log(`${category.title}: ${score}${score < wanted ? ` (under ${wanted})` : ""}`);
    if (score < 100) {
      for (const ref of category.auditRefs) {
        const audit = audits[ref.id];
        if (ref.weight > 0 && audit.score !== null && audit.score < 1) {
          console.log(`  ${audit.id}: ${audit.displayValue ?? audit.score} ${audit.title}`);
        }
      }
    }
  }
  // The installability Chromium itself checks (Lighthouse 12 no longer has an audit of it).
  const page = await browser.newPage();
  await page.goto(server.url, { waitUntil: "load" });
  const cdp = await page.createCDPSession();
  const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
  const errors = installabilityErrors.map((e) => e.errorId);
  failed ||= errors.length > 0;
  console.log(`installable: ${errors.length ? errors.join(", ") : "yes"}`);
} finally {
  await close();
  server.stop();
}
process.exit(failed ? 1 : 0);
