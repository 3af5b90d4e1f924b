// SPDX-License-Identifier: MIT
// The page in a headless browser, driven at the keyboard as a learner would:
// cases of the transcript table typed a word a line, each at its prompt, and
// compared byte for byte with their expected transcripts, to which the
// terminal adds only the echo of what was typed and the closing status line;
// end of input, Ctrl-D in the middle of a line and typing on after it (whose
// save is the one the reader's tests make, and which the reader reads, with
// the program's module beside the page), the abort, Ctrl-C, refused
// sizes, a paste, a table of 10^6 slots folded on screen and whole in the
// saved transcript, a new run, what a hostile paste or output cannot do,
// long lines folded to a row, the program in a Worker off the page's own
// thread, and the page's content security policy.
//
// usage: LINPROBE_PAGE=PAGE LINPROBE_INPUTS=DIR [LINPROBE_ENGINE=firefox] node --test tests/web/web_page.cjs
// PAGE is the built page (build-web/linprobe.html unless given); DIR the
// folder where configuring writes every case's input bytes and the case
// table (build/tests/inputs unless given).
// Chromium runs every check; Firefox the dialogue, paste, line-editing,
// filtering, fold and policy checks (downloads, network logging and heap
// measurement are Chromium's protocol only).
// NODE_PATH names the node_modules folder with playwright-core and
// puppeteer-core; the browsers are $CHROMIUM and $FIREFOX, or on PATH.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { launch, launchFirefox, driven } = require("../../tools/lib/browser.cjs");
const { beforeLoad } = require("../../tools/lib/page_hooks.cjs");
const { TITLE, SIZE_PROMPT } = require("../../tools/lib/dialogue.cjs");
const { Session, WORD_PROMPT, TIMEOUT } = require("../lib/session.cjs");
const { cases: CASES } = require("../lib/scenarios.json");

const root = path.join(__dirname, "..", "..");
const pagePath = process.env.LINPROBE_PAGE || path.join(root, "build-web", "linprobe.html");
const inputs = process.env.LINPROBE_INPUTS || path.join(root, "build", "tests", "inputs");
const engine = process.env.LINPROBE_ENGINE || "chromium";
const chromium = engine === "chromium";
const chromiumOnly = chromium ? {} : { skip: "Chromium's own protocol" };

// The case table of tests/CMakeLists.txt, which configuring writes beside
// the decoded inputs, a case a line: kind, name, exit status, the file of
// its input bytes and its expected output, between tabs.  Keyed by kind
// and name, as "transcript probe-7".
function caseTable() {
  const file = path.join(inputs, "cases");
  if (!fs.existsSync(file)) throw new Error(`no case table ${file}: configure the build, or set LINPROBE_INPUTS`);
  const rows = fs.readFileSync(file, "utf8").split("\n").filter((row) => row !== "");
  return new Map(rows.map((row) => {
    const [kind, name, status, input, expected] = row.split("\t");
    return [`${kind} ${name}`, { status: Number(status), input, expected }];
  }));
}
const cases = caseTable();

function tableCase(key) {
  assert.ok(cases.has(key), `${key} is not in the case table`);
  return cases.get(key);
}

// The words of an input, split at the six whitespace bytes.
function tokens(input) {
  return input.toString("latin1").split(/[ \t\n\v\f\r]+/).filter((word) => word !== "");
}

// What the terminal shows when each token is typed, then Enter, at its
// prompt: the expected transcript with the echo after each prompt.
function withEcho(expected, typed) {
  let text = expected.toString("latin1");
  let out = "";
  for (const word of typed) {
    const at = [text.indexOf(SIZE_PROMPT), text.indexOf(WORD_PROMPT)].filter((i) => i >= 0);
    if (at.length === 0) break;
    const first = Math.min(...at);
    const end = first + (first === text.indexOf(SIZE_PROMPT) ? SIZE_PROMPT.length : WORD_PROMPT.length);
    out += text.slice(0, end) + word + "\n";
    text = text.slice(end);
  }
  return Buffer.from(out + text, "latin1");
}

// The listing line of a table of size slots with word alone in slot at.
function listing(size, at, word) {
  return ", ".repeat(at) + word + ", ".repeat(size - at) + "\n";
}

// Fails where two byte strings part, showing 60 bytes of each from there.
function assertSameBytes(got, expected) {
  if (got.equals(expected)) return;
  const at = got.findIndex((byte, i) => byte !== expected[i]);
  const where = at < 0 ? Math.min(got.length, expected.length) : at;
  assert.fail(`differs at byte ${where}: got ${JSON.stringify(got.subarray(where, where + 60).toString("latin1"))}, ` +
    `expected ${JSON.stringify(expected.subarray(where, where + 60).toString("latin1"))}`);
}

const exitLine = (status) => Buffer.from(`[exit status ${status}]\n`);

// What the screen shows of a long line in place of the bytes it leaves out.
const foldMarker = (hidden) =>
  ` … ${hidden} more bytes of this line: Save transcript keeps them all, and the table view shows the table`;

// One browser for every test, and every request that leaves the page.
let browser;
let context;
const requests = [];
const pageUrl = "file://" + path.resolve(pagePath);

before(async () => {
  browser = chromium ? await launch() : await launchFirefox();
  context = chromium ? await browser.newContext({ acceptDownloads: true }) : browser;
  if (chromium)
    context.on("request", (request) => {
      if (!/^(file|data|blob):/.test(request.url())) requests.push(request.url());
    });
});
after(() => browser && browser.close());

const open = () => Session.open(context, pageUrl, engine);

// A page of the test, closed when the test ends.
async function opened(t) {
  const session = await open();
  t.after(() => session.close());
  return session;
}

// Save transcript in a browser with no save picker, which downloads.
async function download(session) {
  await session.driver.evaluate(() => {
    delete Window.prototype.showSaveFilePicker;
    delete window.showSaveFilePicker;
  });
  const [saved] = await Promise.all([session.page.waitForEvent("download"), session.page.click("#save")]);
  return fs.readFileSync(await saved.path());
}

// Save transcript into a file picked in a save picker, a stand-in that
// keeps every part written into it: the parts, and whether it was closed.
async function saveIntoPicked(session) {
  await session.driver.evaluate(() => {
    window.picked = { parts: [], closed: false };
    window.showSaveFilePicker = async () => ({
      name: "picked.txt",
      createWritable: async () => ({
        write: async (blob) => {
          const bytes = new Uint8Array(await blob.arrayBuffer());
          let text = "";
          for (let at = 0; at < bytes.length; at += 8192)
            text += String.fromCharCode.apply(null, bytes.subarray(at, at + 8192));
          window.picked.parts.push(text);
        },
        close: async () => (window.picked.closed = true),
        abort: async () => {},
      }),
    });
    document.getElementById("save").click();
  });
  await session.driver.waitForFunction(() => window.picked.closed, undefined, { timeout: TIMEOUT, polling: 50 });
  return session.driver.evaluate(() => window.picked.parts);
}

