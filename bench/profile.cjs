// SPDX-License-Identifier: MIT
// Where the page's time goes on one workload, in headless Chromium: the
// page is opened, sized and pasted a word list as bench/web does, and from
// the Enter to the last prompt on screen the page's thread and every
// Worker are sampled by V8's CPU profiler (over the DevTools protocol, the
// Workers through auto-attach).  For each thread it prints the time by
// category (the program's WebAssembly and its glue, the reader, lines.js,
// feed.js, xterm.js's parser, its rendering and the rest of it, the
// browser's own work as "(program)": layout, style, paint, the messages'
// copying; the garbage collector; the messages) and the functions that
// take the most time themselves.
//
// A function's category is its script's part of the page: the page is one
// file, so each frame's line tells which of the bundled modules or scripts
// it is in.  Within xterm.js, the outermost xterm.js frame of a stack says
// what it is doing: a write being parsed, or a frame being rendered.  A
// frame of the browser's own (a builtin, a DOM call) counts for whoever
// called it.  Sampling slows the page down a little: the run's time is
// printed for scale, and bench/web is where the page is timed.
//
// usage: node profile.cjs [--page PAGE] [--native PROGRAM] [--interval US]
//                         [--top N] [--save PREFIX] SIZE WORDS
// SIZE and WORDS make the workload, with bench/workload.py (seed 1), as
// bench/web makes it; the native program only gives the rows of the last
// prompt.  PAGE is build-web-bench/linprobe.html and PROGRAM
// build-bench/linprobe unless given (bench/web builds both).  With --save,
// each thread's profile is written to PREFIX-page.cpuprofile,
// PREFIX-worker1.cpuprofile and so on, which Chromium's DevTools open.  NODE_PATH
// names the node_modules folder with playwright-core, as for bench/web.
// Exit status 0 with the figures, whatever they are; 2, with a line that
// says why, when it cannot run.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { parseArgs } = require("util");
const { execFileSync } = require("child_process");

// A thread's categories, in the order they are printed when tied.
const WASM = "program (WebAssembly)";
const GLUE = "program's JavaScript glue";
const BROWSER = "browser: layout, style, paint, other native work \"(program)\"";
const GC = "garbage collector";
const IDLE = "idle";
const MESSAGES = "messages (postMessage, the handlers' own time)";
const XTERM_PARSER = "xterm.js parser (a write, and all it calls)";
const XTERM_RENDER = "xterm.js rendering (a frame)";
const XTERM_OTHER = "xterm.js other";
const MODULES = {
  "transcript.js": "the reader (transcript.js)",
  "hold.js": "the reader's hold (hold.js)",
  "lines.js": "lines.js",
  "feed.js": "feed.js",
  "page.js": "page.js",
  "worker.js": "worker.js",
  "view.js": "the view (view.js)",
  "predict.js": "predict.js",
};
// The handlers that take a message in or send one out: their own time is
// the messages', what they call is counted where it belongs.
const MESSAGE_HANDLERS = new Set(["postMessage", "fromWorker", "post", "self.onmessage", "onmessage", "r.worker.onmessage"]);
const RENDERING = /render|refresh|frame|draw|paint/i;

const ANSWER_MS = 30000;

function fail(message) {
  console.error(`bench/profile: ${message}`);
  process.exit(2);
}

// ---- The page's parts, line by line -------------------------------------------

const lineOf = (text, index) => {
  let line = 0;
  for (let i = text.indexOf("\n"); i !== -1 && i < index; i = text.indexOf("\n", i + 1)) line++;
  return line;
};

