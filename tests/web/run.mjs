// The web page in a real browser: Debian's chromium, headless, driven by puppeteer-core. The page is
// served from a sub-folder whose name has a space, as a player's own server may put it; the desktop
// engine runs the same moments headless beside it, and the page must show and trace what it shows.
//   node run.mjs --build DIR --web DIR [--source DIR]
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import process from "node:process";
import puppeteer from "puppeteer-core";

function argument(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}
const here = path.dirname(new URL(import.meta.url).pathname);
const source = path.resolve(argument("--source", path.join(here, "../..")));
const build = path.resolve(argument("--build", path.join(source, "build")));
const web = path.resolve(argument("--web", path.join(build, "web")));
const timeline = path.join(source, "games/demo/demo.input");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "tavro-web-"));
const prefix = "/my games/tavro/";

// ---- A static server on this machine only ----
const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".txt": "text/plain" };
const extra = new Map();  // page-relative name -> file
const replaced = new Map();  // page-relative name -> the bytes served in place of the file
function serve(request, response) {
  let name;
  try {
    name = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
  } catch {
    response.writeHead(400).end();
    return;
  }
  if (!name.startsWith(prefix)) {
    response.writeHead(404).end();
    return;
  }
  const relative = name.slice(prefix.length) || "index.html";
  if (replaced.has(relative)) {
    response.writeHead(200, { "Content-Type": "application/octet-stream" });
    response.end(replaced.get(relative));
    return;
  }
  let file = extra.get(relative);
  if (!file) {
    file = path.join(web, relative);
    if (path.relative(web, file).startsWith("..")) {
      response.writeHead(403).end();
      return;
    }
  }
  fs.readFile(file, (error, data) => {
    if (error) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    response.end(data);
  });
}

// ---- The desktop's side ----
// A fresh copy of the demo's folder and configuration for each run, as a fresh page has.
function desktopRun(game, untilMs, damage, input = timeline) {
  const dir = fs.mkdtempSync(path.join(work, "desk-"));
  fs.cpSync(path.join(build, "games/demo"), path.join(dir, "game"), { recursive: true, filter: (f) => !f.includes("/shots") });
  if (damage) fs.writeFileSync(path.join(dir, "game", damage.file), damage.bytes);
  fs.mkdirSync(path.join(dir, "game/shots"), { recursive: true });
  fs.mkdirSync(path.join(dir, "win"));
  fs.copyFileSync(path.join(dir, "game", "win-" + game, "VELE.INI"), path.join(dir, "win/VELE.INI"));
  const dump = path.join(dir, "screen.bmp");
  const trace = path.join(dir, "trace.jsonl");
  const args = ["--headless", "--windir", path.join(dir, "win"), "--input", input, "--dump-screen", dump, "--trace", trace];
  if (untilMs !== undefined) args.push("--until", String(untilMs));
  // The player's layer keeps its states in a data folder of the run's own, as the page keeps them in its memory.
  const env = { ...process.env, XDG_DATA_HOME: path.join(dir, "data") };
  const run = spawnSync(path.join(build, "tavro"), args, { cwd: path.join(dir, "game"), encoding: "utf8", env });
  return {
    exitCode: run.status,
    stderr: run.stderr,
    data: path.join(dir, "data"),
    ...readBmp(fs.readFileSync(dump)),
    trace: fs.readFileSync(trace, "utf8").split("\n").filter((l) => l).map((l) => JSON.parse(l)),
  };
}

// An 8-bit BMP (bottom row first, rows padded to 4 bytes) as top-down 0xRRGGBB values.
function readBmp(bytes) {
  const offset = bytes.readUInt32LE(10);
  const width = bytes.readInt32LE(18);
  const height = bytes.readInt32LE(22);
  const colours = [];
  for (let i = 0; i < 256; i++) {
    const at = 54 + 4 * i;
    colours.push(bytes[at + 2] << 16 | bytes[at + 1] << 8 | bytes[at]);
  }
  const stride = (width + 3) & ~3;
  const rgb = new Array(width * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) rgb[y * width + x] = colours[bytes[offset + (height - 1 - y) * stride + x]];
  }
  return { width, height, rgb };
}