const statusLine = (session) => session.driver.evaluate(() => document.getElementById("status").textContent);

test("the page as it opens: title, size prompt, the terminal focused", async (t) => {
  const session = await opened(t);
  const start = await session.shown();
  await t.test("opens with the title and the size prompt", () => assert.equal(start.toString(), TITLE + SIZE_PROMPT));
  const focused = await session.driver.evaluate(() => document.activeElement.classList.contains("xterm-helper-textarea"));
  await t.test("the terminal has the keyboard focus", () => assert.ok(focused));
  const screenReader = await session.driver.evaluate(() => document.querySelector(".xterm-accessibility") !== null);
  await t.test("the screen-reader mode is on", () => assert.ok(screenReader));

  // The page's policy forbids every connection, whatever a script tries.
  const violated = await session.driver.evaluate(async () => {
    const seen = [];
    document.addEventListener("securitypolicyviolation", (event) => seen.push(event.effectiveDirective));
    await fetch("http://127.0.0.1:9/").catch(() => {});
    await new Promise((done) => setTimeout(done, 200));
    return seen;
  });
  await t.test("a connection from the page is refused by its content security policy",
    () => assert.ok(violated.includes("connect-src"), JSON.stringify(violated)));
});

// Cases of the table that a learner can type a word a line.
const typedCases = CASES["typed a word a line"];
// The page that learners load: what the tests read it by is not in it,
// and it runs without.
test("the page as learners load it has no hooks for the tests, and works without them", async (t) => {
  const page = await context.newPage();
  t.after(() => page.close());
  const driver = driven(page, engine);
  await page.goto(pageUrl);
  const rows = () => driver.evaluate(() =>
    Array.from(document.querySelectorAll("#terminal .xterm-rows > div"), (row) => row.textContent.trimEnd()));
  const rowEnds = (end) => driver.waitForFunction((text) =>
    Array.from(document.querySelectorAll("#terminal .xterm-rows > div")).some((row) => row.textContent.trimEnd().endsWith(text)),
  end, { timeout: TIMEOUT, polling: 20 });
  await rowEnds(SIZE_PROMPT.trimEnd());
  await driver.type("10");
  await driver.press("Enter");
  await driver.type("k");
  await driver.press("Enter");
  await rowEnds("Table load factor = 0.1");
  const globals = await driver.evaluate(() =>
    ["linprobePage", "linprobeView", "linprobeTesting"].filter((name) => window[name] !== undefined));
  await t.test("none of the tests' names on the page", () => assert.deepEqual(globals, []));
  await t.test("and none of their code in its file", () =>
    assert.deepEqual(["linprobePage", "screenText", "recordShown", "wasmBytes"].filter((name) =>
      fs.readFileSync(pagePath, "latin1").includes(name)), []));
  await t.test("the dialogue runs all the same", async () =>
    assert.ok((await rows()).includes("storing k at location 7"), JSON.stringify(await rows())));
});

test("cases of the table, typed a word a line at each prompt", async (t) => {
  for (const key of typedCases) {
    await t.test(key, async (t) => {
      const { status, input, expected: out } = tableCase(key);
      const label = `${path.basename(path.dirname(out))} ${key.split(" ")[1]}`; // as "transcripts probe-7"
      const session = await opened(t);
      const words = tokens(fs.readFileSync(input));
      await session.typeAll(words);
      const expectedOut = fs.readFileSync(out);
      const expected = withEcho(expectedOut, words);
      const shown = await session.shown();
      await t.test(`${label}: typed, the transcript with its echo`,
        () => assertSameBytes(shown, Buffer.concat([expected, exitLine(status)])));
      const got = await session.status();
      await t.test(`${label}: exit status ${status}`, () => assert.equal(got, status));
      await t.test(`${label}: no page error`, () => assert.deepEqual(session.errors, []));
      // Every line of the table's cases shows whole on screen, unfolded.
      const longest = expectedOut.toString("utf8").split("\n").reduce((a, b) => (b.length > a.length ? b : a), "");
      if (longest.length > 1000) {
        const screen = await session.screen();
        await t.test(`${label}: its longest line, ${longest.length} bytes, shows whole on screen`,
          () => assert.ok(screen.split("\n").includes(longest.trimEnd())));
      }
    });
  }
});

test("a refused size, then the largest, which fits in the page's memory as it does natively", async (t) => {
  const session = await opened(t);
  await session.typeLine("abc");
  await session.waitFor(SIZE_PROMPT + "");
  await session.typeLine("2147483647");
  await session.waitFor(WORD_PROMPT);
  const text = (await session.shown()).toString();
  await t.test("a size that is no integer is refused, and asked for again", () => assert.ok(
    text.includes(SIZE_PROMPT + "abc\nThe table size must be an integer from 1 to 2147483647.\n" + SIZE_PROMPT),
    JSON.stringify(text)));
  await t.test("the largest size is accepted", () => assert.ok(
    text.includes(SIZE_PROMPT + "2147483647\nYour hash function will create values from zero to 2147483646\n"),
    JSON.stringify(text)));
});

test("a pasted line of several words: echoed as typed, one cycle a word", async (t) => {
  const session = await opened(t);
  await session.paste("10 cat dog\n");
  await session.waitFor("0.2\n" + WORD_PROMPT);
  await session.driver.press("Control+D");
  await session.waitForEnd();
  const pipe = fs.readFileSync(tableCase(CASES["size and words on one line"]).expected);
  const head = Buffer.from(TITLE + SIZE_PROMPT);
  const expected = Buffer.concat([head, Buffer.from("10 cat dog\n"), pipe.subarray(head.length), exitLine(0)]);
  const shown = await session.shown();
  await t.test("a pasted line gives one cycle a word", () => assertSameBytes(shown, expected));
  const status = await session.status();
  await t.test("Ctrl-D at the word prompt gives status 0", () => assert.equal(status, 0));

  if (chromium) {
    const saved = await download(session);
    await t.test("Save transcript downloads what the terminal showed", () => assertSameBytes(saved, expected));
    // An Enter out of habit starts a fresh run, and the run before can
    // still be saved until the new one is given its size.
    await session.driver.press("Enter");
    await session.waitFor(SIZE_PROMPT);
    const previous = await download(session);
    await t.test("after Enter starts a new run, Save transcript still saves the run before",
      () => assertSameBytes(previous, expected));
  } else {
    await session.driver.press("Enter");
    await session.waitFor(SIZE_PROMPT);
  }
  await session.typeAll(["10", "k"]);
  const again = await session.shown();
  await t.test("Enter after the end starts a new run with a fresh table", () => assert.ok(
    again.toString().startsWith(TITLE) && again.includes("Your key word hashed to 7\nstoring k at location 7\n"),
    JSON.stringify(again.toString().slice(0, 300))));
  if (chromium) {
    const saved = await download(session);
    await t.test("once it has input, Save transcript saves the new run", () => assertSameBytes(saved, again));
  }
});

