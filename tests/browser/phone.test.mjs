// The folder, search and login pages on phones, run in Debian's Chromium against the real
// server: control sizes, overlap and overflow are read from the laid-out page.
// usage: node phone.test.mjs /path/to/velmoraconsole
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { startServer, launchChromium } from './server.mjs';

const binary = process.argv[2];
const share = mkdtempSync(join(tmpdir(), 'velmora-phone-share-'));
const longName = `${'a-very-long-name-without-any-blank-'.repeat(5)}.mkv`;
const longFolder = 'folder-name-that-goes-on-and-on-'.repeat(4);
mkdirSync(join(share, 'Music', 'Live Sets'), { recursive: true });
mkdirSync(join(share, 'Music', longFolder), { recursive: true });
mkdirSync(join(share, `Music/${'深层文件夹名称'.repeat(6)}`), { recursive: true });
writeFileSync(join(share, 'Music', 'live.mp3'), 'live');
writeFileSync(join(share, 'Music', longName), 'long');
writeFileSync(join(share, 'Music', '中文.txt'), '中文');

const phone = (width, height) => ({
  viewport: { width, height }, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
  userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) '
    + 'Chrome/120.0 Mobile Safari/537.36',
});
const PROFILES = [
  { name: '390x844', ...phone(390, 844) },
  { name: '360x740', ...phone(360, 740) },
  { name: '320x640', ...phone(320, 640) },
];
const LANGUAGES = [
  { name: 'English', env: {} },
  { name: 'Chinese', env: { LANG: 'zh_CN.UTF-8' } },
];
const LOGIN = [{ VELMORA_PASSWORD: 'secret' }, { args: ['user=alice'] }];

let browser;
before(async () => {
  browser = await launchChromium(chromium);
});
after(async () => {
  await browser?.close();
  rmSync(share, { recursive: true, force: true });
});

async function withPhone(profile, env, serverOptions, body) {
  const server = await startServer(binary, share, env, serverOptions);
  const { name, ...contextOptions } = profile;
  const context = await browser.newContext(contextOptions);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  try {
    await body(page, server.url, context);
    assert.deepEqual(errors, [], `the page scripts threw (${name})`);
  } finally {
    await context.close();
    await server.stop();
  }
}

// Nothing is wider than the screen: the page cannot be scrolled sideways.
async function assertNoSidewaysScroll(page, what) {
  const { scrollWidth, clientWidth } = await page.evaluate(() => ({
    scrollWidth: document.documentElement.scrollWidth, clientWidth: document.documentElement.clientWidth,
  }));
  assert.ok(scrollWidth <= clientWidth, `${what}: ${scrollWidth} px wide on a ${clientWidth} px screen`);
}

const boxesOf = (page, selectors) => page.evaluate((all) => all.map((selector) => {
  const box = document.querySelector(selector).getBoundingClientRect();
  return { selector, left: box.left, right: box.right, top: box.top, bottom: box.bottom, height: box.height };
}), selectors);

// Every control at least 44 px high, inside the screen, and none over another.
function assertTouchable(boxes, screenWidth, what) {
  for (const box of boxes) {
    assert.ok(box.height >= 44, `${what}: ${box.selector} is ${box.height} px high`);
    assert.ok(box.left >= 0 && box.right <= screenWidth, `${what}: ${box.selector} leaves the screen`);
  }
  for (let i = 0; i < boxes.length; i++) {
    for (let j = i + 1; j < boxes.length; j++) {
      const [a, b] = [boxes[i], boxes[j]];
      const apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
      assert.ok(apart, `${what}: ${a.selector} overlaps ${b.selector}`);
    }
  }
}

// The text of each button lies on one line.
const linesOfButtons = (page) => page.$$eval('button', (buttons) => buttons.map((button) => {
  const range = document.createRange();
  range.selectNodeContents(button);
  return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
}));

const FOLDER_CONTROLS = ['.search-box input[type=text]', '.search-box input[type=submit]', '#upload-btn',
  '#folder-upload-btn'];