// ---- The page's side ----
async function pageRun(browser, base, query) {
  const page = await browser.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(e.message));
  await page.goto(base + "index.html?" + query);
  await page.waitForFunction("window.tavroResult !== undefined", { timeout: 120000, polling: 100 });
  const result = await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = [];
    for (let i = 0; i < data.length; i += 4) rgb.push(data[i] << 16 | data[i + 1] << 8 | data[i + 2]);
    return { result: window.tavroResult, trace: window.tavroTrace, width: canvas.width, height: canvas.height, rgb };
  });
  await page.close();
  return { ...result, problems };
}

let failures = 0;
function check(ok, what, detail = "") {
  console.log((ok ? "ok   " : "FAIL ") + what + (ok || !detail ? "" : ": " + detail));
  if (!ok) failures++;
}

function comparePictures(what, desk, page) {
  if (desk.width !== page.width || desk.height !== page.height) {
    check(false, what, `the canvas is ${page.width}x${page.height}, the desktop's picture ${desk.width}x${desk.height}`);
    return;
  }
  let differ = 0;
  let first = -1;
  for (let i = 0; i < desk.rgb.length; i++) {
    if (desk.rgb[i] !== page.rgb[i]) {
      if (first < 0) first = i;
      differ++;
    }
  }
  check(differ === 0, what, `${differ} pixels differ, the first at (${first % desk.width}, ${Math.floor(first / desk.width)})`);
}

// The sound and box events, as the engine sent them.
const shared = new Set(["msgbox", "mci", "wave", "volume", "exit", "window"]);
const sharedEvents = (trace) => trace.filter((e) => shared.has(e.ev)).map((e) => JSON.stringify(e));

function browserPath() {
  if (process.env.TAVRO_CHROMIUM) return process.env.TAVRO_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(":")) {
    const file = path.join(dir, "chromium");
    if (fs.existsSync(file)) return file;
  }
  return "/usr/bin/chromium";
}

