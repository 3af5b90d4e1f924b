// SPDX-License-Identifier: MIT
// Predict in the browser: with it on, no narration of a store reaches the
// terminal before the learner has said where the word goes; right and wrong
// answers at a free home slot and at a taken one, the abort answered
// "nowhere", two words of one line asked in turn, Ctrl-C and Predict
// turned off while a store is held, answering by keyboard alone, a
// transcript stepped with Predict on and answered at the keyboard, the
// focus going on to Forward after each store, the fold's arithmetic beside the
// program's "hashed to" line, and a table filled by predicting every store
// at 400 and 1280 px in both themes, where a phone says that the next word
// goes in the terminal.  What Predict says to do next, and axe-core
// finding nothing in what it draws.  The saved transcript is the same
// bytes with Predict on or off.
//
// usage: LINPROBE_PAGE=PAGE [LINPROBE_ENGINE=firefox] node --test tests/web/web_predict.cjs
// In Firefox all of them, in the one theme it has.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { launch, launchFirefox } = require("../../tools/lib/browser.cjs");
const { Session: PageSession, WORD_PROMPT, TIMEOUT } = require("../lib/session.cjs");
const { STEP } = require("../../web/transcript.js");
const { SIZE_PROMPT } = require("../../tools/lib/dialogue.cjs");

const root = path.join(__dirname, "..", "..");
const pagePath = process.env.LINPROBE_PAGE || path.join(root, "build-web", "linprobe.html");
const pageUrl = "file://" + path.resolve(pagePath);
const engine = process.env.LINPROBE_ENGINE || "chromium";
const chromium = engine === "chromium";

// As in the view's tests: M = 2 x STEP, where a word reaches two slots; a
// one-byte word hashes to its byte, so a, k (2 x STEP on) and u (4 x STEP
// on) share one home slot, and b is the slot after.
const SIZE = 2 * STEP;
const letter = (offset) => String.fromCharCode(97 + offset);
const [A, B, K, U] = [letter(0), letter(1), letter(2 * STEP), letter(4 * STEP)];
const HOME = 97 % SIZE;
const LANDING = (HOME + STEP) % SIZE;
const homeOf = (word) => word.charCodeAt(0) % SIZE;

class Session extends PageSession {
  text(selector) {
    return this.driver.evaluate((s) => document.querySelector(s).textContent, selector);
  }

  // Waits for the view to ask this question.
  async asked(question) {
    await this.driver.waitForFunction((q) => !document.getElementById("predict").hidden &&
      document.getElementById("view-store").textContent === q, question, { timeout: TIMEOUT, polling: 20 });
  }

  // Waits until the view shows no question and the store sentence starts so.
  async shows(start) {
    await this.driver.waitForFunction((s) => document.getElementById("predict").hidden &&
      document.getElementById("view-store").textContent.startsWith(s), start, { timeout: TIMEOUT, polling: 20 });
  }

  async predictOn() {
    await this.page.click("#view-predict");
    await this.page.click("#terminal");
  }

  // The terminal's text after its last word prompt.
  async afterLastPrompt() {
    await this.driver.evaluate(() => window.linprobePage.shownOnScreen());
    const screen = await this.screen();
    return screen.slice(screen.lastIndexOf(WORD_PROMPT.trim()));
  }

  // A click on a slot's cell once it stands still: the view may draw the
  // cell anew, or move it, in the frames after a question came (on a phone
  // the table has just taken the terminal's place), and a click where the
  // cell was would land elsewhere; a click that found no cell is made again.
  async clickSlot(slot) {
    const selector = `#view-table [data-slot="${slot}"]`;
    for (let tries = 1; ; tries++) {
      await this.driver.waitForFunction((s) => {
        const cell = document.querySelector(s);
        const box = cell && JSON.stringify(cell.getBoundingClientRect());
        const still = cell !== null && cell.getBoundingClientRect().height > 0 && box === window.slotBoxBefore;
        window.slotBoxBefore = box;
        return still;
      }, selector, { timeout: TIMEOUT, polling: 100 });
      try {
        return await this.page.click(selector);
      } catch (error) {
        if (tries === 3 || !/detached|not attached|not clickable/i.test(String(error))) throw error;
      }
    }
  }

