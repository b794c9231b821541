// Opens the channel to the program while the interface's modules are still
// loading, so its first calls find it ready: window.ventaloraBackend is a
// promise of the program's "backend" object (src/backend/bridge.ts takes it over).
// Outside the program there is no channel and the promise rejects.
window.ventaloraBackend = new Promise(function (resolve, reject) {
  var transport = window.qt && window.qt.webChannelTransport
  if (!transport || !window.QWebChannel) {
    reject(new Error('No connection to the Ventalora back end'))
    return
  }
  new window.QWebChannel(transport, function (channel) {
    resolve(channel.objects.backend)
  })
})
// Its failure is reported once the bridge takes the promise over.
window.ventaloraBackend.catch(function () {})

// The page's first use of local storage opens the profile's store. Here,
// while the interface's modules are still loading, that takes a millisecond
// or two; left to the interface's first setting it can fall in the engine's
// first frame and hold the page up for some twenty milliseconds.
try {
  window.localStorage.getItem('ventalora:locale')
} catch (e) {
  // A store that cannot be read is handled where the settings are read.
}