const server = http.createServer(serve);
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
extra.set("tests/demo.input", timeline);
const base = `http://127.0.0.1:${server.address().port}${encodeURI(prefix)}`;
const flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--user-data-dir=" + fs.mkdtempSync(path.join(work, "profile-"))];
if (process.getuid && process.getuid() === 0) flags.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: browserPath(), args: flags, headless: true });
try {
  // The recorded playthrough to its ending, in each language.
  for (const game of ["VELE", "VELJ"]) {
    const desk = desktopRun(game);
    const page = await pageRun(browser, base, `game=${game}&input=tests/demo.input&virtual=1&trace=1`);
    check(page.problems.length === 0, `${game}: the page runs without script errors`, page.problems.join("; "));
    check(page.result.exitCode === desk.exitCode, `${game}: the playthrough ends as on the desktop`,
      `exit code ${page.result.exitCode}, the desktop's ${desk.exitCode}`);
    comparePictures(`${game}: the ending's picture equals the desktop's`, desk, page);
    const a = sharedEvents(desk.trace);
    const b = sharedEvents(page.trace || []);
    const at = a.findIndex((line, i) => line !== b[i]);
    check(at < 0 && a.length === b.length, `${game}: the sound and box events equal the desktop's`,
      at < 0 ? `${b.length} events, the desktop ${a.length}` : `event ${at}: ${b[at]} where the desktop has ${a[at]}`);
  }
  // Moments of the playthrough, ended there as --until ends it.
  for (const ms of [350, 2100, 4050, 9600, 16100]) {
    const desk = desktopRun("VELE", ms);
    const page = await pageRun(browser, base, `input=tests/demo.input&until=${ms}&virtual=1`);
    check(page.result.ms === desk.trace.at(-1).t, `${ms} ms: the run ends at the desktop's time`,
      `${page.result.ms}, the desktop ${desk.trace.at(-1).t}`);
    comparePictures(`${ms} ms: the canvas equals the desktop's picture`, desk, page);
  }
  // The desktop's quick state of the next test, its moment compressed with zstd.
  let deskState = null;
  // The player's layer in the page: a quick save on the shore, more pages, the quick load and a step of the
  // rewind give the desktop's states and its picture.
  {
    const lines = ["0 caps on"];
    const click = (t) => lines.push(`${t} lbutton down`, `${t + 50} lbutton up`);
    const key = (t, name) => lines.push(`${t} key ${name} down`, `${t + 10} key ${name} up`);
    [500, 900, 1300].forEach(click);
    key(1500, "F3");
    [1700, 2100, 2500, 2900, 3300].forEach(click);
    key(3500, "F4");
    [3700, 4100].forEach(click);
    key(4500, "PageUp");
    const playerInput = path.join(work, "player.input");
    fs.writeFileSync(playerInput, lines.join("\n") + "\n");
    extra.set("tests/player.input", playerInput);
    const desk = desktopRun("VELE", 5000, undefined, playerInput);
    const page = await pageRun(browser, base, "input=tests/player.input&until=5000&virtual=1&trace=1");
    const states = (trace) => trace.filter((e) => e.ev === "state").map((e) => `${e.op}${e.slot === undefined ? "" : " " + e.slot}`);
    const a = states(desk.trace);
    const b = states(page.trace || []);
    check(page.problems.length === 0, "player: the page runs without script errors", page.problems.join("; "));
    check(JSON.stringify(a) === JSON.stringify(b) && JSON.stringify(a) === '["save 0","load 0","rewind"]',
      "player: the quick save, the quick load and the rewind happen as on the desktop", `page ${b.join(", ")}; desktop ${a.join(", ")}`);
    comparePictures("player: the canvas after them equals the desktop's picture", desk, page);
    deskState = fs.readFileSync(path.join(desk.data, "tavro/states/VELE/quick.state"));
  }
  // Played by hand on the page's own clock: the title comes, and a click on its first option begins the
  // story.
  {
    const page = await browser.newPage();
    const problems = [];
    page.on("pageerror", (e) => problems.push(e.message));
    await page.goto(base + "index.html");
    const picture = () => page.evaluate(() => {
      const c = document.getElementById("screen");
      return Array.from(c.getContext("2d").getImageData(0, 0, c.width, c.height).data.filter((_, i) => i % 4 === 0));
    });
    const changed = async (before, ms) => {
      for (const end = Date.now() + ms; Date.now() < end;) {
        await new Promise((r) => setTimeout(r, 200));
        const now = await picture();
        if (now.some((v, i) => v !== before[i])) return now;
      }
      return null;
    };
    let title = await changed(new Array(640 * 400).fill(0), 20000);
    check(title !== null, "played: the title shows");
    // The title's text comes a character at a time before its menu takes a click.
    for (let still = 0; title !== null && still < 3;) {
      const next = await changed(title, 1500);
      still = next === null ? still + 1 : 0;
      if (next !== null) title = next;
    }
    const box = await (await page.$("#screen")).boundingBox();
    const loudest = async () => {
      let level = 0;
      for (const end = Date.now() + 10000; Date.now() < end && level < 0.01;) {
        await new Promise((r) => setTimeout(r, 100));
        level = await page.evaluate(() => window.tavroAudioLevel());
      }
      return level;
    };
    // A click beside the menu starts the page's sound: the title's MIDI music is heard.
    await page.mouse.click(box.x + 4, box.y + 4);
    const music = await loudest();
    check(music >= 0.01, "played: the title's MIDI music sounds after a first click", `the loudest sample is ${music}`);
    const x = box.x + 317 * box.width / 640;
    const y = box.y + 231 * box.height / 400;
    await page.mouse.move(x, y);
    await new Promise((r) => setTimeout(r, 500));
    await page.mouse.click(x, y);
    check(title !== null && (await changed(await picture(), 20000)) !== null, "played: a click on the first option begins the story");
    // The CD track the story begins with is heard.
    const level = await loudest();
    check(level >= 0.01, "played: the story's CD track sounds", `the loudest sample is ${level}`);
    check(problems.length === 0, "played: the page runs without script errors", problems.join("; "));
    await page.close();
  }
  // A damaged archive index: the page says what the desktop says, in a box drawn over the canvas that the
  // player answers with a key.
  {
    const packed = fs.readFileSync(path.join(web, "tavro.js"), "utf8");
    const entry = /"filename":"\/game\/LIB0\.LST","start":(\d+),"end":(\d+)/.exec(packed);
    check(entry !== null, "damaged: the archive index is packed into the page's data");
    if (entry) {
      const [start, end] = [Number(entry[1]), Number(entry[2])];
      const data = Buffer.from(fs.readFileSync(path.join(web, "tavro.data")));
      data.fill(0xff, start, end);
      replaced.set("tavro.data", data);
      const desk = desktopRun("VELE", undefined, { file: "LIB0.LST", bytes: data.subarray(start, end) });
      const page = await pageRun(browser, base, "virtual=1&trace=1");
      check(page.result.exitCode === desk.exitCode && desk.exitCode !== 0, "damaged: the run fails as on the desktop",
        `exit code ${page.result.exitCode}, the desktop's ${desk.exitCode}`);
      const boxes = (trace) => trace.filter((e) => e.ev === "msgbox").map((e) => JSON.stringify(e));
      check(JSON.stringify(boxes(page.trace || [])) === JSON.stringify(boxes(desk.trace)) && boxes(desk.trace).length > 0,
        "damaged: the page's boxes say what the desktop's say", `${boxes(page.trace || [])} where the desktop has ${boxes(desk.trace)}`);

      const played = await browser.newPage();
      await played.goto(base + "index.html");
      // The box is drawn in the canvas by the engine's own renderer: its title bar is the box's blue.
      const titleBar = () => played.evaluate(() => {
        const c = document.getElementById("screen");
        const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        let n = 0;
        for (let i = 0; i < d.length; i += 4) if (d[i] === 0 && d[i + 1] === 0 && d[i + 2] === 0x80) n++;
        return n;
      });
      let shown = 0;
      for (const end = Date.now() + 20000; Date.now() < end && shown === 0;) {
        await new Promise((r) => setTimeout(r, 200));
        shown = await titleBar();
      }
      check(shown > 1000, "damaged: the box shows in the canvas", `${shown} pixels of its title bar`);
      if (process.env.TAVRO_WEB_SHOTS) await played.screenshot({ path: path.join(process.env.TAVRO_WEB_SHOTS, "damaged-box.png") });
      // Every box after it is answered the same way, until the engine gives up.
      let result;
      for (const end = Date.now() + 20000; Date.now() < end && result === undefined;) {
        await played.keyboard.press("Enter");
        await new Promise((r) => setTimeout(r, 200));
        result = await played.evaluate(() => window.tavroResult);
      }
      check(result !== undefined && result.exitCode === desk.exitCode, "damaged: Return answers the box and the run ends as on the desktop",
        JSON.stringify(result));
      await played.close();
      replaced.delete("tavro.data");
    }
  }
  // Saves and the configuration are kept in the browser: a save survives a reload, leaves in the export
  // and comes back by import into a browser that never saw it; a virtual run sees none of it.
  {
    const ready = (page) => page.waitForFunction(
      "window.Module && Module.FS && Module.calledRun && document.getElementById('status').textContent.startsWith('Playing')",
      { timeout: 30000, polling: 100 });
    const exists = (page, file) => page.evaluate((f) => { try { return Array.from(Module.FS.readFile(f)); } catch (e) { return null; } }, file);
    const page = await browser.newPage();
    await page.goto(base + "index.html");
    await ready(page);
    await page.evaluate(() => Module.FS.writeFile("/game/save/demo9.sav", new Uint8Array([1, 2, 3, 250])));
    // The desktop's state is refused, having a moment the page cannot uncompress.
    const warnings = [];
    page.on("console", (m) => warnings.push(m.text()));
    await page.evaluate((bytes) => {
      Module.FS.mkdirTree("/data/tavro/states/VELE");
      Module.FS.writeFile("/data/tavro/states/VELE/quick.state", new Uint8Array(bytes));
    }, Array.from(deskState));
    let refused = false;
    for (const end = Date.now() + 20000; Date.now() < end && !refused;) {
      await new Promise((r) => setTimeout(r, 500));
      await page.keyboard.press("F4");
      await new Promise((r) => setTimeout(r, 200));
      refused = warnings.some((w) => w.includes("quick.state keeps its moment compressed with zstd, which this build of the engine cannot uncompress"));
    }
    check(refused, "storage: a state the desktop compressed is refused, saying why", warnings.slice(-3).join("; "));
    // A quick state (F3) once the title shows: the page keeps its moment as it is, having no zstd.
    const quick = "/data/tavro/states/VELE/quick.state";
    let state = null;
    for (const end = Date.now() + 20000; Date.now() < end && state === null;) {
      await new Promise((r) => setTimeout(r, 500));
      await page.keyboard.press("F3");
      await new Promise((r) => setTimeout(r, 200));
      state = await exists(page, quick);
    }
    check(state !== null && state[10] === 1 && state[11] === 0, "storage: F3 saves a state with its moment as it is",
      state === null ? "there is no " + quick : `its packing is ${state[10]}`);
    await new Promise((r) => setTimeout(r, 2500));
    await page.reload();
    await ready(page);
    check(JSON.stringify(await exists(page, "/game/save/demo9.sav")) === "[1,2,3,250]", "storage: a save survives a reload");
    check((await exists(page, "/play/VELE/win/VELE.INI")) !== null, "storage: the configuration survives a reload");
    check(state !== null && JSON.stringify(await exists(page, quick)) === JSON.stringify(state), "storage: the state survives a reload");

    const downloads = fs.mkdtempSync(path.join(work, "downloads-"));
    const session = await page.createCDPSession();
    await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    await page.click("#export");
    const zip = path.join(downloads, "tavro-saves.zip");
    for (const end = Date.now() + 10000; Date.now() < end && !fs.existsSync(zip);) await new Promise((r) => setTimeout(r, 100));
    const bytes = fs.existsSync(zip) ? fs.readFileSync(zip) : Buffer.alloc(0);
    check(bytes.includes("save/demo9.sav") && bytes.includes("config/VELE/VELE.INI") && bytes.includes("data/tavro/states/VELE/quick.state"),
      "storage: Export saves downloads the saves, the configuration and the states");
    await page.close();

    const fresh = await browser.createBrowserContext();
    const other = await fresh.newPage();
    await other.goto(base + "index.html");
    await ready(other);
    check((await exists(other, "/game/save/demo9.sav")) === null, "storage: another browser's storage starts without the save");
    if (bytes.length) {
      const input = await other.$("#import");
      await Promise.all([other.waitForNavigation({ timeout: 30000 }), input.uploadFile(zip)]);
      await ready(other);
      check(JSON.stringify(await exists(other, "/game/save/demo9.sav")) === "[1,2,3,250]", "storage: Import brings the save back");
      check(state !== null && JSON.stringify(await exists(other, quick)) === JSON.stringify(state), "storage: Import brings the state back");
    }
    const virtualPage = await fresh.newPage();
    await virtualPage.goto(base + "index.html?virtual=1&until=100");
    await virtualPage.waitForFunction("window.tavroResult !== undefined", { timeout: 30000 });
    check((await exists(virtualPage, "/game/save/demo9.sav")) === null, "storage: a virtual run starts from empty storage");
    await fresh.close();
  }
  // A folder of the player's own: a game plays from it, with the configuration it holds; a folder without
  // a game gets the desktop's question, drawn in the canvas, and so does one with a disc image, which the
  // page says it cannot open.
  {
    const mine = fs.mkdtempSync(path.join(work, "open-"));
    const gameFolder = path.join(mine, "my game");
    fs.mkdirSync(gameFolder);
    for (const f of ["LIB0.LST", "LIB0.DAT", "theme.mid", "se00001.wav", "se00002.wav", "se00003.wav", "se00004.wav", "track02.wav"])
      fs.copyFileSync(path.join(build, "games/demo", f), path.join(gameFolder, f));
    fs.copyFileSync(path.join(build, "games/demo/win-VELJ/VELE.INI"), path.join(gameFolder, "vele.ini"));
    fs.mkdirSync(path.join(gameFolder, "save"));
    fs.writeFileSync(path.join(gameFolder, "save", "readme.txt"), "saves\n");
    const noGame = path.join(mine, "nothing");
    fs.mkdirSync(noGame);
    fs.writeFileSync(path.join(noGame, "readme.txt"), "no game here\n");
    // A disc image is not opened in the page, which says so; the folder then has no game.
    const disc = path.join(mine, "disc");
    fs.mkdirSync(disc);
    fs.writeFileSync(path.join(disc, "GAME.CUE"), 'FILE "GAME.BIN" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n');
    for (const [folder, what] of [[gameFolder, "game"], [noGame, "nothing"], [disc, "disc"]]) {
      const page = await browser.newPage();
      const problems = [];
      const messages = [];
      page.on("pageerror", (e) => problems.push(e.message));
      page.on("console", (m) => messages.push(m.text()));
      await page.goto(base + "index.html?trace=1");
      await page.waitForFunction("window.Module && Module.calledRun", { timeout: 30000 });
      await (await page.$("#open")).uploadFile(folder);
      // The opened game's own window comes after the demo's exit.
      await page.waitForFunction((n) => (window.tavroTrace || []).some((e) => e.ev === "exit") ||
        document.getElementById("status").textContent.includes(n), { timeout: 30000 }, "VELE.INI");
      let found = false;
      for (const end = Date.now() + 15000; Date.now() < end && !found;) {
        await new Promise((r) => setTimeout(r, 200));
        found = await page.evaluate((kind) => {
          const c = document.getElementById("screen");
          const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
          let box = 0;
          let lit = 0;
          for (let i = 0; i < d.length; i += 4) {
            if (d[i] === 0 && d[i + 1] === 0 && d[i + 2] === 0x80) box++;
            if (d[i] + d[i + 1] + d[i + 2] > 200) lit++;
          }
          // The trace file starts again with the opened game's run, whose window has its own title.
          let trace = "";
          try { trace = Module.FS.readFile("/run/trace.jsonl", { encoding: "utf8" }); } catch (e) { trace = ""; }
          return kind !== "game" ? box > 1000 && document.getElementById("status").textContent.includes("VELE.INI")
                                    : box === 0 && lit > 1000 && trace.includes("(VELJ)");
        }, what);
      }
      if (what === "disc") {
        check(found && messages.some((m) => m.startsWith("GAME.CUE is a disc image, which the page cannot open")),
          "open: a disc image is said to be one the page cannot open", messages.join("; "));
      } else {
        check(found, what === "game" ? "open: a game opened from a folder plays" : "open: a folder without a game gets the desktop's question");
      }
      check(problems.length === 0, `open (${what}): the page runs without script errors`, problems.join("; "));
      await page.close();
    }
  }
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(failures ? `${failures} failed` : "all passed");
process.exit(failures ? 1 : 0);