// Ctrl-D in the middle of a line sends it without its line end, as a
// terminal's driver does: the program's answer lands on the typed word's
// line, and the reader, with the program's hash, reads the page's own save.
test("Ctrl-D in the middle of a line: the answer on the typed word's line, and the save reads", async (t) => {
  const session = await opened(t);
  await session.type("10");
  await session.driver.type("cat");
  await session.driver.press("Control+D");
  await session.driver.press("Control+D");
  await session.waitForEnd();
  const shown = await session.shown();
  await t.test("the answer follows the typed word on its line", () =>
    assert.ok(shown.toString("latin1").includes(`${WORD_PROMPT}catYour key word hashed to 7\nstoring cat at location 7\n`),
      JSON.stringify(shown.toString("latin1"))));
  const { TranscriptReader, moduleHash } = require("../../web/transcript.js");
  const hash = moduleHash(await require(path.join(path.dirname(path.resolve(pagePath)), "linprobe.js"))(
    { noInitialRun: true, print() {}, printErr() {} }));
  const reader = new TranscriptReader({ hash });
  reader.feed(shown);
  reader.finish();
  await t.test("the save reads: cat stored in slot 7", () => assert.deepEqual(
    [reader.stopped && reader.stopped.sentence, reader.run.steps.map((step) => step.landing)], [null, [7]]));
});

// What the page saves where Ctrl-D sends a line without its line end and
// typing goes on: the save of the same typings made in Node.js by the
// program's module (tests/lib/page_run.cjs, which the reader's tests read
// as the page's saves), byte for byte, and the reader reads it as the
// program's output.  Each step types or pastes text, sends it with Enter or
// Ctrl-D, and waits for what the program writes then.
test("Ctrl-D in the middle of a line, then typing on: the save is the one the reader's tests make", async (t) => {
  const createLinprobe = require(path.join(path.dirname(path.resolve(pagePath)), "linprobe.js"));
  const { TranscriptReader, moduleHash, TEXTS } = require("../../web/transcript.js");
  const { runAsThePage } = require("../lib/page_run.cjs");
  const hash = moduleHash(await createLinprobe({ noInitialRun: true, print() {}, printErr() {} }));
  const refused = TEXTS.BAD_SIZE + "\n";
  const long = "w".repeat(5000);
  const cases = [
    ["cat k, Ctrl-D, then x and Enter", [["10", "Enter", WORD_PROMPT], ["cat k", "Control+D", WORD_PROMPT], ["x", "Enter", WORD_PROMPT]],
      ["10\n", "cat k", "x\n"]],
    ["0, a space and Ctrl-D", [["0 ", "Control+D", refused]], ["0 "]],
    ["abc, a space and Ctrl-D, then a line the program drops", [["abc ", "Control+D", refused], ["10", "Enter", SIZE_PROMPT],
      ["7", "Enter", WORD_PROMPT], ["cat", "Enter", WORD_PROMPT]], ["abc ", "10\n", "7\n", "cat\n"]],
    ["a word of 5000 bytes and k, Ctrl-D, then x and Enter", [["10", "Enter", WORD_PROMPT], [long + " k", "Control+D", WORD_PROMPT],
      ["x", "Enter", WORD_PROMPT]], ["10\n", long + " k", "x\n"]],
  ];
  for (const [name, steps, typings] of cases) {
    const session = await open();
    for (const [text, key, until] of steps) {
      if (text.length > 100) await session.paste(text);
      else await session.driver.type(text);
      await session.driver.press(key);
      await session.waitFor(until);
    }
    await session.driver.press("Control+D"); // the end of input, at the prompt or where a line is dropped
    await session.waitForEnd();
    const shown = await session.shown();
    await session.close();
    const made = await runAsThePage(createLinprobe, typings);
    await t.test(`${name}: the page's save`, () => assertSameBytes(shown, made.saved));
    const readings = [shown, made.output].map((text) => {
      const reader = new TranscriptReader({ hash });
      reader.feed(text);
      reader.finish();
      return { stopped: reader.stopped && reader.stopped.sentence, runs: reader.runs.map((run) => ({ size: run.size,
        steps: run.steps.map((step) => [Buffer.from(step.word.bytes).toString("latin1").slice(0, 20), step.word.length, step.landing]) })) };
    });
    await t.test(`${name}: the save reads as the program's output`, () => {
      assert.equal(readings[1].stopped, null);
      assert.deepEqual(readings[0], readings[1]);
    });
  }
});

// Tab leaves the terminal for the buttons and Shift-Tab comes back; Ctrl-D
// before any size ends the run as the empty input does; the New run
// button, reached by Tab, starts a fresh one.
test("the keyboard alone", async (t) => {
  const session = await opened(t);
  const focused = () => session.driver.evaluate(() => document.activeElement.id || document.activeElement.className);
  await session.driver.press("Tab");
  const afterTab = await focused();
  await t.test("Tab moves from the terminal to Save transcript while a run goes on",
    () => assert.equal(afterTab, "save"));
  await session.driver.press("Shift+Tab");
  const afterShiftTab = await focused();
  await t.test("Shift-Tab moves back to the terminal", () => assert.equal(afterShiftTab, "xterm-helper-textarea"));
  await session.driver.press("Control+D");
  await session.waitForEnd();
  const empty = tableCase(CASES["no input"]);
  const shown = await session.shown();
  await t.test(`Ctrl-D before a size: the empty input's transcript, status ${empty.status}`,
    () => assertSameBytes(shown, Buffer.concat([fs.readFileSync(empty.expected), exitLine(empty.status)])));
  await session.driver.press("Tab");
  const atEnd = await focused();
  await t.test("after the end, Tab reaches New run", () => assert.equal(atEnd, "new-run"));
  await session.driver.press("Enter");
  await session.waitFor(SIZE_PROMPT);
  const fresh = { status: await session.status(), start: (await session.shown()).toString().slice(0, 10), focus: await focused() };
  await t.test("and Enter on it starts a fresh run, the terminal focused", () => assert.deepEqual(fresh,
    { status: null, start: "Hash Table", focus: "xterm-helper-textarea" }));
});

// A fresh run's status line says that Save transcript saves the run
// before it, until the fresh run has been sent its size.
const SAVES_PREVIOUS = "A fresh run. Until you send its size, Save transcript saves the run before.";
for (const [input, lines] of [["its size", ["10"]], ["its size and a store", ["10", "k"]]]) {
  test(`the fresh run's status line is cleared once it is sent ${input}`, async (t) => {
    const session = await opened(t);
    await session.driver.press("Control+D");
    await session.waitForEnd();
    await session.driver.press("Enter");
    await session.driver.waitForFunction(() => window.linprobePage.status() === null, undefined,
      { timeout: TIMEOUT, polling: 20 });
    const before = await statusLine(session);
    await session.type(...lines);
    const after = await statusLine(session);
    await t.test("said while the fresh run has no input", () => assert.equal(before, SAVES_PREVIOUS));
    await t.test("gone once it has", () => assert.equal(after, ""));
  });
}

