// Starts the real velmoraconsole over a temporary folder on a free port of 127.0.0.1, and
// Debian's Chromium to look at it.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, chownSync, rmSync, linkSync, copyFileSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function accepts(port) {
  return new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1');
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

export function launchChromium(chromium) {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

const idOf = (user, flag) => Number(execFileSync('id', [flag, user], { encoding: 'utf8' }).trim());

// user: run the server as this user (tests run as root, which may write anywhere).
// port: listen there instead of on a free port, so that a restarted server takes the place of
// the one before it. args: more arguments, such as user=NAME.
export async function startServer(binary, folder, env = {}, { user, port: fixedPort, args = [] } = {}) {
  const home = mkdtempSync(join(tmpdir(), 'velmora-browser-'));
  const runtime = join(home, 'runtime');
  mkdirSync(runtime);
  chmodSync(runtime, 0o700);
  // The records of unfinished resumable uploads stay with this run, not in the user's home.
  const state = join(home, 'state');
  mkdirSync(state);
  // The server keeps its log beside its binary: each run gets a binary of its own.
  const ownBinary = join(home, 'velmoraconsole');
  try { linkSync(binary, ownBinary); } catch { copyFileSync(binary, ownBinary); chmodSync(ownBinary, 0o755); }
  let command = [ownBinary];
  if (user) {
    const uid = idOf(user, '-u');
    const gid = idOf(user, '-g');
    // Its log and runtime folder must be its own to write.
    chownSync(home, uid, gid);
    chownSync(runtime, uid, gid);
    chownSync(state, uid, gid);
    command = ['/usr/bin/setpriv', `--reuid=${uid}`, `--regid=${gid}`, '--clear-groups', '--', ownBinary];
  }
  const port = fixedPort ?? await freePort();
  const child = spawn(command[0], [...command.slice(1), `path=${folder}`, `port=${port}`, ...args], {
    env: { ...process.env, LC_ALL: '', LC_MESSAGES: '', LANG: 'C.UTF-8', XDG_RUNTIME_DIR: runtime, XDG_STATE_HOME: state, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const deadline = Date.now() + 30000;
  while (!(await accepts(port))) {
    if (child.exitCode !== null || Date.now() > deadline) {
      throw new Error(`the server did not start:\n${output}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  return {
    url: `http://127.0.0.1:${port}`,
    port,
    async stop() {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await ended;
      rmSync(home, { recursive: true, force: true });
    },
  };
}
