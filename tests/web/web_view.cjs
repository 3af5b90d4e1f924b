// SPDX-License-Identifier: MIT
// The table's view in headless Chromium, beside the program as a learner
// types to it: the slots, the home slot, the numbered candidates and the
// landing slot after 10, a, k; the reachable slots and the abort's reason
// with M = 5; a transcript opened from a file and stepped to its end, which
// must equal its last listing line; the largest size; steps back, forward
// and live; the accessible names; words with invisible and right-to-left
// characters; and the page's layout on a phone (the terminal and the table
// at a switch), at 200 % zoom, on wide screens and in the light theme.
//
// usage: LINPROBE_PAGE=PAGE node --test tests/web/web_view.cjs
// PAGE is the built page (build-web/linprobe.html unless given).
// NODE_PATH names the node_modules folder with playwright-core; the browser
// is $CHROMIUM, or chromium on PATH.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { launch, paste } = require("../../tools/lib/browser.cjs");
const { beforeLoad } = require("../../tools/lib/page_hooks.cjs");
const { TITLE, SIZE_PROMPT } = require("../../tools/lib/dialogue.cjs");
const { Session: PageSession, WORD_PROMPT, TIMEOUT } = require("../lib/session.cjs");
const { STEP, PROBE_LIMIT, KEPT_STORES } = require("../../web/transcript.js");

const root = path.join(__dirname, "..", "..");
const pagePath = process.env.LINPROBE_PAGE || path.join(root, "build-web", "linprobe.html");
const transcripts = path.join(root, "tests", "transcripts");
const examples = path.join(root, "examples");

// The scenarios are described with the step of 5 (M = 10, a and k), and
// hold for any step: a table of twice the step's size, where a word reaches
// two slots, and two words of one letter with one home slot, a and the
// letter 2 x STEP after it (k), as a one-byte word hashes to its byte.
const PAIR = 2 * STEP;
const A = "a";
const K = String.fromCharCode(A.charCodeAt(0) + 2 * STEP);
const homeIn = (size) => A.charCodeAt(0) % size;
const plural = (count, word) => `${count} ${word}${count === 1 ? "" : "s"}`;
// Candidate numbers as the view writes a slot's: "1, 3 \u2026 999 (500\u00d7)".
function numbersText(first, last) {
  const count = (last - first) / 2 + 1;
  return `${first}, ${first + 2} \u2026 ${last} (${count}\u00d7)`;
}

// Fields of a listing line: every slot's word, each followed by ", ".
function listingFields(line) {
  return line.split(", ").slice(0, -1);
}

// The words a transcript narrates, each stored or aborted: the view's steps.
function stepsIn(transcript) {
  return transcript.toString("latin1").split("Your key word hashed to ").length - 1;
}

function lastListing(text) {
  return text.split("\n").filter((line) => /^(?:[^ ]*, )+$/.test(line)).pop();
}

// The page with its table's view.
class Session extends PageSession {
  // Waits until the view has drawn slot with this accessible name.
  async viewShows(slot, name, timeout = TIMEOUT) {
    await this.page.waitForFunction(([at, label]) => {
      const cell = document.querySelector(`#view-table [data-slot="${at}"]`);
      return cell !== null && cell.getAttribute("aria-label") === label;
    }, [slot, name], { timeout, polling: 20 });
  }

  // The program's narration of the last word typed, from the terminal: its
  // home slot, its candidates, and the slot it was stored in (or null).
  async lastWord() {
    await this.page.evaluate(() => window.linprobePage.shownOnScreen());
    const text = await this.page.evaluate(() => window.linprobePage.screenText());
    const part = text.slice(text.lastIndexOf("Your key word hashed to "));
    const stored = /storing \S+ at location (\d+)\n/.exec(part);
    return { home: Number(/hashed to (\d+)/.exec(part)[1]), landing: stored ? Number(stored[1]) : null,
      candidates: Array.from(part.matchAll(/Possible probe location = (\d+)\n/g), (found) => Number(found[1])) };
  }

  // Every drawn slot: its index, accessible name, description and marks.
  cells() {
    return this.page.evaluate(() => Array.from(document.querySelectorAll("#view-table [role=cell]"), (cell) => ({
      slot: Number(cell.dataset.slot),
      name: cell.getAttribute("aria-label"),
      description: cell.getAttribute("aria-description") || "",
      badges: Array.from(cell.querySelectorAll(".badge"), (badge) => badge.textContent),
    })));
  }

  // Clicks a step button and waits for the view to move.
  async step(button) {
    const before = await this.text("#view-position");
    await this.page.click(button);
    await this.page.waitForFunction((was) => document.getElementById("view-position").textContent !== was, before);
  }

  text(selector) {
    return this.page.locator(selector).textContent();
  }

  // The drawn table's words, slot by slot, "" for a free slot.
  async words() {
    return (await this.cells()).map((cell) => (cell.name.endsWith(": free") ? "" : cell.name.replace(/^slot \d+: /, "")));
  }
}

const slotsWith = (cells, holds) => cells.filter(holds).map((cell) => cell.slot);

// One browser for every test.
let browser;
let context;
const pageUrl = "file://" + path.resolve(pagePath);
before(async () => {
  browser = await launch();
  context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
});
after(() => browser && browser.close());

