// support.js - what the page tests share: checks, Chromium, pages that
// record what they download.
'use strict';
const path = require('path');
const fs = require('fs');
const { chromium } = require('playwright-core');

let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok     ' : 'FAILED ') + what);
  if (!ok) failures++;
}

function chromiumPath() {
  for (const candidate of ['/usr/lib/chromium/chromium', '/usr/bin/chromium'])
    if (fs.existsSync(candidate)) return candidate;
  throw new Error('no chromium (scripts/install-deps.sh web installs it)');
}

// Chromium runs with --autoplay-policy=no-user-gesture-required, as sound
// cannot play in a headless browser otherwise; the page still creates its
// AudioContext only at the first key, click or tap, as it does for a viewer.
async function launch() {
  return chromium.launch({
    executablePath: chromiumPath(),
    args: ['--autoplay-policy=no-user-gesture-required', '--no-sandbox'],
  });
}

async function waitFor(page, what, predicate, timeout = 20000, arg = null) {
  try {
    await page.waitForFunction(predicate, arg, { timeout, polling: 50 });
    return true;
  } catch (e) {
    check(false, what + ' (timed out)');
    return false;
  }
}

// A page in a fresh context (options: playwright's, a desktop 1400 x 1000
// by default). `loads` records every response: its file name, status and size.
async function newPage(browser, options = {}) {
  const context = await browser.newContext(Object.assign(
    { viewport: { width: 1400, height: 1000 }, acceptDownloads: true }, options));
  const page = await context.newPage();
  const loads = { bytes: 0, files: [], failed: [], scriptErrors: [] };
  page.on('response', async (response) => {
    if (response.url().startsWith('blob:')) return;  // the page's own copy of a download
    const name = path.basename(new URL(response.url()).pathname);
    if (response.status() >= 400) loads.failed.push(name + ' ' + response.status());
    try {
      const body = await response.body();
      loads.bytes += body.length;
      loads.files.push(name + ' ' + body.length);
    } catch (e) { /* a download without a body */ }
  });
  page.on('console', (message) => { if (process.env.PAGE_CONSOLE) console.log('       page: ' + message.text()); });
  page.on('pageerror', (error) => loads.scriptErrors.push(error.message));
  return { context, page, loads };
}

async function statusText(page) {
  return page.evaluate(() => document.getElementById('status').textContent);
}

// Where the canvas is and how it is drawn, with the window's size.
async function canvasBox(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const r = canvas.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height, right: r.right, bottom: r.bottom,
      rendering: getComputedStyle(canvas).imageRendering, ratio: devicePixelRatio,
      viewWidth: document.documentElement.clientWidth, viewHeight: innerHeight,
      scrollWidth: document.documentElement.scrollWidth };
  });
}

function round(x) { return Math.round(x * 10) / 10; }

function describe(box) {
  return `${round(box.width)} x ${round(box.height)} at (${round(box.x)}, ${round(box.y)}), ${box.rendering}`;
}

function finish() {
  console.log(failures ? `${failures} check(s) failed` : 'all checks passed');
  process.exit(failures ? 1 : 0);
}

module.exports = { check, launch, waitFor, newPage, statusText, canvasBox, describe, finish };
