// page_test.js - the demo's web page in headless Chromium, as a viewer meets it.
//
//   node tests/web/page_test.js SITE_URL SHOTS_DIR
//
// SITE_URL serves build-web/site (scripts/test-web.sh starts the server);
// pictures of the page go to SHOTS_DIR.
//
// 1. The page loads every file it asks for (its icon too) and draws the
//    loader texts and the ready prompt.
// 2. SPACE starts the show with the AudioContext running; the browser's
//    decoding has the track's exact length; seconds later the canvas shows
//    the title scene and the title bar counts frames.
// 3. SPACE skips: the sound restarts at the next cue. S downloads the RTF
//    screenshot. ALT+ENTER makes the canvas full screen at a whole scale
//    (on the globe, the next scene).
// 4. ESC ends the demo, the page says so and its title is the plain name.
// 5. A second visit waits out the prompt: the show starts silent on the wall
//    clock, and a click brings the sound in at the show's position.
// 6. A phone (390 x 844, three device pixels a CSS pixel, touch): the picture
//    spans the width, and the on-screen buttons, which the help names, start,
//    skip, save a screenshot, go full screen and end the demo.
'use strict';
const path = require('path');
const fs = require('fs');
const { check, launch, waitFor, newPage, statusText, canvasBox, describe, finish } = require('./support');

const siteUrl = process.argv[2];
const shots = process.argv[3];
const RATE = 44100;
const FIRST_CUE = 278000;  // the end of scene 0
const WIDTH = 640, HEIGHT = 400;
// Loading (start-up, the browser decoding the soundtrack) takes a few
// seconds, many more on a busy machine.
const PROMPT_TIMEOUT = 90000;
// Console colours (the pixels renderer's table): red, green, black.
const RED = [0x80, 0, 0], GREEN = [0, 0x80, 0];

// What the canvas holds (its own 640 x 400 pixels, whatever its size on the
// page): the colour of each cell asked for, taken at the cell's top-left
// pixel (all background in a blank cell), and how many colours it shows.
async function canvasLook(page, cells) {
  return page.evaluate((cells) => {
    const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 400).data;
    const colours = new Set();
    for (let i = 0; i < data.length; i += 4) colours.add(data[i] << 16 | data[i + 1] << 8 | data[i + 2]);
    const at = cells.map(([column, row]) => {
      const i = (row * 8 * 640 + column * 8) * 4;
      return [data[i], data[i + 1], data[i + 2]];
    });
    return { at, colours: colours.size };
  }, cells);
}

function same(a, b) { return a[0] === b[0] && a[1] === b[1] && a[2] === b[2]; }

async function info(page) { return page.evaluate(() => Object.assign({}, VorpalineWeb.info)); }

function noScriptErrors(loads) {
  check(loads.scriptErrors.length === 0, 'no script error on the page' +
    (loads.scriptErrors.length ? ': ' + loads.scriptErrors.join('; ') : ''));
}