// On a phone's width the terminal's font shrinks so that the dialogue's
// lines keep their words whole, rather than break them where a row ends.
test("at a phone's 400 px the terminal's rows hold the dialogue's lines whole", async (t) => {
  let session;
  if (chromium) {
    const phone = await browser.newContext({ viewport: { width: 400, height: 760 } });
    t.after(() => phone.close());
    session = await Session.open(phone, pageUrl, engine);
  } else {
    session = await opened(t);
    await session.page.setViewport({ width: 400, height: 760 });
  }
  // The lines on screen that are not a row of their own, once the rows
  // are drawn (at a frame after the terminal has taken the text).
  const broken = async (load) => {
    await session.driver.evaluate(() => window.linprobePage.shownOnScreen());
    await session.driver.waitForFunction(([factor, prompt]) => {
      const texts = Array.from(document.querySelectorAll("#terminal .xterm-rows > div"), (row) => row.textContent.trimEnd());
      const at = texts.lastIndexOf(factor);
      return at >= 0 && texts.indexOf(prompt, at) > at;
    }, [load, WORD_PROMPT.trim()], { timeout: TIMEOUT, polling: 20 });
    const lines = (await session.screen()).split("\n").filter((line) => line !== "");
    const rows = await session.driver.evaluate(() =>
      Array.from(document.querySelectorAll("#terminal .xterm-rows > div"), (row) => row.textContent.trimEnd()));
    return { lines: lines.filter((line) => !rows.includes(line)), rows };
  };
  await session.type("10", "hashtable");
  const first = await broken("Table load factor = 0.1");
  await t.test("every line of the dialogue is one row of the terminal", () => assert.deepEqual(first.lines, []));
  await t.test("and the size prompt is among them, with its size", () =>
    assert.ok(first.rows.includes(SIZE_PROMPT + "10"), JSON.stringify(first.rows)));
  // The terminal out of sight behind the table and back keeps its font.
  await session.page.click("#show-table");
  await session.page.click("#show-terminal");
  await session.type("collision");
  const again = await broken("Table load factor = 0.2");
  await t.test("and so after the table has taken its place and given it back", () => assert.deepEqual(again.lines, []));
});

test("text that comes without a key press (dictation, an on-screen keyboard) after Tab and a click back",
  chromiumOnly, async (t) => {
    const session = await opened(t);
    await session.typeLine("10");
    await session.waitFor(WORD_PROMPT);
    await session.driver.press("Tab");
    await session.page.click("#terminal");
    await session.page.keyboard.insertText("cat");
    await session.driver.press("Enter");
    await session.arrives("0.1\n" + WORD_PROMPT);
    const text = (await session.shown()).toString();
    await t.test("dictated text after Tab and a click back is typed",
      () => assert.ok(text.includes("insert: cat\nYour key word hashed to 7\n"), JSON.stringify(text.slice(-200))));
  });

test("Backspace erases what it should, a whole cell width on screen, and only the line as sent is recorded", async (t) => {
  const session = await opened(t);
  await session.driver.type("1x");
  await session.driver.press("Backspace");
  await session.driver.type("0");
  await session.driver.press("Enter");
  await session.waitFor(WORD_PROMPT);
  const text = (await session.shown()).toString();
  await t.test("Backspace erases the last letter typed", () => assert.ok(
    text.endsWith(SIZE_PROMPT + "10\nYour hash function will create values from zero to 9\n" + WORD_PROMPT),
    JSON.stringify(text)));
  const edits = [["x漢字y", 2, "z", "x漢z"], ["a\tb", 2, "c", "ac"]];
  for (const [index, [typed, erased, then, seen]] of edits.entries()) {
    await session.paste(typed); // a Tab reaches the line only in a paste
    for (let i = 0; i < erased; i++) await session.driver.press("Backspace");
    await session.driver.type(then);
    await session.driver.evaluate(() => window.linprobePage.shownOnScreen());
    const last = (await session.screen()).split("\n").filter((row) => row !== "").pop();
    await t.test(`${JSON.stringify(typed)}, ${erased} Backspaces and ${then} show ${seen}`,
      () => assert.equal(last, "Enter a key word to insert: " + seen));
    await session.driver.press("Enter");
    await session.arrives(`0.${index + 1}\n` + WORD_PROMPT); // the load factor after this word's store
    const sent = (await session.shown()).toString();
    await t.test(`and send the word ${seen}`, () => assert.ok(sent.includes("insert: " + seen + "\n"),
      JSON.stringify(sent.slice(-200))));
  }
  // Backspaces that come before the terminal has drawn the paste (in the
  // same task, as keys pressed at once on a busy machine) erase as much.
  await session.driver.evaluate(() => {
    const area = document.querySelector(".xterm-helper-textarea");
    const data = new DataTransfer();
    data.setData("text/plain", "d\te");
    const event = new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true });
    if (event.clipboardData !== data) Object.defineProperty(event, "clipboardData", { value: data });
    area.dispatchEvent(event);
    for (let i = 0; i < 2; i++)
      area.dispatchEvent(new KeyboardEvent("keydown", { key: "Backspace", code: "Backspace", keyCode: 8, bubbles: true }));
  });
  await session.driver.type("f");
  await session.driver.evaluate(() => window.linprobePage.shownOnScreen());
  const last = (await session.screen()).split("\n").filter((row) => row !== "").pop();
  await t.test("Backspaces pressed before the paste is drawn erase a Tab's whole width", () =>
    assert.equal(last, "Enter a key word to insert: df"));
});

