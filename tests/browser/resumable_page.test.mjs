// The page's resumable uploads on a phone, in Debian's Chromium against the real server: the
// network cut mid-upload, a reload half-way with the same file picked again, and cancel. What
// arrives is checked on disk; the bytes sent are counted at a small proxy in front of the server.
// usage: node resumable_page.test.mjs /path/to/velmoraconsole
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { createServer, request as httpRequest } from 'node:http';
import { mkdtempSync, mkdirSync, openSync, writeSync, closeSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { startServer, launchChromium } from './server.mjs';

const binary = process.argv[2];
const share = mkdtempSync(join(tmpdir(), 'velmora-resume-share-'));
// The files of the phone the browser runs on.
const local = mkdtempSync(join(tmpdir(), 'velmora-resume-local-'));
const MiB = 1024 * 1024;
const kChunk = 8 * MiB;

const PHONE = {
  viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
  userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) '
    + 'Chrome/120.0 Mobile Safari/537.36',
};

let browser;
before(async () => {
  browser = await launchChromium(chromium);
});
after(async () => {
  await browser?.close();
  rmSync(share, { recursive: true, force: true });
  rmSync(local, { recursive: true, force: true });
});

// A file of random bytes on the phone; returns its path and the hash of its content.
function localFile(name, size) {
  const path = join(local, name);
  const hash = createHash('sha256');
  const fd = openSync(path, 'w');
  for (let left = size; left > 0;) {
    const block = randomBytes(Math.min(left, 4 * MiB));
    writeSync(fd, block);
    hash.update(block);
    left -= block.length;
  }
  closeSync(fd);
  return { path, hash: hash.digest('hex') };
}

const hashOf = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');

// Forwards to the server unchanged (Host included, so that the page's origin stays its own)
// and counts the body bytes of each request, in the order the requests began. A request the
// browser drops is dropped towards the server too.
async function startProxy(target) {
  const requests = [];
  const { port } = new URL(target);
  const proxy = createServer((incoming, outgoing) => {
    const counted = { method: incoming.method, bytes: 0 };
    requests.push(counted);
    const upstream = httpRequest({ host: '127.0.0.1', port, method: incoming.method, path: incoming.url,
      headers: incoming.headers }, (answer) => {
      outgoing.writeHead(answer.statusCode, answer.headers);
      answer.pipe(outgoing);
    });
    upstream.on('error', () => outgoing.destroy());
    incoming.on('data', (data) => { counted.bytes += data.length; });
    incoming.on('close', () => { if (!incoming.complete) upstream.destroy(); });
    incoming.pipe(upstream);
  });
  await new Promise((resolve) => proxy.listen(0, '127.0.0.1', resolve));
  const sum = (list) => list.reduce((total, counted) => total + counted.bytes, 0);
  return {
    url: `http://127.0.0.1:${proxy.address().port}`,
    // The requests begun so far, to count later ones apart: bytes of an earlier request can
    // still arrive after the browser dropped it.
    mark: () => requests.length,
    bytes: (since = 0) => sum(requests.slice(since)),
    bytesOf: (method) => sum(requests.filter((counted) => counted.method === method)),
    close: () => new Promise((resolve) => { proxy.closeAllConnections(); proxy.close(resolve); }),
  };
}

// Every text an upload entry shows, in order, kept across the page's life.
function recordEntryTexts() {
  window.shownTexts = [];
  const note = () => {
    for (const element of document.querySelectorAll('.upload-progress, .upload-status')) {
      const text = element.textContent;
      if (window.shownTexts[window.shownTexts.length - 1] !== text) window.shownTexts.push(text);
    }
  };
  new MutationObserver(note).observe(document, { subtree: true, childList: true, characterData: true });
}

async function withPhone(env, body) {
  const server = await startServer(binary, share, env);
  const proxy = await startProxy(server.url);
  const context = await browser.newContext(PHONE);
  await context.addInitScript(recordEntryTexts);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  try {
    await body(page, proxy, context);
    assert.deepEqual(errors, [], 'the page scripts threw');
  } finally {
    await context.close();
    await proxy.close();
    await server.stop();
  }
}

async function choose(page, files) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.tap('#upload-btn')]);
  await chooser.setFiles(files);
}

const entries = (page) => page.locator('.progress-bar-container .file-progress-container');
// Runs of percents as "3%..41%", the other texts as they are.
function summary(texts) {
  const parts = [];
  for (const text of texts) {
    const last = parts[parts.length - 1];
    if (/^\d+%$/.test(text) && last && /^\d+%(\.\.\d+%)?$/.test(last)) {
      parts[parts.length - 1] = `${last.split('..')[0]}..${text}`;
    } else {
      parts.push(text);
    }
  }
  return parts.join(' → ');
}
const saved = (page, language) => page.locator('.upload-progress', { hasText: language.done }).waitFor({ timeout: 240000 });
const shown = (page) => page.evaluate(() => window.shownTexts);
const storedUploads = (page) => page.evaluate(() => Object.keys(localStorage).filter((key) => key.startsWith('velmora-upload')));
const isTus = (method) => (request) => request.method() === method && request.headers()['tus-resumable'] === '1.0.0';
// Resolves once the server has taken this many bytes of the file in the folder.
const acceptedAtLeast = (page, bytes) => page.waitForResponse((response) => isTus('PATCH')(response.request())
  && Number(response.headers()['upload-offset']) >= bytes, { timeout: 120000 });

