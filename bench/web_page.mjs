// The web page in headless Chromium (puppeteer-core from tests/web): the first picture after the page
// starts loading, the CPU the page takes while the demo waits for a click, and the time of a game opened
// in the page (a folder given as argv). Prints one JSON object.
//   node bench/web_page.mjs WEB_DIR SMALL_GAME BIG_GAME
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import process from "node:process";
import { createRequire } from "node:module";

const here = path.dirname(new URL(import.meta.url).pathname);
const require = createRequire(path.join(here, "../tests/web/package.json"));
const puppeteer = require("puppeteer-core");
const [web, smallGame, bigGame] = process.argv.slice(2);
const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
const server = http.createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname).slice(1) || "index.html";
  const file = path.join(web, name);
  if (path.relative(web, file).startsWith("..")) return response.writeHead(403).end();
  fs.readFile(file, (error, data) => {
    if (error) return response.writeHead(404).end();
    response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    response.end(data);
  });
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const base = `http://127.0.0.1:${server.address().port}/`;
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "tavro-bench-"));
const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: process.env.TAVRO_CHROMIUM || "chromium", args, headless: true });
const result = {};
try {
  // The first picture, from the navigation's start, the best of three fresh loads.
  let first = Infinity;
  for (let i = 0; i < 3; i++) {
    const page = await browser.newPage();
    await page.setCacheEnabled(false);
    await page.goto(base + "index.html");
    await page.waitForFunction("window.tavroFirstPicture !== undefined", { timeout: 30000 });
    first = Math.min(first, await page.evaluate(() => window.tavroFirstPicture));
    if (i === 2) {
      // The title waits for a click once its text is out; the page's CPU over five seconds then.
      await new Promise((r) => setTimeout(r, 6000));
      const a = await page.metrics();
      await new Promise((r) => setTimeout(r, 5000));
      const b = await page.metrics();
      result.idleCpuPercent = ((b.TaskDuration - a.TaskDuration) / (b.Timestamp - a.Timestamp)) * 100;
    }
    await page.close();
  }
  result.firstPictureMs = first;
  // A game opened in the page runs to its end: the time from the demo's close to the game's own.
  const runGame = async (folder) => {
    const page = await browser.newPage();
    await page.goto(base + "index.html");
    await page.waitForFunction("window.Module && Module.calledRun", { timeout: 30000 });
    await (await page.$("#open")).uploadFile(folder);
    // The demo's run ends first, then the opened game's.
    await page.waitForFunction("(window.tavroRuns || []).length >= 2", { timeout: 600000, polling: 50 });
    const runs = await page.evaluate(() => window.tavroRuns);
    await page.close();
    return runs[1].at - runs[0].at;
  };
  let small = Infinity;
  let big = Infinity;
  for (let i = 0; i < 3; i++) {
    small = Math.min(small, await runGame(smallGame));
    big = Math.min(big, await runGame(bigGame));
  }
  result.loopMs = big - small;
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
console.log(JSON.stringify(result));
