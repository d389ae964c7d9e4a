// tus-js-client, the protocol's own client, in Node against the real server: a file uploaded
// in chunks, and an upload cut off half-way resumed by a new client from its stored address,
// sending only what was missing.
// usage: node tus_client.test.mjs /path/to/velmoraconsole
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as tus from 'tus-js-client';
import { startServer } from './server.mjs';

const binary = process.argv[2];
const share = mkdtempSync(join(tmpdir(), 'velmora-tus-share-'));
const state = mkdtempSync(join(tmpdir(), 'velmora-tus-state-'));
const server = await startServer(binary, share, { XDG_STATE_HOME: state });
after(async () => {
  await server.stop();
  rmSync(share, { recursive: true, force: true });
  rmSync(state, { recursive: true, force: true });
});

const kChunk = 256 * 1024;

function options(folder, name, more = {}) {
  return {
    endpoint: `${server.url}/${folder}/`,
    chunkSize: kChunk,
    retryDelays: null,
    storeFingerprintForResuming: false,
    metadata: { filename: name },
    ...more,
  };
}

// Runs an upload to its end; resolves with the address it used.
function uploadWhole(content, opts) {
  return new Promise((resolve, reject) => {
    const upload = new tus.Upload(content, { ...opts, onError: reject, onSuccess: () => resolve(upload.url) });
    upload.start();
  });
}

test('a file goes up in chunks and arrives whole', async () => {
  mkdirSync(join(share, 'one'));
  const content = randomBytes(5 * kChunk + 123);
  const url = await uploadWhole(content, options('one', 'clip 中文.mp4', { uploadDataDuringCreation: true }));
  assert.match(url, /\/one\/\?upload=[0-9a-f]{32}$/);
  assert.deepEqual(readdirSync(join(share, 'one')), ['clip 中文.mp4']);
  assert.ok(readFileSync(join(share, 'one', 'clip 中文.mp4')).equals(content));
});

test('an upload cut off half-way goes on from its stored address, sending only the rest', async () => {
  mkdirSync(join(share, 'two'));
  const content = randomBytes(8 * kChunk);
  // Cut in the middle of the fifth chunk, as a network that drops would.
  const stored = await new Promise((resolve, reject) => {
    let cut = false;
    const upload = new tus.Upload(content, {
      ...options('two', 'cut.bin'),
      onError: reject,
      onSuccess: () => reject(new Error('the upload was to be cut off')),
      onProgress: (sentSoFar) => {
        if (!cut && sentSoFar >= 4.5 * kChunk) {
          cut = true;
          upload.abort(false).then(() => resolve(upload.url), reject);
        }
      },
    });
    upload.start();
  });
  assert.deepEqual(readdirSync(join(share, 'two')).filter((name) => !name.startsWith('.')), []);

  let sent = 0;
  let firstOffset = -1;
  await uploadWhole(content, {
    ...options('two', 'cut.bin'),
    uploadUrl: stored,
    onChunkComplete: (size, accepted) => {
      if (firstOffset < 0) firstOffset = accepted - size;
      sent += size;
    },
  });
  // What the server had safely written before the cut is not sent again.
  assert.ok(firstOffset >= 4 * kChunk, `went on at ${firstOffset}`);
  assert.equal(sent, content.length - firstOffset);
  assert.deepEqual(readdirSync(join(share, 'two')), ['cut.bin']);
  assert.ok(readFileSync(join(share, 'two', 'cut.bin')).equals(content));
});