for (const profile of PROFILES) {
  for (const language of LANGUAGES) {
    test(`${profile.name}, ${language.name}: folder and search pages fit, controls are touch targets`, async () => {
      await withPhone(profile, language.env, {}, async (page, url) => {
        for (const address of ['/Music', `/Music/${longFolder}`, '/SEARCH/Music?q=a', `/SEARCH?q=${'x'.repeat(300)}`]) {
          await page.goto(`${url}${address}`);
          const what = `${profile.name} ${language.name} ${address.slice(0, 40)}`;
          await assertNoSidewaysScroll(page, what);
          // Folder pages link to the folder's zip; search pages have no such link.
          const search = address.startsWith('/SEARCH');
          assert.equal(await page.locator('.download-all a').count(), search ? 0 : 1, `${what}: the zip link`);
          const controls = search ? FOLDER_CONTROLS : [...FOLDER_CONTROLS, '.download-all a'];
          assertTouchable(await boxesOf(page, controls), profile.viewport.width, what);
          assert.deepEqual(await linesOfButtons(page), [1, 1], `${what}: a button label wraps`);
        }
      });
    });

    test(`${profile.name}, ${language.name}: the login page fits`, async () => {
      await withPhone(profile, { ...language.env, ...LOGIN[0] }, LOGIN[1], async (page, url) => {
        await page.goto(`${url}/Music`);
        assert.equal(new URL(page.url()).pathname, '/Authorization');
        const what = `${profile.name} ${language.name} login`;
        await assertNoSidewaysScroll(page, what);
        assertTouchable(await boxesOf(page, ['#user', '#password', 'button[type=submit]']),
          profile.viewport.width, what);
        const [card] = await boxesOf(page, ['#login-form']);
        assert.ok(card.left >= 0 && card.right <= profile.viewport.width, `${what}: the card leaves the screen`);
        assert.deepEqual(await linesOfButtons(page), [1], `${what}: the button label wraps`);
      });
    });
  }
}

test('a tap anywhere on a row opens it: a folder in place, a file in a new tab', async () => {
  await withPhone(PROFILES[0], {}, {}, async (page, url, context) => {
    await page.goto(`${url}/Music`);
    const row = (name) => page.locator('tbody tr', { hasText: name });
    // The size cell of a folder row is empty: the tap goes next to the name, not on it.
    const sizeCell = row('Live Sets').locator('td').last();
    assert.ok(await sizeCell.isVisible());
    await Promise.all([page.waitForURL(`${url}/Music/Live%20Sets`), sizeCell.tap()]);

    await page.goto(`${url}/Music`);
    const [opened] = await Promise.all([context.waitForEvent('page'), row('live.mp3').locator('td').last().tap()]);
    await opened.waitForLoadState();
    assert.equal(opened.url(), `${url}/Music/live.mp3`);
    assert.equal(new URL(page.url()).pathname, '/Music');

    // A tap on the name itself opens it once, as before.
    await page.goto(`${url}/Music`);
    const pagesBefore = context.pages().length;
    await Promise.all([page.waitForURL(`${url}/Music/Live%20Sets`), row('Live Sets').locator('a').tap()]);
    assert.equal(context.pages().length, pagesBefore);
  });
});

test('a search without matches has a row that opens nothing', async () => {
  await withPhone(PROFILES[0], {}, {}, async (page, url) => {
    await page.goto(`${url}/SEARCH/Music?q=nothing-like-this`);
    await page.locator('tbody tr td').first().tap();
    assert.equal(new URL(page.url()).pathname, '/SEARCH/Music');
  });
});

// The page's own background, as the browser paints it.
const background = (page, selector) => page.$eval(selector, (element) => getComputedStyle(element).backgroundColor);

