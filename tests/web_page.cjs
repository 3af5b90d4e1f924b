// The page in headless Chromium, driven at the keyboard as a learner would:
// cases of the transcript table typed a word a line, each at its prompt, and
// compared byte for byte with their expected transcripts, to which the
// terminal adds only the echo of what was typed and the closing status line;
// end of input, the abort, Ctrl-C, refused sizes, a paste, a table of 10^6
// slots, a new run, the saved transcript, and no network request at all.
//
// usage: node web_page.cjs PAGE TRANSCRIPTS EXAMPLES
// NODE_PATH names the node_modules folder with playwright-core; the browser
// is $CHROMIUM, or chromium on PATH.
"use strict";
const fs = require("fs");
const path = require("path");
const { launch, paste } = require("./browser.cjs");

const [pagePath, transcripts, examples] = process.argv.slice(2);
const SIZE_PROMPT = "Enter an INTEGER SIZE for your hash table (ex M=10): ";
const WORD_PROMPT = "\nEnter a key word to insert: ";
const TIMEOUT = 30000;
let passed = 0;
let failed = 0;

function check(name, condition, detail) {
  if (condition) passed++;
  else failed++;
  console.log(`${condition ? "ok  " : "FAIL"} ${name}${condition || !detail ? "" : ": " + detail}`);
}

