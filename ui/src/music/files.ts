// The program's own files (the music manifest and clips) are read with
// XMLHttpRequest: the engine of the window refuses fetch() on its scheme.
export function requestFile(url: string, responseType: 'json' | 'arraybuffer'): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest()
    xhr.open('GET', url)
    xhr.responseType = responseType
    xhr.onload = () => {
      const ok = xhr.status === 200 || xhr.status === 0
      if (ok && xhr.response !== null) resolve(xhr.response)
      else reject(new Error(`${url}: ${ok ? 'unreadable' : `status ${xhr.status}`}`))
    }
    xhr.onerror = () => reject(new Error(`${url}: request failed`))
    xhr.send()
  })
}