// 10, a, k: k hashes to 7, collides with a, and lands in candidate 1, slot 2.
test(`after ${PAIR}, ${A}, ${K}: the cells, the home slot, the candidates and the landing; then steps and Live`, async (t) => {
  const session = await Session.open(context, pageUrl);
  await session.type(String(PAIR), A, K);
  const home = homeIn(PAIR);
  const landing = (home + STEP) % PAIR;
  await session.viewShows(landing, `slot ${landing}: ${K}`);
  const cells = await session.cells();
  await t.test(`after ${PAIR}, ${A}, ${K}: ${PAIR} cells, slot ${home} holds ${A} and slot ${landing} ${K}, the rest free`,
    () => assert.ok(cells.length === PAIR && cells.every((cell) => cell.name === `slot ${cell.slot}: ${{ [landing]: K, [home]: A }[cell.slot] || "free"}`),
    JSON.stringify(cells.map((cell) => cell.name))));
  await t.test(`the home slot is ${home}, marked in words`, () => assert.ok(JSON.stringify(slotsWith(cells, (cell) => cell.badges.includes("home"))) === `[${home}]` &&
    cells[home].description.includes("home slot"), JSON.stringify(cells[home])));
  await t.test(`candidate 1 is slot ${landing}`, () => assert.ok(JSON.stringify(slotsWith(cells, (cell) => cell.badges.includes("1"))) === `[${landing}]` &&
    cells[landing].description.includes("candidate 1"), JSON.stringify(cells[landing])));
  await t.test(`the landing slot is ${landing}, and only ${landing}`,
    () => assert.ok(JSON.stringify(slotsWith(cells, (cell) => cell.badges.includes("stored"))) === `[${landing}]` &&
    cells[landing].description.includes(`${K} stored here`), JSON.stringify(cells[landing])));
  await t.test(`with M = ${PAIR}, ${K} can reach slots ${Math.min(home, landing)} and ${Math.max(home, landing)} only`,
    () => assert.ok(JSON.stringify(slotsWith(cells, (cell) => cell.description.includes("reachable"))) ===
      JSON.stringify([home, landing].sort((a, b) => a - b))));
  const candidates = await session.page.locator("#view-candidates li").allTextContents();
  await t.test(`the candidate list: slot ${landing}, stored there`,
    () => assert.ok(JSON.stringify(candidates) === JSON.stringify([`candidate 1: slot ${landing}, free: stored here`]), JSON.stringify(candidates)));
  const sentence = `${K} hashed to ${home}, collided with ${A}, and was stored in slot ${landing} after 1 candidate.`;
  await t.test("the store is announced in one sentence in a polite live region",
    async () => assert.ok((await session.text("#view-announce")) === sentence &&
    (await session.page.getAttribute("#view-announce", "aria-live")) === "polite", await session.text("#view-announce")));
  await session.page.evaluate(() => window.linprobePage.shownOnScreen());
  const screen = await session.page.evaluate(() => window.linprobePage.screenText());
  const written = Array.from(screen.matchAll(/Table load factor = (\S+)\n/g), (found) => found[1]).pop();
  await t.test("the load factor, as the program wrote it",
    async () => assert.ok((await session.text("#view-load-text")) === `${written} (2 of ${PAIR} slots taken)`, await session.text("#view-load-text")));
  await t.test("two runs of taken slots, the longest 1, a half candidate a word",
    async () => assert.ok((await session.text("#view-clusters")) === "Runs of taken slots: 2; longest run: 1; mean candidates per word: 0.50.",
    await session.text("#view-clusters")));
  await t.test("the table and its cells have accessible names",
    async () => assert.ok((await session.page.getByRole("table", { name: `Hash table of ${PAIR} slots` }).count()) === 1 &&
    (await session.page.getByRole("cell", { name: `slot ${home}: ${A}`, exact: true }).count()) === 1 &&
    (await session.page.getByRole("cell", { name: `slot ${(landing + 1) % PAIR}: free`, exact: true }).count()) === 1));

  // Steps: back to k's store and a's, forward, the arrow keys, and live.
  await session.type("dog");
  const dog = (await session.lastWord()).landing;
  await session.viewShows(dog, `slot ${dog}: dog`);
  const position = () => session.text("#view-position");
  await session.page.click("#view-back");
  await session.viewShows(dog, `slot ${dog}: free`);
  await t.test("Back shows the table before dog, with k's store current",
    async () => assert.ok((await session.text("#view-store")) === sentence && (await position()) === "store 2 of 3 (the live run)", await position()));
  await session.page.click("#view-back");
  await session.viewShows(landing, `slot ${landing}: free`);
  await t.test(`Back again: ${A}'s store, in its home slot`,
    async () => assert.ok((await session.text("#view-store")) === `${A} hashed to ${home} and was stored in its home slot.`, await session.text("#view-store")));
  await session.page.click("#view-forward");
  await session.viewShows(landing, `slot ${landing}: ${K}`);
  await session.page.keyboard.press("ArrowLeft");
  await session.viewShows(landing, `slot ${landing}: free`);
  await t.test("Forward, then the left arrow key, steps", async () => assert.ok((await position()) === "store 1 of 3 (the live run)", await position()));
  await session.page.keyboard.press("ArrowRight");
  await session.viewShows(landing, `slot ${landing}: ${K}`);
  await t.test("and the right arrow key", async () => assert.ok((await position()) === "store 2 of 3 (the live run)", await position()));
  await session.page.locator(".xterm-helper-textarea").focus();
  await session.type("eel");
  await session.page.waitForTimeout(200);
  await t.test("while stepping, new stores do not move the view", async () => assert.ok((await position()) === "store 2 of 4 (the live run)", await position()));
  await session.page.click("#view-live");
  await session.page.waitForFunction(() => document.getElementById("view-position").textContent === "store 4 of 4 (live)");
  await t.test("Live returns to the program's latest store",
    async () => assert.ok((await session.page.getAttribute("#view-live", "aria-pressed")) === "true" &&
    (await session.text("#view-store")).startsWith("eel hashed to"), await session.text("#view-store")));
  await t.test("no page error", () => assert.ok(session.errors.length === 0, session.errors.join("; ")));
  await session.page.close();
});

// M = 1: the table's one slot is said in the singular, in the sentences
// and in the table's accessible name.
test("M = 1: one slot, said in the singular", async (t) => {
  const session = await Session.open(context, pageUrl);
  await session.type("1");
  await session.page.waitForFunction(() => document.getElementById("view-load-text").textContent.startsWith("0 (0 of 1 "),
    null, { timeout: TIMEOUT, polling: 20 });
  await t.test("the empty table of one slot", async () => assert.deepEqual([await session.text("#view-store"),
    await session.text("#view-load-text"), await session.page.getAttribute("#view-table", "aria-label")],
  ["An empty table of 1 slot.", "0 (0 of 1 slot taken)", "Hash table of 1 slot"]));
  await session.type("cat");
  await session.viewShows(0, "slot 0: cat");
  await t.test("and its one slot taken", async () => assert.equal(await session.text("#view-load-text"), "1 (1 of 1 slot taken)"));
  await session.page.close();
});

