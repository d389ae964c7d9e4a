// The login in front of the folder, run in Debian's Chromium against the real server started
// with a user name and a password.
// usage: node login.test.mjs /path/to/velmoraconsole
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { startServer, launchChromium } from './server.mjs';

const binary = process.argv[2];
const share = mkdtempSync(join(tmpdir(), 'velmora-login-share-'));
mkdirSync(join(share, 'inbox'));
writeFileSync(join(share, 'notes.txt'), 'only for alice');

const USER = 'alice';
const PASSWORD = 'pa55 wörd&=;';
// The password comes from the environment, as README advises; the user name is an argument.
const LOGIN = [{ VELMORA_PASSWORD: PASSWORD }, { args: [`user=${USER}`] }];

let browser;
before(async () => {
  browser = await launchChromium(chromium);
});
after(async () => {
  await browser?.close();
  rmSync(share, { recursive: true, force: true });
});

async function withBrowser(body) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  try {
    await body(context, page);
    assert.deepEqual(errors, [], 'the page scripts threw');
  } finally {
    await context.close();
  }
}

const pathOf = (page) => new URL(page.url()).pathname;
const isPost = (request) => request.method() === 'POST';
const errorLine = (page) => page.locator('.error-message');

// Fills the login form in view and sends it; returns the answer to the POST.
async function submitLogin(page, user, password) {
  await page.fill('input[name=user]', user);
  await page.fill('input[name=password]', password);
  const [answer] = await Promise.all([
    page.waitForResponse((response) => isPost(response.request())),
    page.click('button[type=submit]'),
  ]);
  return answer;
}

// From the login page in view to the folder page of "/".
async function logIn(page, url) {
  assert.equal(pathOf(page), '/Authorization');
  await Promise.all([page.waitForURL(`${url}/`), submitLogin(page, USER, PASSWORD)]);
}

async function upload(page, name, content) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#upload-btn')]);
  await chooser.setFiles([{ name, mimeType: 'text/plain', buffer: Buffer.from(content) }]);
}

test('the login stands before the folder: wrong logins are refused in red, the right one opens folder and files', async () => {
  const server = await startServer(binary, share, ...LOGIN);
  try {
    await withBrowser(async (context, page) => {
      const first = await page.goto(`${server.url}/`);
      assert.equal(pathOf(page), '/Authorization');
      assert.equal((await first.request().redirectedFrom().response()).status(), 307);
      assert.equal(await errorLine(page).count(), 0);

      // A wrong password, then the right password with a wrong name.
      for (const [user, password] of [[USER, 'wrong'], ['bob', PASSWORD]]) {
        const answer = await submitLogin(page, user, password);
        assert.equal(answer.headers()['set-cookie'], undefined, `${user} was given a session`);
        await errorLine(page).waitFor();
        assert.equal(pathOf(page), '/Authorization');
        assert.equal(await errorLine(page).textContent(), 'Wrong username or password, please try again.');
        assert.equal(await errorLine(page).evaluate((line) => getComputedStyle(line).color), 'rgb(255, 0, 0)');
      }
      assert.deepEqual(await context.cookies(), []);

      await logIn(page, server.url);
      assert.deepEqual(await page.$$eval('tbody a', (links) => links.map((a) => a.textContent).sort()),
        ['inbox', 'notes.txt']);
      // The folder picture is behind the login too: it loaded with the session.
      assert.deepEqual(await page.$$eval('tbody img', (imgs) => imgs.map((i) => i.complete && i.naturalWidth)), [20]);

      const [opened] = await Promise.all([context.waitForEvent('page'), page.click('text=notes.txt')]);
      await opened.waitForLoadState();
      assert.equal(new URL(opened.url()).pathname, '/notes.txt');
      assert.equal(await opened.textContent('body'), 'only for alice');

      const cookies = await context.cookies();
      assert.equal(cookies.length, 1);
      const [session] = cookies;
      assert.equal(session.name, 'FPWebSession');
      assert.match(session.value, /^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$/);
      assert.equal(session.httpOnly, true);
      assert.equal(session.sameSite, 'Lax');
      assert.equal(session.path, '/');
      const scriptCookies = await page.evaluate(() => document.cookie);
      assert.ok(!scriptCookies.includes('FPWebSession'), scriptCookies);
      assert.ok(!scriptCookies.includes(session.value), scriptCookies);
    });

    // Another browser, without the cookie, is still sent to the login for the same file.
    await withBrowser(async (context, page) => {
      await page.goto(`${server.url}/notes.txt`);
      assert.equal(pathOf(page), '/Authorization');
      assert.ok(!(await page.content()).includes('only for alice'));
    });
  } finally {
    await server.stop();
  }
});

test('an upload from a page left open while the server restarted asks for a new login and writes nothing', async () => {
  let server = await startServer(binary, share, ...LOGIN);
  try {
    await withBrowser(async (context, page) => {
      await page.goto(`${server.url}/inbox`);
      await logIn(page, server.url);
      await page.goto(`${server.url}/inbox`);
      assert.equal(pathOf(page), '/inbox');

      // Same port and folder: the open page talks to the new server, which knows no session.
      const { port } = server;
      await server.stop();
      server = null;
      server = await startServer(binary, share, LOGIN[0], { ...LOGIN[1], port });

      const [answer] = await Promise.all([
        page.waitForResponse((response) => isPost(response.request()) && response.status() !== 307),
        upload(page, 'late.txt', 'sent after the restart'),
      ]);
      // The page's upload is told why; it is never sent to the login page.
      assert.equal(answer.status(), 403);
      assert.equal(new URL(answer.url()).pathname, '/inbox');
      assert.equal(answer.request().redirectedFrom(), null);

      const entry = page.locator('.progress-bar-container .file-progress-container');
      const status = entry.locator('.upload-status');
      await status.waitFor();
      assert.equal(await status.textContent(), 'Failed: please log in again');
      assert.ok(await entry.evaluate((element) => element.classList.contains('failed')));
      assert.deepEqual(readdirSync(join(share, 'inbox')), []);
      assert.deepEqual(readdirSync(share).sort(), ['inbox', 'notes.txt']);

      // Logged in again, the same upload goes through: the refusal above was the session's.
      await page.goto(`${server.url}/inbox`);
      await logIn(page, server.url);
      await page.goto(`${server.url}/inbox`);
      const [saved] = await Promise.all([
        page.waitForResponse((response) => isPost(response.request())),
        upload(page, 'late.txt', 'sent after the new login'),
      ]);
      assert.equal(saved.status(), 201);
      assert.equal(new URL(saved.url()).pathname, '/inbox');
    });
  } finally {
    await server?.stop();
  }
  assert.deepEqual(readdirSync(join(share, 'inbox')), ['late.txt']);
  assert.equal(readFileSync(join(share, 'inbox', 'late.txt'), 'utf8'), 'sent after the new login');
});
