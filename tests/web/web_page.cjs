// SPDX-License-Identifier: MIT
// The page in a headless browser, driven at the keyboard as a learner would:
// cases of the transcript table typed a word a line, each at its prompt, and
// compared byte for byte with their expected transcripts, to which the
// terminal adds only the echo of what was typed and the closing status line;
// end of input, the abort, Ctrl-C, refused sizes, a paste, a table of 10^6
// slots folded on screen and whole in the saved transcript, a new run, and
// what a hostile paste or output cannot do.
//
// usage: node web_page.cjs PAGE TRANSCRIPTS EXAMPLES [--inputs DIR] [--engine firefox]
// With --inputs, each case's input is DIR/transcripts/NAME.in or
// DIR/examples/NAME.in, its bytes decoded already; without it, NAME.in in
// the case's own folder, or NAME.printf given to the shell's printf.
// Chromium runs every check; Firefox the dialogue, paste, line-editing,
// filtering, fold and policy checks (downloads, network logging and heap
// measurement are Chromium's protocol only).
// NODE_PATH names the node_modules folder with playwright-core and
// puppeteer-core; the browsers are $CHROMIUM and $FIREFOX, or on PATH.
"use strict";
const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");
const { launch, launchFirefox, driven, paste, checker } = require("../../tools/lib/browser.cjs");

function options(args) {
  const named = {};
  const plain = [];
  for (let i = 0; i < args.length; i++) {
    if (args[i].startsWith("--")) named[args[i].slice(2)] = args[++i];
    else plain.push(args[i]);
  }
  return { plain, named };
}
const { plain: [pagePath, transcripts, examples], named } = options(process.argv.slice(2));
const decoded = named.inputs;
const engine = named.engine || "chromium";
const chromium = engine === "chromium";

const { TITLE, SIZE_PROMPT, WORD_PROMPT: PROMPT } = require("../../tools/lib/dialogue.cjs");
const WORD_PROMPT = "\n" + PROMPT;
const TIMEOUT = 60000;
const { check, finish } = checker();

// A case's input bytes: decoded already, or the .in file, or what the
// shell's printf makes of the .printf format, as the native runner does.
function caseInput(dir, name) {
  if (decoded) return fs.readFileSync(path.join(decoded, path.basename(dir), name + ".in"));
  const plainFile = path.join(dir, name + ".in");
  if (fs.existsSync(plainFile)) return fs.readFileSync(plainFile);
  return execFileSync("sh", ["-c", 'printf "$(cat "$1")"', "sh", path.join(dir, name + ".printf")]);
}