// A pasted list of 1000 words: live, the view draws far less often than
// the program stores, never twice in a frame, and the last store always.
test("a pasted list of 1000 words: drawn at most once a frame, and the last store always", async (t) => {
  const session = await Session.open(context, pageUrl);
  await session.page.evaluate(() => {
    window.frameCount = 0;
    const count = () => {
      window.frameCount++;
      requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
    // A drawing changes the view in one task, and the observer hears of
    // all its changes at once: it counts the drawings.
    window.drawings = 0;
    new MutationObserver(() => window.drawings++).observe(document.getElementById("view"),
      { subtree: true, childList: true, characterData: true, attributes: true });
  });
  const words = Array.from({ length: 1000 }, (_, at) => "w" + at);
  await paste(session.page, "2003 " + words.join(" ") + "\n");
  await session.page.waitForFunction(() => document.getElementById("view-position").textContent === "store 1000 of 1000 (live)",
    null, { timeout: 120000 });
  const { drawn, frames } = await session.page.evaluate(() =>
    ({ drawn: window.drawings, frames: window.frameCount }));
  await t.test("1000 pasted words: drawn at most once a frame, and far less than once a store",
    () => assert.ok(drawn > 0 && drawn <= frames + 1 && drawn <= 100, `${drawn} drawings in ${frames} frames`));
  await t.test("and the last store is drawn", async () => assert.ok((await session.text("#view-store")).startsWith("w999 hashed to"),
    await session.text("#view-store")));
  await session.page.close();
});

// M = 5 with a and k: k can reach only slot 2, which a holds; the abort.
test(`M = ${STEP} with ${A} and ${K}: the reach and the abort`, async (t) => {
  const session = await Session.open(context, pageUrl);
  const home = homeIn(STEP);
  await session.type(String(STEP), A);
  await session.page.keyboard.type(K);
  await session.page.keyboard.press("Enter");
  await session.page.waitForFunction(() => window.linprobePage.status() === 1, null, { timeout: TIMEOUT });
  await session.page.waitForFunction(() => document.getElementById("view-abort").textContent !== "");
  const cells = await session.cells();
  const last = PROBE_LIMIT - 1; // the last candidate, never tried
  await t.test(`M = ${STEP}: the only reachable slot is the home slot, ${home}`,
    () => assert.ok(JSON.stringify(slotsWith(cells, (cell) => cell.description.includes("reachable"))) === `[${home}]`, JSON.stringify(cells)));
  await t.test(`every one of the ${last} candidates is slot ${home}, and nothing landed`,
    () => assert.ok(cells[home].badges.includes(`1, 2 \u2026 ${last} (${last}\u00d7)`) &&
      slotsWith(cells, (cell) => cell.badges.includes("stored")).length === 0,
    JSON.stringify(cells[home])));
  const reason = await session.text("#view-abort");
  await t.test("one sentence says why the abort came",
    () => assert.ok(reason === `Since M = ${STEP} and the step, ${STEP}, are both multiples of ${STEP}, ${K} can reach only the 1 slot whose index ` +
      `leaves remainder ${home} when divided by ${STEP}, and no reachable slot was free.`, reason));
  const counted = (await session.page.evaluate(() => window.linprobePage.screenText())).match(/after (\d+) collisions/);
  await t.test(`and the announcement says ${K} was not saved, with the terminal's own number`,
    async () => assert.ok(counted !== null && counted[1] === String(PROBE_LIMIT) && (await session.text("#view-announce")).startsWith(
      `${K} hashed to ${home}, collided with ${A}, and was not saved: the program aborted after ${counted[1]} collisions.`),
    await session.text("#view-announce")));
  await session.page.close();
});

// M = 10, a, k, k: the second k's candidates alternate between slots 2
// and 7, both taken. The list's numbers are the candidates' own.
test(`M = ${PAIR}, ${A}, ${K}, ${K}: one numbering in the candidate list`, async (t) => {
  const session = await Session.open(context, pageUrl);
  const home = homeIn(PAIR);
  const other = (home + STEP) % PAIR;
  await session.type(String(PAIR), A, K);
  await session.page.keyboard.type(K);
  await session.page.keyboard.press("Enter");
  await session.page.waitForFunction(() => document.getElementById("view-abort").textContent !== "", null, { timeout: TIMEOUT });
  const items = await session.page.locator("#view-candidates li").evaluateAll((nodes) => nodes.map((node) =>
    ({ text: node.textContent, marker: getComputedStyle(node).display === "list-item" && getComputedStyle(node).listStyleType !== "none" })));
  const last = PROBE_LIMIT - 1;
  const [lastOdd, lastEven] = last % 2 === 1 ? [last, last - 1] : [last - 1, last];
  await t.test("one numbering: each slot's candidate numbers, and no item numbers of the list's own",
    () => assert.ok(JSON.stringify(items.map((item) => item.text)) === JSON.stringify([
      `candidates ${numbersText(1, lastOdd)}: slot ${other}, taken by ${K}`,
      `candidates ${numbersText(2, lastEven)}: slot ${home}, taken by ${A}`]) &&
    items.every((item) => !item.marker), JSON.stringify(items)));
  const reason = await session.text("#view-abort");
  await t.test(`with M = ${PAIR} the reach is the 2 slots of ${K}'s remainder`,
    () => assert.ok(reason === `Since M = ${PAIR} and the step, ${STEP}, are both multiples of ${STEP}, ${K} can reach only the 2 slots whose index ` +
      `leaves remainder ${home % STEP} when divided by ${STEP}, and no reachable slot was free.`, reason));
  await session.page.close();
});

// A saved transcript of two runs, opened from a file and stepped to its end.
test("a saved transcript of two runs, opened from a file and stepped to its end", async (t) => {
  const session = await Session.open(context, pageUrl);
  const first = fs.readFileSync(path.join(transcripts, "probe-7.out"));
  const second = fs.readFileSync(path.join(examples, "clustering.out"));
  await session.page.setInputFiles("#view-open",
    { name: "runs.txt", mimeType: "text/plain", buffer: Buffer.concat([first, second]) });
  await session.page.waitForFunction(() => document.getElementById("view-position").textContent.startsWith("Run 1 of 2"));
  await t.test("the opened file starts at its first run's empty table",
    async () => assert.ok((await session.text("#view-position")) === `Run 1 of 2, store 0 of ${stepsIn(first)} (opened transcript)` &&
    (await session.words()).join("") === "", await session.text("#view-position")));
  for (let at = 0; at < stepsIn(first); at++) await session.step("#view-forward");
  await t.test("at the end of its first run the view is that run's last listing",
    async () => assert.ok(JSON.stringify(await session.words()) === JSON.stringify(listingFields(lastListing(first.toString("latin1")))),
    JSON.stringify(await session.words())));
  while (!(await session.page.isDisabled("#view-forward"))) await session.step("#view-forward");
  await t.test("after the last step the view is the file's last listing line",
    async () => assert.ok(JSON.stringify(await session.words()) === JSON.stringify(listingFields(lastListing(second.toString("latin1")))),
    JSON.stringify(await session.words())));
  await t.test("and it was stepped to through the second run", async () => assert.ok((await session.text("#view-position")) ===
    `Run 2 of 2, store ${stepsIn(second)} of ${stepsIn(second)} (opened transcript)`, await session.text("#view-position")));
  await session.page.click("#view-live");
  await session.page.waitForFunction(() => document.getElementById("view-position").textContent.endsWith("(live)"));
  await t.test("Live returns from the file to the program", async () => assert.ok((await session.text("#view-position")) === "store 0 of 0 (live)",
    await session.text("#view-position")));
  await session.page.close();
});

// Opening a file: its name stays on screen, a broken rule stops the view
// with one sentence, and a file that is no transcript says so.
test("opening a file: its name kept, a broken rule stopped at, a home slot not the program's hash, a file that is no transcript said so", async (t) => {
  const session = await Session.open(context, pageUrl);
  const good = fs.readFileSync(path.join(transcripts, "probe-7.out"), "latin1");
  const broken = good.replace(", abc, , , , cat, , \n", ", , , abc, , cat, , \n");
  await session.page.setInputFiles("#view-open", { name: "mine.txt", mimeType: "text/plain", buffer: Buffer.from(broken, "latin1") });
  await session.page.waitForFunction(() => document.getElementById("view-opened").textContent.startsWith("Opened"));
  const said = await session.text("#view-opened");
  const line = broken.split("\n").indexOf(", , , abc, , cat, , ") + 1;
  await t.test("a listing that breaks the rules stops the view at its line, in one sentence",
    () => assert.ok(said.startsWith("Opened mine.txt: 1 run, 2 stores.") && said.includes(`Line ${line} says a listing, where the rule gives`) &&
    said.endsWith("what follows is not drawn."), said));
  await t.test("the file control keeps the file's name", async () => assert.ok(await session.page.evaluate(() =>
    document.getElementById("view-open").files.length === 1 && document.getElementById("view-open").files[0].name === "mine.txt")));
  // A home slot that only the program's own hash can refute: the page
  // hands the view that hash.
  const moved = good.replace("hashed to 1\nstoring abc at location 1\n, abc, , , , , , \n",
    "hashed to 2\nstoring abc at location 2\n, , abc, , , , , \n");
  await session.page.setInputFiles("#view-open", { name: "moved.txt", mimeType: "text/plain", buffer: Buffer.from(moved, "latin1") });
  await session.page.waitForFunction(() => document.getElementById("view-opened").textContent.startsWith("Opened moved.txt"));
  await t.test("a home slot that is not the program's hash stops the view",
    async () => assert.ok(moved !== good && (await session.text("#view-opened")).includes("Line 4 says “Enter a key word to insert: " +
    "Your key word hashed to 2”, where the rule gives “Your key word hashed to 1”, as the program's hash puts “abc”, the word of line 5, in slot 1"),
    await session.text("#view-opened")));
  await session.page.setInputFiles("#view-open", { name: "noise.bin", mimeType: "application/octet-stream",
    buffer: Buffer.from(Array.from({ length: 65536 }, (_, i) => (i * 7919) % 251)) });
  await session.page.waitForFunction(() => document.getElementById("view-opened").textContent.startsWith("Opened noise.bin"));
  await t.test("a file of random bytes says it is not a transcript",
    async () => assert.ok((await session.text("#view-opened")).includes("This file is not a linprobe transcript"), await session.text("#view-opened")));
  await session.page.close();
});

// A large crafted file, many tiny runs whose every line keeps the rules:
// reading shows its progress, can be cancelled, and leaves the page its
// turns.  The longest main-thread task while it is read is reported.
test("a large crafted file: its progress, Cancel, and the page's turns while it is read", async (t) => {
  const session = await Session.open(context, pageUrl);
  const oneRun = TITLE + SIZE_PROMPT + "Your hash function will create values from zero to 0\n" + WORD_PROMPT +
    "Your key word hashed to 0\nstoring w at location 0\nw, \nTable load factor = 1\n" + WORD_PROMPT + "\n";
  const runs = Math.ceil((64 << 20) / oneRun.length);
  const crafted = path.join(require("os").tmpdir(), `linprobe-crafted-${process.pid}.txt`);
  fs.writeFileSync(crafted, oneRun.repeat(runs));
  await session.page.evaluate(() => {
    window.longestTask = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longestTask = Math.max(window.longestTask, entry.duration);
    }).observe({ type: "longtask", buffered: false });
  });
  await session.page.setInputFiles("#view-open", crafted);
  await session.page.waitForFunction(() => /: [1-9][0-9]? %$/.test(document.getElementById("view-opened").textContent),
    null, { timeout: TIMEOUT });
  await t.test("reading a 64 MB file shows its progress", async () => assert.ok(/^Reading linprobe-crafted-.*: \d+ %$/.test(await session.text("#view-opened")),
    await session.text("#view-opened")));
  await session.page.click("#view-cancel");
  await session.page.waitForFunction(() => document.getElementById("view-opened").textContent.includes("cancelled"));
  await t.test("and Cancel stops it, leaving the view as it was",
    async () => assert.ok((await session.text("#view-position")).endsWith("(live)") && await session.page.isHidden("#view-cancel"),
    await session.text("#view-position")));
  const started = Date.now();
  await session.page.setInputFiles("#view-open", []);
  await session.page.setInputFiles("#view-open", crafted);
  await session.page.waitForFunction(() => document.getElementById("view-opened").textContent.startsWith("Opened"),
    null, { timeout: 300000 });
  const seconds = (Date.now() - started) / 1000;
  const longest = await session.page.evaluate(() => window.longestTask);
  const opened = await session.text("#view-opened");
  await t.test(`read whole: ${runs} runs, the stores beyond what the view keeps left out and said so ` +
    `(${seconds.toFixed(1)} s; longest main-thread task ${longest.toFixed(0)} ms)`,
    () => assert.ok(opened.startsWith(`Opened linprobe-crafted-${process.pid}.txt: ${runs} runs, ${runs} stores; ` +
      `the view keeps the first ${KEPT_STORES} runs. `) && opened.includes("are left out"), opened.slice(0, 300)));
  const heap = await session.page.evaluate(() => (performance.memory ? performance.memory.usedJSHeapSize : 0));
  t.diagnostic(`crafted file: ${(fs.statSync(crafted).size / 1e6).toFixed(0)} MB, ${runs} stores; ` +
    `longest task ${longest.toFixed(0)} ms; JS heap ${(heap / 1e6).toFixed(0)} MB after reading`);
  fs.unlinkSync(crafted);
  await session.page.close();
});

