// SPDX-License-Identifier: MIT
// The page's speed in headless Chromium.  For each workload, in turn, run
// after run: the time from the Enter that sends the words to the last line
// on screen, for the page, for the page without its table view, and for
// the terminal by itself (the same page's terminal handed the very writes
// that the page handed it, with no program behind them); then the native
// program as a user's pipeline runs it, into cat to /dev/null.  Each ratio
// is the median of the ratios of one run's figures.  Beside them the page's
// start-up and the page file's size.  With --memory, one run at SIZE slots
// fed the words of INPUT again and again for SECONDS, and the page's memory
// sampled every second: the JavaScript heap (as the DevTools protocol
// counts it) and the programs' WebAssembly memories.
//
// usage: node web.cjs PAGE NATIVE RUNS INPUT...
//        node web.cjs PAGE --memory SIZE SECONDS INPUT
// Each INPUT holds the size on its first line and the words on the second.
// NODE_PATH names the node_modules folder with playwright-core; the browser
// is $CHROMIUM, or chromium on PATH.
"use strict";
const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");
const { launch, paste } = require("../tools/lib/browser.cjs");
const { beforeLoad } = require("../tools/lib/page_hooks.cjs");

const [pagePath, native, runsText, ...inputs] = process.argv.slice(2);
const memoryMode = native === "--memory";
const runs = Number(runsText);
const dialogue = require("../tools/lib/dialogue.cjs");
const SIZE_PROMPT = Array.from(Buffer.from(dialogue.SIZE_PROMPT));
const WORD_PROMPT = Array.from(Buffer.from("\n" + dialogue.WORD_PROMPT));

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// The page's memory while one run at size slots stores words for seconds:
// a sample a second, and the largest.
async function measureMemory(browser, url, size, seconds, words) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const cdp = await page.context().newCDPSession(page);
  await beforeLoad(page);
  await page.goto(url);
  await page.waitForFunction((end) => window.linprobePage.endsWith(end), SIZE_PROMPT, { polling: 10 });
  await paste(page, size + "\n");
  const most = { heap: 0, wasm: 0 };
  for (let second = 1; second <= seconds; second++) {
    await paste(page, words + "\n");
    await new Promise((done) => setTimeout(done, 1000));
    const { usedSize } = await cdp.send("Runtime.getHeapUsage");
    const state = await page.evaluate(() => ({
      wasm: window.linprobePage.wasmBytes(), shown: window.linprobePage.shownLength() }));
    most.heap = Math.max(most.heap, usedSize);
    most.wasm = Math.max(most.wasm, state.wasm);
    console.log(`${second} s: transcript ${(state.shown / 1e6).toFixed(0)} MB, ` +
      `heap ${(usedSize / 1e6).toFixed(1)} MB, program memory ${(state.wasm / 1e6).toFixed(1)} MB`);
  }
  console.log(`M = ${size}: most heap ${(most.heap / 1e6).toFixed(1)} MB, ` +
    `most program memory ${(most.wasm / 1e6).toFixed(1)} MB`);
  await page.close();
}

async function main() {
  const browser = await launch();
  const url = "file://" + path.resolve(pagePath);
  if (memoryMode) {
    const [, words] = fs.readFileSync(inputs[1], "utf8").split("\n");
    await measureMemory(browser, url, runsText, Number(inputs[0]), words);
    await browser.close();
    return;
  }

  const startups = [];
  async function fresh() {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await beforeLoad(page);
    await page.goto(url);
    await page.waitForFunction((end) => window.linprobePage.endsWith(end), SIZE_PROMPT, { polling: 10 });
    return page;
  }

  // A fresh page given the size, at the word prompt.
  async function sized(size) {
    const page = await fresh();
    startups.push(await page.evaluate(() => window.linprobePage.startup()));
    await page.keyboard.type(size);
    await page.keyboard.press("Enter");
    await page.waitForFunction((end) => window.linprobePage.endsWith(end), WORD_PROMPT, { polling: 10 });
    return page;
  }

  // Sends the pasted words with an Enter typed in the page itself, and
  // waits until the next word prompt has been drawn.
  async function timeEnter(page) {
    return page.evaluate(async (prompt) => {
      const area = document.querySelector(".xterm-helper-textarea");
      const start = performance.now();
      area.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", code: "Enter", keyCode: 13, bubbles: true }));
      while (!window.linprobePage.endsWith(prompt)) await new Promise((done) => setTimeout(done, 1));
      await window.linprobePage.shownOnScreen();
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      return performance.now() - start;
    }, WORD_PROMPT);
  }

  // The page's time for the words; with record, also what its terminal
  // was handed.
  async function pageTime(size, words, { withoutView = false, record = false } = {}) {
    const page = await sized(size);
    if (withoutView) await page.evaluate(() => window.linprobePage.withoutView());
    await paste(page, words);
    if (record) await page.evaluate(() => window.linprobePage.recordShown());
    const time = await timeEnter(page);
    const recorded = record ? await page.evaluate(() => window.linprobePage.recorded()) : null;
    await page.close();
    return { time, recorded };
  }

  async function floorTime(size, recorded) {
    const page = await sized(size);
    const time = await page.evaluate((writes) => window.linprobePage.floor(writes), recorded);
    await page.close();
    return time;
  }

  // The native program's times, each of one pipeline as a shell runs it,
  // timed by the shell around the pipeline alone.
  function nativeTimes(input) {
    const script = 'for i in $(seq "$2"); do s=$EPOCHREALTIME; "$0" < "$1" | cat > /dev/null; ' +
      'e=$EPOCHREALTIME; echo "$s $e"; done';
    const out = execFileSync("bash", ["-c", script, native, input, String(runs)]).toString();
    return out.trim().split("\n").map((line) => {
      const [start, end] = line.split(" ").map((text) => Number(text.replace(",", ".")));
      return (end - start) * 1000;
    });
  }

  const ms = (value) => `${value.toFixed(1)} ms`;
  for (const input of inputs) {
    const [size, words] = fs.readFileSync(input, "utf8").split("\n");
    const count = words.split(" ").filter((word) => word !== "").length;
    const times = { page: [], withoutView: [], floor: [] };
    const ratios = { view: [], floor: [] };
    for (let run = 0; run < runs; run++) {
      const page = await pageTime(size, words, { record: true });
      const withoutView = (await pageTime(size, words, { withoutView: true })).time;
      const floor = await floorTime(size, page.recorded);
      times.page.push(page.time);
      times.withoutView.push(withoutView);
      times.floor.push(floor);
      ratios.view.push(page.time / withoutView);
      ratios.floor.push(page.time / floor);
    }
    const native = median(nativeTimes(input));
    const page = median(times.page);
    console.log(`M = ${size}, ${count} word${count === 1 ? "" : "s"}: page ${ms(page)}; ` +
      `without the view ${ms(median(times.withoutView))}, view's cost ` +
      `${((median(ratios.view) - 1) * 100).toFixed(1)} %; ` +
      `terminal by itself ${ms(median(times.floor))}, page / terminal ${median(ratios.floor).toFixed(2)}; ` +
      `native into cat ${ms(native)}, page / native ${(page / native).toFixed(2)}`);
  }
  console.log(`start-up, opening the file to the size prompt on screen: median ${median(startups).toFixed(1)} ms`);
  console.log(`page file: ${fs.statSync(pagePath).size} bytes`);
  await browser.close();
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