test('folder, search and login pages have a dark scheme; the 404 page stays as it is', async () => {
  const cases = [
    { env: {}, options: {}, address: '/Music', parts: ['body', '.table thead tr'] },
    { env: {}, options: {}, address: '/SEARCH/Music?q=live', parts: ['body', '.table thead tr'] },
    { env: LOGIN[0], options: LOGIN[1], address: '/Authorization', parts: ['body', '#login-form', '#user'] },
  ];
  for (const { env, options, address, parts } of cases) {
    await withPhone(PROFILES[0], env, options, async (page, url) => {
      await page.goto(`${url}${address}`);
      const light = await Promise.all(parts.map((part) => background(page, part)));
      const lightText = await page.$eval('body', (body) => getComputedStyle(body).color);
      await page.emulateMedia({ colorScheme: 'dark' });
      const dark = await Promise.all(parts.map((part) => background(page, part)));
      const darkText = await page.$eval('body', (body) => getComputedStyle(body).color);
      parts.forEach((part, i) => assert.notEqual(dark[i], light[i], `${address}: ${part} stays light`));
      assert.notEqual(darkText, lightText, `${address}: the text stays dark`);
      // Dark means dark: the background is the darker of the two.
      const brightness = (color) => color.match(/\d+/g).slice(0, 3).reduce((sum, n) => sum + Number(n), 0);
      assert.ok(brightness(dark[0]) < 200, `${address}: ${dark[0]} is no dark background`);
    });
  }
  await withPhone(PROFILES[0], {}, {}, async (page, url) => {
    await page.emulateMedia({ colorScheme: 'dark' });
    const answer = await page.goto(`${url}/no such file`);
    assert.equal(answer.status(), 404);
    assert.equal(await page.locator('style').count(), 0);
  });
});

test('the upload overlay fits the screen and scrolls, each entry with 44 px close and cancel targets', async () => {
  await withPhone(PROFILES[0], {}, {}, async (page, url) => {
    await page.goto(`${url}/Music`);
    // The uploads are held at the browser: the entries stay while the overlay is looked at.
    await page.route('**/*', (route) => (route.request().method() === 'POST' ? undefined : route.fallback()));
    const files = Array.from({ length: 25 }, (_, i) => ({
      name: `holiday photo ${String(i + 1).padStart(2, '0')}.jpg`, mimeType: 'image/jpeg', buffer: Buffer.from(`${i}`),
    }));
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.tap('#upload-btn')]);
    await chooser.setFiles(files);
    const entries = page.locator('.progress-bar-container .file-progress-container');
    assert.equal(await entries.count(), 25);

    const overlay = await page.locator('.progress-bar-container').boundingBox();
    assert.ok(overlay.y >= 0 && overlay.y + overlay.height <= 844, `the overlay spans ${overlay.y}..${overlay.y + overlay.height}`);
    assert.ok(overlay.x >= 0 && overlay.x + overlay.width <= 390, `the overlay spans ${overlay.x}..${overlay.x + overlay.width}`);
    await assertNoSidewaysScroll(page, 'overlay');

    for (const index of [0, 24]) {
      const entry = entries.nth(index);
      await entry.scrollIntoViewIfNeeded();
      const box = await entry.boundingBox();
      assert.ok(box.y >= 0 && box.y + box.height <= 844, `entry ${index + 1} cannot be brought into view`);
      const close = entry.locator('.close-btn');
      const target = await close.boundingBox();
      assert.ok(target.width >= 44 && target.height >= 44, `close target ${target.width}x${target.height}`);
      const cancel = await entry.locator('.cancel-btn').boundingBox();
      assert.ok(cancel.width >= 44 && cancel.height >= 44, `cancel target ${cancel.width}x${cancel.height}`);
      const apart = cancel.y >= target.y + target.height || cancel.x + cancel.width <= target.x;
      assert.ok(apart, 'the cancel mark lies under the close mark');
    }
    // The close mark of the last entry closes that entry, not another.
    await entries.nth(24).locator('.close-btn').tap();
    assert.equal(await entries.count(), 24);
    assert.deepEqual((await entries.allTextContents()).filter((text) => text.includes('photo 25')), []);
    await entries.nth(0).locator('.close-btn').tap();
    assert.equal(await entries.count(), 23);
    assert.deepEqual((await entries.allTextContents()).filter((text) => text.includes('photo 01')), []);
  });
});