// A table larger than the grid: a's third copy hashes to 97 and lands on
// candidate 4, slot 117; the window shows the home slot with the landing.
test("a table larger than the grid: the window shows the home slot with the landing", async (t) => {
  const session = await Session.open(context, pageUrl);
  await session.type("1000", "cat", "k", "a", "a", "a");
  const third = await session.lastWord();
  await session.viewShows(third.landing, `slot ${third.landing}: a`);
  const cells = await session.cells();
  await t.test("in a window of a larger table, the home slot is drawn with every candidate and the landing",
    () => assert.ok(third.candidates.length > 1 && JSON.stringify(slotsWith(cells, (cell) => cell.badges.includes("home"))) === `[${third.home}]` &&
    third.candidates.every((slot) => cells.some((cell) => cell.slot === slot)),
    JSON.stringify(cells.map((cell) => cell.slot))));
  await session.page.close();
});

// The largest size: k lands in slot 107 of 2147483647, drawn in a window
// as soon as its store line is out, while its listing of 4 GB streams.
test("the largest size: k in slot 107 while its listing of 4 GB streams", async (t) => {
  const session = await Session.open(context, pageUrl);
  await session.page.keyboard.type("2147483647");
  await session.page.keyboard.press("Enter");
  await session.page.waitForFunction(([word, size]) => window.linprobePage.endsWith(word) || window.linprobePage.endsWith(size),
    [Array.from(Buffer.from(WORD_PROMPT)), Array.from(Buffer.from("\n" + SIZE_PROMPT))], { timeout: TIMEOUT });
  const accepted = await session.page.evaluate((word) => window.linprobePage.endsWith(word), Array.from(Buffer.from(WORD_PROMPT)));
  let placed = accepted;
  if (accepted) {
    await session.page.keyboard.type("k");
    await session.page.keyboard.press("Enter");
    await session.viewShows(107, "slot 107: k", 120000).catch(() => (placed = false));
  }
  const shown = await session.page.evaluate(() => window.linprobePage.screenText().slice(-200));
  await t.test("a size of 2147483647 is accepted and the view places k in slot 107", () => assert.ok(placed, JSON.stringify(shown)));
  if (placed) {
    await t.test("in a window of the table, with the overview strip",
      async () => assert.ok((await session.page.getAttribute("#view-table", "aria-label")).startsWith("Hash table of 2147483647 slots, slots ") &&
      !(await session.page.isHidden("#view-strip")), await session.page.getAttribute("#view-table", "aria-label")));
    await t.test("and the load factor as the program will write it",
      async () => assert.ok((await session.text("#view-load-text")) === "4.65661e-10 (1 of 2147483647 slots taken)", await session.text("#view-load-text")));
  }
  await session.page.locator(".xterm-helper-textarea").focus();
  await session.page.keyboard.press("Control+C");
  await session.page.close();
});