  // What axe-core finds on the page as it stands: its rule and where, for
  // each violation.
  async violations() {
    if (!(await this.driver.evaluate(() => typeof window.axe === "object")))
      await this.driver.evaluate(fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8"));
    return this.driver.evaluate(async () => (await window.axe.run(document, { resultTypes: ["violations"] }))
      .violations.map((found) => `${found.id}: ${found.nodes.map((node) => node.target.join(" ")).join(", ")}`));
  }

  async typeAnswer(slot) {
    await this.page.focus("#predict-slot");
    await this.driver.type(String(slot));
    await this.driver.press("Enter");
  }

  said() {
    return this.text("#predict-said");
  }

  // Waits for the view to draw what the last answer did to the table:
  // the text of selector, once it is expected (or after a few seconds).
  async drawn(selector, expected = null) {
    await this.driver.waitForFunction(([s, e]) => {
      const found = document.querySelector(s);
      return found !== null && (e === null || found.textContent === e);
    }, [selector, expected], { timeout: 5000, polling: 20 }).catch(() => {});
    return this.text(selector);
  }
}

let browser;
let context;
before(async () => {
  browser = chromium ? await launch() : await launchFirefox();
  context = chromium ? await browser.newContext({ viewport: { width: 1400, height: 900 } }) : browser;
});
after(() => browser && browser.close());

// A page of the test, as wide as a laptop's unless its context says
// otherwise, closed when the test ends.
async function opened(t, where = context) {
  const session = await Session.open(where, pageUrl, engine);
  t.after(() => session.close());
  if (!chromium) await session.page.setViewport({ width: 1400, height: 900 });
  return session;
}

test("with Predict on the narration waits for the answers, and the transcript is the same bytes", async (t) => {
  const session = await opened(t);
  await session.type(String(SIZE));
  await session.predictOn();
  await session.typeLine(A);
  await session.asked(`Where does ${A} hash to?`);
  // The program has narrated the store by now; the screen must not show it.
  await new Promise((done) => setTimeout(done, 300));
  await t.test("the terminal shows the prompt and the word, nothing more",
    async () => assert.equal((await session.afterLastPrompt()).trimEnd(), `${WORD_PROMPT.trim()} ${A}`));
  await t.test("the focus is on the answer", async () =>
    assert.equal(await session.driver.evaluate(() => document.activeElement.id), "predict-slot"));
  await session.typeAnswer(HOME);
  await session.shows(`${A} hashed to ${HOME}`);
  await session.waitFor(WORD_PROMPT);
  await t.test("a right answer at a free home slot: said, marked on the slot, and scored", async () => {
    assert.equal(await session.said(), `Right: ${A} hashes to ${HOME}.`);
    assert.equal(await session.text("#view-announce"), `Right: ${A} hashes to ${HOME}. ${A} hashed to ${HOME} and was stored in its home slot.`);
    assert.equal(await session.drawn(`#view-table [data-slot="${HOME}"] .badge.guess.right`), "you \u2713");
    assert.equal(await session.text("#predict-score"), "Score: home slots 1 of 1 right.");
  });
  await t.test("then the narration is on screen", async () =>
    assert.match(await session.screen(), new RegExp(`insert: ${A}\\nYour key word hashed to ${HOME}\\nstoring ${A} at location ${HOME}\\n`)));

  // b at a free home slot, answered wrong.
  await session.typeLine(B);
  await session.asked(`Where does ${B} hash to?`);
  const wrongHome = (homeOf(B) + 1) % SIZE;
  await session.clickSlot(wrongHome);
  await session.shows(`${B} hashed to ${homeOf(B)}`);
  await t.test("a wrong answer at a free home slot, with the rule", async () => {
    assert.equal(await session.said(), `Wrong: the home slot is the fold of the bytes of ${B} modulo ${SIZE}, ` +
      `which is ${homeOf(B)}, not ${wrongHome}.`);
    assert.equal(await session.drawn(`#view-table [data-slot="${wrongHome}"] .badge.guess.wrong`), "you \u2717");
  });

  // k at a's home slot: the home right, then the landing wrong, then right in the next run of questions.
  await session.typeLine(K);
  await session.asked(`Where does ${K} hash to?`);
  await session.clickSlot(HOME);
  await session.asked(`Where will ${K} be stored?`);
  await t.test("a taken home slot asks where the word will be stored, with the home slot drawn", async () => {
    assert.equal(await session.said(), `Right: ${K} hashes to ${HOME}. Slot ${HOME} holds ${A}.`);
    assert.equal(await session.drawn(`#view-table [data-slot="${HOME}"] .badge.home`), "home");
    assert.equal((await session.afterLastPrompt()).trimEnd(), `${WORD_PROMPT.trim()} ${K}`);
  });
  const wrongLanding = [...Array(SIZE).keys()].find((slot) => slot !== HOME && slot !== LANDING && slot !== homeOf(B));
  await session.clickSlot(wrongLanding);
  await session.shows(`${K} hashed to ${HOME}, collided with ${A}`);
  await t.test("a wrong landing, said in terms of the rule", async () => assert.equal(await session.said(),
    `Right: ${K} hashes to ${HOME}. Wrong: ${wrongLanding} is home + ${(wrongLanding - HOME + SIZE) % SIZE}; ` +
    `candidates step by ${STEP} from the home slot: ${HOME}, then ${LANDING}.`));

  // u cannot be stored: a candidate named on the way, then "nowhere".
  await session.typeLine(U);
  await session.asked(`Where does ${U} hash to?`);
  await session.clickSlot(HOME);
  await session.asked(`Where will ${U} be stored?`);
  await session.clickSlot(LANDING);
  await t.test("a taken candidate named on the way is drawn with its number", async () => {
    assert.equal(await session.said(), `Slot ${LANDING} holds ${K}: candidate 1 named. Where next?`);
    assert.equal(await session.drawn(`#view-table [data-slot="${LANDING}"] .badge.candidate`), "1");
  });
  await session.page.click("#predict-nowhere");
  await session.shows(`${U} hashed to ${HOME}, collided with ${A}, and was not saved`);
  await session.waitForEnd();
  await t.test("the abort answered nowhere is right, and the score counts every answer", async () => {
    assert.equal(await session.said(), `Right: ${U} hashes to ${HOME}. Right: no candidate is free before the program aborts.`);
    assert.equal(await session.text("#predict-score"), "Score: home slots 3 of 4 right, landings 1 of 2 right.");
  });
  const predicted = await session.shown();

  const plain = await opened(t);
  await plain.type(String(SIZE), A, B, K);
  await plain.typeLine(U);
  await plain.waitForEnd();
  await t.test("the transcript is the same bytes as with Predict off", async () =>
    assert.equal(predicted.toString("latin1"), (await plain.shown()).toString("latin1")));
});

test("the words for what has not come yet: an empty table's figures, a score with no landing asked", async (t) => {
  const session = await opened(t);
  await session.type(String(SIZE));
  await session.drawn("#view-load-text", `0 (0 of ${SIZE} slots taken)`);
  await t.test("an empty table: no runs and no mean over no words", async () =>
    assert.equal(await session.text("#view-clusters"), "No word has come yet: no slot is taken, and no candidate tried."));
  await session.predictOn();
  await session.typeLine(A);
  await session.asked(`Where does ${A} hash to?`);
  await session.typeAnswer(HOME);
  await session.shows(`${A} hashed to ${HOME}`);
  await t.test("a home slot answered and no landing asked: the score of the home slots alone", async () =>
    assert.equal(await session.drawn("#predict-score", "Score: home slots 1 of 1 right."), "Score: home slots 1 of 1 right."));
  await t.test("and once a word has come, the figures", async () => assert.equal(
    await session.drawn("#view-clusters", "Runs of taken slots: 1; longest run: 1; mean candidates per word: 0.00."),
    "Runs of taken slots: 1; longest run: 1; mean candidates per word: 0.00."));
});

test("Predict says what to do next: turned on, the word to type; at a taken home slot, that candidates may be named", async (t) => {
  const session = await opened(t);
  const asks = "the table asks where it goes before the terminal shows its store.";
  await session.page.click("#view-predict");
  const beforeSize = await session.drawn("#predict-next", `Predict is on: give the table's size, then type a word, and ${asks}`);
  await session.page.click("#terminal");
  await session.type(String(SIZE));
  await t.test("turned on before the size: the size, then a word", () =>
    assert.equal(beforeSize, `Predict is on: give the table's size, then type a word, and ${asks}`));
  await t.test("once the size is in: a word", async () =>
    assert.equal(await session.drawn("#predict-next", `Predict is on: type a word in the terminal, and ${asks}`),
      `Predict is on: type a word in the terminal, and ${asks}`));
  await session.typeLine(A);
  await session.asked(`Where does ${A} hash to?`);
  await t.test("asked, the question says it: the sentence is gone, the hint says how to answer", async () => {
    assert.equal(await session.drawn("#predict-next", ""), "");
    assert.match(await session.text("#predict-how"), /^Click the slot, type its number/);
  });
  await session.typeAnswer(HOME);
  await session.shows(`${A} hashed to ${HOME}`);
  await session.waitFor(WORD_PROMPT);
  await session.page.click("#terminal");
  await session.typeLine(K);
  await session.asked(`Where does ${K} hash to?`);
  await session.typeAnswer(HOME);
  await session.asked(`Where will ${K} be stored?`);
  await t.test("where it will be stored: taken candidates may be clicked on the way", async () =>
    assert.match(await session.text("#predict-how"), /On the way there you may click each taken candidate in turn/));
  await session.clickSlot(LANDING);
  await session.shows(`${K} hashed to ${HOME}, collided with ${A}`);
  await t.test("on a wide screen, with the terminal in sight and focused, nothing sends the learner back to it", async () =>
    assert.equal(await session.driver.evaluate(() => getComputedStyle(document.getElementById("predict-back")).display), "none"));
  await session.page.click("#view-predict");
  await session.page.click("#view-predict");
  await session.page.click("#terminal");
  await session.driver.press("Control+D");
  await session.waitForEnd();
  await t.test("turned on after the run's end: Enter for a new run", async () =>
    assert.equal(await session.drawn("#predict-next", `Predict is on: Enter in the terminal starts a new run; give its size, then type a word, and ${asks}`),
      `Predict is on: Enter in the terminal starts a new run; give its size, then type a word, and ${asks}`));
});

test("axe-core finds nothing in what Predict draws: turned on, asked, answered, on a phone and in a transcript", async (t) => {
  const found = [];
  const check = async (session, state) => found.push(...(await session.violations()).map((v) => `${state}: ${v}`));
  const session = await opened(t);
  await session.type(String(SIZE), A);
  await session.predictOn();
  await check(session, "turned on");
  await session.typeLine(K);
  await session.asked(`Where does ${K} hash to?`);
  await check(session, "asked where it hashes to");
  await session.typeAnswer(HOME);
  await session.asked(`Where will ${K} be stored?`);
  await check(session, "asked where it will be stored");
  await session.typeAnswer(LANDING);
  await session.shows(`${K} hashed to ${HOME}`);
  await check(session, "answered");
  await session.close();

  let phone;
  if (chromium) {
    const where = await browser.newContext({ viewport: { width: 400, height: 760 } });
    t.after(() => where.close());
    phone = await opened(t, where);
  } else {
    phone = await opened(t);
    await phone.page.setViewport({ width: 400, height: 760 });
  }
  await phone.type(String(SIZE));
  await phone.page.click("#show-table");
  await phone.page.click("#view-predict");
  await phone.page.click("#show-terminal");
  await phone.typeLine(A);
  await phone.asked(`Where does ${A} hash to?`);
  await check(phone, "asked on a phone");
  await phone.clickSlot(HOME);
  await phone.shows(`${A} hashed to ${HOME}`);
  await phone.driver.waitForFunction(() => !document.getElementById("predict-back").hidden, undefined,
    { timeout: TIMEOUT, polling: 20 });
  await check(phone, "answered on a phone");
  await phone.close();

  const exercise = await exerciseOpened(t);
  await check(exercise, "a transcript opened");
  await exercise.page.click("#view-forward");
  await exercise.asked(`Where does ${A} hash to?`);
  await check(exercise, "a transcript's store asked");
  await t.test("no violation", () => assert.deepEqual(found, []));
});

test("two words on one line are asked in turn, each narration shown after its answer", async (t) => {
  const session = await opened(t);
  await session.type(String(SIZE));
  await session.predictOn();
  await session.typeLine(`${A} ${K}`);
  await session.asked(`Where does ${A} hash to?`);
  // A key typed in the terminal meanwhile is refused, and the status says why until the store is shown.
  await session.page.click("#terminal");
  await session.driver.type("x");
  const refused = await session.text("#status");
  await session.typeAnswer(HOME);
  await session.asked(`Where does ${K} hash to?`);
  await t.test("the first word's narration is shown, the second's not yet", async () => {
    const screen = await session.screen();
    assert.match(screen, new RegExp(`storing ${A} at location ${HOME}\\n`));
    assert.doesNotMatch(screen, new RegExp(`COLLISION - ${K}`));
  });
  await session.typeAnswer(HOME);
  await session.asked(`Where will ${K} be stored?`);
  await session.typeAnswer(LANDING);
  await session.shows(`${K} hashed to ${HOME}, collided with ${A}, and was stored in slot ${LANDING}`);
  await session.waitFor(WORD_PROMPT);
  await t.test("then the second's", async () =>
    assert.match(await session.screen(), new RegExp(`Probe Succeeded: storing ${K} at location ${LANDING}\\n`)));
  await t.test("the key typed while held was refused, and the status said so until then", async () => {
    assert.match(refused, /^Predict: answer where the word goes/);
    assert.equal(await session.text("#status"), "");
    assert.doesNotMatch(await session.screen(), /> x/);
  });
  await t.test("and the focus is back in the terminal", async () =>
    assert.equal(await session.driver.evaluate(() => document.activeElement.className), "xterm-helper-textarea"));
});

test("Predict turned off shows what is held at once; Ctrl-C shows it before its ^C", async (t) => {
  const session = await opened(t);
  await session.type(String(SIZE));
  await session.predictOn();
  await session.typeLine(A);
  await session.asked(`Where does ${A} hash to?`);
  await session.page.click("#view-predict");
  await session.shows(`${A} hashed to ${HOME}`);
  await session.waitFor(WORD_PROMPT);
  await t.test("off: the narration is on screen and nothing is asked", async () =>
    assert.match(await session.screen(), new RegExp(`storing ${A} at location ${HOME}\\n`)));
  await session.predictOn();
  await session.typeLine(K);
  await session.asked(`Where does ${K} hash to?`);
  await session.page.click("#terminal");
  await session.driver.press("Control+C");
  await session.waitForEnd();
  // The program waits for the answer once its store line is out, and
  // Ctrl-C stops it there.
  await t.test("Ctrl-C: the narration held, then ^C, as in the transcript", async () => {
    const ending = `Probe Succeeded: storing ${K} at location ${LANDING}\n^C\n[exit status 130]`;
    assert.ok((await session.screen()).trimEnd().endsWith(ending), await session.screen());
    assert.ok((await session.shown()).toString("latin1").endsWith(ending + "\n"));
  });
});

// Turned on while a paste of many words pours out, Predict asks of the
// first store whose narration is not on its way to the screen: the run's
// Worker has gone on past what the page had heard of.  Each listing of a
// table of a million slots folds to one row, so the narration of many
// stores is on screen above it, and the program takes a while over each;
// into a table of 2000 slots the burst is of short lines, which the run's
// reader reads after the screen has had them, until Predict asks.
for (const { size, count } of [{ size: 1000000, count: 20000 }, { size: 2000, count: 1500 }]) {
  test(`Predict turned on in the middle of a burst into ${size} slots holds the narration from the first store not yet on screen`, async (t) => {
    const session = await opened(t);
    await session.type(String(size));
    // Enough words that the run's Worker, which goes on well ahead of the
    // screen, is still narrating them when Predict is turned on.
    const words = Array.from({ length: count }, (_, i) => `w${i}`);
    await session.paste(words.join(" ") + "\n");
    // Turned on from inside the page as soon as a store from w20 on is on
    // screen: a click from the driver can come after the whole paste is
    // narrated.
    await session.driver.waitForFunction(() => {
      if (!/storing w([2-9]\d|\d{3,}) /.test(window.linprobePage.screenText())) return false;
      document.getElementById("view-predict").click();
      return true;
    }, undefined, { timeout: TIMEOUT, polling: 20 });
    // The Worker holds once it has settled from which store; a question
    // asked before the view heard of it is replaced at its next drawing.
    await session.driver.waitForFunction(() => window.linprobePage.holding() &&
      !document.getElementById("predict").hidden, undefined, { timeout: TIMEOUT, polling: 20 });
    await session.driver.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await session.driver.evaluate(() => new Promise((done) => setTimeout(done, 300)));
    const question = await session.text("#view-store");
    const asked = /^Where does w(\d+) hash to\?$/.exec(question);
    await session.driver.evaluate(() => window.linprobePage.shownOnScreen());
    const screen = await session.screen();
    await t.test("the store asked is one of the paste's, past those shown when Predict was turned on", () => {
      assert.ok(asked, question);
      assert.ok(Number(asked[1]) > 20 && Number(asked[1]) < words.length, question);
    });
    const index = asked ? Number(asked[1]) : 0;
    await t.test("its narration is not on screen, and the screen ends at its word prompt", async () => {
      assert.doesNotMatch(screen, new RegExp(`(storing|COLLISION -) w${index} `));
      assert.equal(await session.afterLastPrompt(), WORD_PROMPT.trim());
    });
    await t.test("the store before it is narrated on screen whole", () =>
      assert.match(screen, new RegExp(`storing w${index - 1} at location \\d+\n(, )*.*\nTable load factor = `)));
    await session.page.click("#view-predict");
    await session.driver.waitForFunction((word) => window.linprobePage.screenText().includes(`storing ${word} `),
      `w${index}`, { timeout: TIMEOUT, polling: 20 });
    await t.test("Predict off: the narration goes on", async () =>
      assert.match(await session.screen(), new RegExp(`storing w${index} at location`)));
  });
}

test("a new run starts a score of its own; a long word is cut short in the questions", async (t) => {
  const session = await opened(t);
  await session.type(String(SIZE));
  await session.predictOn();
  await session.typeLine(A);
  await session.asked(`Where does ${A} hash to?`);
  await session.typeAnswer(HOME);
  await session.shows(`${A} hashed to ${HOME}`);
  await session.waitFor(WORD_PROMPT);
  const long = "w".repeat(3000);
  await session.typeLine(long);
  await session.asked(`Where does ${"w".repeat(40)}\u2026 hash to?`);
  await session.typeAnswer(0);
  await session.shows(long.slice(0, 1000));
  await session.waitFor(WORD_PROMPT);
  await t.test("the verdict names the word by its start", async () =>
    assert.match(await session.said(), new RegExp(`^(Right|Wrong): .*\\bw{40}\u2026 `)));
  await t.test("the score counts both", async () =>
    assert.match(await session.text("#predict-score"), /home slots \d of 2 right/));
  await session.page.click("#terminal");
  await session.driver.press("Control+D");
  await session.waitForEnd();
  await session.driver.press("Enter");
  // The new run's size prompt (waitFor would take the old run's end).
  await session.driver.waitForFunction((prompt) => window.linprobePage.status() === null &&
    window.linprobePage.endsWith(prompt), Array.from(Buffer.from(SIZE_PROMPT, "latin1")), { timeout: TIMEOUT, polling: 20 });
  await t.test("a new run: no score until its first answer", async () =>
    assert.equal(await session.drawn("#predict-score", ""), ""));
});

test("keyboard alone: the switch, a typed number, the arrow keys and Enter", async (t) => {
  const session = await opened(t);
  await session.type(String(SIZE), A);
  const focused = () => session.driver.evaluate(() => document.activeElement.id || document.activeElement.className);
  // From the terminal, Shift-Tab reaches the switch, and Tab goes back.
  await session.driver.press("Shift+Tab");
  const onSwitch = await focused();
  await session.driver.press("Enter");
  await t.test("the switch is named Predict, is reached from the terminal and is on", async () => assert.deepEqual(
    [onSwitch, ...await session.driver.evaluate(() => {
      const button = document.getElementById("view-predict");
      return [button.getAttribute("role"), button.textContent, button.getAttribute("aria-checked")];
    })], ["view-predict", "switch", "Predict", "true"]));
  await session.driver.press("Tab");
  await session.typeLine(K);
  await session.asked(`Where does ${K} hash to?`);
  // The field takes the arrow keys too: up from the home slot less one.
  await session.driver.type(String((HOME + SIZE - 1) % SIZE));
  await session.driver.press("ArrowUp");
  await session.driver.press("Enter");
  await session.asked(`Where will ${K} be stored?`);
  // Tab on past the buttons to the table, where the arrows pick from the
  // home slot and Enter answers.
  for (let tabs = 0; tabs < 5 && (await focused()) !== "view-table"; tabs++) await session.driver.press("Tab");
  await t.test("Tab reaches the table", async () => assert.equal(await focused(), "view-table"));
  // End picks the last slot at once, and the arrows wrap from it to the
  // first, as probing does.
  await session.driver.press("End");
  await t.test("End picks the last slot", async () =>
    assert.equal(await session.drawn("#view-table .picked .index", String(SIZE - 1)), String(SIZE - 1)));
  for (let k = 0; k <= LANDING; k++) await session.driver.press("ArrowRight");
  await t.test("the picked slot is marked", async () =>
    assert.equal(await session.drawn("#view-table .picked .index", String(LANDING)), String(LANDING)));
  await session.driver.press("Enter");
  await session.shows(`${K} hashed to ${HOME}, collided with ${A}`);
  await t.test("both answers right", async () => assert.equal(await session.said(),
    `Right: ${K} hashes to ${HOME}. Right: ${K} is stored in slot ${LANDING} after 1 candidate.`));
});

// The program's transcript of a plain run of SIZE, A and K, saved into a
// file of a fresh folder; then a page with Predict on, where it is opened.
// Opened after the other, that page is the tab in front, where frames are drawn.
async function exerciseOpened(t) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "linprobe-predict-"));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  const plain = await opened(t);
  await plain.type(String(SIZE), A, K);
  await plain.driver.press("Control+D");
  await plain.waitForEnd();
  const file = path.join(folder, "exercise.txt");
  fs.writeFileSync(file, await plain.shown());
  await plain.close();
  const session = await opened(t);
  await session.page.click("#view-predict");
  const input = chromium ? session.page.locator("#view-open") : await session.page.$("#view-open");
  if (chromium) await input.setInputFiles(file);
  else await input.uploadFile(file);
  // Opened, and drawn: Forward is enabled at the drawing after the file is read.
  await session.driver.waitForFunction(() => document.getElementById("view-opened").textContent.startsWith("Opened exercise.txt") &&
    !document.getElementById("view-forward").disabled, undefined, { timeout: TIMEOUT, polling: 20 });
  return session;
}

