// The page against its floor in headless Chromium: for each workload, the
// time from the Enter that sends the words to the last line on screen, for
// the program and for the floor (the same page writing the program's very
// chunks into its terminal, with no program behind it), in turn; the median
// ratio; beside them the native program's time for the same input; the
// page's start-up; and the page file's size.
//
// usage: node web.cjs PAGE NATIVE RUNS INPUT...
// Each INPUT holds the size on its first line and the words on the second.
// NODE_PATH names the node_modules folder with playwright-core; the browser
// is $CHROMIUM, or chromium on PATH.
"use strict";
const fs = require("fs");
const path = require("path");
const { spawnSync } = require("child_process");
const { launch, paste } = require("../tests/browser.cjs");

const [pagePath, native, runsText, ...inputs] = process.argv.slice(2);
const runs = Number(runsText);
const SIZE_PROMPT = Array.from(Buffer.from("Enter an INTEGER SIZE for your hash table (ex M=10): "));
const WORD_PROMPT = Array.from(Buffer.from("\nEnter a key word to insert: "));

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

async function main() {
  const browser = await launch();
  const url = "file://" + path.resolve(pagePath);

  async function fresh() {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(url);
    await page.waitForFunction((end) => window.linprobePage.endsWith(end), SIZE_PROMPT, { polling: 10 });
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

  const startups = [];
  for (const input of inputs) {
    const [size, words] = fs.readFileSync(input, "utf8").split("\n");
    const count = words.split(" ").filter((word) => word !== "").length;
    const ratios = [];
    const pageTimes = [];
    const floorTimes = [];
    for (let run = 0; run < runs; run++) {
      const page = await fresh();
      startups.push(await page.evaluate(() => window.linprobePage.startup()));
      await page.keyboard.type(size);
      await page.keyboard.press("Enter");
      await page.waitForFunction((end) => window.linprobePage.endsWith(end), WORD_PROMPT, { polling: 10 });
      await paste(page, words);
      await page.evaluate(() => window.linprobePage.recordChunks());
      const ours = await timeEnter(page);
      const recorded = await page.evaluate(() => window.linprobePage.recorded());
      await page.close();

      const floorPage = await fresh();
      await floorPage.keyboard.type(size);
      await floorPage.keyboard.press("Enter");
      await floorPage.waitForFunction((end) => window.linprobePage.endsWith(end), WORD_PROMPT, { polling: 10 });
      const floor = await floorPage.evaluate((writes) => window.linprobePage.floor(writes), recorded);
      await floorPage.close();
      pageTimes.push(ours);
      floorTimes.push(floor);
      ratios.push(ours / floor);
    }
    const nativeTimes = [];
    const data = fs.readFileSync(input);
    for (let run = 0; run < runs; run++) {
      const start = process.hrtime.bigint();
      spawnSync(native, [], { input: data, maxBuffer: 1 << 30 });
      nativeTimes.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    console.log(`M = ${size}, ${count} word${count === 1 ? "" : "s"}: page ${median(pageTimes).toFixed(1)} ms, ` +
      `floor ${median(floorTimes).toFixed(1)} ms, median ratio ${median(ratios).toFixed(3)}; ` +
      `native through a pipe ${median(nativeTimes).toFixed(1)} ms`);
  }
  console.log(`start-up, opening the file to the size prompt on screen: median ${median(startups).toFixed(1)} ms`);
  console.log(`page file: ${fs.statSync(pagePath).size} bytes`);
  await browser.close();
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
