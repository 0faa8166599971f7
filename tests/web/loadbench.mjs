// How soon the page offers Run on a slow line (a benchmark, not a test): 10 Mbit/s down, 40 ms
// latency, a new visitor (empty cache), from serve.py and from a plain static host.
//   node loadbench.mjs [RUNS]
// prints, per server, the median time from the navigation to Run offered and the bytes that
// crossed the line by then. QUORVANE_WEB_DIR picks the build to measure.
import { openPage, startPlainServer, startServer } from "./browser.mjs";

const runs = Number(process.argv[2] || 3);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

for (const [name, start] of [["serve.py", startServer], ["plain host", startPlainServer]]) {
  const server = await start();
  const times = [], sizes = [];
  try {
    for (let i = 0; i < runs; ++i) {
      let bytes = 0;
      const page = await openPage(server.url, {
        async beforeLoad(p) {
          const cdp = await p.createCDPSession();
          await cdp.send("Network.enable");
          await cdp.send("Network.emulateNetworkConditions", {
            offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 1e6 / 8,
          });
          cdp.on("Network.loadingFinished", (e) => { bytes += e.encodedDataLength; });
        },
      });
      times.push(page.loadMs);
      sizes.push(bytes);
      await page.close();
    }
  } finally {
    server.stop();
  }
  console.log(`${name}: Run offered after ${median(times)} ms (runs ${times.join(", ")}), ` +
              `${(median(sizes) / 1e6).toFixed(2)} MB sent`);
}