test("control codes: pasted C1 codes never reach the program, and codes in the output are shown, not obeyed", async (t) => {
  const session = await opened(t);
  const modes = () => session.driver.evaluate(() => window.linprobePage.modes());
  await session.paste("10\n\u009b8m\u009b?2004hcat\u009b2J\u009b3J\n");
  await session.arrives("0.1\n" + WORD_PROMPT);
  const text = (await session.shown()).toString("utf8");
  await t.test("C1 codes are dropped from a paste", () => assert.ok(
    text.includes("storing 8m?2004hcat2J3J at location 1\n") && !/[\u0080-\u009f]/.test(text),
    JSON.stringify(text.slice(-300))));
  const pasted = await modes();
  await t.test("and the terminal keeps its modes", () => assert.ok(!pasted.bracketedPasteMode, JSON.stringify(pasted)));

  const hostile = Buffer.concat([Buffer.from("a\x1b[8mb"), Buffer.from([0xc2, 0x9b]), Buffer.from("?2004h"),
    Buffer.from("\x1b]8;;http://127.0.0.1/\x07link\x1b]8;;\x07"), Buffer.from([0xc2]), Buffer.from([0x9d]),
    Buffer.from("\x1b[3J\n")]);
  await session.programWrites(hostile.subarray(0, 12));
  await session.programWrites(hostile.subarray(12));
  const screen = await session.screen();
  await t.test("control codes in the output are shown as visible escapes", () => assert.ok(
    screen.includes("a^[[8mb<U+009B>?2004h^[]8;;http://127.0.0.1/^Glink^[]8;;^G<U+009D>^[[3J"),
    JSON.stringify(screen.slice(-200))));
  const written = await modes();
  await t.test("and switch no mode on", () => assert.ok(!written.bracketedPasteMode, JSON.stringify(written)));
  await t.test("nor clear the scrollback",
    () => assert.ok(screen.startsWith(TITLE.trimEnd()), JSON.stringify(screen.slice(0, 80))));
  await session.paste("k\n");
  await session.arrives("0.2\n" + WORD_PROMPT);
  const later = (await session.shown()).toString();
  await t.test("and a paste after them still arrives", () => assert.ok(
    later.includes("insert: k\nYour key word hashed to 7\n"), JSON.stringify(later.slice(-200))));
});

test("a table of 10^6 slots: its 2 MB listing folded on screen, with the count of bytes left out, and kept whole in the transcript",
  async (t) => {
    const session = await opened(t);
    await session.typeAll(["1000000", "k"]);
    const text = (await session.shown()).toString();
    const line = listing(1000000, 107, "k");
    await t.test("the whole listing of a table of 10^6 slots is in the transcript", () => assert.ok(
      text.includes("storing k at location 107\n" + line + "Table load factor = 1e-06\n"), `${text.length} bytes`));
    const rows = (await session.screen()).split("\n");
    const at = rows.indexOf("storing k at location 107");
    const { columns, rows: held } = await session.driver.evaluate(() => window.linprobePage.rows());
    const start = line.slice(0, columns);
    const marker = foldMarker(line.length - 1 - start.length);
    await t.test("on screen the listing shows one row of its start and a marker with the count of bytes left out", () => assert.ok(
      at >= 0 && rows[at + 1] === start + marker && rows[at + 2] === "Table load factor = 1e-06",
      at < 0 ? "no narration" : JSON.stringify(rows[at + 1].slice(0, columns + 120))));
    // The rows as the terminal holds them: the narration, the listing's
    // first row, full, then the marker's, then the load factor.
    const first = held.findIndex((row) => row.text === "storing k at location 107");
    const listed = held.slice(first + 1, held.findIndex((row, y) => y > first && row.text === "Table load factor = 1e-06"));
    const markerRows = Math.ceil((marker.length + 1) / columns); // the marker ends with a space
    await t.test("the folded listing takes a full row and the marker's rows", () => assert.deepEqual(
      listed.map((row) => [row.text.length === columns, row.wrapped]),
      [[true, false], ...Array.from({ length: markerRows }, (_, i) => [i < markerRows - 1, true])]));
    const lastLines = await session.driver.evaluate(() => {
      const shown = Array.from(document.querySelectorAll(".xterm-rows > div")).map((row) => row.textContent.trimEnd());
      return shown.filter((row) => row !== "").slice(-2);
    });
    await t.test("and the screen ends with the last prompt and the status",
      () => assert.deepEqual(lastLines, ["Enter a key word to insert:", "[exit status 0]"]));
    // Where the browser has a save picker, the transcript streams into the
    // picked file a part at a time, whole.
    const parts = await saveIntoPicked(session);
    await t.test("a save into a picked file writes the whole transcript",
      () => assertSameBytes(Buffer.from(parts.join(""), "latin1"), Buffer.from(text, "latin1")));
    await t.test("in parts of a megabyte or so", () => assert.ok(parts.length > 1 &&
      parts.slice(0, -1).every((part) => part.length >= 2 ** 20), JSON.stringify(parts.map((part) => part.length))));
    const said = await statusLine(session);
    await t.test("and the screen says where it went", () => assert.equal(said, `Saved ${text.length} bytes into picked.txt.`));
    if (chromium) {
      const whole = await download(session);
      await t.test("the saved transcript after a folded listing is byte for byte the run",
        () => assertSameBytes(whole, Buffer.from(text, "latin1")));
      // Past what a browser downloads a saved transcript says what it left
      // out, in its last line and on screen.
      await session.driver.evaluate(() => window.linprobePage.limitDownload(1000));
      const cut = Buffer.concat([Buffer.from(text.slice(0, 1000), "latin1"), Buffer.from(
        `\n[Left out by the page: the last ${text.length - 1000} bytes of this run, past the 1000 bytes ` +
        "that it saves by download.]\n")]);
      const downloaded = await download(session);
      await t.test("a download over the page's limit ends with what it leaves out", () => assertSameBytes(downloaded, cut));
      await session.page.setInputFiles("#view-open", { name: "cut.txt", mimeType: "text/plain", buffer: downloaded });
      const position = await session.page.waitForFunction(() => {
        const text = document.getElementById("view-position").textContent;
        return text.startsWith("store") && !text.endsWith("(live)") && text;
      }).then((handle) => handle.jsonValue());
      await t.test("and opened in the view, it says that stores were left out",
        () => assert.ok(position.endsWith("(opened transcript, cut: stores after its end were left out)"), position));
      const saidCut = await statusLine(session);
      await t.test("and the screen says what it left out", () => assert.ok(
        saidCut.startsWith(`Saved the first 1000 bytes of this run: a browser cancels a larger download, so the last ` +
          `${text.length - 1000} bytes, and any stores in them, are left out.`), saidCut));
      await session.driver.evaluate(() => window.linprobePage.limitDownload(2 ** 28));
      const again = await download(session);
      await t.test("under the limit again, the download is whole", () => assertSameBytes(again, Buffer.from(text, "latin1")));
      const saidWhole = await statusLine(session);
      await t.test("and the screen says so, no longer what the save before left out",
        () => assert.equal(saidWhole, `Saved ${text.length} bytes as the download linprobe-transcript.txt.`));
      // A run the page cannot make again (here its last line of input is
      // forgotten, which loses the store of k) says so, with the count.
      await session.driver.evaluate(() => window.linprobePage.forgetInput(1));
      const short = (await download(session)).toString("latin1");
      const lost = text.length - text.indexOf("Your key word hashed to 107") - "\n[exit status 0]\n".length;
      await t.test("a run that cannot be made again is saved with a line that says how much is missing", () => assert.ok(
        short.endsWith(`\n[Left out by the page: the last ${lost} bytes of this run's output, which it could not ` +
          "make again.]\n"),
        JSON.stringify(short.slice(-200))));
    }
  });

