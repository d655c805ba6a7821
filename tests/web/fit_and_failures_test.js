// fit_and_failures_test.js - the page in windows of several sizes, and
// every way it can fail to start, in headless Chromium.
//
//   node tests/web/fit_and_failures_test.js ROOT_URL SITE_DIR SHOTS_DIR
//
// ROOT_URL serves copies of the site (scripts/test-web.sh makes them):
// site/ whole, no-data/, no-wasm/ and no-js/ each without that one file,
// wrong-data/ and wrong-wasm/ with index.html under that file's name;
// SITE_DIR is the site's folder on the disk, for the page opened from file://.
//
// 1. Each missing or wrong file, and the page opened from the disk: the page
//    says what failed (the file's name and the server's HTTP status, what the
//    program found wrong, or the command that serves the folder), shows no
//    runtime internals, and keeps saying it.
// 2. 500 CSS pixels wide: the picture is scaled down, smoothly, to the
//    window's width, and nothing scrolls sideways.
// 3. 1280 x 900: the picture is 1280 x 800 (two pixels a picture pixel) with
//    the status and help in view; the picture-size control offers the whole
//    steps that fit and the whole room, and follows the window when it shrinks.
'use strict';
const path = require('path');
const fs = require('fs');
const { check, launch, waitFor, newPage, statusText, canvasBox, describe, finish } = require('./support');

const [rootUrl, siteDir, shots] = process.argv.slice(2);
// The ready prompt comes within a second or two; on a busy machine later.
const PROMPT_TIMEOUT = 90000;
const FAILURE_TIMEOUT = 15000;

const FAILURES = [
  { name: 'without vorpaline.data', url: rootUrl + '/no-data/index.html', says: ['vorpaline.data', 'HTTP 404'] },
  { name: 'without vorpaline.wasm', url: rootUrl + '/no-wasm/index.html', says: ['vorpaline.wasm', 'HTTP 404'] },
  { name: 'without vorpaline.js', url: rootUrl + '/no-js/index.html', says: ['vorpaline.js', 'HTTP 404'] },
  { name: 'with a page as vorpaline.wasm', url: rootUrl + '/wrong-wasm/index.html',
    says: ['vorpaline.wasm is not a WebAssembly program', '<!doctype'] },
  // The program starts and finds its palette wrong: the picture and its
  // standard error say so, and the page points at them.
  { name: 'with a page as vorpaline.data', url: rootUrl + '/wrong-data/index.html',
    says: ['The demo could not start: the picture and the messages below say why', 'data/default.pal'] },
  { name: 'opened from file://', url: 'file://' + siteDir + '/index.html',
    says: ['file://', 'python3 -m http.server -d ' + siteDir + ' 8000'] },
];
// What the runtime says when its files fail, which is no help to a viewer.
const INTERNALS = ['Aborted(', 'both async and sync', 'failed to asynchronously', 'RuntimeError', 'The demo has ended'];

async function failureVisit(browser, failure) {
  const { context, page } = await newPage(browser, { viewport: { width: 1000, height: 700 } });
  await page.goto(failure.url);
  const said = await waitFor(page, `${failure.name}: the page says what failed`,
    (says) => says.every((text) => document.body.innerText.includes(text)),
    FAILURE_TIMEOUT, failure.says);
  await page.waitForTimeout(1000);
  const status = await statusText(page);
  const text = await page.evaluate(() => document.body.innerText);
  const shown = INTERNALS.filter((internal) => text.includes(internal));
  if (said)
    check(failure.says.every((t) => text.includes(t)) && shown.length === 0 && (await page.title()) === 'Vorpaline',
      `${failure.name}: "${status.replace(/\s+/g, ' ')}"` + (shown.length ? ` (also shows ${shown.join(', ')})` : ''));
  else
    console.log(`       the status: "${status.replace(/\s+/g, ' ')}"`);
  await page.screenshot({ path: path.join(shots, 'failure-' + failure.name.replace(/\W+/g, '-') + '.png') });
  await context.close();
}

