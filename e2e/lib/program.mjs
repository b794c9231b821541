// Starts the built program in a fresh data folder with the engine's DevTools
// port open, and drives its page over the DevTools protocol.
import { execFile, spawn } from 'node:child_process'
import { existsSync, mkdtempSync, mkdirSync, readFileSync, readdirSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { createServer } from 'node:net'
import CDP from 'chrome-remote-interface'

/** A port that is free on the loopback address right now. */
function freePort() {
  return new Promise((res, rej) => {
    const server = createServer()
    server.on('error', rej)
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => res(port))
    })
  })
}

export const outputDir = resolve(import.meta.dirname, '..', '..', 'test-output', 'e2e')

/**
 * The fake-devices test program: VENTALORA_FAKE_BIN, else ventalora-fake-devices
 * beside VENTALORA_BIN (e2e/run.sh sets both).
 */
export function fakeDevicesBin() {
  if (process.env.VENTALORA_FAKE_BIN) return process.env.VENTALORA_FAKE_BIN
  const bin = process.env.VENTALORA_BIN ?? resolve(import.meta.dirname, '..', '..', 'build', 'ventalora')
  return join(dirname(bin), 'ventalora-fake-devices')
}

/** Whether the fake-devices program is built; tests that need it skip otherwise. */
export const fakeDevicesBuilt = existsSync(fakeDevicesBin())

export class Program {
  /**
   * The fake-devices program with these scripted devices (scenario lists, see
   * tests/fake_devices/README.md), e.g. `Program.withFakeDevices({ ble: 'kvx1,strap' })`.
   * Other options as for the constructor.
   */
  static withFakeDevices({ ble = '', ant = '', env = {}, ...options } = {}) {
    return new Program({
      ...options,
      bin: fakeDevicesBin(),
      env: { VENTALORA_FAKE_BLE: ble, VENTALORA_FAKE_ANT: ant, ...env },
    })
  }


  /** `bin`: the program file to start (the built one by default); `env`: more environment. */
  constructor({ home, bin, env } = {}) {
    this.home = home ?? mkdtempSync(join(tmpdir(), 'ventalora-e2e-'))
    this.bin = bin ?? process.env.VENTALORA_BIN
    this.extraEnv = env ?? {}
    this.dataDir = join(this.home, 'data')
    this.log = ''
    this.exited = null
  }

  /** The folder that holds ventalora.db. */
  get appDataDir() {
    return join(this.dataDir, 'org.ventalora.app')
  }

  async start() {
    try {
      return await this.#start()
    } catch (err) {
      if (this.child && !this.exited) {
        this.child.kill('SIGKILL')
        await this.exitPromise
      }
      throw err
    }
  }

