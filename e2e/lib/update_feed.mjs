// A test update feed on 127.0.0.1: a minisign key pair made on the spot, a
// manifest and release files served by the test, and every request's headers.
import { createHash, generateKeyPairSync, sign } from 'node:crypto'
import { createServer } from 'node:http'

const b64 = (bytes) => Buffer.from(bytes).toString('base64')
const KEY_ID = Buffer.from('0123456789abcdef', 'hex')

export class UpdateFeed {
  constructor() {
    const { publicKey, privateKey } = generateKeyPairSync('ed25519')
    this.privateKey = privateKey
    const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url')
    const line = Buffer.concat([Buffer.from('Ed'), KEY_ID, raw])
    /** The base64 text of the public-key file, as the program takes it. */
    this.publicKey = b64(`untrusted comment: minisign public key\n${b64(line)}\n`)
    this.files = new Map()
    this.requests = []
  }

  /** The base64 text of a minisign signature file over `bytes` (prehashed form). */
  signature(bytes) {
    const hash = createHash('blake2b512').update(bytes).digest()
    const sig = sign(null, hash, this.privateKey)
    const trusted = 'timestamp:1765000000\tfile:ventalora'
    const global = sign(null, Buffer.concat([sig, Buffer.from(trusted)]), this.privateKey)
    const line = Buffer.concat([Buffer.from('ED'), KEY_ID, sig])
    return b64(`untrusted comment: signature from minisign secret key\n${b64(line)}\ntrusted comment: ${trusted}\n${b64(global)}\n`)
  }

  /** Serves a manifest offering `version`; its release file holds `served`, signed as `signed`. */
  offer({ version, notes = '', served = Buffer.alloc(0), signed = served, platform = 'linux-x86_64' }) {
    this.files.set('/release.bin', served)
    const manifest = {
      version,
      notes,
      pub_date: '2026-12-01T10:00:00Z',
      platforms: { [platform]: { url: this.url('/release.bin'), signature: this.signature(signed) } },
    }
    this.files.set('/update/alpha.json', Buffer.from(JSON.stringify(manifest)))
  }

  url(path) {
    return `http://127.0.0.1:${this.server.address().port}${path}`
  }

  start() {
    this.server = createServer((req, res) => {
      this.requests.push({ path: req.url, headers: req.headers })
      const body = this.files.get(req.url)
      if (!body) {
        res.writeHead(404).end('not found')
        return
      }
      res.writeHead(200, { 'Content-Length': body.length })
      // In pieces, so the download reports progress more than once.
      const piece = 64 * 1024
      for (let at = 0; at < body.length; at += piece) res.write(body.subarray(at, at + piece))
      res.end()
    })
    return new Promise((resolve) => this.server.listen(0, '127.0.0.1', () => resolve(this)))
  }

  stop() {
    return new Promise((resolve) => this.server.close(() => resolve()))
  }
}
