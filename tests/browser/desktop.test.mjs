// On a desktop screen the folder and login pages look exactly as the pages kept in reference/,
// which are the bytes the server sent before the pages learnt narrow screens and a dark scheme,
// with the folder's zip link and its one desktop rule put in.
// Both are drawn by the same Chromium at 1280x800 and compared pixel for pixel.
// usage: node desktop.test.mjs /path/to/velmoraconsole
//        node desktop.test.mjs /path/to/velmoraconsole --capture   (rewrites reference/)
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, rmSync, utimesSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startServer, launchChromium } from './server.mjs';

const binary = process.argv[2];
const capture = process.argv.includes('--capture');
const referenceFolder = join(dirname(fileURLToPath(import.meta.url)), 'reference');

// Entries with fixed dates, shown in UTC, so that the captured rows stay true.
const share = mkdtempSync(join(tmpdir(), 'velmora-desktop-share-'));
const when = new Date('2024-05-01T12:34:56Z');
for (const folder of ['Music', 'Music/Live Sets', 'Music/空文件夹']) {
  mkdirSync(join(share, folder), { recursive: true });
}
for (const [name, size] of [['Music/live.mp3', 3 * 1024 * 1024 + 5], ['Music/中文 notes.txt', 1200],
  [`Music/${'long-name-without-blanks-'.repeat(6)}.bin`, 42]]) {
  writeFileSync(join(share, name), Buffer.alloc(size, 7));
}
for (const name of ['Music/Live Sets', 'Music/空文件夹', 'Music/live.mp3', 'Music/中文 notes.txt',
  `Music/${'long-name-without-blanks-'.repeat(6)}.bin`]) {
  utimesSync(join(share, name), when, when);
}

const LOGIN = { VELMORA_PASSWORD: 'secret' };
const pages = [
  { fixture: 'folder', path: '/Music', env: {}, options: {} },
  { fixture: 'login', path: '/Authorization', env: LOGIN, options: { args: ['user=alice'] } },
];
const languages = [{ suffix: 'en', env: { TZ: 'UTC' } }, { suffix: 'zh', env: { TZ: 'UTC', LANG: 'zh_CN.UTF-8' } }];

let browser;
before(async () => {
  browser = await launchChromium(chromium);
});
after(async () => {
  await browser?.close();
  rmSync(share, { recursive: true, force: true });
});

async function withServerPage(env, options, body) {
  const server = await startServer(binary, share, env, options);
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  try {
    await body(page, server.url);
  } finally {
    await context.close();
    await server.stop();
  }
}

for (const { fixture, path, env, options } of pages) {
  for (const language of languages) {
    const name = `${fixture}_${language.suffix}.html`;
    test(`${name}: the page at 1280x800 draws as before`, async () => {
      await withServerPage({ ...env, ...language.env }, options, async (page, url) => {
        const served = await (await page.goto(`${url}${path}`)).body();
        if (capture) {
          writeFileSync(join(referenceFolder, name), served);
          return;
        }
        const now = await page.screenshot();
        const styleOf = () => page.$eval('style', (style) => style.textContent);
        assert.match(await styleOf(), /prefers-color-scheme/);
        // The reference at the same address, so that its scripts and the folder picture
        // see what the new page sees.
        const reference = readFileSync(join(referenceFolder, name));
        await page.route(`${url}${path}`, (route) => route.fulfill({
          status: 200, contentType: 'text/html; charset=utf-8', body: reference,
        }));
        await page.goto(`${url}${path}`);
        const before = await page.screenshot();
        assert.doesNotMatch(await styleOf(), /prefers-color-scheme/, 'the reference was not the page drawn');
        assert.ok(now.equals(before), `${name} draws differently at 1280x800`);
        // The page really is a different one: the same bytes would prove nothing.
        assert.ok(!served.equals(reference), `${name}: the page is still the reference`);
      });
    });
  }
}