test("a transcript stepped with Predict on: Forward asks before it shows", async (t) => {
  const session = await exerciseOpened(t);
  await t.test("opened with Predict on: Forward asks", async () => assert.equal(await session.drawn("#predict-next",
    "Predict is on: Forward asks where the transcript's next word goes before it shows its store."),
    "Predict is on: Forward asks where the transcript's next word goes before it shows its store."));
  await session.page.click("#view-forward");
  await session.asked(`Where does ${A} hash to?`);
  await session.typeAnswer((HOME + 1) % SIZE);
  await session.shows(`${A} hashed to ${HOME}`);
  await t.test("the first store shown after its answer, which was wrong", async () => {
    assert.match(await session.said(), /^Wrong: the home slot is/);
    assert.equal(await session.text("#view-position"), "store 1 of 2 (opened transcript)");
  });
  await session.page.click("#view-forward");
  await session.asked(`Where does ${K} hash to?`);
  await session.typeAnswer(HOME);
  await session.asked(`Where will ${K} be stored?`);
  await session.typeAnswer(LANDING);
  await session.shows(`${K} hashed to ${HOME}`);
  await t.test("the second, right; Back needs no answer", async () => {
    assert.equal(await session.text("#predict-score"), "Score: home slots 1 of 2 right, landings 1 of 1 right.");
    await session.page.click("#view-back");
    await session.shows(`${A} hashed to ${HOME}`);
  });
  await t.test("back on an answered store, its own verdict; Forward shows the next without asking it again", async () => {
    assert.match(await session.said(), /^Wrong: the home slot is/);
    await session.page.click("#view-forward");
    await session.shows(`${K} hashed to ${HOME}`);
    assert.match(await session.said(), /^Right: /);
    assert.equal(await session.text("#predict-score"), "Score: home slots 1 of 2 right, landings 1 of 1 right.");
  });
  await t.test("the live run has a score of its own", async () => {
    await session.page.click("#view-live");
    await session.driver.waitForFunction(() => document.getElementById("view-position").textContent.includes("live"),
      undefined, { timeout: TIMEOUT, polling: 20 });
    assert.equal(await session.text("#predict-score"), "");
  });
});

