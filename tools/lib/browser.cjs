// SPDX-License-Identifier: MIT
// The browsers for the page's tests, benchmark and screenshot, the ones
// installed on the machine and never one downloaded, started so that they
// reach for no network of their own: headless Chromium through
// playwright-core, and Firefox ESR through puppeteer-core over WebDriver
// BiDi.  NODE_PATH names the node_modules folder with both.
"use strict";
const { execFileSync } = require("child_process");

function installed(variable, names) {
  if (process.env[variable]) return process.env[variable];
  const found = execFileSync("sh", ["-c", names.map((name) => `command -v ${name}`).join(" || ") + " || true"])
    .toString().trim();
  if (!found) throw new Error(`no ${names[0]} found: set ${variable}`);
  return found;
}

function launch() {
  const { chromium } = require("playwright-core");
  return chromium.launch({
    executablePath: installed("CHROMIUM", ["chromium", "chromium-browser", "google-chrome"]),
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
}

// Firefox with the preferences that keep it off the network: no updates,
// telemetry, safe-browsing lists, captive-portal or connectivity checks.
function launchFirefox() {
  process.env.PUPPETEER_SKIP_DOWNLOAD = "1";
  const puppeteer = require("puppeteer-core");
  return puppeteer.launch({
    browser: "firefox",
    protocol: "webDriverBiDi",
    executablePath: installed("FIREFOX", ["firefox-esr", "firefox"]),
    headless: true,
    extraPrefsFirefox: {
      "app.update.enabled": false,
      "browser.safebrowsing.malware.enabled": false,
      "browser.safebrowsing.phishing.enabled": false,
      "datareporting.policy.dataSubmissionEnabled": false,
      "network.captive-portal-service.enabled": false,
      "network.connectivity-service.enabled": false,
      "toolkit.telemetry.enabled": false,
    },
  });
}

// One interface over a playwright page and a puppeteer page, for what the
// page's tests do in both engines.
function driven(page, engine) {
  const firefox = engine === "firefox";
  return {
    page,
    engine,
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    waitForFunction: (fn, arg, options) =>
      firefox ? page.waitForFunction(fn, options, arg) : page.waitForFunction(fn, arg, options),
    type: (text) => page.keyboard.type(text),
    // A key with modifiers, as "Control+D".
    press: async (keys) => {
      if (!firefox) return page.keyboard.press(keys);
      const parts = keys.split("+");
      const key = parts.pop();
      for (const modifier of parts) await page.keyboard.down(modifier);
      await page.keyboard.press(key.length === 1 ? key.toLowerCase() : key);
      for (const modifier of parts.reverse()) await page.keyboard.up(modifier);
    },
    close: () => page.close(),
  };
}

// Pastes text into the page's terminal as the browser does for Ctrl-V.
function paste(page, text) {
  return page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData("text/plain", pasted);
    const event = new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true });
    // Firefox makes a paste event of its own with an empty clipboard.
    if (event.clipboardData !== data) Object.defineProperty(event, "clipboardData", { value: data });
    document.querySelector(".xterm-helper-textarea").dispatchEvent(event);
  }, text);
}

module.exports = { launch, launchFirefox, driven, paste };