// A transcript case's input: the .in file, or the bytes a .printf format
// makes (octal escapes, \n).
function caseInput(dir, name) {
  const plain = path.join(dir, name + ".in");
  if (fs.existsSync(plain)) return fs.readFileSync(plain);
  const format = fs.readFileSync(path.join(dir, name + ".printf"), "latin1");
  return Buffer.from(
    format.replace(/\\(n|[0-7]{1,3})/g, (_, code) => (code === "n" ? "\n" : String.fromCharCode(parseInt(code, 8)))),
    "latin1");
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

class Session {
  constructor(page) {
    this.page = page;
  }

  async shown() {
    return Buffer.from(await this.page.evaluate(() => window.linprobePage.transcript()), "latin1");
  }

  async status() {
    return this.page.evaluate(() => window.linprobePage.status());
  }

  // Waits until the transcript ends with ending, or the run has ended.
  async waitFor(ending) {
    await this.page.waitForFunction(
      (end) => window.linprobePage.status() !== null || window.linprobePage.endsWith(end),
      Array.from(Buffer.from(ending, "latin1")),
      { timeout: TIMEOUT, polling: 20 });
  }

  async waitForEnd() {
    await this.page.waitForFunction(() => window.linprobePage.status() !== null, null, { timeout: TIMEOUT });
  }

  // Types a line the way a keyboard does: text for the letters, then Enter.
  async typeLine(word) {
    const text = Buffer.from(word, "latin1").toString("utf8");
    await this.page.keyboard.type(text);
    await this.page.keyboard.press("Enter");
  }

  async paste(text) {
    await paste(this.page, text);
  }

  // Types every token of input at its prompt until the run ends or the
  // tokens run out; then Ctrl-D at the prompt, if the run still waits.
  async typeAll(words) {
    for (const [index, word] of words.entries()) {
      await this.waitFor(index === 0 ? SIZE_PROMPT : WORD_PROMPT);
      if ((await this.status()) !== null) return;
      await this.typeLine(word);
    }
    await this.waitFor(WORD_PROMPT);
    if ((await this.status()) === null) await this.page.keyboard.press("Control+D");
    await this.waitForEnd();
  }
}

function sameBytes(name, got, expected) {
  const at = got.findIndex((byte, i) => byte !== expected[i]);
  const where = at < 0 ? Math.min(got.length, expected.length) : at;
  check(name, got.equals(expected),
    `differs at byte ${where}: got ${JSON.stringify(got.subarray(where, where + 60).toString("latin1"))}, ` +
    `expected ${JSON.stringify(expected.subarray(where, where + 60).toString("latin1"))}`);
}

async function main() {
  const browser = await launch();
  const context = await browser.newContext({ acceptDownloads: true });
  const requests = [];
  context.on("request", (request) => {
    if (!/^(file|data|blob):/.test(request.url())) requests.push(request.url());
  });
  const pageUrl = "file://" + path.resolve(pagePath);

  async function open() {
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => {
      if (!/ExitStatus|exit\(/.test(String(error.message))) errors.push(error.message);
    });
    await page.goto(pageUrl);
    const session = new Session(page);
    session.errors = errors;
    await session.waitFor(SIZE_PROMPT);
    return session;
  }

  // The page as it opens: title, size prompt, the terminal focused.
  {
    const session = await open();
    const start = await session.shown();
    check("opens with the title and the size prompt",
      start.toString() === "Hash Table - Linear Probing (Practice - solved)\n" + SIZE_PROMPT, JSON.stringify(start.toString()));
    const focused = await session.page.evaluate(() => document.activeElement.classList.contains("xterm-helper-textarea"));
    check("the terminal has the keyboard focus", focused);
    const screenReader = await session.page.evaluate(() => document.querySelector(".xterm-accessibility") !== null);
    check("the screen-reader mode is on", screenReader);
    await session.page.close();
  }

  // Transcript cases, typed a word a line at each prompt.
  const cases = [
    [transcripts, "cat", 0], [transcripts, "probe-7", 0], [transcripts, "probe-10", 0],
    [transcripts, "size-one", 0], [transcripts, "hash-values", 0], [transcripts, "repeat-home", 0],
    [transcripts, "load-exponent", 0], [transcripts, "five-abort", 1], [transcripts, "repeat-abort", 1],
    [transcripts, "fill-up", 1], [examples, "utf8", 0], [examples, "clustering", 0],
  ];
  for (const [dir, name, status] of cases) {
    const session = await open();
    const words = tokens(caseInput(dir, name));
    await session.typeAll(words);
    const expected = withEcho(fs.readFileSync(path.join(dir, name + ".out")), words);
    sameBytes(`${path.basename(dir)} ${name}: typed, the transcript with its echo`,
      await session.shown(), Buffer.concat([expected, Buffer.from(`[exit status ${status}]\n`)]));
    check(`${path.basename(dir)} ${name}: exit status ${status}`, (await session.status()) === status,
      `status ${await session.status()}`);
    check(`${path.basename(dir)} ${name}: no page error`, session.errors.length === 0, session.errors.join("; "));
    await session.page.close();
  }

  // Refused sizes: no integer, and a table too large for the page's memory.
  {
    const session = await open();
    await session.typeLine("abc");
    await session.waitFor(SIZE_PROMPT + "");
    await session.typeLine("2147483647");
    await session.waitFor("slots.\n" + SIZE_PROMPT);
    await session.typeLine("7");
    await session.waitFor(WORD_PROMPT);
    const text = (await session.shown()).toString();
    check("a size that is no integer is refused, and asked for again",
      text.includes(SIZE_PROMPT + "abc\nThe table size must be an integer from 1 to 2147483647.\n" + SIZE_PROMPT),
      JSON.stringify(text));
    check("a size too large for the page's memory is refused, and asked for again",
      text.includes(SIZE_PROMPT + "2147483647\nNot enough memory for a table of 2147483647 slots.\n" +
        SIZE_PROMPT + "7\nYour hash function will create values from zero to 6\n"), JSON.stringify(text));
    await session.page.close();
  }

  // A pasted line of several words: echoed as typed, one cycle a word.
  {
    const session = await open();
    await session.paste("10 cat dog\n");
    await session.waitFor("0.2\n" + WORD_PROMPT);
    await session.page.keyboard.press("Control+D");
    await session.waitForEnd();
    const pipe = fs.readFileSync(path.join(transcripts, "one-line.out"));
    const head = Buffer.from("Hash Table - Linear Probing (Practice - solved)\n" + SIZE_PROMPT);
    const expected = Buffer.concat([head, Buffer.from("10 cat dog\n"), pipe.subarray(head.length),
      Buffer.from("[exit status 0]\n")]);
    sameBytes("a pasted line gives one cycle a word", await session.shown(), expected);
    check("Ctrl-D at the word prompt gives status 0", (await session.status()) === 0);

    // The saved transcript is what the terminal showed.
    const [download] = await Promise.all([session.page.waitForEvent("download"), session.page.click("#save")]);
    sameBytes("Save transcript downloads what the terminal showed", fs.readFileSync(await download.path()), expected);

    // Enter after the end starts a fresh run with a fresh table.
    await session.page.keyboard.press("Enter");
    await session.waitFor(SIZE_PROMPT);
    await session.typeAll(["10", "k"]);
    const again = (await session.shown()).toString();
    check("Enter after the end starts a new run with a fresh table",
      again.startsWith("Hash Table") && again.includes("Your key word hashed to 7\nstoring k at location 7\n"),
      JSON.stringify(again.slice(0, 300)));
    await session.page.close();
  }

  // The keyboard alone: Tab leaves the terminal for the buttons and
  // Shift-Tab comes back; Ctrl-D before any size ends the run as the empty
  // input does; the New run button, reached by Tab, starts a fresh one.
  {
    const session = await open();
    const focused = () => session.page.evaluate(() => document.activeElement.id || document.activeElement.className);
    await session.page.keyboard.press("Tab");
    check("Tab moves from the terminal to Save transcript while a run goes on", (await focused()) === "save",
      await focused());
    await session.page.keyboard.press("Shift+Tab");
    check("Shift-Tab moves back to the terminal", (await focused()) === "xterm-helper-textarea", await focused());
    await session.page.keyboard.press("Control+D");
    await session.waitForEnd();
    sameBytes("Ctrl-D before a size: the empty input's transcript, status 1", await session.shown(),
      Buffer.concat([fs.readFileSync(path.join(transcripts, "empty.out")), Buffer.from("[exit status 1]\n")]));
    await session.page.keyboard.press("Tab");
    check("after the end, Tab reaches New run", (await focused()) === "new-run", await focused());
    await session.page.keyboard.press("Enter");
    await session.waitFor(SIZE_PROMPT);
    check("and Enter on it starts a fresh run, the terminal focused",
      (await session.status()) === null && (await session.shown()).toString().startsWith("Hash Table") &&
      (await focused()) === "xterm-helper-textarea");
    await session.page.close();
  }

  // Backspace erases what it should, and only the line as sent is recorded.
  {
    const session = await open();
    await session.page.keyboard.type("1x");
    await session.page.keyboard.press("Backspace");
    await session.page.keyboard.type("0");
    await session.page.keyboard.press("Enter");
    await session.waitFor(WORD_PROMPT);
    const text = (await session.shown()).toString();
    check("Backspace erases the last letter typed", text.endsWith(SIZE_PROMPT + "10\nYour hash function will create values from zero to 9\n" + WORD_PROMPT),
      JSON.stringify(text));
    await session.page.close();
  }

  // A table of 10^6 slots: its 2 MB listing reaches the screen.
  {
    const session = await open();
    await session.typeAll(["1000000", "k"]);
    const text = (await session.shown()).toString();
    const listing = ", ".repeat(107) + "k" + ", ".repeat(1000000 - 107) + "\n";
    check("the listing of a table of 10^6 slots reaches the terminal",
      text.includes("storing k at location 107\n" + listing + "Table load factor = 1e-06\n"), `${text.length} bytes`);
    const lastLines = await session.page.evaluate(() => {
      const rows = Array.from(document.querySelectorAll(".xterm-rows > div")).map((row) => row.textContent.trimEnd());
      return rows.filter((row) => row !== "").slice(-2);
    });
    check("and the screen ends with the last prompt and the status",
      JSON.stringify(lastLines) === JSON.stringify(["Enter a key word to insert:", "[exit status 0]"]), JSON.stringify(lastLines));
    await session.page.close();
  }

  // Ctrl-C stops a run in the middle of a flood of output.
  {
    const session = await open();
    await session.paste("1000000\n" + "w ".repeat(300) + "\n");
    await session.page.waitForFunction(() => window.linprobePage.shownLength() > 6000000, null, { timeout: TIMEOUT });
    const started = Date.now();
    await session.page.keyboard.press("Control+C");
    await session.waitForEnd();
    const text = (await session.shown()).toString("latin1");
    check("Ctrl-C stops a run while its output floods in, with status 130",
      (await session.status()) === 130 && text.endsWith("^C\n[exit status 130]\n"),
      `status ${await session.status()}, ends ${JSON.stringify(text.slice(-40))}`);
    check("and the page answers it at once", Date.now() - started < 5000, `${Date.now() - started} ms`);
    await session.page.close();
  }

  check("no network request was made", requests.length === 0, requests.join(", "));
  await browser.close();
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.log("FAIL", error && error.stack ? error.stack : error);
  process.exit(1);
});