async function openAtPrompt(browser, options) {
  const visit = await newPage(browser, options);
  await visit.page.goto(rootUrl + '/site/index.html');
  if (!await waitFor(visit.page, `${options.viewport.width} x ${options.viewport.height}: the ready prompt appears`,
    () => document.getElementById('status').textContent.startsWith('Press SPACE'), PROMPT_TIMEOUT)) {
    await visit.context.close();
    return null;
  }
  return visit;
}

// The bottom of the help line, which the fitting must leave in view.
async function helpBottom(page) {
  return page.evaluate(() => {
    const help = document.getElementById('help');
    return help ? help.getBoundingClientRect().bottom : Infinity;
  });
}

function fits(box) {
  return box.x >= 0 && box.right <= box.viewWidth + 0.01 && box.bottom <= box.viewHeight + 0.01 &&
    box.scrollWidth <= box.viewWidth;
}

async function narrowVisit(browser) {
  const visit = await openAtPrompt(browser, { viewport: { width: 500, height: 800 } });
  if (!visit) return;
  const box = await canvasBox(visit.page);
  check(fits(box) && box.width >= 0.97 * box.viewWidth && box.rendering === 'auto',
    `500 wide: the picture is scaled down to the width, smoothly: ${describe(box)}, page ${box.scrollWidth} wide`);
  await visit.page.screenshot({ path: path.join(shots, 'fit-500.png') });
  await visit.context.close();
}

async function scales(page) {
  return page.evaluate(() => {
    const select = document.getElementById('scale');
    return select ? Array.from(select.options).map((option) => option.value) : null;
  });
}

async function wideVisit(browser) {
  const visit = await openAtPrompt(browser, { viewport: { width: 1280, height: 900 } });
  if (!visit) return;
  const page = visit.page;
  let box = await canvasBox(page);
  const help = await helpBottom(page);
  check(box.width === 1280 && box.height === 800 && box.rendering === 'pixelated' && fits(box) && help <= 900,
    `1280 x 900: the picture at two pixels a picture pixel: ${describe(box)}, the help ending at ${Math.round(help)}`);
  await page.screenshot({ path: path.join(shots, 'fit-1280.png') });
  const offered = await scales(page);
  check(offered && offered.join() === 'auto,fill,1,2', `1280 x 900: the picture sizes offered: ${offered}`);
  if (offered) {
    await page.selectOption('#scale', '1');
    box = await canvasBox(page);
    check(box.width === 640 && box.height === 400 && box.rendering === 'pixelated', `1x chosen: ${describe(box)}`);
    await page.selectOption('#scale', 'fill');
    box = await canvasBox(page);
    check(fits(box) && box.width > 1280 - 1 && (await helpBottom(page)) <= 900.01,
      `the whole room chosen (here the window's width): ${describe(box)}`);
    await page.selectOption('#scale', '2');
    await page.setViewportSize({ width: 900, height: 700 });
    await page.waitForTimeout(200);
    box = await canvasBox(page);
    const now = await page.evaluate(() => document.getElementById('scale').value);
    check(fits(box) && box.width === 640 && now === 'auto' && (await scales(page)).join() === 'auto,fill,1',
      `2x no longer fits in 900 x 700: automatic again, ${describe(box)}, offered ${await scales(page)}`);
  }
  await visit.context.close();
}

(async () => {
  if (!rootUrl || !siteDir || !shots) {
    console.error('usage: node tests/web/fit_and_failures_test.js ROOT_URL SITE_DIR SHOTS_DIR');
    process.exit(2);
  }
  fs.mkdirSync(shots, { recursive: true });
  const browser = await launch();
  try {
    for (const failure of FAILURES) await failureVisit(browser, failure);
    await narrowVisit(browser);
    await wideVisit(browser);
  } finally {
    await browser.close();
  }
  finish();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
