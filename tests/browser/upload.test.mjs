// Uploads from the folder pages, run in Debian's Chromium against the real server; what
// arrives is checked on disk.
// usage: node upload.test.mjs /path/to/velmoraconsole
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, readdirSync, existsSync, chmodSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { startServer, launchChromium } from './server.mjs';

const binary = process.argv[2];
// Also served by a server running as nobody: everyone may read and pass through it.
const share = mkdtempSync(join(tmpdir(), 'velmora-upload-share-'));
chmodSync(share, 0o755);
// The files of the computer the browser runs on.
const local = mkdtempSync(join(tmpdir(), 'velmora-upload-local-'));

let browser;
before(async () => {
  browser = await launchChromium(chromium);
});
after(async () => {
  await browser?.close();
  rmSync(share, { recursive: true, force: true });
  rmSync(local, { recursive: true, force: true });
});

// Each test uploads into a folder of its own.
function shareFolder(...path) {
  const folder = join(share, ...path);
  mkdirSync(folder, { recursive: true });
  return folder;
}

async function withPage(serverOptions, body) {
  const server = await startServer(binary, share, {}, serverOptions);
  const context = await browser.newContext();
  const page = await context.newPage();
  const dialogs = [];
  const errors = [];
  page.on('dialog', async (dialog) => { dialogs.push(dialog.message()); await dialog.dismiss(); });
  page.on('pageerror', (error) => errors.push(error.message));
  try {
    await body(page, server.url, dialogs);
    assert.deepEqual(errors, [], 'the page scripts threw');
  } finally {
    await context.close();
    await server.stop();
  }
}

const file = (name, content) => ({ name, mimeType: 'application/octet-stream', buffer: Buffer.from(content) });

async function choose(page, button, files) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click(button)]);
  await chooser.setFiles(files);
  return chooser;
}

const overlay = (page) => page.locator('.progress-bar-container');
const entries = (page) => page.locator('.progress-bar-container .file-progress-container');
// Saved entries go on their own a few seconds after the answer.
async function overlayGone(page) {
  await overlay(page).waitFor({ state: 'attached' });
  await overlay(page).waitFor({ state: 'hidden', timeout: 30000 });
}
const isPost = (request) => request.method() === 'POST';

async function settled(promise, what) {
  let timer;
  const timeout = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(what)), 15000); });
  try { return await Promise.race([promise, timeout]); } finally { clearTimeout(timer); }
}

test('chosen files upload side by side into the folder in view, none overwrites', async () => {
  const folder = shareFolder('Up loads #1 中');
  writeFileSync(join(folder, 'notes été.txt'), 'already here');
  // Lines that look like a part boundary, and megabytes of every byte value.
  const notes = 'one\r\n------WebKitFormBoundary\r\n--\r\n\r\n--x--\r\n';
  const photo = randomBytes(3 * 1024 * 1024 + 17);

  await withPage({}, async (page, url) => {
    await page.goto(`${url}/Up%20loads%20%231%20%E4%B8%AD`);
    // Hold the requests at the browser until all three are out: they must not wait for each other.
    const held = [];
    let allHeld;
    const threeHeld = new Promise((resolve) => { allHeld = resolve; });
    await page.route('**/*', (route) => {
      if (!isPost(route.request())) return route.fallback();
      held.push(route);
      if (held.length === 3) allHeld();
    });

    // Two of the same name, arriving at once, and one already on disk.
    const chooser = await choose(page, '#upload-btn', [
      file('notes été.txt', notes), file('photo.raw', photo), file('notes été.txt', 'second'),
    ]);
    assert.ok(chooser.isMultiple());
    await settled(threeHeld, 'the three uploads were not sent at once');
    assert.equal(await overlay(page).count(), 1);
    const shown = await entries(page).allTextContents();
    assert.equal(shown.length, 3);
    assert.equal(shown.filter((text) => text.includes('notes été.txt')).length, 2);
    assert.equal(shown.filter((text) => text.includes('photo.raw')).length, 1);
    for (const route of held) await route.continue();
    await overlayGone(page);
    assert.equal(await entries(page).count(), 0);
  });

  assert.deepEqual(readdirSync(folder).sort(), ['notes été(1).txt', 'notes été(2).txt', 'notes été.txt', 'photo.raw']);
  assert.equal(readFileSync(join(folder, 'notes été.txt'), 'utf8'), 'already here');
  const numbered = ['notes été(1).txt', 'notes été(2).txt'].map((name) => readFileSync(join(folder, name), 'utf8'));
  assert.deepEqual(numbered.sort(), [notes, 'second'].sort());
  assert.ok(readFileSync(join(folder, 'photo.raw')).equals(photo));
});