test("a transcript answered at the keyboard: the focus stays where the next key is meant", async (t) => {
  const session = await exerciseOpened(t);
  const focused = () => session.driver.evaluate(() => document.activeElement.id || document.activeElement.tagName);
  await session.page.focus("#view-forward");
  await session.driver.press("Enter");
  await session.asked(`Where does ${A} hash to?`);
  const asking = await focused();
  await session.driver.type(String(HOME));
  await session.driver.press("Enter");
  await session.shows(`${A} hashed to ${HOME}`);
  const answered = await focused();
  await t.test("asked, the answer's field; answered, Forward", () => assert.deepEqual([asking, answered],
    ["predict-slot", "view-forward"]));
  // Enter on Forward asks the next store; its home slot typed, the field
  // keeps the focus for the second question.
  await session.driver.press("Enter");
  await session.asked(`Where does ${K} hash to?`);
  await session.driver.type(String(HOME));
  await session.driver.press("Enter");
  await session.asked(`Where will ${K} be stored?`);
  await t.test("between the two questions, the field", async () => assert.equal(await focused(), "predict-slot"));
  // The landing picked in the table: the first arrow picks the home slot,
  // then each moves one slot on.
  for (let tabs = 0; tabs < 5 && (await focused()) !== "view-table"; tabs++) await session.driver.press("Tab");
  for (let k = 0; k <= STEP; k++) await session.driver.press("ArrowRight");
  await session.driver.press("Enter");
  await session.shows(`${K} hashed to ${HOME}, collided with ${A}`);
  const last = await focused();
  await t.test("answered in the table at the last store, where Forward has nothing more: the table", () =>
    assert.equal(last, "view-table"));
  await session.driver.press("ArrowLeft");
  await t.test("where the arrow keys step back", () => session.shows(`${A} hashed to ${HOME}`));
});

