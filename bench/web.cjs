// SPDX-License-Identifier: MIT
// The page's speed in headless Chromium and Firefox, against a baseline
// page and the native program, in the same rounds.  A round runs, in each
// browser and for each workload: the page and the baseline page (each first
// in every other round), each in a fresh tab, timed from the Enter that
// sends the pasted words to the frame that shows the last prompt; then the
// native program as a user's pipeline runs it, timed by the shell, into cat
// to a file (the figure the page is held to), into cat to /dev/null, into a
// file and into /dev/null.  Every fresh tab gives a start-up too: from
// opening the file to the size prompt on screen.  Ratios are taken round by
// round, and each figure is printed with its median, quartiles and range.
//
// What is on screen is read from the terminal's rows in the page's DOM, so
// the figures need nothing of the page's inside and hold for any revision
// of it, and the pages timed are the ones learners load, with no test
// hooks.  In Chromium, the page's test hooks (tools/lib/page_hooks.cjs)
// add, where the page under test still offers them: the page without its
// table view, and its terminal by itself, handed the very writes the page
// handed it, with the same flow control.
//
// With --memory, one run at SIZE slots fed the words of INPUT again and
// again for SECONDS, and the page's memory sampled every second: the
// JavaScript heap (as the DevTools protocol counts it) and the programs'
// WebAssembly memories (Chromium, with the hooks).
//
// usage: node web.cjs --page PAGE --native PROGRAM --baseline-page PAGE
//                     [--baseline-name TEXT] [--browsers LIST] [--runs N]
//                     --sink FILE INPUT...
//        node web.cjs --page PAGE --memory SIZE --seconds N INPUT
// Each INPUT holds the size on its first line and the words on the second.
// LIST is chromium,firefox (the default: each where installed).  NODE_PATH
// names the node_modules folder with playwright-core and puppeteer-core;
// the browsers are $CHROMIUM and $FIREFOX, or on PATH.
// Exit status 0 with the figures, whatever they are; 2 when the benchmark
// cannot run, with a line that says why.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { parseArgs } = require("util");
const { execFileSync } = require("child_process");
const { launch, launchFirefox, driven, paste } = require("../tools/lib/browser.cjs");
const { beforeLoad } = require("../tools/lib/page_hooks.cjs");
const dialogue = require("../tools/lib/dialogue.cjs");
const { summary, perRound, inRound, row, header, verdict, ms, times } = require("./figures.cjs");

const VIEWPORT = { width: 1280, height: 800 };
const TIMEOUT = 120000; // ms a page may take to show what it is waited for
const SIZE_ROW = dialogue.SIZE_PROMPT.trimEnd();
const WORD_ROW = dialogue.WORD_PROMPT.trimEnd();
const ENGINES = { chromium: "Chromium", firefox: "Firefox" };

// Runs in the page before any of its scripts, handed to the browser as
// source: the terminal's rows as the DOM shows them, and a wait for rows
// to be on screen.  The rows change in an animation frame; a task posted
// then runs once that frame has been drawn, which is when a wait ends.
function watchScreen(sizeRow) {
  const rowsElement = () => document.querySelector(".xterm-rows");

  // The rows' text, with no empty rows at the end.
  function shownRows() {
    const element = rowsElement();
    const rows = element ? Array.from(element.children, (r) => r.textContent.replace(/\u00a0/g, " ").trimEnd()) : [];
    while (rows.length > 0 && rows[rows.length - 1] === "") rows.pop();
    return rows;
  }

  // {rows}: the last rows with text are these; {ending}: the text of the
  // rows, spaces left out (a row may end at any of them), ends so.
  function shows(wanted) {
    const rows = shownRows();
    if (wanted.ending !== undefined) return rows.join("").replace(/ /g, "").endsWith(wanted.ending);
    const tail = rows.slice(-wanted.rows.length);
    return tail.length === wanted.rows.length && tail.every((text, i) => text === wanted.rows[i]);
  }

  const afterDrawing = () => new Promise((done) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => done(performance.now());
    channel.port2.postMessage(null);
  });

  // The time wanted is first on screen, with the frame drawn.
  function whenShown(wanted, within, watched = rowsElement()) {
    if (!watched) return Promise.reject(new Error("the page shows no terminal rows (.xterm-rows)"));
    return new Promise((resolve, reject) => {
      const observer = new MutationObserver(() => check());
      const timer = setTimeout(() => {
        observer.disconnect();
        reject(new Error(`not on screen after ${within / 1000} s: ${JSON.stringify(wanted)}; ` +
          `the screen's last rows: ${JSON.stringify(shownRows().slice(-3))}`));
      }, within);
      function check() {
        if (!shows(wanted)) return;
        observer.disconnect();
        clearTimeout(timer);
        afterDrawing().then(resolve);
      }
      observer.observe(watched, { childList: true, subtree: true, characterData: true });
      check();
    });
  }

  // Sends what the terminal holds with an Enter typed in the page itself.
  function pressEnter() {
    document.querySelector(".xterm-helper-textarea").dispatchEvent(
      new KeyboardEvent("keydown", { key: "Enter", code: "Enter", keyCode: 13, bubbles: true }));
  }

  const startup = whenShown({ rows: [sizeRow] }, 60000, document);
  startup.catch(() => {}); // read, and reported, by the benchmark
  window.linprobeBench = { startup, whenShown, pressEnter, shownRows };
}