test('a refused name fails alone: its entry stays marked while the saved ones go', async () => {
  const folder = shareFolder('mixed');
  await withPage({}, async (page, url) => {
    await page.goto(`${url}/mixed`);
    const answers = [];
    page.on('response', (response) => { if (isPost(response.request())) answers.push(response.status()); });
    await choose(page, '#upload-btn', [file('at 10:30.txt', 'refused'), file('kept.txt', 'kept')]);

    const failed = entries(page).filter({ hasText: 'at 10:30.txt' });
    await failed.locator('.upload-status').waitFor();
    // The saved entry has gone on its own by now, the refused one has not.
    await entries(page).filter({ hasText: 'kept.txt' }).waitFor({ state: 'detached', timeout: 30000 });
    assert.deepEqual(answers.sort(), [201, 400]);
    assert.equal(await entries(page).count(), 1);
    assert.ok(await failed.evaluate((entry) => entry.classList.contains('failed')));
    assert.equal(await failed.locator('.upload-status').textContent(), 'Failed: name refused');
    assert.ok(await overlay(page).isVisible());
  });
  assert.deepEqual(readdirSync(folder), ['kept.txt']);
});

test('an upload into a folder the server may not write is marked failed until closed', async () => {
  const folder = shareFolder('read only');
  chmodSync(folder, 0o555);
  await withPage({ user: 'nobody' }, async (page, url) => {
    // Page timers run on a clock of the test's own: "later" needs no waiting.
    await page.clock.install();
    await page.goto(`${url}/read%20only`);
    const [answer] = await Promise.all([
      page.waitForResponse((response) => isPost(response.request())),
      choose(page, '#upload-btn', [file('report.pdf', 'not written')]),
    ]);
    assert.equal(answer.status(), 500);

    const status = entries(page).locator('.upload-status');
    await status.waitFor();
    assert.equal(await status.textContent(), 'Failed: no permission to write here');
    assert.equal(await status.evaluate((element) => getComputedStyle(element).color), 'rgb(217, 83, 79)');
    assert.ok(await entries(page).evaluate((entry) => entry.classList.contains('failed')));

    // Far past the time a saved file's entry is removed.
    await page.clock.runFor(60000);
    assert.equal(await entries(page).count(), 1);
    assert.ok(await status.isVisible());

    await entries(page).locator('.close-btn').click();
    assert.equal(await entries(page).count(), 0);
    assert.ok(!(await overlay(page).isVisible()));
  });
  assert.deepEqual(readdirSync(folder), []);
});

test('an entry closed before its timed removal is left alone by it', async () => {
  const folder = shareFolder('closed early');
  await withPage({}, async (page, url) => {
    await page.clock.install();
    await page.goto(`${url}/closed%20early`);
    // Stopped clock: the entry cannot go on its own before it is closed.
    await page.clock.pauseAt(Date.now() + 60000);
    await Promise.all([
      page.waitForEvent('requestfinished', isPost),
      choose(page, '#upload-btn', [file('early.txt', 'early')]),
    ]);
    await entries(page).locator('.close-btn').click();
    assert.equal(await entries(page).count(), 0);
    assert.ok(!(await overlay(page).isVisible()));
    await page.clock.runFor(60000);
    assert.ok(!(await overlay(page).isVisible()));
  });
  assert.equal(readFileSync(join(folder, 'early.txt'), 'utf8'), 'early');
});