const LANGUAGES = [
  { name: 'English', env: {}, waiting: 'Waiting for the network…', done: 'Done', resuming: (p) => `Resuming at ${p} %` },
  { name: 'Chinese', env: { LANG: 'zh_CN.UTF-8' }, waiting: '等待网络…', done: '完成', resuming: (p) => `从 ${p}% 继续` },
];

for (const language of LANGUAGES) {
  test(`${language.name}: 200 MB with the network cut for 10 s waits, goes on and ends exact`, async (t) => {
    const folder = join(share, `cut ${language.name}`);
    mkdirSync(folder);
    const video = localFile(`video ${language.name}.mp4`, 200 * MiB);
    await withPhone(language.env, async (page, proxy, context) => {
      await page.goto(`${proxy.url}/cut%20${language.name}`);
      await choose(page, [video.path]);
      await acceptedAtLeast(page, 3 * kChunk);

      await context.setOffline(true);
      await page.locator('.upload-progress', { hasText: language.waiting }).waitFor({ timeout: 60000 });
      await new Promise((resolve) => setTimeout(resolve, 10000));
      await context.setOffline(false);

      await saved(page, language);
      const texts = await shown(page);
      assert.ok(texts.includes(language.waiting), texts.join(' | '));
      t.diagnostic(`the entry showed: ${summary(texts)}`);
      // Went on: one creation, and at most the chunk in flight sent twice.
      assert.equal(proxy.bytesOf('POST'), kChunk);
      assert.ok(proxy.bytes() <= 200 * MiB + kChunk, `${proxy.bytes()} bytes sent`);
      assert.deepEqual(await storedUploads(page), []);
    });
    assert.deepEqual(readdirSync(folder), [`video ${language.name}.mp4`]);
    assert.equal(hashOf(join(folder, `video ${language.name}.mp4`)), video.hash);
  });
}

for (const language of LANGUAGES) {
  test(`${language.name}: a reload half-way and the same file picked again sends only the rest`, async (t) => {
    const folder = join(share, `reload ${language.name}`);
    mkdirSync(folder);
    const size = 5 * kChunk + 12345;
    const film = localFile(`film été ${language.name}.mkv`, size);
    await withPhone(language.env, async (page, proxy) => {
      await page.goto(`${proxy.url}/reload%20${language.name}`);
      await choose(page, [film.path]);
      await acceptedAtLeast(page, 2 * kChunk);
      await page.reload();
      assert.equal(await storedUploads(page).then((keys) => keys.length), 1);
      const mark = proxy.mark();

      const [head] = await Promise.all([
        page.waitForResponse((response) => isTus('HEAD')(response.request())),
        choose(page, [film.path]),
      ]);
      assert.equal(head.status(), 200);
      const offset = Number(head.headers()['upload-offset']);
      assert.ok(offset >= 2 * kChunk && offset < size, `the server holds ${offset} bytes`);
      await saved(page, language);
      const percent = Math.floor((offset / size) * 100);
      const texts = await shown(page);
      assert.ok(texts.includes(language.resuming(percent)), texts.join(' | '));
      t.diagnostic(`after the reload the entry showed: ${summary(texts)}`);
      // Only the rest after the reload, with no new creation.
      assert.equal(proxy.bytes(mark), size - offset);
      assert.equal(proxy.bytesOf('POST'), kChunk);
      assert.deepEqual(await storedUploads(page), []);
    });
    assert.deepEqual(readdirSync(folder), [`film été ${language.name}.mkv`]);
    assert.equal(hashOf(join(folder, `film été ${language.name}.mkv`)), film.hash);
  });
}

test('cancel ends the upload: the partial data is removed and the entry goes', async () => {
  const folder = join(share, 'cancel');
  mkdirSync(folder);
  const big = localFile('big.bin', 6 * kChunk);
  await withPhone({}, async (page, proxy) => {
    await page.goto(`${proxy.url}/cancel`);
    await choose(page, [big.path]);
    await acceptedAtLeast(page, 2 * kChunk);
    assert.equal(readdirSync(folder).length, 1, 'the partial data is in the folder');
    const cancel = entries(page).locator('.cancel-btn');
    const target = await cancel.boundingBox();
    assert.ok(target.width >= 44 && target.height >= 44, `cancel target ${target.width}x${target.height}`);
    const [ended] = await Promise.all([
      page.waitForResponse((response) => isTus('DELETE')(response.request())),
      cancel.tap(),
    ]);
    assert.equal(ended.status(), 204);
    assert.equal(await entries(page).count(), 0);
    assert.deepEqual(await storedUploads(page), []);
  });
  assert.deepEqual(readdirSync(folder), []);
});