// Lines written as the program writes them, in pieces: up to 40 KiB a line
// shows whole, and a longer one shows as many of its first characters as
// fill a row, cut at a character's start, then the count of bytes left out.
test("a long line shows whole up to 40 KiB, and past that folded to a row of its first characters", async (t) => {
  const session = await opened(t);
  const columns = await session.driver.evaluate(() => window.linprobePage.rows().columns);
  const e = "\u00e9"; // two bytes in UTF-8, one column
  const cases = [
    ["40 KiB of ASCII, in pieces of 1000 bytes", "x".repeat(40960), 1000, "x".repeat(40960)],
    ["a byte more than 40 KiB", "x".repeat(40961), 1000, "x".repeat(columns) + foldMarker(40961 - columns)],
    ["one byte, then two-byte characters, in pieces that cut them", "a" + e.repeat(21000), 999,
      "a" + e.repeat(columns - 1) + foldMarker(1 + 2 * 21000 - (1 + 2 * (columns - 1)))],
    ["a line that comes in one write", "y".repeat(100000), 100000, "y".repeat(columns) + foldMarker(100000 - columns)],
  ];
  for (const [name, text, piece, seen] of cases) {
    const bytes = Buffer.from("\n" + text + "\n", "utf8");
    const pieces = [];
    for (let at = 0; at < bytes.length; at += piece) pieces.push(bytes.subarray(at, at + piece).toString("latin1"));
    await session.driver.evaluate((writes) => window.linprobePage.programWrites(writes), pieces);
    const last = (await session.screen()).split("\n").filter((row) => row !== "").pop();
    await t.test(name, () => assert.equal(last, seen, `${last.length} characters`));
  }
});

// A prompt longer than a row of a narrow terminal is on screen whole while
// the program waits at it.
test("on a terminal narrower than the word prompt, the prompt shows whole while the program waits", async (t) => {
  const session = await opened(t);
  const narrow = { width: 150, height: 600 };
  await (chromium ? session.page.setViewportSize(narrow) : session.page.setViewport(narrow));
  await session.driver.waitForFunction(() => window.linprobePage.rows().columns < 28, undefined,
    { timeout: TIMEOUT, polling: 50 });
  await session.type("10");
  await session.driver.evaluate(() => window.linprobePage.shownOnScreen());
  const last = (await session.screen()).split("\n").filter((row) => row !== "").pop();
  await t.test("the whole prompt is on screen", () => assert.equal(last, WORD_PROMPT.trim()));
});

// The calls are watched on their way to whatever view the page has.  The
// view reads the live run from the page's mirror of the reader in the
// run's Worker: it must read as a reader fed the program's output does.
test("the table view is handed a mirror of the live run's reader, which reads as the program's output, and told " +
  "where a run starts and ends", chromiumOnly, async (t) => {
  const page = await context.newPage();
  t.after(() => page.close());
  await page.addInitScript(() => {
    const seen = { started: 0, ended: [], changes: 0, argumentsGiven: 0, reader: null };
    let view = {};
    const watched = {
      runStarted: (reader) => {
        seen.started++;
        seen.reader = reader;
      },
      programOutput: (...given) => {
        seen.changes++;
        seen.argumentsGiven += given.length;
      },
      runEnded: (status) => seen.ended.push(status),
    };
    Object.defineProperty(window, "linprobeView", {
      configurable: true,
      set: (real) => (view = real),
      get: () => new Proxy(view, {
        get: (real, name) => (name in watched ? (...args) => {
          watched[name](...args);
          if (typeof real[name] === "function") real[name](...args);
        } : real[name]),
      }),
    });
    window.viewSeen = seen;
  });
  await beforeLoad(page);
  await page.goto(pageUrl);
  const session = new Session(driven(page, engine));
  await session.typeAll(["1000000", "k", "cat dog"]);
  const text = (await session.shown()).toString("latin1");
  const output = text.replace(SIZE_PROMPT + "1000000\n", SIZE_PROMPT).replace("insert: k\n", "insert: ")
    .replace("insert: cat dog\n", "insert: ").replace(/\[exit status 0\]\n$/, "");
  // What the view reads of a reader, but the version (a count of changes)
  // and a word's fold, which only a reader with the program's hash keeps.
  const readerSeen = (reader) => JSON.stringify({
    runs: reader.runs.map((run) => ({ size: run.size, status: run.status, cut: run.cut || null, ended: run.ended,
      slotStep: [...run.slotStep].sort((a, b) => a[0] - b[0]),
      steps: run.steps.map((step) => ({ kind: step.kind, word: Array.from(step.word.bytes), length: step.word.length,
        home: step.home, landing: step.landing, candidates: Array.from(step.candidates), loadFactor: step.loadFactor,
        collidedWith: step.collidedWith && Array.from(step.collidedWith.bytes), stats: step.stats })) })),
    stopped: reader.stopped, leftOut: reader.leftOut, narrationStarts: Array.from(reader.narrationStarts),
    bytes: reader.bytes, run: reader.run && reader.run.size,
  });
  const seen = await page.evaluate(`(() => {
    const seen = window.viewSeen;
    return { ...seen, reader: (${readerSeen.toString()})(seen.reader) };
  })()`);
  const { TranscriptReader } = require("../../web/transcript.js");
  const reader = new TranscriptReader({ checkListings: false });
  reader.feed(Buffer.from(output, "latin1"));
  reader.run.status = 0; // the page's view sets it at the run's end
  await t.test("the mirror reads as a reader of the program's output", () => {
    assert.equal(reader.run.steps.length, 3, "the output's three stores");
    assert.ok(seen.reader === readerSeen(reader), `the mirror:\n${seen.reader}\nthe output's reader:\n${readerSeen(reader)}`);
  });
  await t.test("the view is told of each change, and handed no bytes", () => {
    assert.ok(seen.changes > 0);
    assert.equal(seen.argumentsGiven, 0);
  });
  await t.test("and hears of the run's start and of its end with status 0",
    () => assert.deepEqual([seen.started, seen.ended], [1, [0]]));
});

// Listings of 4 GB never make the terminal fall behind: the page still
// draws the store as it comes, and Ctrl-C stops the run in the middle of
// its listings, long before the last of the 20 pasted words (a page that
// froze while the program wrote would take the Ctrl-C only after all of
// them).
test("a table of 2000000000 slots, whose listings fold on screen", async (t) => {
  const session = await opened(t);
  await session.typeLine("2000000000");
  await session.waitFor(WORD_PROMPT);
  await session.paste("w ".repeat(20) + "\n");
  const drawn = await session.driver.waitForFunction(
    () => window.linprobePage.screenText().includes("storing w at location 119"), undefined,
    { timeout: 10000, polling: 50 }).then(() => true, () => false);
  const started = Date.now();
  await session.driver.press("Control+C");
  await session.waitForEnd();
  const stopped = { status: await session.status(), ms: Date.now() - started };
  await t.test("at 2000000000 slots the first store is on screen while its listing streams", () => assert.ok(drawn));
  await t.test("and Ctrl-C stops the run at once, with status 130", () => assert.ok(
    stopped.status === 130 && stopped.ms < 5000, `status ${stopped.status} after ${stopped.ms} ms`));
  const stores = (await session.screen()).split("\n").filter((line) => line.startsWith("Table load factor = ")).length;
  await t.test("before the 20 words were all stored", () => assert.ok(stores < 20, `${stores} stores`));
});