test('folder upload recreates the chosen tree below the folder in view, up to 1000 files at once', async () => {
  const tree = join(local, 'tree');
  mkdirSync(join(tree, 'sub', 'deep'), { recursive: true });
  const low = randomBytes(70000);
  writeFileSync(join(tree, 'top.txt'), 'top');
  writeFileSync(join(tree, 'sub', 'mid file.txt'), 'mid');
  writeFileSync(join(tree, 'sub', 'deep', 'low.bin'), low);
  for (let i = 0; i < 997; i++) writeFileSync(join(tree, `filler ${i}.txt`), `${i}`);
  writeFileSync(join(tree, 'one too many.txt'), '1001');
  const folder = shareFolder('albums');

  await withPage({}, async (page, url, dialogs) => {
    const posts = [];
    page.on('request', (request) => { if (isPost(request)) posts.push(new URL(request.url()).pathname); });
    await page.goto(`${url}/albums`);

    const alerted = page.waitForEvent('dialog');
    await choose(page, '#folder-upload-btn', tree);
    await alerted;
    assert.deepEqual(dialogs, ['Upload failed, too many files uploaded at once! ']);
    assert.equal(await overlay(page).count(), 0);

    // One file fewer is not too many. The posts counted after it show that the refused
    // choice sent nothing.
    rmSync(join(tree, 'one too many.txt'));
    await choose(page, '#folder-upload-btn', tree);
    assert.equal(await entries(page).count(), 1000);
    await overlayGone(page);
    assert.equal(posts.length, 1000);
    assert.ok(posts.every((path) => path === '/albums'));
  });

  assert.deepEqual(readdirSync(folder), ['tree']);
  assert.equal(readdirSync(join(folder, 'tree')).length, 997 + 2);
  assert.deepEqual(readdirSync(join(folder, 'tree', 'sub')).sort(), ['deep', 'mid file.txt']);
  assert.deepEqual(readdirSync(join(folder, 'tree', 'sub', 'deep')), ['low.bin']);
  assert.equal(readFileSync(join(folder, 'tree', 'top.txt'), 'utf8'), 'top');
  assert.equal(readFileSync(join(folder, 'tree', 'filler 996.txt'), 'utf8'), '996');
  assert.equal(readFileSync(join(folder, 'tree', 'sub', 'mid file.txt'), 'utf8'), 'mid');
  assert.ok(readFileSync(join(folder, 'tree', 'sub', 'deep', 'low.bin')).equals(low));
});

test('an upload from a search page goes into the searched folder', async () => {
  const folder = shareFolder('searched');
  writeFileSync(join(shareFolder('searched', 'inner'), 'needle.txt'), 'needle');
  await withPage({}, async (page, url) => {
    await page.goto(`${url}/SEARCH/searched?q=needle`);
    assert.equal(await page.textContent('tbody td'), 'needle.txt');
    await choose(page, '#upload-btn', [file('found later.txt', 'from the search page')]);
    await overlayGone(page);
  });
  assert.deepEqual(readdirSync(folder).sort(), ['found later.txt', 'inner']);
  assert.equal(readFileSync(join(folder, 'found later.txt'), 'utf8'), 'from the search page');
  assert.ok(!existsSync(join(share, 'SEARCH')));
});