// The same table from a transcript stopped during its first listing, on
// any branch of the program: the strip moves the window.
test("a stopped run of 2147483647 slots opened from a file: the strip moves the window", async (t) => {
  const session = await Session.open(context, pageUrl);
  const stopped = TITLE + SIZE_PROMPT +
    "2147483647\nYour hash function will create values from zero to 2147483646\n" + WORD_PROMPT +
    "k\nYour key word hashed to 107\nstoring k at location 107\n, , , , , , , , , , , , , , , , , ^C\n[exit status 130]\n";
  await session.page.setInputFiles("#view-open", { name: "stopped.txt", mimeType: "text/plain", buffer: Buffer.from(stopped) });
  await session.page.waitForFunction(() => document.getElementById("view-position").textContent.includes("opened"));
  await session.step("#view-forward");
  await session.viewShows(107, "slot 107: k");
  await t.test("a stopped run of 2147483647 slots: k in slot 107, in a window of whole slots",
    async () => assert.ok((await session.cells()).every((cell, at, all) => at === 0 || cell.slot === all[at - 1].slot + 1) &&
    !(await session.page.isHidden("#view-strip")), JSON.stringify((await session.cells()).map((cell) => cell.slot))));
  await session.page.focus("#view-strip");
  await session.page.keyboard.press("End");
  await session.viewShows(2147483646, "slot 2147483646: free");
  const end = await session.cells();
  await t.test("End on the strip moves the window to the table's last slot", () => assert.ok(end[end.length - 1].slot === 2147483646,
    JSON.stringify(end.map((cell) => cell.slot))));
  const strip = await session.page.locator("#view-strip").boundingBox();
  await session.page.mouse.click(strip.x + strip.width / 2, strip.y + strip.height / 2);
  await session.page.waitForFunction(() => Number(document.querySelector("#view-table [role=cell]").dataset.slot) < 2147483000);
  const middle = (await session.cells()).map((cell) => cell.slot);
  const pixel = 2147483647 / strip.width; // the slots one pixel of the strip stands for
  await t.test("a click in the strip's middle moves the window to the table's middle, to a pixel",
    () => assert.ok(Math.abs((middle[0] + middle[middle.length - 1]) / 2 - 1073741823) <= pixel, JSON.stringify(middle)));
  await session.page.close();
});