// A list pasted into a small table is a burst of short lines, which the
// run's reader may read after the screen has had them: the view must still
// end up with every byte and every store the screen has, when the burst
// ends at the prompt and when Ctrl-C stops it halfway.  1500 words into
// 2000 slots make some 20 MB, more than the reader is ever left behind by.
test("after a burst into a small table, and at Ctrl-C in one, the view has every store the screen has", async (t) => {
  const session = await opened(t);
  const words = Array.from({ length: 1500 }, (_, i) => `w${i + 1}`);
  const stores = (text) => text.split("\n").filter((line) => line.startsWith("Table load factor = ")).length;
  const mirror = () => session.driver.evaluate(() => window.linprobePage.mirror());

  await session.paste("2000\n" + words.join(" ") + "\n");
  await session.waitFor(`Table load factor = 0.75\n${WORD_PROMPT}`);
  const whole = await mirror();
  await t.test("the burst ended at the prompt: the view has read all the output, every store",
    () => assert.deepEqual(whole, { bytes: whole.written, written: whole.written, steps: 1500 }));

  await session.driver.press("Control+D");
  await session.waitForEnd();
  await session.driver.press("Enter");
  await session.waitFor(SIZE_PROMPT);
  await session.paste("2000\n" + words.join(" ") + "\n");
  await session.driver.waitForFunction(() => window.linprobePage.shownLength() > 3000000, undefined,
    { timeout: TIMEOUT, polling: 10 });
  await session.driver.press("Control+C");
  await session.waitForEnd();
  const stopped = await mirror();
  const saved = (await session.shown()).toString("latin1");
  await t.test("Ctrl-C in the burst: status 130, before the last word", async () => {
    assert.equal(await session.status(), 130);
    assert.ok(stores(saved) < 1500, `${stores(saved)} stores`);
  });
  await t.test("and the view has read every byte of output the page counted", () =>
    assert.equal(stopped.bytes, stopped.written));
  await t.test("and has the stores the transcript has, the one cut short by the ^C too", () => {
    const done = stores(saved);
    assert.ok(stopped.steps === done || stopped.steps === done + 1, `${stopped.steps} steps, ${done} stores`);
  });
});

test("Ctrl-C stops a run in the middle of a flood of output, and three runs stopped so leave no memory behind", async (t) => {
  const session = await opened(t);
  const cdp = chromium ? await session.page.context().newCDPSession(session.page) : null;
  for (let round = 1; round <= 3; round++) {
    if (round > 1) {
      await session.driver.press("Enter");
      await session.waitFor(SIZE_PROMPT);
    }
    await session.paste("1000000\n" + "w ".repeat(300) + "\n");
    await session.driver.waitForFunction(() => window.linprobePage.shownLength() > 6000000, undefined,
      { timeout: TIMEOUT, polling: 20 });
    const started = Date.now();
    await session.driver.press("Control+C");
    await session.waitForEnd();
    const ms = Date.now() - started;
    const status = await session.status();
    const tail = await session.driver.evaluate(() => window.linprobePage.endsWith(
      Array.from(new TextEncoder().encode("^C\n[exit status 130]\n"))));
    await t.test(`Ctrl-C ${round} stops a run while its output floods in, with status 130`,
      () => assert.ok(status === 130 && tail, `status ${status}`));
    await t.test(`and the page answers it at once`, () => assert.ok(ms < 5000, `${ms} ms`));
    const workers = await session.driver.evaluate(() => window.linprobePage.workers().live);
    await t.test(`and ends the run's Worker: only the one started for the next run is left`,
      () => assert.equal(workers, 1));
  }
  await session.driver.press("Enter");
  await session.waitFor(SIZE_PROMPT);
  const workers = await session.driver.evaluate(() => window.linprobePage.workers());
  // One started for each run, and one ahead of the next run for each of
  // the three that had input, which the next run took.
  await t.test("after three runs stopped by Ctrl-C, the one Worker running is the new run's",
    () => assert.deepEqual(workers, { live: 1, started: 4 }));
  if (cdp) {
    let live = null;
    for (let attempt = 0; attempt < 20 && live !== 0; attempt++) {
      await cdp.send("HeapProfiler.collectGarbage");
      await new Promise((done) => setTimeout(done, 100));
      live = await session.driver.evaluate(() => window.linprobePage.liveInstances());
    }
    const memory = await session.driver.evaluate(() => ({
      heap: performance.memory.usedJSHeapSize, wasm: window.linprobePage.wasmBytes() }));
    await t.test("and no program's instance is alive on the page's own thread", () => assert.ok(live === 0,
      `${live} instances, heap ${memory.heap} bytes, program memory ${memory.wasm} bytes`));
    t.diagnostic(`heap ${(memory.heap / 1e6).toFixed(1)} MB, program memory ${(memory.wasm / 1e6).toFixed(1)} MB`);
  }
});

// The program runs in a Worker: none of its instances is on the page's own
// thread while a run pours out 40 MB, and the page's timers keep firing
// all the while; a save makes one there, for the save alone.
test("the program runs in a Worker, and the page's own thread is free while a run pours out", async (t) => {
  const session = await opened(t);
  await session.typeLine("1000000");
  await session.waitFor(WORD_PROMPT);
  await session.paste("w ".repeat(20));
  const seen = await session.driver.evaluate(async (prompt) => {
    const ending = Array.from(new TextEncoder().encode(prompt));
    const instances = [];
    let ticks = 0;
    const timer = setInterval(() => {
      ticks++;
      instances.push(window.linprobePage.liveInstances());
    }, 5);
    const area = document.querySelector(".xterm-helper-textarea");
    area.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", code: "Enter", keyCode: 13, bubbles: true }));
    const start = window.linprobePage.shownLength();
    const until = async (done) => {
      for (const given = performance.now(); !done() && performance.now() - given < 60000;)
        await new Promise((resume) => setTimeout(resume, 5));
    };
    await until(() => window.linprobePage.shownLength() >= start + 20 * 2000000);
    const during = ticks;
    await until(() => window.linprobePage.endsWith(ending));
    clearInterval(timer);
    return { during, instances: Array.from(new Set(instances)), workers: window.linprobePage.workers(),
      ended: window.linprobePage.endsWith(ending) };
  }, "Table load factor = 2e-05\n" + WORD_PROMPT);
  await t.test("the run of 20 stores comes to its next prompt", () => assert.ok(seen.ended));
  await t.test("no instance of the program on the page's thread during the run",
    () => assert.deepEqual(seen.instances, [0]));
  await t.test("the page's timers fire while the output pours in", () => assert.ok(seen.during >= 2, JSON.stringify(seen)));
  await t.test("the run's program and the next run's are in Workers", () => assert.deepEqual(seen.workers, { live: 2, started: 2 }));
  const shown = (await session.shown()).toString("latin1");
  await t.test("and Save's replay on the page's thread makes the same output",
    () => assert.ok(shown.endsWith("Table load factor = 2e-05\n" + WORD_PROMPT), JSON.stringify(shown.slice(-80))));
});

