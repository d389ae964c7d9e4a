// The scripts of the folder pages, run in Debian's Chromium against the real server.
// usage: node page_scripts.test.mjs /path/to/velmoraconsole
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { startServer, launchChromium } from './server.mjs';

const binary = process.argv[2];
const share = mkdtempSync(join(tmpdir(), 'velmora-share-'));
mkdirSync(join(share, 'Music', 'Live Sets'), { recursive: true });
mkdirSync(join(share, 'Music', 'SEARCH', 'inner'), { recursive: true });
writeFileSync(join(share, 'Music', 'Live Sets', 'set 1.txt'), 'set one');
writeFileSync(join(share, 'Music', 'Live Sets', 'Live at Home.ogg'), 'at home');
writeFileSync(join(share, 'Music', 'live.mp3'), 'live');
// Matches the searches below too, but lies outside the searched folder.
writeFileSync(join(share, 'home LIVE.txt'), 'elsewhere');
writeFileSync(join(share, '<img src=x onerror=alert(1)>.txt'), 'hostile');
writeFileSync(join(share, 'a#b%c&d.txt'), 'odd');
writeFileSync(join(share, '中文.txt'), 'chinese');

let browser;
before(async () => {
  browser = await launchChromium(chromium);
});
after(async () => {
  await browser?.close();
  rmSync(share, { recursive: true, force: true });
});

async function withPage(env, body) {
  const server = await startServer(binary, share, env);
  const context = await browser.newContext();
  const page = await context.newPage();
  const dialogs = [];
  page.on('dialog', async (dialog) => { dialogs.push(dialog.message()); await dialog.dismiss(); });
  try {
    await body(page, server.url, dialogs);
  } finally {
    await context.close();
    await server.stop();
  }
}

const formTarget = async (page) => new URL(await page.$eval('form', (f) => f.action)).pathname;

const pathBar = (page) => page.$$eval('#links a', (links) =>
  links.map((a) => ({ text: a.textContent, href: a.getAttribute('href') })));

test('path bar and search scope follow the address', async () => {
  await withPage({}, async (page, url) => {
    await page.goto(`${url}/Music/Live%20Sets`);
    assert.deepEqual(await pathBar(page), [
      { text: 'Root', href: '/' },
      { text: 'Music', href: '/Music' },
      { text: 'Live Sets', href: '/Music/Live%20Sets' },
    ]);
    assert.equal(await page.textContent('#links'), 'Root / Music / Live Sets');
    assert.equal(await formTarget(page), '/SEARCH/Music/Live%20Sets');

    await page.goto(`${url}/`);
    assert.deepEqual(await pathBar(page), [{ text: 'Root', href: '/' }, { text: '', href: '/' }]);
    assert.equal(await formTarget(page), '/SEARCH/');

    // A folder named SEARCH is left out of the bar and of the later links.
    await page.goto(`${url}/Music/SEARCH/inner`);
    assert.deepEqual(await pathBar(page), [
      { text: 'Root', href: '/' },
      { text: 'Music', href: '/Music' },
      { text: 'inner', href: '/Music/inner' },
    ]);
  });
});

test('a search page keeps its folder: the bar, the next search and its results', async () => {
  await withPage({}, async (page, url) => {
    const found = () => page.$$eval('tbody td:first-child', (cells) => cells.map((td) => td.textContent).sort());

    await page.goto(`${url}/SEARCH/Music?q=live`);
    assert.deepEqual(await pathBar(page), [{ text: 'Root', href: '/' }, { text: 'Music', href: '/Music' }]);
    assert.equal(await page.textContent('#links'), 'Root / Music');
    assert.equal(await formTarget(page), '/SEARCH/Music');
    assert.deepEqual(await found(page), ['Live at Home.ogg', 'live.mp3']);

    // Every word must be in the name, in any case, in any order.
    await page.fill('input[name=q]', 'HOME live');
    await Promise.all([page.waitForURL('**/SEARCH/Music?q=HOME+live'), page.press('input[name=q]', 'Enter')]);
    assert.deepEqual(await found(page), ['Live at Home.ogg']);
    assert.equal(await page.textContent('#links'), 'Root / Music');
    const href = await page.getAttribute('tbody a', 'href');
    assert.equal(await (await page.request.get(`${url}${href}`)).text(), 'at home');

    await page.fill('input[name=q]', 'home studio');
    await Promise.all([page.waitForURL('**/SEARCH/Music?q=home+studio'), page.click('input[type=submit]')]);
    assert.deepEqual(await found(page), ['No matching file found.']);
  });
});

test('hostile names are shown as text and their links open the files', async () => {
  await withPage({}, async (page, url, dialogs) => {
    await page.goto(`${url}/`);
    const names = await page.$$eval('tbody a', (links) => links.map((a) => a.textContent));
    assert.ok(names.includes('<img src=x onerror=alert(1)>.txt'));
    assert.ok(names.includes('a#b%c&d.txt'));
    assert.equal(await page.$$eval('tbody img', (imgs) => imgs.filter((i) => !i.src.endsWith('/images/folder.png')).length), 0);
    assert.deepEqual(dialogs, []);
    const hrefs = await page.$$eval('tbody a', (links) => links.map((a) => a.href));
    for (const href of hrefs) {
      const response = await page.request.get(href);
      assert.equal(response.status(), 200, href);
    }
    const [opened] = await Promise.all([page.waitForEvent('popup'), page.click('text=a#b%c&d.txt')]);
    await opened.waitForLoadState();
    assert.equal(await opened.textContent('body'), 'odd');
  });
});

test('the folder picture shows in front of folder rows', async () => {
  await withPage({}, async (page, url) => {
    await page.goto(`${url}/`);
    const widths = await page.$$eval('tbody img', (imgs) => imgs.map((i) => i.complete && i.naturalWidth));
    assert.deepEqual(widths, [20]);
  });
});

test('Chinese texts on a zh_CN system', async () => {
  await withPage({ LANG: 'zh_CN.UTF-8' }, async (page, url) => {
    await page.goto(`${url}/Music`);
    assert.equal(await page.title(), '文件列表');
    assert.equal(await page.getAttribute('input[type=submit]', 'value'), '搜索');
    assert.equal(await page.textContent('#upload-btn'), '上传');
    assert.equal((await pathBar(page))[0].text, '根目录');
  });
});

test('the zip link of a folder page downloads that folder, named after it', async () => {
  await withPage({}, async (page, url) => {
    for (const [address, name] of [['/Music/Live%20Sets', 'Live Sets.zip'], ['/Music/Live%20Sets/', 'Live Sets.zip'],
      ['/', `${share.split('/').pop()}.zip`]]) {
      await page.goto(`${url}${address}`);
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('.download-all a')]);
      assert.equal(download.suggestedFilename(), name, address);
      assert.equal(download.url(), `${url}${address}?zip`);
      assert.equal(await download.failure(), null, address);
    }
  });
});