// Odd bytes in words: control characters shown as visible symbols, so
// that no word can hide or recolour the view.
test("odd bytes in words: control characters shown as visible symbols", async (t) => {
  const session = await Session.open(context, pageUrl);
  const odd = fs.readFileSync(path.join(transcripts, "odd-bytes.out"));
  await session.page.setInputFiles("#view-open", { name: "odd.txt", mimeType: "text/plain", buffer: odd });
  await session.page.waitForFunction(() => document.getElementById("view-position").textContent.includes("opened"));
  await session.page.focus("#view-table");
  await session.page.keyboard.press("End");
  const fields = listingFields(lastListing(odd.toString("latin1")));
  const [nul, escape] = ["a\x00b", "\x01\x1b[31m"].map((word) => fields.indexOf(word));
  await session.viewShows(nul, `slot ${nul}: a\u2400b`);
  const names = (await session.cells()).map((cell) => cell.name);
  await t.test("NUL and ESC are drawn as the symbols for them",
    () => assert.ok(names[nul] === `slot ${nul}: a\u2400b` && names[escape] === `slot ${escape}: \u2401\u241b[31m`, JSON.stringify(names)));
  await session.page.close();
});

// A long word is cut in its cell, and shown whole on focus and in its title.
test("a long word: cut in its cell, whole on focus and in its title", async (t) => {
  const session = await Session.open(context, pageUrl);
  const long = "abcdefghijklmnopqrstuvwxyz".repeat(3);
  await session.type("10", long);
  await session.page.waitForFunction(() => document.getElementById("view-store").textContent.includes("hashed to"));
  const home = Number((await session.text("#view-store")).match(/hashed to (\d+)/)[1]);
  const cell = session.page.locator(`#view-table [data-slot="${home}"]`);
  const cut = await cell.evaluate((node) => node.querySelector(".word").scrollWidth > node.querySelector(".word").clientWidth);
  await cell.focus();
  const whole = await cell.evaluate((node) => node.querySelector(".word").scrollWidth <= node.querySelector(".word").clientWidth);
  await t.test("a long word is cut with an ellipsis, and whole when its cell has the focus",
    async () => assert.ok(cut && whole && (await cell.getAttribute("title")) === `slot ${home}: \u2068${long}\u2069`, `${cut} ${whole}`));
  await session.page.close();
});

// Invisible characters in words are drawn visible, as the terminal writes
// code points, and every word is isolated for direction.
test("invisible characters drawn visible, and every word isolated for direction", async (t) => {
  const session = await Session.open(context, pageUrl);
  const words = {
    "a\u200bb": "a<U+200B>b", "\ufeffbom": "<U+FEFF>bom", "l\u200em": "l<U+200E>m", "r\u200fm": "r<U+200F>m",
    "a\u061cl": "a<U+061C>l", "x\u202a\u202b\u202c\u202d\u202ey": "x<U+202A><U+202B><U+202C><U+202D><U+202E>y",
    "i\u2066\u2067\u2068\u2069j": "i<U+2066><U+2067><U+2068><U+2069>j", "l\u2028s": "l<U+2028>s", "p\u2029s": "p<U+2029>s",
    "\u05e9\u05dc\u05d5\u05dd12": "\u05e9\u05dc\u05d5\u05dd12",
  };
  await paste(session.page, "13 " + Object.keys(words).join(" ") + "\n");
  await session.page.waitForFunction(() => document.getElementById("view-position").textContent === "store 10 of 10 (live)",
    null, { timeout: TIMEOUT });
  const shown = (await session.words()).filter((word) => word !== "");
  await t.test("zero-width space, byte-order mark, direction marks and separators are drawn as their code points",
    () => assert.ok(JSON.stringify(shown.slice().sort()) === JSON.stringify(Object.values(words).sort()), JSON.stringify(shown)));
  const isolation = await session.page.evaluate(() => {
    const isolated = (node) => node !== null && getComputedStyle(node).unicodeBidi === "isolate";
    const words = Array.from(document.querySelectorAll("#view-table .taken .word"), (word) => word.firstElementChild);
    return {
      cells: words.length > 0 && words.every(isolated),
      sentence: isolated(document.querySelector("#view-store bdi")) && isolated(document.querySelector("#view-latest bdi")),
      title: Array.from(document.querySelectorAll("#view-table .taken"), (cell) => cell.title)
        .find((title) => title.includes("\u05e9")),
    };
  });
  await t.test("a right-to-left word followed by digits is isolated in its cell, in the sentences and in its title",
    () => assert.ok(isolation.cells && isolation.sentence && /: \u2068\u05e9\u05dc\u05d5\u05dd12\u2069$/.test(isolation.title), JSON.stringify(isolation)));
  await session.page.close();
});

