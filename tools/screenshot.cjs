// SPDX-License-Identifier: MIT
// Takes the README's picture of the page: a short dialogue typed in headless
// Chromium, the window captured as a PNG.
// usage: node screenshot.cjs PAGE PNG   (NODE_PATH names the folder with
// playwright-core; the browser is $CHROMIUM, or chromium on PATH)
"use strict";
const path = require("path");
const { launch } = require("../tests/browser.cjs");

async function main() {
  const [pagePath, png] = process.argv.slice(2);
  const browser = await launch();
  const page = await browser.newPage({ viewport: { width: 960, height: 640 } });
  await page.goto("file://" + path.resolve(pagePath));
  const prompt = (text) => page.waitForFunction((end) => window.linprobePage.endsWith(Array.from(new TextEncoder().encode(end))), text);
  await prompt("(ex M=10): ");
  for (const line of ["10", "cat", "k", "dog"]) {
    await page.keyboard.type(line);
    await page.keyboard.press("Enter");
    await prompt("insert: ");
  }
  await page.evaluate(() => window.linprobePage.shownOnScreen());
  await page.screenshot({ path: png });
  await browser.close();
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
