// SPDX-License-Identifier: MIT
// Takes the README's pictures of the page: a short dialogue typed in
// headless Chromium, the window captured as a PNG, and with VIEW_PNG the
// table's view alone.
// usage: node screenshot.cjs PAGE PNG [VIEW_PNG]   (NODE_PATH names the
// folder with playwright-core; the browser is $CHROMIUM, or chromium on PATH)
"use strict";
const path = require("path");
const { launch } = require("./lib/browser.cjs");
const { beforeLoad } = require("./lib/page_hooks.cjs");

async function main() {
  const [pagePath, png, viewPng] = process.argv.slice(2);
  const browser = await launch();
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 }, colorScheme: "light" });
  await beforeLoad(page);
  await page.goto("file://" + path.resolve(pagePath));
  const prompt = (text) => page.waitForFunction((end) => window.linprobePage.endsWith(Array.from(new TextEncoder().encode(end))), text);
  await prompt("(ex M=10): ");
  for (const line of ["10", "cat", "dog", "k"]) {
    await page.keyboard.type(line);
    await page.keyboard.press("Enter");
    await prompt("insert: ");
  }
  await page.evaluate(() => window.linprobePage.shownOnScreen());
  // The view draws at the next frame, and its landing slot settles after.
  await page.waitForFunction(() => document.getElementById("view-position").textContent.startsWith("store 3 of 3"));
  await page.waitForTimeout(800);
  await page.screenshot({ path: png });
  if (viewPng) {
    // The view down to its legend, not the empty rest of its column.
    const view = await page.locator("#view").boundingBox();
    const legend = await page.locator("#view .legend").boundingBox();
    await page.screenshot({ path: viewPng, clip: { ...view, height: legend.y + legend.height + 12 - view.y } });
  }
  await browser.close();
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