// The exit status of each case, from the table of tests/CMakeLists.txt
// that the native runs take theirs from: "transcript probe-7" -> 0.
function caseStatuses() {
  const table = fs.readFileSync(path.join(__dirname, "..", "CMakeLists.txt"), "utf8");
  const rows = table.matchAll(/^(transcript|example)\((\S+)\s+(\d+)/gm);
  return new Map(Array.from(rows, ([, kind, name, status]) => [`${kind} ${name}`, Number(status)]));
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

class Session {
  constructor(driver) {
    this.driver = driver;
    this.page = driver.page;
  }

  async shown() {
    return Buffer.from(await this.driver.evaluate(() => window.linprobePage.transcript()), "latin1");
  }

  async screen() {
    return this.driver.evaluate(() => window.linprobePage.screenText());
  }

  async status() {
    return this.driver.evaluate(() => window.linprobePage.status());
  }

  // Waits until the transcript ends with ending, or the run has ended.
  async waitFor(ending) {
    await this.driver.waitForFunction(
      (end) => window.linprobePage.status() !== null || window.linprobePage.endsWith(end),
      Array.from(Buffer.from(ending, "latin1")),
      { timeout: TIMEOUT, polling: 20 });
  }

  // As waitFor, but gives up after a few seconds: for a check whose
  // failure would mean the ending never comes.
  async arrives(ending) {
    try {
      await this.driver.waitForFunction((end) => window.linprobePage.endsWith(end),
        Array.from(Buffer.from(ending, "latin1")), { timeout: 5000, polling: 20 });
      return true;
    } catch (error) {
      return false;
    }
  }

  async waitForEnd() {
    await this.driver.waitForFunction(() => window.linprobePage.status() !== null, undefined,
      { timeout: TIMEOUT, polling: 20 });
  }

  // Types a line the way a keyboard does: text for the letters, then Enter.
  async typeLine(word) {
    await this.driver.type(Buffer.from(word, "latin1").toString("utf8"));
    await this.driver.press("Enter");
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
    if ((await this.status()) === null) await this.driver.press("Control+D");
    await this.waitForEnd();
  }

  // Writes bytes into the terminal as if the program had written them.
  async programWrites(bytes) {
    await this.driver.evaluate((text) => window.linprobePage.programWrites([text]), Buffer.from(bytes).toString("latin1"));
  }

  async close() {
    await this.driver.close();
  }
}

function sameBytes(name, got, expected) {
  const at = got.findIndex((byte, i) => byte !== expected[i]);
  const where = at < 0 ? Math.min(got.length, expected.length) : at;
  check(name, got.equals(expected),
    `differs at byte ${where}: got ${JSON.stringify(got.subarray(where, where + 60).toString("latin1"))}, ` +
    `expected ${JSON.stringify(expected.subarray(where, where + 60).toString("latin1"))}`);
}

const exitLine = (status) => Buffer.from(`[exit status ${status}]\n`);

async function main() {
  const browser = chromium ? await launch() : await launchFirefox();
  const context = chromium ? await browser.newContext({ acceptDownloads: true }) : browser;
  const requests = [];
  if (chromium)
    context.on("request", (request) => {
      if (!/^(file|data|blob):/.test(request.url())) requests.push(request.url());
    });
  const pageUrl = "file://" + path.resolve(pagePath);

  async function open() {
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => {
      const message = String(error && error.message !== undefined ? error.message : error);
      if (!/ExitStatus|exit\(/.test(message)) errors.push(message);
    });
    await page.goto(pageUrl);
    const session = new Session(driven(page, engine));
    session.errors = errors;
    await session.waitFor(SIZE_PROMPT);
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

  // The page as it opens: title, size prompt, the terminal focused.
  {
    const session = await open();
    const start = await session.shown();
    check("opens with the title and the size prompt",
      start.toString() === TITLE + SIZE_PROMPT, JSON.stringify(start.toString()));
    const focused = await session.driver.evaluate(() => document.activeElement.classList.contains("xterm-helper-textarea"));
    check("the terminal has the keyboard focus", focused);
    const screenReader = await session.driver.evaluate(() => document.querySelector(".xterm-accessibility") !== null);
    check("the screen-reader mode is on", screenReader);

    // The page's policy forbids every connection, whatever a script tries.
    const violated = await session.driver.evaluate(async () => {
      const seen = [];
      document.addEventListener("securitypolicyviolation", (event) => seen.push(event.effectiveDirective));
      await fetch("http://127.0.0.1:9/").catch(() => {});
      await new Promise((done) => setTimeout(done, 200));
      return seen;
    });
    check("a connection from the page is refused by its content security policy",
      violated.includes("connect-src"), JSON.stringify(violated));
    await session.close();
  }

  // Transcript cases, typed a word a line at each prompt.
  const statuses = caseStatuses();
  const cases = [
    [transcripts, "cat"], [transcripts, "probe-7"], [transcripts, "probe-10"],
    [transcripts, "size-one"], [transcripts, "hash-values"], [transcripts, "repeat-home"],
    [transcripts, "load-exponent"], [transcripts, "five-abort"], [transcripts, "repeat-abort"],
    [transcripts, "fill-up"], [examples, "utf8"], [examples, "clustering"],
  ];
  for (const [dir, name] of cases) {
    const status = statuses.get(`${dir === examples ? "example" : "transcript"} ${name}`);
    const session = await open();
    const words = tokens(caseInput(dir, name));
    await session.typeAll(words);
    const expectedOut = fs.readFileSync(path.join(dir, name + ".out"));
    const expected = withEcho(expectedOut, words);
    const label = `${path.basename(dir)} ${name}`;
    sameBytes(`${label}: typed, the transcript with its echo`, await session.shown(),
      Buffer.concat([expected, exitLine(status)]));
    check(`${label}: exit status ${status}`, (await session.status()) === status, `status ${await session.status()}`);
    check(`${label}: no page error`, session.errors.length === 0, session.errors.join("; "));
    // Every line of the table's cases shows whole on screen, unfolded.
    const longest = expectedOut.toString("utf8").split("\n").reduce((a, b) => (b.length > a.length ? b : a), "");
    if (longest.length > 1000)
      check(`${label}: its longest line, ${longest.length} bytes, shows whole on screen`,
        (await session.screen()).split("\n").includes(longest.trimEnd()));
    await session.close();
  }

  // A refused size, then the largest, which fits in the page's memory as it
  // does natively.
  {
    const session = await open();
    await session.typeLine("abc");
    await session.waitFor(SIZE_PROMPT + "");
    await session.typeLine("2147483647");
    await session.waitFor(WORD_PROMPT);
    const text = (await session.shown()).toString();
    check("a size that is no integer is refused, and asked for again",
      text.includes(SIZE_PROMPT + "abc\nThe table size must be an integer from 1 to 2147483647.\n" + SIZE_PROMPT),
      JSON.stringify(text));
    check("the largest size is accepted",
      text.includes(SIZE_PROMPT + "2147483647\nYour hash function will create values from zero to 2147483646\n"),
      JSON.stringify(text));
    await session.close();
  }

  // A pasted line of several words: echoed as typed, one cycle a word.
  {
    const session = await open();
    await session.paste("10 cat dog\n");
    await session.waitFor("0.2\n" + WORD_PROMPT);
    await session.driver.press("Control+D");
    await session.waitForEnd();
    const pipe = fs.readFileSync(path.join(transcripts, "one-line.out"));
    const head = Buffer.from(TITLE + SIZE_PROMPT);
    const expected = Buffer.concat([head, Buffer.from("10 cat dog\n"), pipe.subarray(head.length), exitLine(0)]);
    sameBytes("a pasted line gives one cycle a word", await session.shown(), expected);
    check("Ctrl-D at the word prompt gives status 0", (await session.status()) === 0);

    if (chromium) {
      sameBytes("Save transcript downloads what the terminal showed", await download(session), expected);
      // An Enter out of habit starts a fresh run, and the run before can
      // still be saved until the new one is given its size.
      await session.driver.press("Enter");
      await session.waitFor(SIZE_PROMPT);
      sameBytes("after Enter starts a new run, Save transcript still saves the run before",
        await download(session), expected);
    } else {
      await session.driver.press("Enter");
      await session.waitFor(SIZE_PROMPT);
    }
    await session.typeAll(["10", "k"]);
    const again = await session.shown();
    check("Enter after the end starts a new run with a fresh table",
      again.toString().startsWith(TITLE) && again.includes("Your key word hashed to 7\nstoring k at location 7\n"),
      JSON.stringify(again.toString().slice(0, 300)));
    if (chromium)
      sameBytes("once it has input, Save transcript saves the new run", await download(session), again);
    await session.close();
  }

  // The keyboard alone: Tab leaves the terminal for the buttons and
  // Shift-Tab comes back; Ctrl-D before any size ends the run as the empty
  // input does; the New run button, reached by Tab, starts a fresh one.
  {
    const session = await open();
    const focused = () => session.driver.evaluate(() => document.activeElement.id || document.activeElement.className);
    await session.driver.press("Tab");
    check("Tab moves from the terminal to Save transcript while a run goes on", (await focused()) === "save",
      await focused());
    await session.driver.press("Shift+Tab");
    check("Shift-Tab moves back to the terminal", (await focused()) === "xterm-helper-textarea", await focused());
    await session.driver.press("Control+D");
    await session.waitForEnd();
    sameBytes("Ctrl-D before a size: the empty input's transcript, status 1", await session.shown(),
      Buffer.concat([fs.readFileSync(path.join(transcripts, "empty.out")), exitLine(1)]));
    await session.driver.press("Tab");
    check("after the end, Tab reaches New run", (await focused()) === "new-run", await focused());
    await session.driver.press("Enter");
    await session.waitFor(SIZE_PROMPT);
    check("and Enter on it starts a fresh run, the terminal focused",
      (await session.status()) === null && (await session.shown()).toString().startsWith("Hash Table") &&
      (await focused()) === "xterm-helper-textarea");
    await session.close();
  }

  // Text that comes without a key press (dictation, an on-screen keyboard)
  // after Tab has left the terminal and a click has brought it back.
  if (chromium) {
    const session = await open();
    await session.typeLine("10");
    await session.waitFor(WORD_PROMPT);
    await session.driver.press("Tab");
    await session.page.click("#terminal");
    await session.page.keyboard.insertText("cat");
    await session.driver.press("Enter");
    await session.arrives("0.1\n" + WORD_PROMPT);
    const text = (await session.shown()).toString();
    check("dictated text after Tab and a click back is typed",
      text.includes("insert: cat\nYour key word hashed to 7\n"), JSON.stringify(text.slice(-200)));
    await session.close();
  }

  // Backspace erases what it should, a whole cell width on screen, and only
  // the line as sent is recorded.
  {
    const session = await open();
    await session.driver.type("1x");
    await session.driver.press("Backspace");
    await session.driver.type("0");
    await session.driver.press("Enter");
    await session.waitFor(WORD_PROMPT);
    const text = (await session.shown()).toString();
    check("Backspace erases the last letter typed",
      text.endsWith(SIZE_PROMPT + "10\nYour hash function will create values from zero to 9\n" + WORD_PROMPT),
      JSON.stringify(text));
    for (const [typed, erased, then, seen] of [["x漢字y", 2, "z", "x漢z"], ["a\tb", 2, "c", "ac"]]) {
      await session.paste(typed); // a Tab reaches the line only in a paste
      for (let i = 0; i < erased; i++) await session.driver.press("Backspace");
      await session.driver.type(then);
      await session.driver.evaluate(() => window.linprobePage.shownOnScreen());
      const last = (await session.screen()).split("\n").filter((row) => row !== "").pop();
      check(`${JSON.stringify(typed)}, ${erased} Backspaces and ${then} show ${seen}`,
        last === "Enter a key word to insert: " + seen, JSON.stringify(last));
      await session.driver.press("Enter");
      await session.arrives("0.1\n" + WORD_PROMPT);
      check(`and send the word ${seen}`, (await session.shown()).toString().includes("insert: " + seen + "\n"));
    }
    await session.close();
  }

  // Control codes: pasted C1 codes never reach the program, and codes in
  // the program's output are shown, not obeyed.
  {
    const session = await open();
    await session.paste("10\n\u009b8m\u009b?2004hcat\u009b2J\u009b3J\n");
    await session.arrives("0.1\n" + WORD_PROMPT);
    const text = (await session.shown()).toString("utf8");
    check("C1 codes are dropped from a paste",
      text.includes("storing 8m?2004hcat2J3J at location 1\n") && !/[\u0080-\u009f]/.test(text),
      JSON.stringify(text.slice(-300)));
    check("and the terminal keeps its modes", !(await session.driver.evaluate(() => window.linprobePage.modes())).bracketedPasteMode);

    const hostile = Buffer.concat([Buffer.from("a\x1b[8mb"), Buffer.from([0xc2, 0x9b]), Buffer.from("?2004h"),
      Buffer.from("\x1b]8;;http://127.0.0.1/\x07link\x1b]8;;\x07"), Buffer.from([0xc2]), Buffer.from([0x9d]),
      Buffer.from("\x1b[3J\n")]);
    await session.programWrites(hostile.subarray(0, 12));
    await session.programWrites(hostile.subarray(12));
    const screen = await session.screen();
    check("control codes in the output are shown as visible escapes",
      screen.includes("a^[[8mb<U+009B>?2004h^[]8;;http://127.0.0.1/^Glink^[]8;;^G<U+009D>^[[3J"),
      JSON.stringify(screen.slice(-200)));
    check("and switch no mode on", !(await session.driver.evaluate(() => window.linprobePage.modes())).bracketedPasteMode);
    check("nor clear the scrollback", screen.startsWith(TITLE.trimEnd()), JSON.stringify(screen.slice(0, 80)));
    await session.paste("k\n");
    await session.arrives("0.2\n" + WORD_PROMPT);
    check("and a paste after them still arrives",
      (await session.shown()).toString().includes("insert: k\nYour key word hashed to 7\n"));
    await session.close();
  }

  // A table of 10^6 slots: its 2 MB listing is folded on screen, with the
  // count of bytes left out, and kept whole in the transcript.
  {
    const session = await open();
    await session.typeAll(["1000000", "k"]);
    const text = (await session.shown()).toString();
    const line = listing(1000000, 107, "k");
    check("the whole listing of a table of 10^6 slots is in the transcript",
      text.includes("storing k at location 107\n" + line + "Table load factor = 1e-06\n"), `${text.length} bytes`);
    const rows = (await session.screen()).split("\n");
    const at = rows.indexOf("storing k at location 107");
    const start = line.slice(0, 4096);
    const marker = ` … ${line.length - 1 - start.length} more bytes of this line`;
    check("on screen the listing shows its first 4 KiB and a marker with the count of bytes left out",
      at >= 0 && rows[at + 1].startsWith(start + marker) && rows[at + 2] === "Table load factor = 1e-06",
      at < 0 ? "no narration" : JSON.stringify(rows[at + 1].slice(start.length - 10, start.length + 100)));
    const lastLines = await session.driver.evaluate(() => {
      const shown = Array.from(document.querySelectorAll(".xterm-rows > div")).map((row) => row.textContent.trimEnd());
      return shown.filter((row) => row !== "").slice(-2);
    });
    check("and the screen ends with the last prompt and the status",
      JSON.stringify(lastLines) === JSON.stringify(["Enter a key word to insert:", "[exit status 0]"]), JSON.stringify(lastLines));
    // Where the browser has a save picker, the transcript streams into the
    // picked file a part at a time, whole.
    const parts = await saveIntoPicked(session);
    sameBytes("a save into a picked file writes the whole transcript",
      Buffer.from(parts.join(""), "latin1"), Buffer.from(text, "latin1"));
    check("in parts of a megabyte or so", parts.length > 1 &&
      parts.slice(0, -1).every((part) => part.length >= 2 ** 20), JSON.stringify(parts.map((part) => part.length)));
    const said = await statusLine(session);
    check("and the screen says where it went", said === `Saved ${text.length} bytes into picked.txt.`, said);
    if (chromium) {
      sameBytes("the saved transcript after a folded listing is byte for byte the run",
        await download(session), Buffer.from(text, "latin1"));
      // Past what a browser downloads a saved transcript says what it left
      // out, in its last line and on screen.
      await session.driver.evaluate(() => window.linprobePage.limitDownload(1000));
      const cut = Buffer.concat([Buffer.from(text.slice(0, 1000), "latin1"), Buffer.from(
        `\n[Left out by the page: the last ${text.length - 1000} bytes of this run, past the 1000 bytes ` +
        "that it saves by download.]\n")]);
      const downloaded = await download(session);
      sameBytes("a download over the page's limit ends with what it leaves out", downloaded, cut);
      await session.page.setInputFiles("#view-open", { name: "cut.txt", mimeType: "text/plain", buffer: downloaded });
      const position = await session.page.waitForFunction(() => {
        const text = document.getElementById("view-position").textContent;
        return text.startsWith("store") && !text.endsWith("(live)") && text;
      }).then((handle) => handle.jsonValue());
      check("and opened in the view, it says that stores were left out",
        position.endsWith("(opened transcript, cut: stores after its end were left out)"), position);
      const saidCut = await statusLine(session);
      check("and the screen says what it left out",
        saidCut.startsWith(`Saved the first 1000 bytes of this run: a browser cancels a larger download, so the last ` +
          `${text.length - 1000} bytes, and any stores in them, are left out.`), saidCut);
      await session.driver.evaluate(() => window.linprobePage.limitDownload(2 ** 28));
      sameBytes("under the limit again, the download is whole", await download(session), Buffer.from(text, "latin1"));
      const saidWhole = await statusLine(session);
      check("and the screen says so, no longer what the save before left out",
        saidWhole === `Saved ${text.length} bytes as the download linprobe-transcript.txt.`, saidWhole);
      // A run the page cannot make again (here its last line of input is
      // forgotten, which loses the store of k) says so, with the count.
      await session.driver.evaluate(() => window.linprobePage.forgetInput(1));
      const short = (await download(session)).toString("latin1");
      const lost = text.length - text.indexOf("Your key word hashed to 107") - "\n[exit status 0]\n".length;
      check("a run that cannot be made again is saved with a line that says how much is missing",
        short.endsWith(`\n[Left out by the page: the last ${lost} bytes of this run's output, which it could not ` +
          "make again.]\n"),
        JSON.stringify(short.slice(-200)));
    }
    await session.close();
  }

  // The table view is handed the program's output as it comes, every byte
  // of it, folded listing and all, and no echo; and told where a run starts
  // and ends.  The calls are watched on their way to whatever view the page
  // has.
  if (chromium) {
    const page = await context.newPage();
    await page.addInitScript(() => {
      const seen = { started: 0, ended: [], output: [] };
      let view = {};
      const watched = {
        runStarted: () => seen.started++,
        programOutput: (bytes) => seen.output.push(String.fromCharCode.apply(null, Array.from(bytes))),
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
    await page.goto(pageUrl);
    const session = new Session(driven(page, engine));
    await session.typeAll(["1000000", "k"]);
    const text = (await session.shown()).toString("latin1");
    const output = text.replace(SIZE_PROMPT + "1000000\n", SIZE_PROMPT).replace("insert: k\n", "insert: ")
      .replace(/\[exit status 0\]\n$/, "");
    const seen = await page.evaluate(() => ({ ...window.viewSeen, output: window.viewSeen.output.join("") }));
    check("the view gets exactly the program's output, a folded listing whole",
      seen.output === output, `${seen.output.length} bytes, expected ${output.length}`);
    check("and hears of the run's start and of its end with status 0",
      seen.started === 1 && JSON.stringify(seen.ended) === "[0]", JSON.stringify([seen.started, seen.ended]));
    await session.close();
  }

  // A table of 2000000000 slots, whose listings of 4 GB fold on screen and
  // never make the terminal fall behind: the page still draws the store as
  // it comes, and Ctrl-C stops the run in the middle of its listings, long
  // before the last of the 20 pasted words (a page that froze while the
  // program wrote would take the Ctrl-C only after all of them).
  {
    const session = await open();
    await session.typeLine("2000000000");
    await session.waitFor(WORD_PROMPT);
    await session.paste("w ".repeat(20) + "\n");
    const drawn = await session.driver.waitForFunction(
      () => window.linprobePage.screenText().includes("storing w at location 119"), undefined,
      { timeout: 10000, polling: 50 }).then(() => true, () => false);
    const started = Date.now();
    await session.driver.press("Control+C");
    await session.waitForEnd();
    check("at 2000000000 slots the first store is on screen while its listing streams", drawn);
    check("and Ctrl-C stops the run at once, with status 130",
      (await session.status()) === 130 && Date.now() - started < 5000,
      `status ${await session.status()} after ${Date.now() - started} ms`);
    const stores = (await session.screen()).split("\n").filter((line) => line.startsWith("Table load factor = ")).length;
    check("before the 20 words were all stored", stores < 20, `${stores} stores`);
    await session.close();
  }

  // Ctrl-C stops a run in the middle of a flood of output, and three runs
  // stopped so leave no memory behind.
  {
    const session = await open();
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
      const tail = await session.driver.evaluate(() => window.linprobePage.endsWith(
        Array.from(new TextEncoder().encode("^C\n[exit status 130]\n"))));
      check(`Ctrl-C ${round} stops a run while its output floods in, with status 130`,
        (await session.status()) === 130 && tail, `status ${await session.status()}`);
      check(`and the page answers it at once`, Date.now() - started < 5000, `${Date.now() - started} ms`);
    }
    await session.driver.press("Enter");
    await session.waitFor(SIZE_PROMPT);
    if (cdp) {
      let live = null;
      for (let attempt = 0; attempt < 20 && live !== 1; attempt++) {
        await cdp.send("HeapProfiler.collectGarbage");
        await new Promise((done) => setTimeout(done, 100));
        live = await session.driver.evaluate(() => window.linprobePage.liveInstances());
      }
      const memory = await session.driver.evaluate(() => ({
        heap: performance.memory.usedJSHeapSize, wasm: window.linprobePage.wasmBytes() }));
      check("after three runs stopped by Ctrl-C only the new run's program is alive", live === 1,
        `${live} instances, heap ${memory.heap} bytes, program memory ${memory.wasm} bytes`);
      console.log(`     heap ${(memory.heap / 1e6).toFixed(1)} MB, program memory ${(memory.wasm / 1e6).toFixed(1)} MB`);
    }
    await session.close();
  }

  if (chromium) check("no network request was made", requests.length === 0, requests.join(", "));
  await browser.close();
  console.log(`${engine}:`);
  finish();
}

main().catch((error) => {
  console.log("FAIL", error && error.stack ? error.stack : error);
  process.exit(1);
});
