// The page in the system's headless Chromium, driven through the DevTools
// protocol. Each encounter's canvas must equal, pixel for pixel, the native
// program's headless snapshot of the same answers; the editing keys, the
// Pause key and Ctrl+C are typed as real key events.
// usage: node page_test.mjs PAGE_DIR NATIVE_TORVAN PLAIN_FONT WORK_DIR
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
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
const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream'};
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

async function openPage(query) {
  const page = await browser.newPage();
  await page.setViewport({width: 700, height: 540});
  page.on('pageerror', error => check(false, `no error in the page: ${error.message}`));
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

try {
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
    await compareWithNative(page, ['20', '60', '1.00', '7.5, 0.0, 35.0', '0.0, 0.0, -1.0', '40'], 'edited');
    await page.close();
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
    await page.keyboard.press('Space');
    await waitTitle(page, 'TORVAN - ended', 5000);
    check(true, 'Ctrl+C: a key after the prompt ends the program');
    await page.close();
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
} catch (error) {
  check(false, `the page test ran to its end: ${error.stack || error}`);
} finally {
  await browser.close();
  server.close();
}
process.exit(failures === 0 ? 0 : 1);
