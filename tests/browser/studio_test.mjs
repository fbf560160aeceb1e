// Drives `jx studio` in headless Chromium as a person would: edits the noise and brick
// panels through their pages, checks the preview against `jx render` and the saved file
// against `jx edit`, cancels, and sends the server what a hostile page might.
// Usage: node tests/browser/studio_test.mjs path/to/jx OUT_DIR   (OUT_DIR gets the screenshot)
import { chromium } from 'playwright-core';
import { execFileSync, execSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import http from 'node:http';
import assert from 'node:assert/strict';

const jx = resolve(process.argv[2] || 'build/jx');
const outDir = resolve(process.argv[3] || 'build');
mkdirSync(outDir, { recursive: true });
const work = mkdtempSync(join(tmpdir(), 'jx-studio-test-'));
const chromiumPath = execSync('command -v chromium', { encoding: 'utf8' }).trim();

function startStudio(args) {
  const proc = spawn(jx, ['studio', ...args], { cwd: work, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((res) => proc.on('exit', (code, signal) => res({ code, signal })));
  return new Promise((res, rej) => {
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      const m = /open (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+))/.exec(out);
      if (m) res({ proc, exited, url: m[1], port: Number(m[2]), token: m[3], stderr: () => stderr });
    });
    exited.then((e) => rej(new Error('jx studio ended early: ' + JSON.stringify(e) + ' ' + stderr)));
  });
}

// A raw request, so that Host and Origin can be anything.
function request(studio, path, { method = 'GET', headers = {}, body } = {}) {
  return new Promise((res, rej) => {
    const r = http.request({ host: '127.0.0.1', port: studio.port, path, method,
      headers: { Host: '127.0.0.1:' + studio.port, ...(body === undefined ? {} : { 'Content-Length': Buffer.byteLength(body) }),
        ...headers } }, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => res({ status: response.statusCode, body: Buffer.concat(chunks) }));
    });
    r.on('error', rej);
    if (body !== undefined) r.write(body);
    r.end();
  });
}

