// The page in the system's headless Chromium, driven through the DevTools
// protocol. Each encounter's canvas must equal, pixel for pixel, the native
// program's headless snapshot of the same answers; the editing keys, the
// Pause key and Ctrl+C are typed as real key events. The fields are driven
// by their names, as a visitor's script would; the files the page offers
// must be the native program's --snapshot and --dump byte for byte, what the
// program tells must appear under the canvas, the page's own markup must
// pass axe-core's check, and nothing may be fetched from elsewhere.
// TORVAN_PAGE_SCREENSHOTS=DIR also saves the page at a wide and a phone size.
// usage: node page_test.mjs PAGE_DIR NATIVE_TORVAN PLAIN_FONT WORK_DIR
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {createRequire} from 'node:module';
import omggif from 'omggif';
import puppeteer from 'puppeteer-core';
import {PNG} from 'pngjs';

const [pageDir, nativeTorvan, fontFile, workDir] = process.argv.slice(2);
const examples = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../examples');
fs.rmSync(workDir, {recursive: true, force: true});
fs.mkdirSync(workDir, {recursive: true});

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures += 1;
}

// --- the page, served on the loopback interface only
const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.wasm': 'application/wasm', '.data': 'application/octet-stream'};
const server = http.createServer((request, response) => {
  const name = path.basename(new URL(request.url, 'http://x').pathname) || 'torvan.html';
  const file = path.join(pageDir, name);
  if (!fs.existsSync(file)) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, {'Content-Type': types[path.extname(name)] || 'application/octet-stream'});
  response.end(fs.readFileSync(file));
});
await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

// --- the native program's picture of the same answers, as RGBA
function nativeSnapshot(answerLines, name, options = []) {
  const file = path.join(workDir, `${name}-native.png`);
  const run = spawnSync(nativeTorvan, ['--headless', '--snapshot', file, ...options],
                        {input: answerLines.join('\n') + '\n'});
  if (run.status !== 0 || !fs.existsSync(file)) throw new Error(`the native run of ${name} failed: ${run.stderr}`);
  return PNG.sync.read(fs.readFileSync(file)).data;
}

// --- the native program's files and streams for the same answers
function nativeRun(answerLines, name) {
  const png = path.join(workDir, `${name}-native-run.png`), csv = path.join(workDir, `${name}-native.csv`);
  const gif = path.join(workDir, `${name}-native.gif`);
  const run = spawnSync(nativeTorvan, ['--headless', '--snapshot', png, '--dump', csv, '--stats', '--record', gif],
                        {input: answerLines.join('\n') + '\n'});
  // A run that never began writes no dump nor recording, and says so in its status.
  if (!fs.existsSync(png)) throw new Error(`the native run of ${name} failed: ${run.stderr}`);
  return {png: fs.readFileSync(png), csv: fs.existsSync(csv) ? fs.readFileSync(csv) : null,
          gif: fs.existsSync(gif) ? fs.readFileSync(gif) : null,
          stdout: run.stdout.toString(), stderr: run.stderr.toString()};
}

// --- reading text back from the canvas through the font's glyphs
function fontGlyphs() {
  const bytes = fs.readFileSync(fontFile);
  if (bytes[0] !== 0x36 || bytes[1] !== 0x04 || bytes[3] !== 16) throw new Error('not an 8 x 16 PSF1 font');
  const count = bytes[2] & 1 ? 512 : 256;
  const glyphs = new Map();  // 16 row bytes as a key -> the character
  let at = 4 + count * 16;
  for (let g = 0; g < count; ++g) {
    const key = bytes.subarray(4 + g * 16, 4 + g * 16 + 16).toString('hex');
    let first = null;
    for (;;) {
      const unit = bytes.readUInt16LE(at);
      at += 2;
      if (unit === 0xFFFF) break;
      if (first === null && unit !== 0xFFFE) first = unit;
    }
    if (first !== null && !glyphs.has(key)) glyphs.set(key, String.fromCodePoint(first));
  }
  return glyphs;
}
const glyphs = fontGlyphs();

