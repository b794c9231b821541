import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { DownloadFinished } from '../backend/programRecords'
import { downloadText, type DownloadDeps } from './download'

let handler: ((p: DownloadFinished) => void) | null = null
const clicked: { href: string; download: string; blob: Blob | undefined }[] = []
const blobs = new Map<string, Blob>()

function bytesOf(blob: Blob): Promise<Uint8Array> {
  return new Promise((resolve) => {
    const reader = new FileReader()
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer))
    reader.readAsArrayBuffer(blob)
  })
}

function programDeps(timeoutMs = 1000): DownloadDeps {
  return {
    inProgram: () => true,
    listen: (h) => ((handler = h), () => (handler = null)),
    timeoutMs,
  }
}

beforeEach(() => {
  let n = 0
  URL.createObjectURL = vi.fn((blob: Blob) => {
    const url = `blob:ventalora://app/${++n}`
    blobs.set(url, blob)
    return url
  })
  URL.revokeObjectURL = vi.fn()
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    clicked.push({ href: this.href, download: this.download, blob: blobs.get(this.href) })
  })
})
afterEach(() => {
  vi.restoreAllMocks()
  vi.useRealTimers()
  clicked.length = 0
  handler = null
})

describe('downloading text', () => {
  it('offers the bytes as they are under the name asked for, and answers with the name written', async () => {
    const done = downloadText('a,b\nä,"x"\n', 'ventalora-session-1.csv', 'text/csv', programDeps())
    expect(clicked).toEqual([{ href: 'blob:ventalora://app/1', download: 'ventalora-session-1.csv', blob: expect.any(Blob) }])
    expect(clicked[0].blob!.type).toBe('text/csv')
    expect(Array.from(await bytesOf(clicked[0].blob!))).toEqual(Array.from(new TextEncoder().encode('a,b\nä,"x"\n')))
    handler!({ url: 'blob:ventalora://app/other', fileName: 'other.csv', ok: true, error: null })
    handler!({ url: 'blob:ventalora://app/1', fileName: 'ventalora-session-1 (1).csv', ok: true, error: null })
    await expect(done).resolves.toBe('ventalora-session-1 (1).csv')
    expect(handler).toBeNull()
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:ventalora://app/1')
  })

  it('rejects with the reason the program gives', async () => {
    const done = downloadText('{}', 'x.json', 'application/json', programDeps())
    handler!({ url: 'blob:ventalora://app/1', fileName: 'x.json', ok: false, error: 'No space left on device' })
    await expect(done).rejects.toBe('No space left on device')
  })

  it('rejects when the program never answers', async () => {
    vi.useFakeTimers()
    const done = downloadText('{}', 'x.json', 'application/json', programDeps(5000))
    const seen = expect(done).rejects.toBe('The download did not finish')
    vi.advanceTimersByTime(5000)
    await seen
    expect(handler).toBeNull()
  })

  it('outside the program the browser saves it under the name asked for', async () => {
    const deps = { ...programDeps(), inProgram: () => false }
    await expect(downloadText('x', 'x.csv', 'text/csv', deps)).resolves.toBe('x.csv')
    expect(clicked).toHaveLength(1)
  })
})