// The parts of a script of bundled modules, or of the program: where each
// starts, in lines from the start of text, offset by first.
function partsOf(text, first, fallback) {
  const parts = [{ line: first, name: fallback, file: fallback }];
  for (const match of text.matchAll(/^"\.\/([\w-]+\.js)": function \(module, exports, require\) \{$/gm))
    parts.push({ line: first + lineOf(text, match.index) + 1, name: MODULES[match[1]] || match[1], file: match[1] });
  return parts;
}

// The page's own scripts and the Worker's, as lists of parts by line.
function pageParts(html) {
  const page = [{ line: 0, name: "the page's HTML", file: "the page's HTML" }];
  let worker = [];
  const scripts = /<script([^>]*)>([\s\S]*?)<\/script>/g;
  for (const match of html.matchAll(scripts)) {
    const bodyStart = match.index + 8 + match[1].length;
    const body = match[2];
    const line = lineOf(html, bodyStart);
    if (/id="linprobe-worker"/.test(match[1])) {
      // The Worker runs the element's text: its lines count from its start.
      worker = partsOf(body, 0, GLUE);
      continue;
    }
    const isModules = /^"\.\/[\w-]+\.js": function \(module/m.test(body);
    const name = isModules ? "page.js" : /createLinprobe/.test(body) ? GLUE : "xterm.js";
    page.push(...partsOf(body, line, name));
  }
  for (const parts of [page, worker]) parts.sort((a, b) => a.line - b.line);
  return { page, worker };
}

function partAt(parts, line) {
  let found = parts[0] || { line: 0, name: "?", file: "?" };
  for (const part of parts) {
    if (part.line > line) break;
    found = part;
  }
  return found;
}

// ---- A profile by category ------------------------------------------------------

// Each node's own time in ms, from the samples.
function selfTimes(profile) {
  const times = new Map();
  const deltas = profile.timeDeltas || [];
  profile.samples.forEach((id, i) => {
    const next = i + 1 < deltas.length ? deltas[i + 1] : 0;
    times.set(id, (times.get(id) || 0) + next / 1000);
  });
  return times;
}

// The category of each node: its own script part, or its caller's, with
// xterm.js split by what its frames on the stack are doing.
function categorize(profile, parts) {
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const category = new Map();
  const place = new Map();
  // xterm: "render" or "write" once a frame of xterm.js on the stack says so.
  const visit = (node, inherited, xterm) => {
    const frame = node.callFrame;
    const name = frame.functionName || "(anonymous)";
    let own = inherited;
    let where = "";
    if (name === "(program)") own = BROWSER;
    else if (name === "(garbage collector)") own = GC;
    else if (name === "(idle)") own = IDLE;
    else if (name === "(root)") own = null;
    else if (frame.url.startsWith("wasm://")) own = WASM;
    else if (frame.url !== "") {
      const part = partAt(frame.url.startsWith("blob:") ? parts.worker : parts.page, frame.lineNumber);
      own = part.name;
      // xterm.js is minified to a line or so: its column says more.
      where = own === "xterm.js" ? `xterm.js col ${frame.columnNumber + 1}` : `${part.file}:${frame.lineNumber - part.line + 1}`;
    }
    if (own === "xterm.js" || own === XTERM_OTHER) {
      if (xterm === null && RENDERING.test(name)) xterm = "render";
      else if (xterm === null && /write|parse/i.test(name)) xterm = "write";
      own = xterm === "render" ? XTERM_RENDER : xterm === "write" ? XTERM_PARSER : XTERM_OTHER;
    }
    if (MESSAGE_HANDLERS.has(name)) own = MESSAGES;
    category.set(node.id, own || BROWSER);
    place.set(node.id, where);
    for (const child of node.children || []) visit(byId.get(child), own, xterm);
  };
  const childIds = new Set(profile.nodes.flatMap((node) => node.children || []));
  for (const node of profile.nodes) if (!childIds.has(node.id)) visit(node, null, null);
  return { category, place, byId };
}

function report(title, profile, parts, top) {
  const times = selfTimes(profile);
  const { category, place, byId } = categorize(profile, parts);
  const byCategory = new Map();
  const byFunction = new Map();
  let total = 0;
  for (const [id, time] of times) {
    total += time;
    const cat = category.get(id);
    byCategory.set(cat, (byCategory.get(cat) || 0) + time);
    if (cat === IDLE) continue;
    const frame = byId.get(id).callFrame;
    // A builtin counts for each category that calls it, apart.
    const key = `${frame.functionName || "(anonymous)"} ${place.get(id) || ""}`.trim() + `  [${cat}]`;
    const entry = byFunction.get(key) || { time: 0 };
    entry.time += time;
    byFunction.set(key, entry);
  }
  const busy = total - (byCategory.get(IDLE) || 0);
  const lines = [`${title}: ${total.toFixed(0)} ms sampled, ${busy.toFixed(0)} ms busy`];
  const width = (value, digits) => value.toFixed(digits).padStart(7);
  for (const [cat, time] of [...byCategory].sort((a, b) => b[1] - a[1])) {
    const share = cat === IDLE ? "" : ` ${width((100 * time) / (busy || 1), 1)} % of busy`;
    lines.push(`  ${width(time, 1)} ms${share.padEnd(17)}  ${cat}`);
  }
  lines.push(`  the ${top} functions with the most time of their own:`);
  for (const [key, entry] of [...byFunction].sort((a, b) => b[1].time - a[1].time).slice(0, top))
    lines.push(`  ${width(entry.time, 1)} ms  ${key}`);
  return lines.join("\n");
}

// ---- The run ---------------------------------------------------------------------

// The Workers' DevTools sessions, reached through the page's: auto-attach
// without flattening, so each is spoken to through the page's session.
function workerSessions(cdp) {
  const workers = [];
  let next = 1;
  const pending = new Map();
  cdp.on("Target.attachedToTarget", (event) => {
    if (event.targetInfo.type === "worker") workers.push({ sessionId: event.sessionId, url: event.targetInfo.url });
  });
  cdp.on("Target.receivedMessageFromTarget", (event) => {
    const message = JSON.parse(event.message);
    const waiting = pending.get(message.id);
    if (!waiting) return;
    pending.delete(message.id);
    if (message.error) waiting.reject(new Error(message.error.message));
    else waiting.resolve(message.result);
  });
  // A Worker that has gone never answers.
  const send = (worker, method, params = {}) => new Promise((resolve, reject) => {
    const id = next++;
    const timer = setTimeout(() => {
      pending.delete(id);
      reject(new Error(`a Worker did not answer ${method} within ${ANSWER_MS / 1000} s`));
    }, ANSWER_MS);
    pending.set(id, {
      resolve: (result) => (clearTimeout(timer), resolve(result)),
      reject: (error) => (clearTimeout(timer), reject(error)),
    });
    cdp.send("Target.sendMessageToTarget", { sessionId: worker.sessionId, message: JSON.stringify({ id, method, params }) })
      .catch(reject);
  });
  return { workers, send };
}

async function main() {
  const { values: options, positionals } = parseArgs({
    allowPositionals: true,
    options: {
      page: { type: "string", default: "build-web-bench/linprobe.html" },
      native: { type: "string", default: "build-bench/linprobe" },
      interval: { type: "string", default: "100" },
      top: { type: "string", default: "15" },
      save: { type: "string" },
    },
  });
  if (positionals.length !== 2 || !positionals.every((value) => /^[1-9][0-9]*$/.test(value)))
    fail("usage: node bench/profile.cjs [--page PAGE] [--native PROGRAM] [--interval US] [--top N] [--save PREFIX] SIZE WORDS");
  const interval = Number(options.interval);
  const top = Number(options.top);
  if (!(Number.isInteger(interval) && interval > 0)) fail(`--interval must be a whole number of microseconds, not ${options.interval}`);
  if (!(Number.isInteger(top) && top > 0)) fail(`--top must be a whole number above 0, not ${options.top}`);
  for (const [what, file] of [["page", options.page], ["native program", options.native]])
    if (!fs.existsSync(file)) fail(`no ${what} ${file}: build it (bench/web does) or give --${what === "page" ? "page" : "native"}`);
  let bench;
  try {
    bench = require("./web.cjs");
  } catch (error) {
    fail(`${error.message.split("\n")[0]} (NODE_PATH names the browser drivers' node_modules, as bench/web sets it)`);
  }

  const [size, count] = positionals;
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "linprobe-profile-"));
  try {
    // The size on the first line, all the words on the second, as pasted.
    const made = execFileSync("python3", [path.join(__dirname, "workload.py"), size, count, "1"]).toString().split("\n");
    const input = path.join(folder, "input");
    fs.writeFileSync(input, `${made[0]}\n${made.slice(1).filter((word) => word !== "").join(" ")}\n`);
    const work = bench.workload(input, options.native);
    const parts = pageParts(fs.readFileSync(options.page, "utf8"));

    console.log(`machine: ${bench.machine()}; load at the start ${bench.load()}`);
    const session = await bench.openBrowser("chromium");
    try {
      console.log(`${session.name}; ${work.title}; sampled every ${interval} µs`);
      const url = "file://" + path.resolve(options.page);
      // The DevTools session is made before the page loads, so that each
      // Worker is attached as it starts.
      let cdp = null;
      let reach = null;
      const { driver: tab } = await bench.sized(session, url, work.size, {
        before: async (driver) => {
          cdp = await driver.page.context().newCDPSession(driver.page);
          reach = workerSessions(cdp);
          await cdp.send("Target.setAutoAttach", { autoAttach: true, waitForDebuggerOnStart: false, flatten: false });
        },
      });
      const { workers, send } = reach;
      await bench.pasted(tab, work);

      const threads = [{ title: "the page's thread", call: (m, p) => cdp.send(m, p) }];
      workers.forEach((worker, i) => threads.push({ title: `Worker ${i + 1} (of ${workers.length} started)`, call: (m, p) => send(worker, m, p) }));
      for (const thread of threads) {
        await thread.call("Profiler.enable");
        await thread.call("Profiler.setSamplingInterval", { interval });
        await thread.call("Profiler.start");
      }
      const time = await bench.timeEnter(tab, work);
      const profiles = [];
      for (const thread of threads) profiles.push((await thread.call("Profiler.stop")).profile);
      console.log(`the run, from the Enter to the last prompt on screen: ${time.toFixed(0)} ms (while sampled)`);
      if (options.save) {
        profiles.forEach((profile, i) =>
          fs.writeFileSync(`${options.save}-${i === 0 ? "page" : `worker${i}`}.cpuprofile`, JSON.stringify(profile)));
      }
      threads.forEach((thread, i) => {
        console.log("");
        console.log(report(thread.title, profiles[i], parts, top));
      });
      console.log("");
      console.log(`load at the end ${bench.load()}`);
    } finally {
      await session.browser.close();
    }
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().then(() => process.exit(0), (error) => {
  const line = error.message.split("\n")[0].replace(/page\.evaluate: (Error: )?/, "");
  fail(/Cannot find module/.test(line) ? `${line} (NODE_PATH names the browser drivers' node_modules, as bench/web sets it)` : line);
});