test("the fold's arithmetic agrees with the program's hashed-to line", async (t) => {
  const session = await opened(t);
  // café in UTF-8, with bytes from 0x80 up, and hashtable, whose sum passes 2^31.
  const fold = () => session.driver.waitForFunction(() => {
    const text = document.getElementById("view-fold").textContent;
    return text.startsWith("Fold: ") && text;
  }, undefined, { timeout: TIMEOUT, polling: 20 }).then((handle) => handle.jsonValue());
  await session.type("10", "caf\u00c3\u00a9");
  await session.shows("café hashed to");
  const cafe = await fold();
  await session.type("hashtable");
  await session.shows("hashtable hashed to");
  const hashtable = await fold();
  const screen = await session.screen();
  const homes = Array.from(screen.matchAll(/hashed to (\d+)/g), (found) => Number(found[1]));
  await t.test("café: C3 and A9 count as -61 and -87, and the remainder is the program's home slot", () => {
    assert.match(cafe, new RegExp(`63 61 66 C3 \\(-61\\) \u2192 0xC3666163 = ${0xc3666163}`));
    assert.match(cafe, /A9 \(-87\) \u2192 0xFFFFFFA9 = 4294967209/);
    assert.match(cafe, new RegExp(`3278266636 \\(0xC366610C\\); 3278266636 mod 10 = ${homes[0]}\\.`));
  });
  await t.test("hashtable: three groups, a sum past 2^31, and the program's home slot", () => {
    assert.match(hashtable, /0x68736168[^]*0x6C626174[^]*65 \u2192 0x00000065 = 101/);
    assert.match(hashtable, new RegExp(`3570778945 \\(0xD4D5C341\\); 3570778945 mod 10 = ${homes[1]}\\.`));
  });
});