async function fullVisit(browser) {
  const { context, page, loads } = await newPage(browser);
  const loading = Date.now();
  await page.goto(siteUrl + '/index.html');

  // 1. The loader texts and the ready prompt.
  if (!await waitFor(page, 'the ready prompt appears', () =>
    document.getElementById('status').textContent.startsWith('Press SPACE'), PROMPT_TIMEOUT)) return;
  const loaded = (Date.now() - loading) / 1000;
  // The prompt waits 7 s: check quickly, look at it in the second visit.
  await page.waitForTimeout(100);
  let look = await canvasLook(page, [[79, 0], [79, 4], [79, 6], [79, 7]]);
  check(same(look.at[0], RED), 'the loading line is a red band across the first row');
  check(same(look.at[1], GREEN) && same(look.at[2], GREEN), 'the ready prompt fills rows 4 to 6 in green');
  check(same(look.at[3], [0, 0, 0]), 'nothing below the prompt');
  // 2. SPACE starts the show with sound.
  const started = Date.now();
  await page.keyboard.press('Space');
  if (!await waitFor(page, 'the show starts', () => VorpalineWeb.info.scene >= 0)) return;
  const style = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const s = getComputedStyle(canvas);
    return { rendering: s.imageRendering, width: parseFloat(s.width), height: parseFloat(s.height), ratio: devicePixelRatio };
  });
  const scale = style.width * style.ratio / WIDTH;
  check(style.rendering === 'pixelated' && Number.isInteger(scale) && scale >= 1 && style.height * style.ratio === HEIGHT * scale,
    `the canvas shows 640 x 400 at a whole scale, unsmoothed (x${scale}, ${style.rendering})`);
  console.log(`       the page downloaded ${loads.bytes} bytes (${loads.files.join(', ')}); ` +
    `the prompt came ${loaded.toFixed(1)} s after the page was asked for`);
  check(loads.failed.length === 0 && loads.files.some((file) => file.startsWith('favicon.png ')),
    'every file the page asked for came, its icon included' + (loads.failed.length ? ` (failed: ${loads.failed.join(', ')})` : ''));

  await waitFor(page, 'the AudioContext runs', () => VorpalineWeb.info.audioState === 'running', 5000);
  let now = await info(page);
  check(now.decodedLength > 0 && (now.decodedLength === now.trackLength || now.leadingCut > 0),
    `the browser decoded the soundtrack: ${now.decodedLength} samples, the track ${now.trackLength}` +
    (now.leadingCut ? `, ${now.leadingCut} cut at the start` : ''));
  await page.waitForTimeout(2500);
  now = await info(page);
  const heard = await page.evaluate(() => VorpalineWeb.position());
  const seconds = (Date.now() - started) / 1000;
  check(now.scene === 0 && now.musicPosition > RATE && now.musicPosition < FIRST_CUE,
    `the title scene plays, the music at ${(now.musicPosition / RATE).toFixed(2)} s after ${seconds.toFixed(2)} s`);
  check(Math.abs(heard - now.musicPosition) < RATE / 4,
    `the position follows the AudioContext (${(heard / RATE).toFixed(2)} s playing)`);
  look = await canvasLook(page, [[79, 4]]);
  check(!same(look.at[0], GREEN) && look.colours >= 4, `the canvas shows a frame of the show (${look.colours} colours)`);
  const title = await page.title();
  check(/^Vorpaline - \d+ FPS$/.test(title), `the title counts frames: "${title}"`);
  await page.screenshot({ path: path.join(shots, 'title-scene.png') });

  // 3. SPACE skips to the next cue, on the sound too.
  await page.keyboard.press('Space');
  await waitFor(page, 'SPACE skips to scene 1', () => VorpalineWeb.info.scene === 1, 5000);
  const skipped = await page.evaluate(() => VorpalineWeb.position());
  check(skipped >= 278000 && skipped < 278000 + RATE, `the sound restarted at the next cue (${skipped})`);

  const downloadWait = page.waitForEvent('download', { timeout: 5000 }).catch(() => null);
  await page.keyboard.press('s');
  const download = await downloadWait;
  if (download) {
    const file = path.join(shots, 'screenshot.rtf');
    await download.saveAs(file);
    const text = fs.readFileSync(file, 'latin1');
    check(/^\d+-\d+-\d+-\d+-\d+-\d+\.rtf$/.test(download.suggestedFilename()) && text.startsWith('{\\rtf'),
      `S downloads the RTF screenshot (${download.suggestedFilename()}, ${text.length} bytes)`);
  } else {
    check(false, `S downloads the RTF screenshot (no download; the title says "${await page.title()}")`);
  }

  // On to the globe, full screen.
  await page.keyboard.press('Space');
  await waitFor(page, 'SPACE skips to scene 2', () => VorpalineWeb.info.scene === 2, 5000);
  await page.keyboard.press('Alt+Enter');
  await page.waitForTimeout(500);
  const full = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return { element: document.fullscreenElement && document.fullscreenElement.id,
      width: canvas.getBoundingClientRect().width * devicePixelRatio, screen: innerWidth };
  });
  check(full.element === 'frame' && full.width % WIDTH === 0,
    `ALT+ENTER: full screen, ${full.width / WIDTH} x 640 pixels wide in ${full.screen}`);
  await page.waitForTimeout(3000);
  await page.screenshot({ path: path.join(shots, 'full-screen.png') });
  await page.keyboard.press('Alt+Enter');

  // 4. ESC ends it.
  await page.keyboard.press('Escape');
  if (await waitFor(page, 'ESC ends the demo', () => VorpalineWeb.info.exitCode !== null, 5000)) {
    const status = await page.evaluate(() => document.getElementById('status').textContent);
    now = await info(page);
    check(now.exitCode === 0 && status.startsWith('The demo has ended'), `the page says so: "${status}"`);
    await page.waitForTimeout(200);
    const title = await page.title();
    check(title === 'Vorpaline', `the title no longer counts frames: "${title}"`);
  }
  await page.screenshot({ path: path.join(shots, 'ended.png') });
  noScriptErrors(loads);
  await context.close();
}