  async #start() {
    mkdirSync(this.dataDir, { recursive: true })
    const wanted = await freePort()
    const env = {
      ...process.env,
      HOME: this.home,
      XDG_DATA_HOME: this.dataDir,
      XDG_CONFIG_HOME: join(this.home, 'config'),
      XDG_CACHE_HOME: join(this.home, 'cache'),
      XDG_RUNTIME_DIR: this.home,
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${wanted}`,
      ...this.extraEnv,
    }
    this.child = spawn(this.bin, [], { env, stdio: ['ignore', 'pipe', 'pipe'] })
    this.exitPromise = new Promise((res) => {
      this.child.on('exit', (code, signal) => {
        this.exited = { code, signal }
        res(this.exited)
      })
    })
    const port = await new Promise((res, rej) => {
      const timer = setTimeout(() => rej(new Error(`no DevTools port; log:\n${this.log}`)), 60000)
      const onData = (chunk) => {
        this.log += chunk.toString()
        const m = this.log.match(/DevTools listening on ws:\/\/127\.0\.0\.1:(\d+)\//)
        if (m) {
          clearTimeout(timer)
          res(Number(m[1]))
        }
      }
      this.child.stderr.on('data', onData)
      this.child.stdout.on('data', onData)
      this.exitPromise.then(() => {
        clearTimeout(timer)
        rej(new Error(`program exited early: ${JSON.stringify(this.exited)}\n${this.log}`))
      })
    })
    this.port = port
    await this.#connect()
    return this
  }

  async #connect() {
    const target = await this.#waitFor(async () => {
      const targets = await CDP.List({ host: '127.0.0.1', port: this.port })
      return targets.find((t) => t.type === 'page' && t.url.startsWith('ventalora://'))
    }, 'the page')
    this.cdp = await CDP({ host: '127.0.0.1', port: this.port, target })
    await this.cdp.Runtime.enable()
    // The page target exists before its scripts have run: wait until the
    // bridge is installed, so the first call of a test finds it.
    await this.waitForPage(`document.readyState === 'complete' && typeof window.ventalora?.invoke === 'function'`, 'the bridge')
  }

  /**
   * Attaches to a program that is not this test's child (the one an update's
   * restart started): its DevTools port and process id. stop() ends it by
   * that id; it counts as ended once its process is gone.
   */
  async attach(port, pid) {
    this.port = port
    this.child = { pid, kill: (signal) => { try { process.kill(pid, signal) } catch {} } }
    this.exitPromise = (async () => {
      while (existsSync(`/proc/${pid}`)) await new Promise((r) => setTimeout(r, 100))
      this.exited = { code: null, signal: null }
      return this.exited
    })()
    await this.#connect()
    return this
  }

  /** Drops the DevTools session and attaches to the page again once its bridge is back. */
  async reconnect() {
    await this.cdp?.close().catch(() => {})
    await this.#connect()
  }

  /**
   * The process ids of the engine's renderer processes started under the
   * program: processes whose command line names them renderers, or that the
   * engine's zygote forked (those keep the zygote's command line).
   */
  rendererPids() {
    const processes = new Map()
    for (const entry of readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue
      try {
        // The fields after the command name, which may hold spaces and parentheses.
        const stat = readFileSync(`/proc/${entry}/stat`, 'utf8')
        const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
        const args = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')
        processes.set(Number(entry), { ppid, args })
      } catch {}
    }
    const underProgram = (pid) => {
      for (let p = processes.get(pid)?.ppid; p !== undefined && p > 1; p = processes.get(p)?.ppid) {
        if (p === this.child.pid) return true
      }
      return false
    }
    const isZygote = (pid) => processes.get(pid)?.args.includes('--type=zygote') ?? false
    return [...processes]
      .filter(([pid, { ppid, args }]) => underProgram(pid) && (args.includes('--type=renderer') || isZygote(ppid)))
      .map(([pid]) => pid)
  }

  /** Evaluates an expression in the page; promises are awaited. */
  async evaluate(expression, timeoutMs = 120000) {
    // An evaluation sent while the page is being replaced (a reload) can stay
    // unanswered; it fails after `timeoutMs` instead of holding up the run.
    let timer
    const timeout = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`no answer within ${timeoutMs} ms to: ${expression.slice(0, 200)}`)), timeoutMs)
    })
    const evaluation = this.cdp.Runtime.evaluate({ expression, awaitPromise: true, returnByValue: true })
    let answer
    try {
      answer = await Promise.race([evaluation, timeout])
    } finally {
      clearTimeout(timer)
    }
    const { result, exceptionDetails } = answer
    if (exceptionDetails) {
      const text = exceptionDetails.exception?.value ?? exceptionDetails.exception?.description ?? exceptionDetails.text
      throw new Error(String(text))
    }
    return result.value
  }

  /** Calls a command through the page's bridge: {ok, value} or {ok:false, error}. */
  async invoke(name, args = {}) {
    return this.evaluate(
      `window.ventalora.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)})` +
        `.then(v => ({ ok: true, value: v }), e => ({ ok: false, error: String(e) }))`,
    )
  }

  async waitForPage(expression, what = expression) {
    // Each look is short; one that is not answered is simply tried again.
    return this.#waitFor(async () => (await this.evaluate(expression, 5000)) || null, what)
  }

  /** Closes the window the way a window manager's close button does. */
  async closeWindow() {
    await this.cdp?.close().catch(() => {})
    const script = resolve(import.meta.dirname, 'close_window.py')
    await new Promise((res, rej) =>
      execFile('python3', [script, 'Ventalora'], (err) => (err ? rej(new Error(`no window to close: ${err.message}`)) : res())),
    )
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 30000)
    const exit = await this.exitPromise
    clearTimeout(timer)
    return exit
  }

  /** Ends the program with a signal (SIGTERM, SIGINT and SIGHUP close the window). */
  async stop(signal = 'SIGTERM') {
    await this.cdp?.close().catch(() => {})
    if (!this.exited) this.child.kill(signal)
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 30000)
    const exit = await this.exitPromise
    clearTimeout(timer)
    return exit
  }

  async #waitFor(probe, what, timeoutMs = 30000) {
    const end = Date.now() + timeoutMs
    let lastError
    while (Date.now() < end) {
      if (this.exited) throw new Error(`program exited early: ${JSON.stringify(this.exited)}\n${this.log}`)
      try {
        const value = await probe()
        if (value) return value
      } catch (err) {
        lastError = err
      }
      await new Promise((r) => setTimeout(r, 200))
    }
    throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}\n${this.log}`)
  }
}