// Done when a learner fills a table by predicting every store: the mouse
// at 400 px, the keyboard at 1280 px, in both themes.
// Firefox takes no theme over WebDriver BiDi: there, the one it has.
for (const [width, height, by] of [[400, 760, "mouse"], [1280, 800, "keyboard"]]) {
  for (const colorScheme of chromium ? ["dark", "light"] : ["default"]) {
    test(`a table of ${SIZE} filled by predicting every store, by ${by} at ${width} px, ${colorScheme} theme`, async (t) => {
      let session;
      if (chromium) {
        const where = await browser.newContext({ viewport: { width, height }, colorScheme });
        t.after(() => where.close());
        session = await opened(t, where);
      } else {
        session = await opened(t);
        await session.page.setViewport({ width, height });
      }
      await session.type(String(SIZE));
      await session.page.click(width < 900 ? "#show-table" : "#view-predict");
      if (width < 900) {
        await session.page.click("#view-predict");
        await session.page.click("#show-terminal");
      } else {
        await session.page.click("#terminal");
      }
      // a and k share a home slot; one word of one byte for each other slot.
      const others = [...Array(SIZE).keys()].filter((slot) => slot !== HOME && slot !== LANDING)
        .map((slot) => String.fromCharCode(100 + ((slot - (100 % SIZE) + SIZE) % SIZE)));
      const answer = (slot) => (by === "mouse" ? session.clickSlot(slot) : session.typeAnswer(slot));
      for (const word of [A, K, ...others]) {
        if (width < 900 && (await session.driver.evaluate(() => document.querySelector("main").dataset.panel)) !== "terminal")
          await session.page.click("#show-terminal");
        await session.typeLine(word);
        await session.asked(`Where does ${word} hash to?`);
        await answer(homeOf(word));
        if (word === K) {
          await session.asked(`Where will ${K} be stored?`);
          await answer(LANDING);
        }
        await session.shows(`${word} hashed to`);
      }
      const state = await session.driver.evaluate(() => {
        const box = (selector) => document.querySelector(selector).getBoundingClientRect().toJSON();
        return { score: document.getElementById("predict-score").textContent,
          load: document.getElementById("view-load-text").textContent,
          overflow: document.documentElement.scrollWidth - window.innerWidth,
          said: box("#predict-said"), back: box("#predict-back"),
          backText: document.getElementById("predict-back").textContent,
          // How far the cell's colour stands beyond each striped slot's number, in pixels.
          clearance: Array.from(document.querySelectorAll(".slot.reachable .index"), (index) => {
            const text = document.createRange();
            text.selectNodeContents(index);
            const [inner, outer] = [text.getBoundingClientRect(), index.getBoundingClientRect()];
            return Math.min(inner.left - outer.left, outer.right - inner.right);
          }),
          guess: getComputedStyle(document.querySelector(".badge.guess.right")).color,
          cell: getComputedStyle(document.querySelector(".slot.taken")).backgroundColor };
      });
      await t.test("every answer right, and the table full", () => {
        assert.equal(state.score, `Score: home slots ${SIZE} of ${SIZE} right, landings 1 of 1 right.`);
        assert.equal(state.load, `1 (${SIZE} of ${SIZE} slots taken)`);
      });
      await t.test("nothing wider than the window, and the verdict on screen", () => {
        assert.ok(state.overflow <= 0, `${state.overflow} px too wide`);
        assert.ok(state.said.top >= 0 && state.said.bottom <= height, JSON.stringify(state.said));
      });
      if (width < 900) {
        await t.test("on a phone, the view says the next word goes in the terminal, and where that is", () => {
          assert.equal(state.backText, "The next word goes in the terminal: Terminal, at the top, takes you back to it.");
          assert.ok(state.back.height > 0 && state.back.top >= 0 && state.back.bottom <= height, JSON.stringify(state.back));
        });
      }
      await t.test("the stripes keep clear of the slot numbers", () =>
        assert.ok(state.clearance.length > 0 && Math.min(...state.clearance) >= 2, JSON.stringify(state.clearance)));
      await t.test("the right mark stands out from its cell by 3:1 or more", () =>
        assert.ok(contrast(state.guess, state.cell) >= 3, `${state.guess} on ${state.cell}`));
    });
  }
}

// WCAG's contrast of two CSS colours.
function contrast(a, b) {
  const luminance = (css) => css.match(/\d+(\.\d+)?/g).slice(0, 3).map((c) => Number(c) / 255)
    .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4))
    .reduce((sum, c, at) => sum + c * [0.2126, 0.7152, 0.0722][at], 0);
  const [x, y] = [luminance(a), luminance(b)];
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
}