async function silentVisit(browser) {
  const { context, page, loads } = await newPage(browser);
  await page.goto(siteUrl + '/index.html');
  if (!await waitFor(page, 'the ready prompt appears', () =>
    document.getElementById('status').textContent.startsWith('Press SPACE'), PROMPT_TIMEOUT)) return;
  const promptShown = Date.now();
  await page.screenshot({ path: path.join(shots, 'prompt.png') });
  if (!await waitFor(page, 'the show starts by itself after 7 s', () => VorpalineWeb.info.scene >= 0, 12000)) return;
  const waited = (Date.now() - promptShown) / 1000;
  check(waited > 6.5, `no gesture: the show started by itself after ${waited.toFixed(1)} s`);
  await page.waitForTimeout(1500);
  let now = await info(page);
  check(now.audioState === 'none' && now.musicPosition > RATE,
    `silent on the wall clock (music at ${(now.musicPosition / RATE).toFixed(2)} s, no AudioContext)`);
  const status = await page.evaluate(() => document.getElementById('status').textContent);
  check(status.startsWith('Playing without sound'), `the page says how to get the sound: "${status}"`);
  await page.screenshot({ path: path.join(shots, 'silent-start.png') });

  await page.click('#screen');
  await waitFor(page, 'the click lets the sound play', () => VorpalineWeb.info.audioState === 'running'
    && VorpalineWeb.position() > 0, 5000);
  await page.waitForTimeout(500);
  now = await info(page);
  const heard = await page.evaluate(() => VorpalineWeb.position());
  check(now.scene === 0 && Math.abs(heard - now.musicPosition) < RATE / 4 && heard > 2 * RATE,
    `the sound joined at the show's position (${(heard / RATE).toFixed(2)} s, the show at ` +
    `${(now.musicPosition / RATE).toFixed(2)} s)`);
  noScriptErrors(loads);
  await context.close();
}

// The on-screen buttons as the page shows them: text, enabled, in view.
async function buttons(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('#controls button')).map((button) => {
    const r = button.getBoundingClientRect();
    return { id: button.id, text: button.textContent, enabled: !button.disabled, height: r.height,
      inView: r.width > 0 && r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth };
  }));
}

// Taps a button by its text, if the page shows it enabled.
async function tap(page, text) {
  const button = (await buttons(page)).find((b) => b.text === text && b.enabled && b.inView);
  if (!button) {
    check(false, `a "${text}" button to tap (the buttons: ${JSON.stringify(await buttons(page))})`);
    return false;
  }
  await page.tap('#' + button.id);
  return true;
}