function rowText(rgba, row) {
  let text = '';
  for (let column = 0; column < 80; ++column) {
    const rows = Buffer.alloc(16);
    for (let y = 0; y < 16; ++y) {
      for (let x = 0; x < 8; ++x) {
        const i = ((row * 16 + y) * 640 + column * 8 + x) * 4;
        if (rgba[i] | rgba[i + 1] | rgba[i + 2]) rows[y] |= 0x80 >> x;
      }
    }
    const key = rows.toString('hex');
    text += key === '00'.repeat(16) ? ' ' : glyphs.get(key) || '?';
  }
  return text.trimEnd();
}

// --- the browser
const root = typeof process.getuid === 'function' && process.getuid() === 0;
const browser = await puppeteer.launch({
  executablePath: process.env.TORVAN_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  userDataDir: fs.mkdtempSync(path.join(workDir, 'profile-')),
  args: [
    '--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--window-size=700,540',
    ...(root ? ['--no-sandbox'] : []),
  ],
});
// What the page offers to save (Print Screen's picture among them) lands in
// the test's own folder, not in the Downloads of whoever runs the tests.
await (await browser.target().createCDPSession()).send('Browser.setDownloadBehavior', {
  behavior: 'allow', downloadPath: fs.mkdtempSync(path.join(workDir, 'downloads-')),
});

const foreignRequests = [];
const missingFiles = [];
async function openPage(query, viewport = {width: 700, height: 540}) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.on('pageerror', error => check(false, `no error in the page: ${error.message}`));
  page.on('response', response => {
    if (response.status() === 404) missingFiles.push(response.url());
  });
  page.on('request', request => {
    const url = request.url();
    if (!url.startsWith(origin + '/') && !url.startsWith('blob:') && !url.startsWith('data:')) foreignRequests.push(url);
  });
  await page.goto(`${origin}/torvan.html${query}`);
  await page.waitForFunction(() => window.Module && Module.calledRun === true, {timeout: 30000});
  return page;
}

async function canvasPixels(page) {
  const data = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const pixels = c.getContext('2d').getImageData(0, 0, 640, 480).data;
    let s = '';
    for (let i = 0; i < pixels.length; i += 8192) s += String.fromCharCode(...pixels.subarray(i, i + 8192));
    return btoa(s);
  });
  return Buffer.from(data, 'base64');
}

function differingPixels(a, b) {
  let n = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) ++n;
  }
  return n;
}

async function waitTitle(page, title, timeout) {
  await page.waitForFunction(t => document.title === t, {timeout, polling: 100}, title);
}

async function compareWithNative(page, answerLines, name, options = []) {
  const expected = nativeSnapshot(answerLines, name, options);
  const shown = await canvasPixels(page);
  const differing = differingPixels(shown, expected);
  if (differing !== 0) {
    const png = new PNG({width: 640, height: 480});
    shown.copy(png.data);
    fs.writeFileSync(path.join(workDir, `${name}-page.png`), PNG.sync.write(png));
  }
  check(differing === 0, `${name}: the canvas equals the native snapshot (${differing} pixels differ)`);
}

function sample(file) {
  return fs.readFileSync(path.join(examples, file), 'utf8').split('\n').filter(line => line !== '');
}

// The file a save link offers, as the visitor's browser would save it.
async function savedFile(page, id) {
  const data = await page.evaluate(async id => {
    const link = document.getElementById(id);
    if (!link || link.hidden || !link.href) return null;
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    let s = '';
    for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode(...bytes.subarray(i, i + 8192));
    return btoa(s);
  }, id);
  return data === null ? null : Buffer.from(data, 'base64');
}

// Types into the named fields as a visitor would, over what they held.
async function fillFields(page, names, values) {
  for (let i = 0; i < names.length; ++i) {
    await page.click(`[name="${names[i]}"]`, {clickCount: 3});
    await page.keyboard.press('Backspace');
    await page.type(`[name="${names[i]}"]`, values[i]);
  }
}

async function setSwitch(page, name, on) {
  if (await page.$eval(`[name="${name}"]`, e => e.checked) !== on) await page.click(`[name="${name}"]`);
}

async function toldLines(page) {
  return page.evaluate(() => [...document.querySelectorAll('#told p')].map(p => p.textContent));
}