async function api(studio, path, body) {
  const r = await request(studio, path, {
    method: body === undefined ? 'GET' : 'POST',
    headers: { 'X-Studio-Token': studio.token, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: r.status, json: r.body.length && r.body[0] === 0x7b ? JSON.parse(r.body) : null, body: r.body };
}

// Waits until the page shows the full preview of the newest request, and answers its PNG bytes.
async function settledPreview(page, studio) {
  const want = (await api(studio, '/api/state')).json.preview_request;
  await page.waitForFunction((w) => {
    const s = window.studio.shown;
    return s && s.stage === 'full' && s.request >= w;
  }, want);
  const shown = await page.evaluate(() => window.studio.shown);
  assert.equal(shown.message, '', 'the preview failed: ' + shown.message);
  return (await api(studio, '/api/preview.png')).body;
}

const dialog = (page, title) => page.getByRole('dialog', { name: title });

async function fill(page, title, label, value) {
  const field = dialog(page, title).getByLabel(label, { exact: true });
  await field.fill(String(value));
  await field.dispatchEvent('change');
}

async function answer(page, title, which) {
  await dialog(page, title).getByRole('button', { name: which }).click();
  await dialog(page, title).waitFor({ state: 'detached' });
}

function jxRun(args) {
  execFileSync(jx, args, { cwd: work, stdio: ['ignore', 'ignore', 'pipe'] });
}

async function stop(studio) {
  studio.proc.kill('SIGINT');
  const e = await studio.exited;
  assert.equal(e.code, 0, 'jx studio did not stop cleanly: ' + JSON.stringify(e) + ' ' + studio.stderr());
  assert.match(studio.stderr(), /stopped/);
}

const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
const page = await browser.newPage({ viewport: { width: 1400, height: 820 } });
const pageErrors = [];
page.on('pageerror', (e) => pageErrors.push(e.message));
const timings = [];

try {
  // ---- noise: two chained pages, a cancelled page, the preview against jx render ----
  const noise = await startStudio(['--shader', 'JX_Noise2Shader', '--settings', 'noise.txt']);
  await page.goto(noise.url);
  await page.locator('#shader-list input').first().waitFor();
  const listed = await page.locator('#shader-list input').evaluateAll((rs) => rs.map((r) => r.value));
  assert.deepEqual(listed, ['JX_Brick2Shader', 'JX_BumpyShader', 'JX_CellsShader', 'JX_Noise2Shader', 'JX_RainShader',
    'JX_RivetsShader', 'JX_Scale2Shader', 'JX_Shingle2Shader']);
  const initialPreview = await settledPreview(page, noise);
  const initialSettings = (await api(noise, '/api/settings.txt')).body.toString();

  const page1 = 'JXNoise Parameters (Page 1)';
  const page2 = 'JXNoise Parameters (Page 2)';
  await page.click('#edit');
  await fill(page, page1, 'Random Seed: ', 123);
  assert.notDeepEqual(await settledPreview(page, noise), initialPreview, 'the preview follows an open page');
  await answer(page, page1, 'Cancel');
  assert.equal((await api(noise, '/api/settings.txt')).body.toString(), initialSettings, 'a cancelled page changes nothing');
  assert.deepEqual(await settledPreview(page, noise), initialPreview);

  await page.click('#edit');
  await dialog(page, page1).getByRole('radio', { name: 'Turbulence' }).check();
  await fill(page, page1, 'Random Seed: ', 99);
  await answer(page, page1, 'OK');
  await fill(page, page2, 'fBm Octaves (1 to 12): ', 4);
  await answer(page, page2, 'OK');
  const noisePreview = await settledPreview(page, noise);
  assert.notDeepEqual(noisePreview, initialPreview);
  assert.ok(await page.evaluate(() => window.studio.stages.coarse > 0), 'a coarse preview comes first');
  await page.click('#save');
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('saved'));
  jxRun(['render', '--shader', 'JX_Noise2Shader', '--settings', 'noise.txt', '--size', '256', '--samples', '1',
    '--out', 'noise.png']);
  assert.deepEqual(noisePreview, readFileSync(join(work, 'noise.png')), 'the preview is what jx render makes of the saved file');
  writeFileSync(join(work, 'noise-script.json'), JSON.stringify({ pages: [
    { set: { 'Noise Types: ': 'Turbulence', 'Random Seed: ': 99 } },
    { set: { 'fBm Octaves (1 to 12): ': 4 } }] }));
  jxRun(['edit', '--shader', 'JX_Noise2Shader', '--script', 'noise-script.json', '--out', 'noise-edit.txt']);
  assert.equal(readFileSync(join(work, 'noise.txt'), 'utf8'), readFileSync(join(work, 'noise-edit.txt'), 'utf8'),
    'Save writes what jx edit writes');
  const download = await page.evaluate(async () => (await fetch(document.getElementById('download-settings').href)).text());
  assert.equal(download, readFileSync(join(work, 'noise.txt'), 'utf8'));

  // The views: scenes, the flat pattern, a bake map; a still shader shows no time controls.
  assert.ok(await page.locator('#time-controls').isHidden());
  for (const scene of ['cube', 'flat', 'normal.png']) {
    await page.selectOption('#scene', scene);
    await settledPreview(page, noise);
  }
  const map = await page.evaluate(async () => {
    const a = [...document.querySelectorAll('#download-maps a')].find((x) => x.textContent === 'color.png');
    return [...new Uint8Array(await (await fetch(a.href)).arrayBuffer()).slice(1, 4)];
  });
  assert.deepEqual(map, [0x50, 0x4e, 0x47], 'a bake map downloads as PNG');
  await page.selectOption('#scene', '');

  // What another page or program might send.
  assert.equal((await request(noise, '/api/state')).status, 403, 'no token');
  assert.equal((await request(noise, '/api/state?token=' + noise.token, { headers: { Host: 'evil.example' } })).status, 403,
    'a foreign Host');
  assert.equal((await request(noise, '/?token=' + noise.token, { headers: { Origin: 'http://evil.example' } })).status, 403,
    'a foreign Origin');
  assert.equal((await request(noise, '/api/view', { method: 'POST', headers: { 'X-Studio-Token': noise.token },
    body: 'x'.repeat(100000) })).status, 413, 'a body beyond the bound');
  assert.match((await api(noise, '/api/view', { size: 1e9 })).json.error, /size/);
  assert.equal((await request(noise, '/api/answer', { method: 'POST', headers: { 'X-Studio-Token': noise.token },
    body: '{"answer": ' })).status, 400);
  const saved = readFileSync(join(work, 'noise.txt'), 'utf8');
  await page.click('#edit');
  await dialog(page, page1).waitFor();
  const bad = await api(noise, '/api/set', { index: 5, value: 'many' });
  assert.equal(bad.status, 400);
  assert.match(bad.json.error, /Random Seed/);
  await dialog(page, page1).waitFor({ state: 'detached' });
  assert.match(await page.locator('#message').textContent(), /Random Seed.*takes a 32-bit integer/);
  assert.equal((await api(noise, '/api/settings.txt')).body.toString(), saved, 'a refused value drops the panel');

  // Ctrl-C with a page open: the module unwinds, the file stays as saved, nothing else is left.
  await page.click('#edit');
  await dialog(page, page1).waitFor();
  await stop(noise);
  assert.equal(readFileSync(join(work, 'noise.txt'), 'utf8'), saved);
  assert.deepEqual(readdirSync(work).filter((f) => f.startsWith('noise.txt')), ['noise.txt']);

  // ---- brick: a choice that opens further pages, a slider, a colour ----
  const brick = await startStudio(['--shader', 'JX_Brick2Shader', '--out', 'brick.txt']);
  await page.goto(brick.url);
  const brickInitial = await settledPreview(page, brick);
  const main = 'Brick Parameters';
  await page.click('#edit');
  await dialog(page, main).getByRole('radiogroup', { name: 'Number of brick types: ' }).getByRole('radio', { name: '3' }).check();
  await dialog(page, main).getByLabel('Color Randomization (0 for none): ', { exact: true }).fill('55');
  await dialog(page, main).getByLabel('Mortar Color:  picker', { exact: true }).fill('#c8320a');
  assert.equal(await dialog(page, main).getByLabel('Mortar Color:  green', { exact: true }).inputValue(), '50');
  await settledPreview(page, brick);
  await page.screenshot({ path: join(outDir, 'studio.png') });
  await answer(page, main, 'OK');
  await answer(page, 'Brick Chipping Parameters', 'OK');
  await dialog(page, 'Brick Type 2 Parameters').getByLabel('Alternate Color:  picker', { exact: true }).fill('#00ff40');
  await answer(page, 'Brick Type 2 Parameters', 'OK');
  await answer(page, 'Brick Type 3 Parameters', 'OK');
  const brickPreview = await settledPreview(page, brick);
  assert.notDeepEqual(brickPreview, brickInitial);
  await page.click('#save');
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('saved'));
  jxRun(['render', '--shader', 'JX_Brick2Shader', '--settings', 'brick.txt', '--size', '256', '--samples', '1',
    '--out', 'brick.png']);
  assert.deepEqual(brickPreview, readFileSync(join(work, 'brick.png')));
  writeFileSync(join(work, 'brick-script.json'), JSON.stringify({ pages: [
    { set: { 'Number of brick types: ': '3', 'Color Randomization (0 for none): ': 55, 'Mortar Color: ': [200, 50, 10] } },
    {},
    { set: { 'Alternate Color: ': [0, 255, 64] } }] }));
  jxRun(['edit', '--shader', 'JX_Brick2Shader', '--script', 'brick-script.json', '--out', 'brick-edit.txt']);
  assert.equal(readFileSync(join(work, 'brick.txt'), 'utf8'), readFileSync(join(work, 'brick-edit.txt'), 'utf8'));

  // ---- every shader from the list; rain's time slider drives new_time ----
  for (const name of listed) {
    await page.getByRole('radio', { name }).check();
    await page.waitForFunction((n) => window.studio.state.shader === n, name);
    await settledPreview(page, brick);
    // A change on the first page: its first number field one up, timed by the page.
    await page.click('#edit');
    const first = page.locator('.dialog .ctl:is([data-kind=NumControl], [data-kind=FloatControl]) input').first();
    await first.fill(String(Number(await first.inputValue()) + 1));
    const before = await page.evaluate(() => window.studio.timing.history.length);
    await first.dispatchEvent('change');
    await settledPreview(page, brick);
    await page.waitForFunction((n) => window.studio.timing.history.length > n, before);
    timings.push({ name, ...(await page.evaluate(() => window.studio.timing.history.at(-1))) });
    await page.locator('.dialog').getByRole('button', { name: 'Cancel' }).click();
    await page.locator('.dialog').waitFor({ state: 'detached' });
    if (name === 'JX_RainShader') {
      await page.locator('#time-controls').waitFor({ state: 'visible' });
      await page.locator('#time').fill('0.52');
      const moved = await settledPreview(page, brick);
      jxRun(['render', '--shader', name, '--time', '0.52', '--size', '256', '--samples', '1', '--out', 'rain.png']);
      assert.deepEqual(moved, readFileSync(join(work, 'rain.png')), 'the time slider is new_time');
      await page.locator('#time').fill('0');
    }
  }
  await stop(brick);
  assert.deepEqual(pageErrors, []);
  console.log('studio browser test: passed');
  console.log('shader              change to full 256x256 preview on screen (ms)   render (ms)');
  for (const t of timings) console.log(`${t.name.padEnd(20)}${t.ms.toFixed(1).padStart(12)}${t.render_ms.toFixed(1).padStart(34)}`);
} finally {
  await browser.close();
  rmSync(work, { recursive: true, force: true });
}