function giveWatch(page) {
  return typeof page.addInitScript === "function"
    ? page.addInitScript(watchScreen, SIZE_ROW)
    : page.evaluateOnNewDocument(watchScreen, SIZE_ROW);
}

// ---- The browsers and their tabs ------------------------------------------

async function openBrowser(engine) {
  const browser = engine === "chromium" ? await launch() : await launchFirefox();
  const version = (await browser.version()).replace(/^[A-Za-z]+\//, "");
  return {
    engine,
    name: `${ENGINES[engine]} ${version}`,
    browser,
    async newPage() {
      const page = engine === "chromium" ? await browser.newPage({ viewport: VIEWPORT }) : await browser.newPage();
      if (engine !== "chromium") await page.setViewport(VIEWPORT);
      return driven(page, engine);
    },
  };
}

// A fresh tab at url, once the size prompt is on screen, with its start-up.
// before(driver), when given, is called before the page loads.
async function opened(session, url, { hooks = false, before } = {}) {
  const driver = await session.newPage();
  if (hooks) await beforeLoad(driver.page);
  if (before) await before(driver);
  await giveWatch(driver.page);
  await driver.page.goto(url);
  const startup = await driver.evaluate(() => window.linprobeBench.startup);
  return { driver, startup };
}

// A fresh tab given the size, at the word prompt.
async function sized(session, url, size, options) {
  const tab = await opened(session, url, options);
  await tab.driver.type(size);
  await tab.driver.press("Enter");
  await tab.driver.evaluate(({ rows, within }) => window.linprobeBench.whenShown({ rows }, within),
    { rows: [WORD_ROW], within: TIMEOUT });
  return tab;
}

// Pastes the words, and waits until their echo is on screen and drawn.
async function pasted(driver, work) {
  await paste(driver.page, work.words);
  await driver.evaluate(async ({ ending, within }) => {
    await window.linprobeBench.whenShown({ ending }, within);
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  }, { ending: work.echoEnding, within: TIMEOUT });
}

// The time from the Enter to the last prompt on screen.
function timeEnter(driver, work) {
  return driver.evaluate(async ({ rows, within }) => {
    const shown = window.linprobeBench.whenShown({ rows }, within);
    const start = performance.now();
    window.linprobeBench.pressEnter();
    return (await shown) - start;
  }, { rows: work.finalRows, within: TIMEOUT });
}

// The page at url (the one under test or the baseline) on one workload.
async function pageRun(session, url, work, startups) {
  const { driver, startup } = await sized(session, url, work.size);
  startups.push(startup);
  await pasted(driver, work);
  const time = await timeEnter(driver, work);
  await driver.close();
  return time;
}

// ---- With the page's test hooks (Chromium) ---------------------------------

// Throws unless the page's test hooks offer each of names.
async function needHooks(driver, names) {
  const missing = await driver.evaluate((wanted) => {
    const hooks = window.linprobePage || {};
    return wanted.filter((name) => typeof hooks[name] !== "function");
  }, names);
  if (missing.length > 0) throw new Error(`the page's test hooks have no ${missing.join(", ")}`);
}

// The page under test with its hooks: the page as it is, recording what
// its terminal is handed; the page without its table view; and its
// terminal by itself, handed the recorded writes.
async function hookedRuns(session, url, work) {
  const hooked = async () => {
    const { driver } = await sized(session, url, work.size, { hooks: true });
    await needHooks(driver, ["withoutView", "recordShown", "recorded", "floor"]).catch(async (error) => {
      await driver.close();
      throw error;
    });
    return driver;
  };

  let driver = await hooked();
  await pasted(driver, work);
  await driver.evaluate(() => window.linprobePage.recordShown());
  const page = await timeEnter(driver, work);
  const recorded = await driver.evaluate(() => window.linprobePage.recorded());
  await driver.close();

  driver = await hooked();
  await driver.evaluate(() => window.linprobePage.withoutView());
  await pasted(driver, work);
  const withoutView = await timeEnter(driver, work);
  await driver.close();

  driver = await hooked();
  const floor = await driver.evaluate(async ({ writes, rows, within }) => {
    const shown = window.linprobeBench.whenShown({ rows }, within);
    const start = performance.now();
    const written = window.linprobePage.floor(writes);
    const end = await shown;
    await written;
    return end - start;
  }, { writes: recorded, rows: work.finalRows, within: TIMEOUT });
  await driver.close();
  return { page, withoutView, floor };
}

// ---- The native program -----------------------------------------------------

const SINKS = ["| cat > file", "| cat > /dev/null", "> file", "> /dev/null"];

// One run of each pipeline, as a shell runs it, timed by the shell around
// the pipeline alone.  The file is a new one each time: ext4 writes out a
// file cut to nothing and written again when it is closed, which a
// pipeline's first run into a file does not wait for.
function nativeRound(native, input, sink) {
  const script = [
    '"$0" < "$1" | cat > "$2"',
    '"$0" < "$1" | cat > /dev/null',
    '"$0" < "$1" > "$2"',
    '"$0" < "$1" > /dev/null',
  ].map((pipeline) => `rm -f "$2"; s=$EPOCHREALTIME; ${pipeline}; e=$EPOCHREALTIME; echo "$s $e"`).join("\n");
  const out = execFileSync("bash", ["-c", script, native, input, sink]).toString();
  return out.trim().split("\n").map((line) => {
    const [start, end] = line.split(" ").map((text) => Number(text.replace(",", ".")));
    return (end - start) * 1000;
  });
}

// A workload from its input: the size, the pasted words, the end of their
// echo, and the rows the last prompt ends, taken from the native
// program's own output.
function workload(input, native) {
  const [size, words] = fs.readFileSync(input, "utf8").split("\n");
  const list = words.split(" ").filter((word) => word !== "");
  const tail = execFileSync("bash", ["-c", '"$0" < "$1" | tail -c 4096', native, input]).toString();
  const loads = tail.split("\n").filter((line) => line.startsWith("Table load factor = "));
  if (loads.length === 0) throw new Error(`${input}: the native program stored nothing`);
  return {
    input,
    size,
    words,
    count: list.length,
    echoEnding: list.slice(-2).join(""),
    finalRows: [loads[loads.length - 1].trimEnd(), "", WORD_ROW],
    title: `M = ${size}, ${list.length} word${list.length === 1 ? "" : "s"}`,
  };
}

// ---- The figures ------------------------------------------------------------

function load() {
  return fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
}

function machine() {
  const cpus = os.cpus();
  return `${os.type()} ${os.release()}, ${cpus.length} cores (${cpus.length ? cpus[0].model.trim() : "unknown"})`;
}

// The three figures first, then the rest, for one browser.
function report(session, works, figures, baselineName) {
  const lines = [`${session.name}`];
  for (const work of works) {
    const f = figures.get(work);
    const page = summary(f.page);
    lines.push("  " + header(`${work.title} (ms; ratios)`));
    lines.push("  " + row("page", page, ms));
    lines.push("  " + row(`baseline (${baselineName})`, summary(f.baseline), ms));
    SINKS.forEach((sink, i) => lines.push("  " + row(`native ${sink}`, summary(f.native[i]), ms)));
    const toBaseline = summary(perRound(f.page, f.baseline));
    lines.push("  " + row("page / baseline", toBaseline, times,
      work.size === "1000" && work.count === 900 ? verdict(toBaseline, 0.6) : ""));
    SINKS.forEach((sink, i) => {
      const ratio = summary(perRound(f.page, f.native[i]));
      const target = i === 0 && work.size === "1000000" && work.count === 20 ? verdict(ratio, 2) : "";
      lines.push("  " + row(`page / native ${sink}`, ratio, times, i === 3 ? "reported only" : target));
    });
    if (f.hooked) lines.push(...hookedLines(f.hooked));
  }
  lines.push("  " + header("start-up to the size prompt (ms; ratio)"));
  lines.push("  " + row("page", summary(figures.startups.page), ms));
  lines.push("  " + row(`baseline (${baselineName})`, summary(figures.startups.baseline), ms));
  const startup = summary(perRound(figures.startups.page, figures.startups.baseline));
  lines.push("  " + row("page / baseline", startup, times, verdict(startup, 1)));
  if (figures.hookedMissing) lines.push(`  with the page's test hooks: not measured (${figures.hookedMissing})`);
  return lines.join("\n");
}

function hookedLines(h) {
  const view = summary(perRound(h.page, h.withoutView).map((ratio) => (ratio - 1) * 100));
  return [
    "  " + row("  with the test hooks: page", summary(h.page), ms),
    "  " + row("  without the table view", summary(h.withoutView), ms),
    "  " + row("  the view's cost, %", view, (value) => value.toFixed(1)),
    "  " + row("  the terminal by itself", summary(h.floor), ms),
    "  " + row("  page / terminal by itself", summary(perRound(h.page, h.floor)), times),
  ];
}

// ---- The runs ----------------------------------------------------------------

async function sessions(wanted, defaulted) {
  const open = [];
  for (const engine of wanted) {
    if (!ENGINES[engine]) throw new Error(`no browser named ${engine}: chromium or firefox`);
    try {
      open.push(await openBrowser(engine));
    } catch (error) {
      if (!defaulted) throw new Error(`${ENGINES[engine]} could not be started: ${error.message}`);
      console.log(`${ENGINES[engine]}: not measured (${error.message.split("\n")[0]})`);
    }
  }
  if (open.length === 0) throw new Error("no browser could be started: install chromium or firefox-esr");
  return open;
}

async function compare(options, inputs) {
  const runs = Number(options.runs);
  if (!(Number.isInteger(runs) && runs > 0)) throw new Error(`runs must be a whole number above 0, not ${options.runs}`);
  const url = "file://" + path.resolve(options.page);
  const baselineUrl = "file://" + path.resolve(options["baseline-page"]);
  for (const file of [options.page, options["baseline-page"], options.native, ...inputs])
    if (!fs.existsSync(file)) throw new Error(`${file} is not there`);
  const works = inputs.map((input) => workload(input, options.native));
  const baselineName = options["baseline-name"] || options["baseline-page"];

  console.log(`machine: ${machine()}; load at the start ${load()}`);
  const open = await sessions((options.browsers || "chromium,firefox").split(","), !options.browsers);
  console.log(`${runs} round${runs === 1 ? "" : "s"}; in each, in every browser and for every workload: the page and the ` +
    `baseline (${baselineName}), each first in every other round, then the native program`);

  const all = new Map(open.map((session) => {
    const figures = new Map(works.map((work) => [work, {
      page: [], baseline: [], native: SINKS.map(() => []),
      hooked: session.engine === "chromium" ? { page: [], withoutView: [], floor: [] } : null,
    }]));
    figures.startups = { page: [], baseline: [] };
    return [session, figures];
  }));
  // The start-ups are paired as the rounds pair the runs.
  for (let round = 0; round < runs; round++) {
    for (const session of open) {
      const figures = all.get(session);
      for (const work of works) {
        const f = figures.get(work);
        for (const kind of inRound(["page", "baseline"], round)) {
          const tried = pageRun(session, kind === "page" ? url : baselineUrl, work, figures.startups[kind]);
          f[kind].push(await tried.catch((error) => {
            throw new Error(`${session.name}, the ${kind === "page" ? "page" : "baseline page"}, ${work.title}: ` +
              error.message);
          }));
        }
        if (f.hooked && !figures.hookedMissing) {
          try {
            const h = await hookedRuns(session, url, work);
            for (const key of Object.keys(h)) f.hooked[key].push(h[key]);
          } catch (error) {
            figures.hookedMissing = error.message.split("\n")[0];
            for (const other of works) figures.get(other).hooked = null;
          }
        }
        nativeRound(options.native, work.input, options.sink).forEach((time, i) => f.native[i].push(time));
      }
    }
    process.stderr.write(`round ${round + 1} of ${runs} done\n`);
  }

  for (const session of open) {
    console.log("");
    console.log(report(session, works, all.get(session), baselineName));
    await session.browser.close();
  }
  console.log("");
  console.log(`load at the end ${load()}`);
  console.log(`page file: ${fs.statSync(options.page).size} bytes; baseline: ${fs.statSync(options["baseline-page"]).size} bytes`);
}

// The page's memory while one run at size slots stores words for seconds:
// a sample a second, and the largest.
async function measureMemory(options, input) {
  const size = options.memory;
  const seconds = Number(options.seconds);
  const [, words] = fs.readFileSync(input, "utf8").split("\n");
  const [session] = await sessions(["chromium"], false);
  const { driver } = await sized(session, "file://" + path.resolve(options.page), size, { hooks: true });
  await needHooks(driver, ["wasmBytes", "shownLength"]);
  const cdp = await driver.page.context().newCDPSession(driver.page);
  const most = { heap: 0, wasm: 0 };
  for (let second = 1; second <= seconds; second++) {
    await paste(driver.page, words + "\n");
    await new Promise((done) => setTimeout(done, 1000));
    const { usedSize } = await cdp.send("Runtime.getHeapUsage");
    const state = await driver.evaluate(() => ({
      wasm: window.linprobePage.wasmBytes(), shown: window.linprobePage.shownLength() }));
    most.heap = Math.max(most.heap, usedSize);
    most.wasm = Math.max(most.wasm, state.wasm);
    console.log(`${second} s: transcript ${(state.shown / 1e6).toFixed(0)} MB, ` +
      `heap ${(usedSize / 1e6).toFixed(1)} MB, program memory ${(state.wasm / 1e6).toFixed(1)} MB`);
  }
  console.log(`M = ${size}: most heap ${(most.heap / 1e6).toFixed(1)} MB, ` +
    `most program memory ${(most.wasm / 1e6).toFixed(1)} MB`);
  await session.browser.close();
}

async function main() {
  const { values: options, positionals: inputs } = parseArgs({
    allowPositionals: true,
    options: {
      page: { type: "string" }, native: { type: "string" }, "baseline-page": { type: "string" },
      "baseline-name": { type: "string" }, browsers: { type: "string" }, runs: { type: "string", default: "9" },
      sink: { type: "string" }, memory: { type: "string" }, seconds: { type: "string" },
    },
  });
  if (!options.page || inputs.length === 0) throw new Error("a page and at least one input are needed");
  if (options.memory !== undefined) return measureMemory(options, inputs[0]);
  for (const needed of ["native", "baseline-page", "sink"])
    if (!options[needed]) throw new Error(`--${needed} is needed`);
  return compare(options, inputs);
}

// bench/profile.cjs opens, sizes, pastes and times the page as this does.
module.exports = { openBrowser, sized, pasted, timeEnter, workload, load, machine };

if (require.main === module) {
  main().then(() => process.exit(0), (error) => {
    // The first line alone, without the driver's name for the call.
    console.error(`bench/web: ${error.message.split("\n")[0].replace(/page\.evaluate: (Error: )?/, "")}`);
    process.exit(2);
  });
}