// The policy of the page is what it was before the program moved into a
// Worker, with the one directive that lets the page start one from the
// script it carries; a Worker from anywhere else is refused.
test("the content security policy: no connection, and Workers from blob: URLs only", async (t) => {
  const session = await opened(t);
  const policy = await session.driver.evaluate(() =>
    document.querySelector('meta[http-equiv="Content-Security-Policy"]').getAttribute("content"));
  const directives = Object.fromEntries(policy.split(";").map((part) => part.trim().split(/\s+/))
    .map(([name, ...values]) => [name, values.join(" ")]));
  await t.test("its directives", () => assert.deepEqual(directives, {
    "default-src": "'none'", "script-src": "'unsafe-inline' 'wasm-unsafe-eval'", "style-src": "'unsafe-inline'",
    "connect-src": "data:", "worker-src": "blob:", "form-action": "'none'", "base-uri": "'none'" }));
  const refused = await session.driver.evaluate(async () => {
    const seen = [];
    document.addEventListener("securitypolicyviolation", (event) => seen.push(event.effectiveDirective));
    try {
      new Worker("data:text/javascript,postMessage(1)");
    } catch (error) {
      seen.push("thrown");
    }
    await new Promise((done) => setTimeout(done, 300));
    return seen;
  });
  await t.test("a Worker from a data: URL is refused", () =>
    assert.ok(refused.includes("worker-src") || refused.includes("thrown"), JSON.stringify(refused)));
});

// A run whose Worker fails before its program says anything ends with the
// page saying so, and New run enabled, rather than a terminal that waits
// for ever: here every Worker's script throws at once, or the program's
// WebAssembly, which the first run's Worker compiles from its own script,
// is not WebAssembly at all.
const FIRST_RUN_FAILS = [
  ["a run whose Worker fails", () => {
    const Real = window.Worker;
    const failing = URL.createObjectURL(new Blob(['throw new Error("no program here");'], { type: "text/javascript" }));
    window.Worker = function () {
      return new Real(failing);
    };
  }, "no program here"],
  ["a run whose program does not compile", () => {
    const real = Document.prototype.getElementById;
    Document.prototype.getElementById = function (id) {
      return id === "linprobe-wasm" ? { textContent: btoa("not a program") } : real.call(this, id);
    };
  }, "magic word"],
];

for (const [name, breaking, why] of FIRST_RUN_FAILS) {
  test(`${name} says so, and New run is offered`, chromiumOnly, async (t) => {
    const page = await context.newPage();
    t.after(() => page.close());
    await page.addInitScript(breaking);
    await page.goto(pageUrl);
    const said = await page.waitForFunction(() => {
      const text = document.getElementById("status").textContent;
      return text.startsWith("The program stopped") && text;
    }, undefined, { timeout: TIMEOUT }).then((handle) => handle.jsonValue());
    await t.test("the status line says that the program stopped, and why", () => assert.ok(
      said.startsWith("The program stopped without an exit status (") && said.includes(why) &&
      said.endsWith("). Press New run for a fresh table."), said));
    const offered = await page.evaluate(() => !document.getElementById("new-run").disabled);
    await t.test("and New run is enabled", () => assert.ok(offered));
  });
}

// The next run's Worker is started while this run is typed into, and
// handed the WebAssembly that the page compiled; when it fails at once
// (its script throws, or the page could not compile the module), long
// before a run listens to it, the run that takes it still says so.
const NEXT_RUN_FAILS = [
  ["a next run's Worker whose script throws", () => {
    const Real = window.Worker;
    const failing = URL.createObjectURL(new Blob(['throw new Error("no program here");'], { type: "text/javascript" }));
    window.Worker = function (url) {
      window.workersMade = (window.workersMade || 0) + 1;
      return new Real(window.workersMade === 2 ? failing : url);
    };
  }, "Uncaught Error: no program here"],
  // The first run's Worker compiles the bytes for itself.
  ["the page's compiling of the program failed", () => {
    const Real = window.Worker;
    window.Worker = function (url) {
      window.workersMade = (window.workersMade || 0) + 1;
      return new Real(url);
    };
    WebAssembly.compile = () => Promise.reject(new Error("cannot compile here"));
  }, "cannot compile here"],
];

for (const [name, breaking, why] of NEXT_RUN_FAILS) {
  test(`${name}: the first run goes on, and the next run says that it stopped`, chromiumOnly, async (t) => {
    const page = await context.newPage();
    t.after(() => page.close());
    await page.addInitScript(breaking);
    await page.goto(pageUrl);
    const rowsEnd = (text) => page.waitForFunction((end) => Array.from(document.querySelectorAll("#terminal .xterm-rows > div"))
      .some((row) => row.textContent.trimEnd().endsWith(end)), text, { timeout: TIMEOUT, polling: 20 });
    await rowsEnd(SIZE_PROMPT.trimEnd());
    await page.keyboard.type("10");
    await page.keyboard.press("Enter");
    await rowsEnd(WORD_PROMPT.trim());
    await page.keyboard.press("Control+D");
    await rowsEnd("[exit status 0]");
    // The second Worker, the next run's, has failed by now, with no run listening.
    await page.waitForTimeout(500);
    await t.test("the next run's Worker was started during the first run",
      async () => assert.equal(await page.evaluate(() => window.workersMade), 2));
    await page.keyboard.press("Enter");
    const said = await page.waitForFunction(() => {
      const text = document.getElementById("status").textContent;
      return text.startsWith("The program stopped") && text;
    }, undefined, { timeout: TIMEOUT }).then((handle) => handle.jsonValue());
    await t.test("the run that took it says that the program stopped, and why", () => assert.equal(said,
      `The program stopped without an exit status (${why}). ` +
      "Press New run for a fresh table."));
    await t.test("and New run is enabled", async () => assert.ok(await page.evaluate(() =>
      !document.getElementById("new-run").disabled)));
  });
}

// Last, when every other test has had its pages.
test("no network request was made", chromiumOnly, () => assert.deepEqual(requests, []));