test('the same files chosen again upload again; entries show percent, then Done, and the rows appear', async () => {
  const folder = shareFolder('again');
  await withPage({}, async (page, url) => {
    await page.goto(`${url}/again`);
    assert.equal(await page.locator('tbody tr').count(), 0);
    const chosen = [file('song.ogg', randomBytes(2 * 1024 * 1024)), file('cover.jpg', 'cover')];
    // The answers are held until the entries have been read.
    const held = [];
    await page.route('**/*', (route) => (isPost(route.request()) ? held.push(route) : route.fallback()));
    await choose(page, '#upload-btn', chosen);
    await page.waitForFunction(() => document.querySelectorAll('.upload-progress').length === 2);
    assert.deepEqual(await page.locator('.upload-progress').allTextContents(), ['0%', '0%']);
    for (const route of held) await route.continue();
    await page.unroute('**/*');
    // The larger file may still be on its way when the smaller one is done: wait for its own entry.
    await page.waitForFunction(() => [...document.querySelectorAll('.file-progress-container')].some(
      (entry) => entry.textContent.includes('song.ogg') && entry.querySelector('.upload-progress')?.textContent === 'Done'));
    // Both saved: the folder's rows are fetched anew, no reload.
    await page.locator('tbody tr', { hasText: 'song.ogg' }).waitFor();
    await page.locator('tbody tr', { hasText: 'cover.jpg' }).waitFor();
    assert.equal(await page.evaluate(() => performance.getEntriesByType('navigation').length), 1);
    await overlayGone(page);

    // The very same choice once more: the input forgot it, so it counts as a new one.
    await choose(page, '#upload-btn', chosen);
    await page.locator('tbody tr', { hasText: 'cover(1).jpg' }).waitFor();
    assert.equal(await page.locator('tbody tr').count(), 4);
  });
  assert.deepEqual(readdirSync(folder).sort(), ['cover(1).jpg', 'cover.jpg', 'song(1).ogg', 'song.ogg']);
});

test('a failed entry says why in the language of the page', async () => {
  const folder = shareFolder('blocked');
  writeFileSync(join(folder, 'photos'), 'a file where the folder would go');
  const tree = join(local, 'photos');
  mkdirSync(tree, { recursive: true });
  writeFileSync(join(tree, 'beach.jpg'), 'beach');
  for (const [env, expected] of [[{}, 'Failed: a file of that name blocks the folder'],
    [{ LANG: 'zh_CN.UTF-8' }, '失败：同名文件占用了目录的位置']]) {
    const server = await startServer(binary, share, env);
    const context = await browser.newContext();
    const page = await context.newPage();
    try {
      await page.goto(`${server.url}/blocked`);
      await choose(page, '#folder-upload-btn', tree);
      const status = entries(page).locator('.upload-status');
      await status.waitFor();
      assert.equal(await status.textContent(), expected);
      // Nothing saved: the rows stay as they were.
      assert.equal(await page.locator('tbody tr').count(), 1);
    } finally {
      await context.close();
      await server.stop();
    }
  }
  assert.deepEqual(readdirSync(folder), ['photos']);
});

test('the Chinese page shows 完成 once a file is saved', async () => {
  shareFolder('zh');
  const server = await startServer(binary, share, { LANG: 'zh_CN.UTF-8' });
  const context = await browser.newContext();
  const page = await context.newPage();
  try {
    await page.goto(`${server.url}/zh`);
    await choose(page, '#upload-btn', [file('文件.txt', '内容')]);
    await page.locator('.upload-progress', { hasText: '完成' }).waitFor();
  } finally {
    await context.close();
    await server.stop();
  }
});

test('from any search page the script posts to the searched folder, never to a search address', async () => {
  shareFolder('ES', 'x');
  shareFolder('a', 'b');
  const cases = [
    ['/SEARCH?q=nothing', '/', share],
    ['/SEARCH/a/b?q=nothing', '/a/b', join(share, 'a', 'b')],
    ['/SEARCHES/x?q=nothing', '/ES/x', join(share, 'ES', 'x')],
    ['/SEARCH/?q=nothing', '/', share],
  ];
  await withPage({}, async (page, url) => {
    for (const [address, target, folder] of cases) {
      await page.goto(`${url}${address}`);
      const name = `from ${address.replace(/[/?=]/g, '_')}.txt`;
      const [request] = await Promise.all([
        page.waitForEvent('requestfinished', isPost),
        choose(page, '#upload-btn', [file(name, address)]),
      ]);
      assert.equal(new URL(request.url()).pathname, target, address);
      assert.equal(readFileSync(join(folder, name), 'utf8'), address);
    }
  });
  assert.ok(!existsSync(join(share, 'SEARCH')));
});