async function touchVisit(browser) {
  const { context, page, loads } = await newPage(browser, {
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  await page.goto(siteUrl + '/index.html');
  if (!await waitFor(page, 'phone: the ready prompt appears', () =>
    /^(Press SPACE|Tap)/.test(document.getElementById('status').textContent), PROMPT_TIMEOUT)) return;
  const box = await canvasBox(page);
  check(box.x >= 0 && box.right <= box.viewWidth + 0.01 && box.width >= 0.95 * box.viewWidth &&
    box.bottom <= box.viewHeight && box.scrollWidth <= box.viewWidth,
    `phone: the picture spans the width and fits: ${describe(box)} in ${box.viewWidth} x ${box.viewHeight}`);
  const shown = await buttons(page);
  check(['Start', 'End', 'Screenshot', 'Full screen'].every((text) => shown.some((b) => b.text === text && b.inView && b.height >= 44)),
    `phone: on-screen buttons in view, 44 CSS pixels high or more (${shown.map((b) => b.text).join(', ')})`);
  const help = await page.evaluate(() => (document.getElementById('help') || { innerText: '' }).innerText);
  check(['Start', 'Skip', 'End', 'Screenshot', 'Full screen'].every((name) => help.includes(name)) && !help.includes('ESC'),
    `phone: the help names the buttons, not keys: "${help.replace(/\s+/g, ' ')}"`);
  const status = await statusText(page);
  check(status.startsWith('Tap'), `phone: the prompt's status speaks of tapping: "${status}"`);
  await page.screenshot({ path: path.join(shots, 'phone-prompt.png') });

  if (!await tap(page, 'Start')) return;
  if (!await waitFor(page, 'phone: Start starts the show', () => VorpalineWeb.info.scene >= 0, 5000)) return;
  await waitFor(page, 'phone: the tap lets the sound play', () => VorpalineWeb.info.audioState === 'running', 5000);
  await page.waitForTimeout(1500);
  await page.screenshot({ path: path.join(shots, 'phone-playing.png') });
  if (await tap(page, 'Skip'))
    await waitFor(page, 'phone: Skip skips to scene 1', () => VorpalineWeb.info.scene === 1, 5000);

  const downloadWait = page.waitForEvent('download', { timeout: 5000 }).catch(() => null);
  if (await tap(page, 'Screenshot')) {
    const download = await downloadWait;
    check(!!download && /\.rtf$/.test(download.suggestedFilename()),
      `phone: Screenshot downloads the RTF screenshot (${download ? download.suggestedFilename() : 'no download'})`);
  }

  if (await tap(page, 'Full screen')) {
    await page.waitForTimeout(500);
    const full = await page.evaluate(() => document.fullscreenElement && document.fullscreenElement.id);
    const fullBox = await canvasBox(page);
    const inView = (await buttons(page)).filter((b) => b.inView).map((b) => b.text);
    check(full === 'frame' && fullBox.right <= fullBox.viewWidth + 0.01 && fullBox.width >= 0.95 * fullBox.viewWidth &&
      inView.includes('End') && inView.includes('Full screen'),
      `phone: Full screen shows the picture (${describe(fullBox)}) and the buttons (${inView.join(', ')})`);
    await page.screenshot({ path: path.join(shots, 'phone-full-screen.png') });
    await tap(page, 'Full screen');
    await page.waitForTimeout(300);
  }

  if (await tap(page, 'End')) {
    if (await waitFor(page, 'phone: End ends the demo', () => VorpalineWeb.info.exitCode !== null, 5000)) {
      const ended = await statusText(page);
      const enabled = (await buttons(page)).filter((b) => b.enabled).map((b) => b.text);
      check(ended.startsWith('The demo has ended') && (await page.title()) === 'Vorpaline' &&
        enabled.join() === 'Full screen',
        `phone: the page says so ("${ended}"), only Full screen is left (${enabled.join(', ')})`);
    }
  }
  await page.screenshot({ path: path.join(shots, 'phone-ended.png') });
  noScriptErrors(loads);
  await context.close();
}

(async () => {
  if (!siteUrl || !shots) {
    console.error('usage: node tests/web/page_test.js SITE_URL SHOTS_DIR');
    process.exit(2);
  }
  fs.mkdirSync(shots, { recursive: true });
  const browser = await launch();
  try {
    await fullVisit(browser);
    await silentVisit(browser);
    await touchVisit(browser);
  } finally {
    await browser.close();
  }
  finish();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
