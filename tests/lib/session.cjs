// SPDX-License-Identifier: MIT
// The page as the browser tests drive it, in Chromium or Firefox (a page
// wrapped by driven() of tools/lib/browser.cjs): what it has shown, its
// run's status, waiting for an ending of its transcript, and typing,
// pasting and writing into its terminal.
"use strict";
const { driven, paste } = require("../../tools/lib/browser.cjs");
const { beforeLoad } = require("../../tools/lib/page_hooks.cjs");
const { SIZE_PROMPT, WORD_PROMPT: PROMPT } = require("../../tools/lib/dialogue.cjs");

const WORD_PROMPT = "\n" + PROMPT; // the word prompt comes after an empty line
const TIMEOUT = 60000;

// The bytes of a text whose characters are bytes, as the page's hooks take them.
const byteArray = (text) => Array.from(Buffer.from(text, "latin1"));

class Session {
  constructor(driver) {
    this.driver = driver;
    this.page = driver.page;
    this.errors = [];
  }

  // A new page of context at url, with the hooks the tests read it by, its
  // errors kept (but for the program's own exit), once it shows the size
  // prompt.
  static async open(context, url, engine = "chromium") {
    const page = await context.newPage();
    const session = new this(driven(page, engine));
    page.on("pageerror", (error) => {
      const message = String(error && error.message !== undefined ? error.message : error);
      if (!/ExitStatus|exit\(/.test(message)) session.errors.push(message);
    });
    await beforeLoad(page);
    await page.goto(url);
    await session.waitFor(SIZE_PROMPT);
    return session;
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

  // Waits until the transcript ends with ending, or the run has ended,
  // and the view has all of it: after a burst the run's reader may read it
  // while the screen draws.
  async waitFor(ending) {
    await this.driver.waitForFunction(
      (end) => (window.linprobePage.status() !== null || window.linprobePage.endsWith(end)) &&
        window.linprobePage.upToDate(),
      byteArray(ending), { timeout: TIMEOUT, polling: 20 });
  }

  // As waitFor, but gives up after a few seconds: for a check whose
  // failure would mean the ending never comes.
  async arrives(ending) {
    try {
      await this.driver.waitForFunction((end) => window.linprobePage.endsWith(end),
        byteArray(ending), { timeout: 5000, polling: 20 });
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

  // Types each line, and waits for the word prompt after it.
  async type(...lines) {
    for (const line of lines) {
      await this.typeLine(line);
      await this.waitFor(WORD_PROMPT);
    }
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

module.exports = { Session, WORD_PROMPT, TIMEOUT };