async function waitSaved(page, id, timeout = 10000) {
  await page.waitForFunction(id => { const l = document.getElementById(id); return l && !l.hidden && l.href; },
                             {timeout, polling: 100}, id);
}

// axe-core's check of the page's markup, at the page's size as it is.
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
async function accessibility(page, what) {
  await page.evaluate(axeSource);
  const result = await page.evaluate(async () => {
    const r = await axe.run(document, {resultTypes: ['violations']});
    return r.violations.map(v => ({id: v.id, impact: v.impact, nodes: v.nodes.map(n => n.target.join(' '))}));
  });
  const serious = result.filter(v => v.impact === 'serious' || v.impact === 'critical');
  check(serious.length === 0, `${what}: axe-core finds nothing serious (${JSON.stringify(result)})`);
}

try {
  // The answers given in the fields, by name, and Run: the canvas and the
  // saved picture and state are the native program's for the same answers,
  // the --stats line is under the canvas, and the share link repeats the run
  // in a fresh page.
  {
    const answers = ['20', '60', '0.25', '-30,30,0', '0,-0.34,0.34', '120'];
    const names = ['rings', 'stars', 'mass-ratio', 'position', 'velocity', 'steps'];
    const page = await openPage('');
    await accessibility(page, 'the page at its start');
    await fillFields(page, names, answers);
    await setSwitch(page, 'hold', true);
    await setSwitch(page, 'record', true);
    await page.click('#run');
    // A changed option starts the page anew with the run's link.
    await page.waitForNavigation({timeout: 30000});
    await waitTitle(page, 'TORVAN - finished - press any key', 120000);
    await compareWithNative(page, answers, 'fields');
    const shareHref = await page.$eval('#share', a => a.href);
    check(shareHref === await page.evaluate(() => location.href), `fields: the address is the share link (${shareHref})`);
    await page.focus('#screen');
    await page.keyboard.press('Enter');
    await waitTitle(page, 'TORVAN - ended', 5000);
    const native = nativeRun(answers, 'fields');
    await waitSaved(page, 'save-png');
    const png = await savedFile(page, 'save-png');
    check(png !== null && png.equals(native.png), `fields: the saved PNG is the native --snapshot byte for byte (${png && png.length} and ${native.png.length} bytes)`);
    const csv = await savedFile(page, 'save-csv');
    check(csv !== null && native.csv !== null && csv.equals(native.csv), `fields: the saved CSV is the native --dump (${csv && csv.length} and ${native.csv && native.csv.length} bytes)`);
    const stats = native.stderr.split('\n').find(line => line.startsWith('Stars at step'));
    const told = await toldLines(page);
    check(stats !== undefined && told.includes(stats), `fields: the --stats line is under the canvas (${JSON.stringify(told)})`);
    await waitSaved(page, 'save-webm');
    const webm = await savedFile(page, 'save-webm');
    check(webm !== null && webm.length > 1000 && webm.readUInt32BE(0) === 0x1A45DFA3, `fields: the movie is a WebM file (${webm && webm.length} bytes)`);
    // The GIF shows what the native program's --record shows: the same
    // frames, each for as long.
    await waitSaved(page, 'save-gif');
    const shownGif = new omggif.GifReader(new Uint8Array(await savedFile(page, 'save-gif')));
    const nativeGif = new omggif.GifReader(new Uint8Array(native.gif));
    check(shownGif.numFrames() === nativeGif.numFrames(), `fields: the GIF has the native recording's frames (${shownGif.numFrames()} and ${nativeGif.numFrames()})`);
    const a = Buffer.alloc(640 * 480 * 4), b = Buffer.alloc(640 * 480 * 4);
    const unlike = [];
    for (let f = 0; f < Math.min(shownGif.numFrames(), nativeGif.numFrames()); ++f) {
      shownGif.decodeAndBlitFrameRGBA(f, a);
      nativeGif.decodeAndBlitFrameRGBA(f, b);
      if (differingPixels(a, b) !== 0 || shownGif.frameInfo(f).delay !== nativeGif.frameInfo(f).delay) unlike.push(f);
    }
    check(unlike.length === 0, `fields: every frame of the GIF shows what the native one shows, as long (unlike: ${unlike.slice(0, 10)})`);
    await accessibility(page, 'the page after a run');
    await page.close();

    const fresh = await openPage(new URL(shareHref).search);
    const filled = await fresh.evaluate(names => names.map(n => document.getElementsByName(n)[0].value), names);
    const options = await fresh.evaluate(() => ['hold', 'record'].map(n => document.getElementsByName(n)[0].checked));
    check(options.every(Boolean), `share: the link keeps the options (${JSON.stringify(options)})`);
    check(JSON.stringify(filled) === JSON.stringify(answers), `share: the fields hold the link's answers (${JSON.stringify(filled)})`);
    await waitTitle(fresh, 'TORVAN - finished - press any key', 120000);
    await compareWithNative(fresh, answers, 'share');
    await fresh.close();
  }

  // Run in a page that has had no key types the answers into the program
  // already there, whose own checks answer what it cannot take: a ring count
  // of 1 ends it with its report line and closing prompt, told under the canvas.
  {
    const page = await openPage('?hold');
    const answers = ['1', '60', '1.00', '7.5,0.0,35.0', '0.0,0.0,-1.0', '10'];
    const names = ['rings', 'stars', 'mass-ratio', 'position', 'velocity', 'steps'];
    await fillFields(page, names, answers);
    await page.click('#run');
    await page.waitForFunction(() => [...document.querySelectorAll('#told p')].some(p => p.textContent.startsWith('Hit any key')),
                               {timeout: 60000, polling: 100});
    const native = nativeRun(answers, 'report');
    const report = native.stdout.split('\n').find(line => line.includes(' at address '));
    const told = await toldLines(page);
    check(report !== undefined && told[0] === report && told[1] === 'Hit any key to return to system',
          `report: the report line and the closing prompt under the canvas (${JSON.stringify(told)}, native ${JSON.stringify(report)})`);
    await page.close();
  }

  // Every sample from a link, typed in by the page; one of them paused and
  // resumed on the way, which must not change its picture.
  for (const file of ['ring.txt', 'bridge.txt', 'whirlpool.txt']) {
    const answers = sample(file);
    const name = path.basename(file, '.txt');
    const page = await openPage(`?answers=${encodeURIComponent(answers.join(';'))}&hold`);
    if (name === 'whirlpool') {
      await page.waitForFunction(() => Module.torvanTiming && Module.torvanTiming.frames > 20, {timeout: 60000});
      await page.keyboard.press('Pause');
      await waitTitle(page, 'TORVAN - paused', 5000);
      const before = await page.evaluate(() => Module.torvanTiming.frames);
      await new Promise(resolve => setTimeout(resolve, 500));
      const after = await page.evaluate(() => Module.torvanTiming.frames);
      check(before === after, `${name}: no step is taken while paused`);
      await page.keyboard.press('KeyX');  // resumes, and is no key for the program
      await waitTitle(page, 'TORVAN', 5000);
    }
    await waitTitle(page, 'TORVAN - finished - press any key', 120000);
    await compareWithNative(page, answers, name);
    if (name === 'whirlpool') {
      // Print Screen, which the program never sees, prints what is shown as
      // the desktop's Print Screen would: the final picture's PNG.
      await page.keyboard.press('PrintScreen');
      await page.waitForFunction(() => Object.keys(Module.torvanFiles).some(n => n.startsWith('torvan-')), {timeout: 10000});
      const printedPng = Buffer.from(await page.evaluate(() => {
        const name = Object.keys(Module.torvanFiles).find(n => n.startsWith('torvan-'));
        return btoa(String.fromCharCode(...Module.torvanFiles[name]));
      }), 'base64');
      const nativePng = fs.readFileSync(path.join(workDir, `${name}-native.png`));
      check(printedPng.equals(nativePng), `${name}: Print Screen gives the native snapshot's PNG (${printedPng.length} and ${nativePng.length} bytes)`);
      check(await page.evaluate(() => document.title) === 'TORVAN - finished - press any key', `${name}: Print Screen is no key for the program`);
    }
    await page.keyboard.press('Enter');
    await waitTitle(page, 'TORVAN - ended', 5000);
    const blank = (await canvasPixels(page)).every((v, i) => (i % 4 === 3 ? v === 255 : v === 0));
    check(blank, `${name}: after the key the page shows the blank start-up screen`);
    await page.close();
  }

  // The views of a link are the program's options of the same names.
  {
    const answers = sample('bridge.txt');
    const page = await openPage(`?answers=${encodeURIComponent(answers.join(';'))}&hold` +
                                '&views=yz,30/20&zoom=2&colour=fate');
    await waitTitle(page, 'TORVAN - finished - press any key', 120000);
    await compareWithNative(page, answers, 'bridge-views', ['--views', 'yz,30/20', '--zoom', '2', '--colour', 'fate']);
    // They fill their fields, and the share link keeps them.
    const fields = await page.evaluate(() => ['views', 'zoom', 'colour'].map(n => document.getElementsByName(n)[0].value));
    const shared = new URL(await page.$eval('#share', a => a.href)).searchParams;
    check(JSON.stringify(fields) === '["yz,30/20","2","fate"]' &&
          ['views', 'zoom', 'colour'].every((n, i) => shared.get(n) === fields[i]),
          `bridge-views: the fields and the share link hold the views (${JSON.stringify(fields)}, ${shared})`);
    await page.close();
  }

  // A link's substeps are the program's: the plunge at 8 substeps, whose
  // picture the step of 1 does not give.
  {
    const answers = sample('plunge.txt');
    const page = await openPage(`?answers=${encodeURIComponent(answers.join(';'))}&hold&substeps=8`);
    await waitTitle(page, 'TORVAN - finished - press any key', 240000);
    await compareWithNative(page, answers, 'plunge-substeps', ['--substeps', '8']);
    const shared = new URL(await page.$eval('#share', a => a.href)).searchParams;
    check(await page.evaluate(() => document.getElementsByName('substeps')[0].value) === '8' && shared.get('substeps') === '8',
          `plunge-substeps: the field and the share link hold the substeps (${shared})`);
    await page.close();
  }

  // A link with an option the page refuses says which, and starts nothing.
  {
    const answers = sample('bridge.txt');
    const page = await openPage(`?answers=${encodeURIComponent(answers.join(';'))}&views=junk&hold`);
    await waitTitle(page, 'TORVAN - ended', 30000);
    const told = await toldLines(page);
    const status = await page.$eval('#status', e => e.textContent);
    check(told.some(line => line.startsWith('torvan: ') && line.includes('junk')) &&
          told.includes("torvan: nothing was started; mend the link's options above") && !status.startsWith('Running'),
          `refused option: told ${JSON.stringify(told)}, status "${status}"`);
    await page.close();
  }

  // A held run stepped back by its slider and by the replay keys on the
  // screen shows at step n what an n-step run of the same answers ends on;
  // F12 on the screen prints what is shown, and is no key for the program.
  {
    const answers = sample('ring.txt');
    const upTo = n => [...answers.slice(0, 5), String(n)];
    const page = await openPage(`?answers=${encodeURIComponent(answers.join(';'))}&hold`);
    await waitTitle(page, 'TORVAN - finished - press any key', 120000);
    const last = Number(answers[5]);
    check(await page.$eval('#replay', e => !e.hidden) && await page.$eval('#held-step', e => e.max) === String(last),
          'replay: the slider is shown for the held run, up to its last step');
    await accessibility(page, 'the page with a held run');
    await page.$eval('#held-step', e => { e.value = '40'; e.dispatchEvent(new Event('input', {bubbles: true})); });
    await waitTitle(page, `TORVAN - step 40 of ${last} - 48 Myr - press any key`, 10000);
    check((await page.$eval('#status', e => e.textContent)).includes(`step 40 of ${last} - 48 Myr`), 'replay: the status line tells the step shown and its time');
    await compareWithNative(page, upTo(40), 'replay-slider-40');
    // The picture and the state shown are offered while the run is held,
    // as a native run of that many steps writes them.
    const native40 = nativeRun(upTo(40), 'replay-40');
    await waitSaved(page, 'save-png');
    const heldPng = await savedFile(page, 'save-png'), heldCsv = await savedFile(page, 'save-csv');
    check(heldPng !== null && heldPng.equals(native40.png), 'replay: the PNG offered while held is the native --snapshot of step 40');
    // Its heading names the held run's own number of steps, not the 40 shown.
    const expectedCsv = native40.csv.toString().replace('# step_count 40\n', `# step_count ${last}\n`);
    check(heldCsv !== null && heldCsv.toString() === expectedCsv,
          'replay: the CSV offered while held is the native --dump of step 40, in a run of its own length');
    await page.focus('#screen');
    for (const key of ['ArrowLeft', 'ArrowLeft', 'ArrowLeft']) await page.keyboard.press(key);
    await waitTitle(page, `TORVAN - step 37 of ${last} - 44.4 Myr - press any key`, 10000);
    await compareWithNative(page, upTo(37), 'replay-keys-37');
    check(await page.$eval('#held-step', e => e.value) === '37', 'replay: the slider follows the keys');
    await page.keyboard.press('F12');
    await page.waitForFunction(() => Object.keys(Module.torvanFiles).some(n => n.startsWith('torvan-')), {timeout: 10000});
    const printedPng = Buffer.from(await page.evaluate(() => {
      const name = Object.keys(Module.torvanFiles).find(n => n.startsWith('torvan-'));
      return btoa(String.fromCharCode(...Module.torvanFiles[name]));
    }), 'base64');
    check(printedPng.equals(fs.readFileSync(path.join(workDir, 'replay-keys-37-native.png'))),
          'replay: F12 on the screen prints the step shown as the native snapshot\'s PNG');
    check(await page.evaluate(() => document.title) === `TORVAN - step 37 of ${last} - 44.4 Myr - press any key`, 'replay: F12 is no key for the program');
    // A step is 1.2 million years.
    for (const [key, step, myr] of [['PageUp', 0, '0'], ['End', last, String(last * 12 / 10)], ['Home', 0, '0'], ['PageDown', 50, '60']]) {
      await page.keyboard.press(key);
      await waitTitle(page, `TORVAN - step ${step} of ${last} - ${myr} Myr - press any key`, 10000);
    }
    await compareWithNative(page, upTo(50), 'replay-keys-50');
    await page.keyboard.press('KeyX');
    await waitTitle(page, 'TORVAN - ended', 5000);
    check(await page.$eval('#replay', e => e.hidden), 'replay: the slider goes when the run is no longer held');
    await page.close();
  }

  // Run again: Enter after the end, then six Enters on the answers offered,
  // ends on the first run's picture.
  {
    const answers = sample('ring.txt');
    const page = await openPage(`?answers=${encodeURIComponent(answers.join(';'))}&again`);
    check(await page.$eval('[name="again"]', e => e.checked), 'again: the link sets its field');
    const held = 'TORVAN - finished - Enter runs again, any other key ends';
    await waitTitle(page, held, 120000);
    await compareWithNative(page, answers, 'again-first');
    check(new URL(await page.$eval('#share', a => a.href)).searchParams.has('again'), 'again: the share link keeps it');
    await page.focus('#screen');
    await page.keyboard.press('Enter');
    await waitTitle(page, 'TORVAN', 5000);
    for (let i = 0; i < 6; ++i) {
      await new Promise(resolve => setTimeout(resolve, 150));
      await page.keyboard.press('Enter');
    }
    await waitTitle(page, held, 120000);
    await compareWithNative(page, answers, 'again-second');
    await page.keyboard.press('KeyX');
    await waitTitle(page, 'TORVAN - ended', 5000);
    await page.close();
  }

  // The answers typed as key events through the line editor: the same keys
  // as the real-window test, giving the Ring sample's answers for 40 steps.
  {
    const page = await openPage('?hold');
    const k = page.keyboard;
    const text = async s => k.type(s, {delay: 5});
    const keys = async (...names) => { for (const n of names) await k.press(n); };
    const chord = async (modifier, key) => { await k.down(modifier); await k.press(key); await k.up(modifier); };
    await text('x5'); await keys('Home', 'Delete', 'Insert'); await text('2'); await keys('End', 'Backspace');
    await text('0'); await keys('Enter');
    await text('1234'); await keys('Escape'); await text('6077'); await keys('ArrowLeft', 'ArrowLeft');
    await chord('Control', 'KeyE'); await keys('Enter');
    await text('1.50'); await chord('Control', 'ArrowLeft'); await text('0'); await keys('Enter');
    await text('7.5, 0.0, 35.0'); await keys('ArrowRight', 'ArrowRight', 'Enter');
    await text('0.0, 0.0, -1.0'); await keys('Enter');
    await text('4'); await keys('F1', 'ArrowUp'); await text('0'); await keys('Enter');
    await waitTitle(page, 'TORVAN - finished - press any key', 60000);
    const edited = ['20', '60', '1.00', '7.5, 0.0, 35.0', '0.0, 0.0, -1.0', '40'];
    await compareWithNative(page, edited, 'edited');
    // A run typed on the screen fills the fields and gives its link.
    const shown = await page.evaluate(() => ['rings', 'stars', 'mass-ratio', 'position', 'velocity', 'steps'].map(n => document.getElementsByName(n)[0].value));
    check(JSON.stringify(shown) === JSON.stringify(['20', '60', '1', '7.5,0,35', '0,0,-1', '40']), `edited: the fields show the run's answers (${JSON.stringify(shown)})`);
    const shareHref = await page.$eval('#share', a => a.href);
    await page.close();
    const fresh = await openPage(new URL(shareHref).search);
    await waitTitle(fresh, 'TORVAN - finished - press any key', 60000);
    await compareWithNative(fresh, edited, 'edited-share');
    await fresh.close();
  }

  // Ctrl+C at a question breaks off behind the typed text, then the prompt.
  {
    const page = await openPage('');
    await page.keyboard.type('12');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyC');
    await page.keyboard.up('Control');
    let rows = [];
    for (let tries = 0; tries < 50; ++tries) {
      const shown = await canvasPixels(page);
      rows = Array.from({length: 30}, (_, r) => rowText(shown, r));
      if (rows.some(r => r.includes('Hit any key'))) break;
      await new Promise(resolve => setTimeout(resolve, 100));
    }
    const at = rows.findIndex(r => r.endsWith('12*Break*'));
    check(at >= 0, `Ctrl+C: a row ends in "12*Break*" (${JSON.stringify(rows.filter(r => r))})`);
    check(at >= 0 && rows[at + 1] === 'Hit any key to return to system', 'Ctrl+C: the closing prompt on the row below');
    const told = await toldLines(page);
    check(told[0] === '*Break*' && told[1] === 'Hit any key to return to system', `Ctrl+C: the break and the prompt under the canvas (${JSON.stringify(told)})`);
    await page.keyboard.press('Space');
    await waitTitle(page, 'TORVAN - ended', 5000);
    check(true, 'Ctrl+C: a key after the prompt ends the program');
    await page.close();
  }

  // The mouse on a held run, as in the window: a drag turns the eye of the
  // panel it starts in (a picture pixel a degree: xy is the eye 0/90, xz
  // 0/0), the wheel away from the visitor zooms nearer (1, 1.5, 2), the
  // replay keys step in the view shown, and a double click restores the
  // start's views. Each picture is the native program's with those views.
  {
    const answers = ['20', '60', '0.25', '40.0, 10.0, 10.0', '-1.0, 0.0, 0.0', '60'];
    const page = await openPage(`?answers=${encodeURIComponent(answers.join(';'))}&hold`);
    await waitTitle(page, 'TORVAN - finished - press any key', 120000);
    const r = await page.$eval('#screen', c => { const b = c.getBoundingClientRect(); return {x: b.left, y: b.top, w: b.width, h: b.height}; });
    // The middle of picture pixel (x, y), in the page.
    const at = (x, y) => [r.x + (x + 0.5) * r.w / 640, r.y + (y + 0.5) * r.h / 480];
    const drag = async (from, to) => {
      await page.mouse.move(...at(...from));
      await page.mouse.down();
      await page.mouse.move(...at(...to), {steps: 6});
      await page.mouse.up();
    };
    await drag([100, 400], [300, 100]);  // begun outside the panels: nothing
    await drag([160, 160], [190, 90]);
    await drag([480, 160], [480, 205]);
    await page.mouse.move(...at(400, 100));
    for (let i = 0; i < 2; ++i) await page.mouse.wheel({deltaY: -100});
    await page.focus('#screen');
    await page.keyboard.press('ArrowLeft');
    await waitTitle(page, 'TORVAN - step 59 of 60 - 70.8 Myr - press any key', 10000);
    const upTo59 = [...answers.slice(0, 5), '59'];
    await compareWithNative(page, upTo59, 'pointer-turned', ['--views', '30/20,0/45', '--zoom', '2']);
    const turnedLink = new URL(await page.$eval('#share', a => a.href)).searchParams;
    check(turnedLink.get('views') === '30/20,0/45' && turnedLink.get('zoom') === '2' &&
          turnedLink.get('answers') === answers.join(';'),
          `pointer: the link repeats the views and zoom shown (${turnedLink})`);
    await page.mouse.click(...at(200, 200), {clickCount: 1});
    await page.mouse.click(...at(200, 200), {clickCount: 2});
    await page.focus('#screen');
    await page.keyboard.press('ArrowRight');
    await waitTitle(page, 'TORVAN - step 60 of 60 - 72 Myr - press any key', 10000);
    await compareWithNative(page, answers, 'pointer-restored');
    await page.close();
  }

  // On a phone 390 pixels wide nothing scrolls sideways: the screen is
  // scaled to the width, and every block keeps within it.
  {
    const page = await openPage('?answers=20;60;0.25;-30,30,0;0,-0.34,0.34;20&hold', {width: 390, height: 844});
    await waitTitle(page, 'TORVAN - finished - press any key', 120000);
    const wide = await page.evaluate(() => ({
      page: document.documentElement.scrollWidth,
      canvas: document.getElementById('screen').getBoundingClientRect().width,
      widest: [...document.querySelectorAll('body *')].filter(e => e.getBoundingClientRect().right > 390.5)
        .map(e => `${e.tagName.toLowerCase()}${e.id ? '#' + e.id : ''}${e.className ? '.' + e.className : ''}`).slice(0, 8),
    }));
    check(wide.page <= 390 && wide.canvas <= 390 && wide.canvas >= 300,
          `a phone 390 pixels wide: the page ${wide.page} wide, the screen ${wide.canvas}; beyond the edge: ${JSON.stringify(wide.widest)}`);
    await page.close();
  }

  // The page as a visitor first sees it, wide and on a phone, with a finished run.
  if (process.env.TORVAN_PAGE_SCREENSHOTS) {
    for (const [width, height] of [[1280, 900], [390, 844]]) {
      const page = await openPage('?answers=20;60;0.25;-30,30,0;0,-0.34,0.34;300&hold', {width, height});
      await waitTitle(page, 'TORVAN - finished - press any key', 120000);
      await accessibility(page, `the page at ${width} x ${height}`);
      await page.screenshot({path: path.join(process.env.TORVAN_PAGE_SCREENSHOTS, `page-${width}x${height}.png`)});
      await page.close();
    }
  }

  // The speed of a full-size encounter: 16384 stars, one step per animation frame.
  {
    const steps = Number(process.env.TORVAN_PAGE_SPEED_STEPS || 120);
    const page = await openPage(`?answers=${encodeURIComponent(`128;128;0.25;-30,30,0;0,-0.34,0.34;${steps}`)}&hold`);
    await waitTitle(page, 'TORVAN - finished - press any key', 600000);
    const t = await page.evaluate(() => Module.torvanTiming);
    console.log(`speed: 16384 stars, ${t.frames} frames: work per step ${(t.work_ms / t.frames).toFixed(2)} ms ` +
                `(at most ${t.max_work_ms.toFixed(2)} ms), frame interval ${(t.interval_ms / t.frames).toFixed(2)} ms`);
    await page.close();
  }
  check(foreignRequests.length === 0, `the page fetched only its own files (${JSON.stringify(foreignRequests)})`);
  check(missingFiles.length === 0, `every file the page asked for is there (${JSON.stringify([...new Set(missingFiles)])})`);
} catch (error) {
  check(false, `the page test ran to its end: ${error.stack || error}`);
} finally {
  await browser.close();
  server.close();
}
process.exit(failures === 0 ? 0 : 1);
