// The page's side of the engine's web back end (platform/web/web_page.cpp calls Module.tavroPage).
//
// Address parameters:
//   game=ID      the demo's edition: VELE (default), VELJ, KWOE, KWOJ
//   input=URL    an input timeline to replay (relative to the page)
//   until=MS     close the main window at MS ms of engine time
//   virtual=1    the headless back end's virtual clock: empty storage, no focus or visibility, no waiting
//                for a gesture, the canvas at 640x400 without smoothing
//   trace=1      collect the trace into window.tavroTrace
"use strict";
(function () {
  const params = new URLSearchParams(location.search);
  const virtualClock = params.get("virtual") === "1";
  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d", { alpha: false });
  context.imageSmoothingEnabled = false;
  const statusLine = document.getElementById("status");
  const aspect = document.getElementById("aspect");

  const events = [];
  let wakeWaiter = null;
  function post(e) {
    if (virtualClock) return;
    events.push(e);
    if (wakeWaiter) wakeWaiter();
  }

  // The picture at the largest whole scale that fits the page (at 4:3, each pixel 1.2 times as tall).
  function layout() {
    if (virtualClock) {
      canvas.style.width = "640px";
      canvas.style.height = "400px";
      return;
    }
    const stage = document.getElementById("stage");
    const tall = aspect.checked ? 480 : 400;
    const scale = Math.max(1, Math.floor(Math.min(stage.clientWidth / 640, stage.clientHeight / tall)));
    canvas.style.width = 640 * scale + "px";
    canvas.style.height = tall * scale + "px";
  }
  window.addEventListener("resize", layout);
  aspect.addEventListener("change", layout);
  layout();

  // Browser keys as the engine's virtual-key codes.
  const keyCodes = {
    Enter: 0x0d, NumpadEnter: 0x0d, Space: 0x20, Escape: 0x1b, ShiftLeft: 0x10, ShiftRight: 0x10,
    ControlLeft: 0x11, ControlRight: 0x11, CapsLock: 0x14, ArrowLeft: 0x25, ArrowUp: 0x26, ArrowRight: 0x27,
    ArrowDown: 0x28, Backspace: 0x08, Tab: 0x09, PageUp: 0x21, PageDown: 0x22, Delete: 0x2e, Home: 0x24,
    End: 0x23,
  };
  function virtualKey(code) {
    if (code in keyCodes) return keyCodes[code];
    let m = /^Key([A-Z])$/.exec(code);
    if (m) return m[1].charCodeAt(0);
    m = /^Digit([0-9])$/.exec(code);
    if (m) return 0x30 + Number(m[1]);
    m = /^Numpad([0-9])$/.exec(code);
    if (m) return 0x60 + Number(m[1]);
    m = /^F([0-9]+)$/.exec(code);
    if (m && Number(m[1]) >= 1 && Number(m[1]) <= 12) return 0x6f + Number(m[1]);
    return 0;
  }
  function onKey(e, down) {
    const vk = virtualKey(e.code);
    if (!vk) return;
    if (e.getModifierState) post({ kind: 7, a: e.getModifierState("CapsLock") ? 1 : 0 });
    post({ kind: 1, a: vk, b: down ? (e.repeat ? 2 : 1) : 0 });
    // Typed characters reach the focused edit control.
    if (down && e.key.length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey) post({ kind: 5, text: e.key });
    e.preventDefault();
  }
  window.addEventListener("keydown", (e) => onKey(e, true));
  window.addEventListener("keyup", (e) => onKey(e, false));

  function clientPoint(e) {
    const r = canvas.getBoundingClientRect();
    return {
      x: Math.floor((e.clientX - r.left) * 640 / r.width),
      y: Math.floor((e.clientY - r.top) * 400 / r.height),
    };
  }
  canvas.addEventListener("mousemove", (e) => { const p = clientPoint(e); post({ kind: 3, a: p.x, b: p.y }); });
  canvas.addEventListener("mousedown", (e) => {
    const p = clientPoint(e);
    post({ kind: 3, a: p.x, b: p.y });
    if (e.button === 0 || e.button === 2) post({ kind: 2, a: e.button === 0 ? 0 : 1, b: 1 });
    canvas.focus();
  });
  canvas.addEventListener("mouseup", (e) => {
    if (e.button === 0 || e.button === 2) post({ kind: 2, a: e.button === 0 ? 0 : 1, b: 0 });
  });
  canvas.addEventListener("contextmenu", (e) => e.preventDefault());
  // A tap is a click; a tap of two fingers a right click.
  canvas.addEventListener("touchstart", (e) => {
    const t = e.changedTouches[0];
    const p = clientPoint(t);
    post({ kind: 3, a: p.x, b: p.y });
    post({ kind: 2, a: e.touches.length >= 2 ? 1 : 0, b: 1 });
    e.preventDefault();
  }, { passive: false });
  canvas.addEventListener("touchend", (e) => {
    post({ kind: 2, a: e.touches.length >= 1 ? 1 : 0, b: 0 });
    e.preventDefault();
  }, { passive: false });
  // Focus and visibility are the application's activation.
  const activation = () => post({ kind: 4, a: document.hasFocus() && !document.hidden ? 1 : 0 });
  window.addEventListener("focus", activation);
  window.addEventListener("blur", activation);
  document.addEventListener("visibilitychange", activation);

  // A turn for the page as short as the browser allows.
  const channel = new MessageChannel();
  let yielded = [];
  channel.port1.onmessage = () => { const r = yielded; yielded = []; r.forEach((f) => f()); };

  // ---- Sound ----
  // Sources 0 (the sequencer's piece) and 1 (the CD's track), each through a gain for its left and right
  // channel; the waves straight to the output. Browsers start a page's sound only after a click or key.
  const audio = (() => {
    let context = null;
    let analyser = null;
    const sources = [0, 1].map(() => ({ buffer: null, midi: null, decoding: null, node: null, left: 1, right: 1, gains: null, wanted: false }));
    // The synthesizer for MIDI pieces, with its SoundFont, made at the first piece that is to be heard.
    let synth = null;
    let synthReady = null;
    function loadScript(name) {
      return new Promise((resolve, reject) => {
        const script = document.createElement("script");
        script.src = name;
        script.onload = resolve;
        script.onerror = () => reject(new Error("cannot load " + name));
        document.head.appendChild(script);
      });
    }
    // FluidSynth runs in the audio worklet's own scope, apart from the engine's module.
    function synthesizer() {
      if (synthReady) return synthReady;
      synthReady = (async () => {
        await loadScript("js-synthesizer.min.js");
        await context.audioWorklet.addModule("libfluidsynth.js");
        await context.audioWorklet.addModule("js-synthesizer.worklet.min.js");
        const response = await fetch("soundfont.sf2");
        if (!response.ok) throw new Error("the SoundFont soundfont.sf2 is not there (" + response.status + ")");
        const font = await response.arrayBuffer();
        const s = new JSSynth.AudioWorkletNodeSynthesizer();
        s.init(context.sampleRate);
        const node = s.createAudioNode(context);
        node.connect(sources[0].gains.input);
        await s.loadSFont(font);
        synth = s;
        return s;
      })();
      synthReady.catch((e) => page.status("MIDI music is silent: " + e.message + ". Reload the page to try again."));
      return synthReady;
    }
    async function startMidi(s) {
      const bytes = s.midi;
      const player = await synthesizer();
      if (s.midi !== bytes || !s.wanted) return;
      await player.stopPlayer();
      await player.resetPlayer();
      player.midiAllSoundsOff();
      await player.addSMFDataToPlayer(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
      if (s.midi === bytes && s.wanted) await player.playPlayer();
    }
    function stopMidi() {
      if (synth) {
        synth.stopPlayer();
        synth.midiAllSoundsOff();
      }
    }
    const waves = new Map();
    let wave = null;
    let waveWanted = null;
    // Nothing sounds before the player's first click or key; what should play by then starts at it.
    let gestured = false;
    function ensure() {
      if (context || virtualClock || !gestured) return context;
      context = new AudioContext();
      analyser = context.createAnalyser();
      analyser.fftSize = 2048;
      analyser.connect(context.destination);
      for (const s of sources) {
        const split = context.createChannelSplitter(2);
        const merge = context.createChannelMerger(2);
        const left = context.createGain();
        const right = context.createGain();
        split.connect(left, 0);
        split.connect(right, 1);
        left.connect(merge, 0, 0);
        right.connect(merge, 0, 1);
        merge.connect(analyser);
        left.gain.value = s.left;
        right.gain.value = s.right;
        s.gains = { input: split, left, right };
      }
      return context;
    }
    const resume = () => {
      if (!gestured) {
        gestured = true;
        if (!ensure()) return;
        for (const s of sources) start(s);
        startWave();
      }
      if (context && context.state !== "running") context.resume();
    };
    window.addEventListener("pointerdown", resume, true);
    window.addEventListener("keydown", resume, true);
    window.addEventListener("touchstart", resume, true);
    // Decoding needs no running context; an offline one serves before the first gesture.
    let offline = null;
    function decoder() {
      if (context) return context;
      if (!offline) offline = new OfflineAudioContext(2, 1, 44100);
      return offline;
    }
    const decode = (bytes) => decoder().decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    function start(s) {
      if (s.wanted && s.midi && ensure()) {
        startMidi(s).catch(() => {});
        return;
      }
      if (!s.wanted || !s.buffer || !ensure()) return;
      stopNode(s);
      const node = context.createBufferSource();
      node.buffer = s.buffer;
      node.connect(s.gains.input);
      node.start();
      s.node = node;
    }
    function stopNode(s) {
      if (s.midi) stopMidi();
      if (s.node) {
        try { s.node.stop(); } catch (e) { /* already ended */ }
        s.node.disconnect();
        s.node = null;
      }
    }
    function startWave() {
      if (!waveWanted || !ensure()) return;
      const w = waves.get(waveWanted.name);
      if (!w || !w.buffer) return;
      if (wave) { try { wave.stop(); } catch (e) { /* ended */ } wave.disconnect(); }
      wave = context.createBufferSource();
      wave.buffer = w.buffer;
      wave.loop = waveWanted.loop;
      wave.connect(analyser);
      wave.start();
      waveWanted = waveWanted.loop ? waveWanted : null;
    }
    return {
      async duration(bytes) {
        try {
          return (await decode(bytes)).duration * 1000;
        } catch (e) {
          return -1;
        }
      },
      load(source, bytes, midi) {
        const s = sources[source];
        stopNode(s);
        s.buffer = null;
        s.midi = null;
        s.wanted = false;
        if (midi) { s.decoding = null; s.midi = bytes; return; }
        const mine = decode(bytes).then((buffer) => {
          if (s.decoding !== mine) return;
          s.buffer = buffer;
          start(s);
        }, () => { if (s.decoding === mine) page.status("A sound could not be decoded by the browser."); });
        s.decoding = mine;
      },
      command(command, source, a, b) {
        const s = sources[source];
        if (command === 0) { stopNode(s); s.buffer = null; s.midi = null; s.decoding = null; s.wanted = false; }
        if (command === 1) { s.wanted = true; start(s); }
        if (command === 2) { s.wanted = false; stopNode(s); }
        if (command === 3) {
          s.left = a;
          s.right = b;
          if (s.gains) { s.gains.left.gain.value = a; s.gains.right.gain.value = b; }
        }
        if (command === 4) {
          waveWanted = null;
          if (wave) { try { wave.stop(); } catch (e) { /* ended */ } wave.disconnect(); wave = null; }
        }
      },
      hasWave(name) { return waves.has(name); },
      wave(name, bytes, loop) {
        waveWanted = { name, loop };
        if (bytes && !waves.has(name)) {
          const w = { buffer: null };
          waves.set(name, w);
          decode(bytes).then((buffer) => { w.buffer = buffer; if (waveWanted && waveWanted.name === name) startWave(); },
            () => waves.delete(name));
          return;
        }
        startWave();
      },
      // The loudest sample of the output's latest 2048 (for tests: whether the page sounds).
      level() {
        if (!analyser) return 0;
        const samples = new Float32Array(analyser.fftSize);
        analyser.getFloatTimeDomainData(samples);
        return samples.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
      },
      state() { return context ? context.state : "none"; },
    };
  })();
  window.tavroAudioLevel = () => audio.level();

  let imageData = null;
  const page = {
    audio: audio,
    showPicture(bytes, width, height) {
      if (!imageData || imageData.width !== width || imageData.height !== height) {
        imageData = new ImageData(width, height);
        canvas.width = width;
        canvas.height = height;
        layout();
      }
      imageData.data.set(bytes);
      context.putImageData(imageData, 0, 0);
      if (window.tavroFirstPicture === undefined) window.tavroFirstPicture = performance.now();
    },
    takeEvent() { return events.shift() || null; },
    wait(ms) {
      return new Promise((resolve) => {
        let done = false;
        const finish = () => {
          if (done) return;
          done = true;
          wakeWaiter = null;
          clearTimeout(timer);
          resolve();
        };
        const timer = setTimeout(finish, Math.max(0, ms));
        if (events.length) finish(); else wakeWaiter = finish;
        if (!document.hidden) requestAnimationFrame(finish);
      });
    },
    yieldNow() {
      return new Promise((resolve) => { yielded.push(resolve); channel.port2.postMessage(0); });
    },
    finish(exitCode, ms, traceFile) {
      if (params.get("trace") === "1" && traceFile) {
        let lines = [];
        try {
          lines = Module.FS.readFile(traceFile, { encoding: "utf8" }).split("\n").filter((l) => l);
        } catch (e) {
          lines = [];
        }
        window.tavroTrace = lines.map((l) => JSON.parse(l));
      }
      window.tavroResult = { exitCode: exitCode, ms: ms };
      // Every run's end on the page's clock, for measurements of games opened one after another.
      (window.tavroRuns = window.tavroRuns || []).push({ exitCode: exitCode, ms: ms, at: performance.now() });
      // A game closed for one the player opened says nothing of its end.
      if (!openedFolder) statusLine.textContent = exitCode === 0 ? "The game has ended." : "The game ended with code " + exitCode + ".";
    },
    nextGame() {
      if (openedFolder) {
        const f = openedFolder;
        openedFolder = null;
        return Promise.resolve(f);
      }
      return new Promise((resolve) => { gameWaiter = resolve; });
    },
    status(text) {
      statusLine.textContent = text;
      console.log(text);
    },
  };

  // ---- Saves and the configuration, kept in the browser (IndexedDB) ----
  // The game's save folder, the editions' configurations (their Windows directories) and the player's
  // own data (/data: the states of F3 and the state browser, the read marks) live in file systems that
  // IndexedDB keeps; they are written back a moment after the game changes them, and when the page is
  // hidden or left. A virtual run starts from empty storage and keeps nothing.
  const stored = ["/game/save", "/play", "/data"];
  let syncing = false;
  let syncAgain = false;
  function persist() {
    if (virtualClock || !Module.FS) return;
    if (syncing) { syncAgain = true; return; }
    syncing = true;
    Module.FS.syncfs(false, (error) => {
      syncing = false;
      if (error) page.status("The saves could not be kept in the browser's storage: " + error + ". Export them to keep them.");
      if (syncAgain) { syncAgain = false; persist(); }
    });
  }
  if (!virtualClock) {
    setInterval(persist, 1000);
    document.addEventListener("visibilitychange", () => { if (document.hidden) persist(); });
    window.addEventListener("pagehide", persist);
  }

  // A zip of stored ("no compression") entries: CRC-32 and the two headers of each.
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function crc32(bytes) {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  function makeZip(files) {
    const parts = [];
    const central = [];
    let offset = 0;
    for (const { name, data } of files) {
      const nameBytes = new TextEncoder().encode(name);
      const crc = crc32(data);
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true);
      local.setUint16(4, 20, true);
      local.setUint16(8, 0, true);
      local.setUint32(14, crc, true);
      local.setUint32(18, data.length, true);
      local.setUint32(22, data.length, true);
      local.setUint16(26, nameBytes.length, true);
      parts.push(new Uint8Array(local.buffer), nameBytes, data);
      const entry = new DataView(new ArrayBuffer(46));
      entry.setUint32(0, 0x02014b50, true);
      entry.setUint16(4, 20, true);
      entry.setUint16(6, 20, true);
      entry.setUint32(16, crc, true);
      entry.setUint32(20, data.length, true);
      entry.setUint32(24, data.length, true);
      entry.setUint16(28, nameBytes.length, true);
      entry.setUint32(42, offset, true);
      central.push(new Uint8Array(entry.buffer), nameBytes);
      offset += 30 + nameBytes.length + data.length;
    }
    const size = central.reduce((n, p) => n + p.length, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, files.length, true);
    end.setUint16(10, files.length, true);
    end.setUint32(12, size, true);
    end.setUint32(16, offset, true);
    return new Blob([...parts, ...central, new Uint8Array(end.buffer)], { type: "application/zip" });
  }
  // The entries of a zip, stored or deflated; throws on anything else.
  async function readZip(buffer) {
    const view = new DataView(buffer);
    let end = -1;
    for (let i = buffer.byteLength - 22; i >= Math.max(0, buffer.byteLength - 22 - 65535); i--) {
      if (view.getUint32(i, true) === 0x06054b50) { end = i; break; }
    }
    if (end < 0) throw new Error("it is not a zip file");
    const count = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    const files = [];
    for (let i = 0; i < count; i++) {
      if (at + 46 > buffer.byteLength || view.getUint32(at, true) !== 0x02014b50) throw new Error("its directory is damaged");
      const method = view.getUint16(at + 10, true);
      const packed = view.getUint32(at + 20, true);
      const nameLength = view.getUint16(at + 28, true);
      const extra = view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
      const local = view.getUint32(at + 42, true);
      const name = new TextDecoder().decode(new Uint8Array(buffer, at + 46, nameLength));
      at += 46 + nameLength + extra;
      if (local + 30 > buffer.byteLength) throw new Error("an entry lies outside the file");
      const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
      if (start + packed > buffer.byteLength) throw new Error("an entry lies outside the file");
      let data = new Uint8Array(buffer, start, packed);
      if (name.endsWith("/")) continue;
      if (method === 8) {
        const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
        data = new Uint8Array(await new Response(stream).arrayBuffer());
      } else if (method !== 0) {
        throw new Error("an entry is packed in a way the page does not read");
      }
      files.push({ name, data });
    }
    return files;
  }
  // Every file below a folder, with its path from there.
  function filesBelow(folder, prefix, out) {
    let names = [];
    try { names = Module.FS.readdir(folder); } catch (e) { return out; }
    for (const name of names) {
      if (name === "." || name === "..") continue;
      const full = folder + "/" + name;
      const mode = Module.FS.stat(full).mode;
      if (Module.FS.isDir(mode)) filesBelow(full, prefix + name + "/", out);
      else if (Module.FS.isFile(mode) && name !== "TAVRO.LCK") out.push({ name: prefix + name, data: Module.FS.readFile(full) });
    }
    return out;
  }
  // Names a zip may hold: save/NAME, config/ID/NAME and data/tavro/..., plain names only.
  const importable = /^(save\/[A-Za-z0-9._-]+|config\/(VELE|VELJ|KWOE|KWOJ)\/[A-Za-z0-9._-]+|data\/tavro(\/[A-Za-z0-9._-]+)+)$/;
  function zipPlace(name) {
    if (!importable.test(name) || name.split("/").some((p) => p === "." || p === "..")) return null;
    if (name.startsWith("save/")) return "/game/" + name;
    if (name.startsWith("data/")) return "/" + name;
    const [, id, file] = name.split("/");
    return "/play/" + id + "/win/" + file;
  }
  document.getElementById("export").addEventListener("click", () => {
    if (!Module.FS) return;
    const files = [...filesBelow("/game/save", "save/", []), ...filesBelow("/play", "", []).map((f) => {
      const [id, , ...rest] = f.name.split("/");
      return { name: "config/" + id + "/" + rest.join("/"), data: f.data };
    }), ...filesBelow("/data", "data/", [])];
    const link = document.createElement("a");
    link.href = URL.createObjectURL(makeZip(files));
    link.download = "tavro-saves.zip";
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    page.status("Exported " + files.length + " files as tavro-saves.zip.");
  });
  document.getElementById("import").addEventListener("change", async (e) => {
    const file = e.target.files[0];
    e.target.value = "";
    if (!file || !Module.FS) return;
    try {
      const files = await readZip(await file.arrayBuffer());
      const wanted = files.map((f) => ({ ...f, place: zipPlace(f.name) })).filter((f) => f.place);
      if (!wanted.length) throw new Error("it holds no saves (save/...), no configurations (config/ID/...) and no states (data/tavro/...)");
      for (const f of wanted) {
        const folder = f.place.slice(0, f.place.lastIndexOf("/"));
        Module.FS.mkdirTree(folder);
        Module.FS.writeFile(f.place, f.data);
      }
      page.status("Imported " + wanted.length + " files from " + file.name + "; the game starts again with them.");
      Module.FS.syncfs(false, () => location.reload());
    } catch (error) {
      page.status("The file " + file.name + " could not be imported: " + error.message + ". Choose a zip that Export saves made.");
    }
  });

  // ---- A game of the player's own: a folder chosen or dropped on the page ----
  // Its files go into the page's memory under /opened/N/, and the game that plays is closed as the player
  // would close it, after which the engine starts the opened one.
  let openedCount = 0;
  let gameWaiter = null;
  let openedFolder = null;
  function nameIsPlain(part) { return part !== "" && part !== "." && part !== ".." && !part.includes("\\"); }
  async function openGame(entries, label) {
    if (virtualClock || !Module.FS || !entries.length) return;
    const folder = "/opened/" + (++openedCount) + "/" + (label.replace(/[^A-Za-z0-9_-]/g, "_") || "game");
    try {
      for (const { path: relative, file } of entries) {
        const parts = relative.split("/");
        if (!parts.every(nameIsPlain)) continue;
        const target = folder + "/" + parts.join("/");
        Module.FS.mkdirTree(target.slice(0, target.lastIndexOf("/")));
        Module.FS.writeFile(target, new Uint8Array(await file.arrayBuffer()));
      }
    } catch (e) {
      page.status("The folder " + label + " does not fit in the page's memory (" + e.message + "): open a smaller game, or play it with the desktop program.");
      return;
    }
    page.status("Opening " + label + "…");
    if (gameWaiter) {
      const w = gameWaiter;
      gameWaiter = null;
      w(folder);
    } else {
      openedFolder = folder;
      post({ kind: 6 });
    }
  }
  document.getElementById("open").addEventListener("change", (e) => {
    const files = Array.from(e.target.files);
    e.target.value = "";
    if (!files.length) return;
    // Each file's path starts with the chosen folder's own name.
    const label = files[0].webkitRelativePath.split("/")[0];
    openGame(files.map((f) => ({ path: f.webkitRelativePath.split("/").slice(1).join("/"), file: f })), label);
  });
  // A folder dropped on the page: its entries read one folder at a time.
  async function readDropped(entry, prefix, out) {
    if (entry.isFile) {
      out.push({ path: prefix + entry.name, file: await new Promise((resolve, reject) => entry.file(resolve, reject)) });
      return;
    }
    const reader = entry.createReader();
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (!batch.length) break;
      for (const child of batch) await readDropped(child, prefix + entry.name + "/", out);
    }
  }
  window.addEventListener("dragover", (e) => e.preventDefault());
  window.addEventListener("drop", async (e) => {
    e.preventDefault();
    const item = Array.from(e.dataTransfer.items || []).find((i) => i.webkitGetAsEntry && i.webkitGetAsEntry());
    const entry = item && item.webkitGetAsEntry();
    if (!entry || !entry.isDirectory) {
      page.status("Drop a game's folder on the page, not a file.");
      return;
    }
    const out = [];
    await readDropped(entry, "", out);
    openGame(out.map((f) => ({ path: f.path.split("/").slice(1).join("/"), file: f.file })), entry.name);
  });

  const args = ["--game", params.get("game") || "VELE"];
  if (virtualClock) args.push("--virtual");
  if (params.get("until") !== null) args.push("--until", params.get("until"));
  if (params.get("trace") === "1") args.push("--trace", "/run/trace.jsonl");
  const input = params.get("input");
  if (input !== null) args.push("--input", "/run/input.txt");

  window.Module = {
    tavroPage: page,
    arguments: args,
    canvas: canvas,
    print: (text) => console.log(text),
    printErr: (text) => { console.warn(text); statusLine.textContent = text; },
    preRun: [function () {
      Module.FS.mkdir("/run");
      if (!virtualClock) {
        Module.FS.mkdirTree("/game/save");
        Module.FS.mkdir("/play");
        Module.FS.mkdir("/data");
        for (const folder of stored) Module.FS.mount(Module.IDBFS, {}, folder);
        Module.addRunDependency("storage");
        Module.FS.syncfs(true, (error) => {
          if (error) page.status("The saves kept in the browser could not be read (" + error + "); the game starts without them.");
          Module.removeRunDependency("storage");
        });
      }
      if (input === null) return;
      Module.addRunDependency("input");
      fetch(new URL(input, location.href)).then((r) => {
        if (!r.ok) throw new Error(r.status + " " + r.statusText);
        return r.text();
      }).then((text) => {
        Module.FS.writeFile("/run/input.txt", text);
      }).catch((e) => {
        page.status("The input timeline " + input + " could not be fetched (" + e.message + "): check the input= address.");
      }).finally(() => Module.removeRunDependency("input"));
    }],
    onRuntimeInitialized: () => { statusLine.textContent = virtualClock ? "Replaying…" : "Playing. Sound starts at the first click or key."; },
  };
})();