// A phone: after a store of a large table, whose listing fills the
// terminal, the store's narration is on screen under the terminal, and
// the switch shows its picture in the terminal's place.
test("a phone: the latest store under the terminal, and the Terminal/Table switch", async (t) => {
  const phone = await browser.newContext({ viewport: { width: 400, height: 760 } });
  const session = await Session.open(phone, pageUrl);
  const page = session.page;
  await session.type("1000", "cat", "k", "a", "a", "a");
  const third = await session.lastWord();
  await page.waitForFunction((slot) => document.getElementById("view-latest").textContent.includes(slot), `slot ${third.landing}`);
  const onScreen = async (selector) => {
    const box = await page.locator(selector).boundingBox();
    return box !== null && box.height > 0 && box.y >= 0 && box.y + box.height <= 760;
  };
  await t.test("on a phone, the store's narration is on screen under the terminal",
    async () => assert.ok((await session.text("#view-latest")) === `a hashed to ${third.home}, collided with a, and was stored in slot ${third.landing} ` +
      `after ${plural(third.candidates.length, "candidate")}.` &&
    (await onScreen("#view-latest")) && (await onScreen("#terminal")), await session.text("#view-latest")));
  const table = page.getByRole("button", { name: "Table", exact: true });
  await t.test("the switch is a named group of two buttons, Terminal pressed",
    async () => assert.ok((await page.getByRole("group", { name: "Show" }).count()) === 1 &&
    (await page.getByRole("button", { name: "Terminal", pressed: true }).count()) === 1 &&
    (await page.getByRole("button", { name: "Table", pressed: false }).count()) === 1));
  await table.focus();
  await page.keyboard.press("Enter");
  await session.viewShows(third.landing, `slot ${third.landing}: a`);
  // The view takes its sizes as the layout reports them, a frame or two on,
  // and its layout moves while the terminal makes way: up to a few seconds
  // for the two slots to stand still, on screen, then they are measured.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  await page.waitForFunction((slots) => {
    const boxes = slots.map((slot) => {
      const cell = document.querySelector(`#view-table [data-slot="${slot}"]`);
      return cell && cell.getBoundingClientRect();
    });
    const seen = JSON.stringify(boxes);
    const still = window.boxesBefore === seen;
    window.boxesBefore = seen;
    return still && boxes.every((box) => box && box.height > 0 && box.top >= 0 && box.bottom <= window.innerHeight);
  }, [third.landing, third.home], { timeout: 5000, polling: 100 }).catch(() => {});
  const shownOnPhone = {
    pressed: await table.getAttribute("aria-pressed"), sentence: await onScreen("#view-store"),
    landing: await onScreen(`#view-table [data-slot="${third.landing}"]`),
    home: await onScreen(`#view-table [data-slot="${third.home}"]`),
    terminalHidden: (await page.locator("#terminal").boundingBox()) === null,
  };
  await t.test("Enter on Table shows the store's sentence and its landing slot on the first screen, in the terminal's place",
    () => assert.ok(shownOnPhone.pressed === "true" && shownOnPhone.sentence && shownOnPhone.landing && shownOnPhone.home &&
    shownOnPhone.terminalHidden, JSON.stringify(shownOnPhone)));
  await page.getByRole("button", { name: "Terminal" }).focus();
  await page.keyboard.press("Space");
  await session.type("dog");
  await page.waitForFunction(() => document.getElementById("view-latest").textContent.startsWith("dog hashed to"))
    .catch(() => {});
  await t.test("Space on Terminal brings back the terminal, ready for the next word",
    async () => assert.ok((await session.text("#view-latest")).startsWith("dog hashed to") && (await onScreen("#terminal")) &&
    (await page.locator("#view").boundingBox()) === null, await session.text("#view-latest")));
  await page.keyboard.press("Control+C");
  await page.waitForFunction(() => window.linprobePage.status() !== null);
  await page.keyboard.press("Enter");
  await session.waitFor(SIZE_PROMPT);
  await page.waitForTimeout(200);
  await t.test("a new run starts with no line under the terminal", async () => assert.ok((await session.text("#view-latest")) === "",
    await session.text("#view-latest")));
  await phone.close();
});

// Wide screens use their width: at 1600 px ten slots make a row (M = 10
// is one row, twice another step's a row of ten and the rest); and at
// 1280 x 800 the landing line of a long candidate list and the legend are
// above the fold. The stripes stand out in both themes.
const luminance = (rgb) => rgb.map((value) => value / 255)
  .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4))
  .reduce((sum, c, at) => sum + c * [0.2126, 0.7152, 0.0722][at], 0);

const contrast = (a, b) => (Math.max(luminance(a), luminance(b)) + 0.05) / (Math.min(luminance(a), luminance(b)) + 0.05);

test(`wide screens: the slots of M = ${PAIR} ten a row at 1600 px, and the stripes stand out in both themes`, async (t) => {
  for (const colorScheme of ["dark", "light"]) {
    const wide = await browser.newContext({ viewport: { width: 1600, height: 900 }, colorScheme });
    const session = await Session.open(wide, pageUrl);
    // dog takes a slot that k cannot reach, so k lands beside a.
    await session.type(String(PAIR), A, "dog", K);
    const landing = (await session.lastWord()).landing;
    await session.viewShows(landing, `slot ${landing}: ${K}`);
    const { rows, tops, colours } = await session.page.evaluate(() => {
      const rgb = (text) => text.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number);
      const cells = Array.from(document.querySelectorAll("#view-table [role=cell]"));
      const striped = cells.filter((cell) => cell.classList.contains("reachable"));
      return {
        rows: document.querySelectorAll("#view-table [role=row]").length,
        tops: new Set(cells.map((cell) => cell.offsetTop)).size, // the landing's animation moves its box
        colours: striped.map((cell) => {
          const style = getComputedStyle(cell);
          return { stripe: rgb(style.backgroundImage.match(/rgb\([^)]*\)/)[0]), cell: rgb(style.backgroundColor) };
        }),
      };
    });
    if (colorScheme === "dark")
      await t.test(`at 1600 px the ${PAIR} slots of M = ${PAIR} make ${plural(Math.ceil(PAIR / 10), "row")} of ten`,
        () => assert.ok(rows === Math.ceil(PAIR / 10) && tops === rows, `${rows} rows, ${tops} tops`));
    const least = Math.min(...colours.map(({ stripe, cell }) => contrast(stripe, cell)));
    await t.test(`in the ${colorScheme} theme the stripes stand out from their cells by 3:1 or more`,
      () => assert.ok(colours.length === 2 && least >= 3, least.toFixed(2)));
    await wide.close();
  }
});

test("at 1280 x 800: a long candidate list's landing line and the legend above the fold", async (t) => {
  const laptop = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const session = await Session.open(laptop, pageUrl);
  await session.type("1000", "cat", "k", ...Array(10).fill("a"));
  const tenth = await session.lastWord();
  await session.page.waitForFunction(() => document.getElementById("view-position").textContent === "store 12 of 12 (live)");
  const boxes = await session.page.evaluate(() => {
    const box = (node) => node.getBoundingClientRect().toJSON();
    return {
      height: window.innerHeight, landing: box(document.querySelector("#view-candidates li.landing")),
      list: box(document.querySelector(".candidates")), legend: box(document.querySelector("#view .legend")),
      landingText: document.querySelector("#view-candidates li.landing").textContent,
    };
  });
  await t.test("at 1280 x 800, M = 1000: the candidate list's landing line is in sight, above the fold",
    () => assert.ok(tenth.candidates.length > 5 &&
    boxes.landingText === `candidate ${tenth.candidates.length}: slot ${tenth.landing}, free: stored here` &&
    boxes.landing.top >= boxes.list.top &&
    boxes.landing.bottom <= boxes.list.bottom + 1 && boxes.landing.bottom <= boxes.height, JSON.stringify(boxes)));
  await t.test("and so is the legend", () => assert.ok(boxes.legend.bottom <= boxes.height, JSON.stringify(boxes.legend)));
  await laptop.close();
});

// Layout: the console's controls on the first screen, and no empty band.
async function layout(viewport, options = {}) {
  const page = await browser.newPage({ viewport, ...options });
  await beforeLoad(page);
  await page.goto(pageUrl);
  await page.waitForFunction((end) => window.linprobePage.endsWith(end), Array.from(Buffer.from("(ex M=10): ")));
  const boxes = await page.evaluate(() => {
    const box = (selector) => document.querySelector(selector).getBoundingClientRect().toJSON();
    return {
      height: window.innerHeight, terminal: box("#terminal"), save: box("#save"), keys: box(".keys"),
      view: box("#view"), switch: box(".switch"), rows: document.querySelectorAll(".xterm-rows > div").length,
      background: getComputedStyle(document.body).backgroundColor,
      screen: getComputedStyle(document.querySelector(".xterm-screen")).backgroundColor,
    };
  });
  await page.close();
  return boxes;
}

const onFirstScreen = (boxes) => boxes.save.bottom <= boxes.height && boxes.keys.bottom <= boxes.height;

test("layout: the console's controls on the first screen, and no empty band", async (t) => {
  const phone = await layout({ width: 400, height: 740 });
  await t.test("on a 400 px phone the buttons and the help line are on the first screen", () => assert.ok(onFirstScreen(phone), JSON.stringify(phone)));
  await t.test("and the view waits behind the switch, which is on the first screen",
    () => assert.ok(phone.view.height === 0 && phone.switch.bottom <= phone.height && phone.switch.height > 0, JSON.stringify(phone.switch)));
  const zoomed = await layout({ width: 640, height: 360 }); // 1280 x 720 at 200 %
  await t.test("at 200 % zoom the buttons are on screen and the terminal has 10 rows or more",
    () => assert.ok(onFirstScreen(zoomed) && zoomed.rows >= 10, `${zoomed.rows} rows, ${JSON.stringify(zoomed.keys)}`));
  const wide = await layout({ width: 1600, height: 900 });
  await t.test("at 1600 px the view stands beside the terminal",
    () => assert.ok(wide.view.left >= wide.terminal.right && wide.view.top < wide.terminal.bottom, JSON.stringify(wide.view)));
  await t.test("and no empty band: the terminal reaches down to its buttons, the help line to the window's foot",
    () => assert.ok(wide.save.top - wide.terminal.bottom < 16 && wide.height - wide.keys.bottom < 24, JSON.stringify(wide)));
  const brightness = (colour) => colour.match(/\d+/g).slice(0, 3).map(Number).reduce((a, b) => a + b) / 3;
  const light = await layout({ width: 1000, height: 700 }, { colorScheme: "light" });
  const dark = await layout({ width: 1000, height: 700 }, { colorScheme: "dark" });
  await t.test("the light theme follows prefers-color-scheme, the terminal included",
    () => assert.ok(brightness(light.background) > 200 && brightness(light.screen) > 200 &&
    brightness(dark.background) < 60 && brightness(dark.screen) < 60, `${light.background} ${light.screen}`));
});

// prefers-reduced-motion: the landing slot arrives without animation.
test("prefers-reduced-motion: the landing slot arrives without animation", async (t) => {
  for (const reducedMotion of ["no-preference", "reduce"]) {
    const session = await Session.open(await browser.newContext({ reducedMotion }), pageUrl);
    await session.type("10", "cat");
    await session.viewShows(7, "slot 7: cat");
    const animation = await session.page.evaluate(() => getComputedStyle(document.querySelector("#view-table .landing")).animationName);
    await t.test(`with ${reducedMotion} motion the landing slot is ${reducedMotion === "reduce" ? "still" : "animated"}`,
      () => assert.ok((animation === "none") === (reducedMotion === "reduce"), animation));
    await session.page.close();
  }
});
