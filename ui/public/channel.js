// Opens the channel to the program while the interface's modules are still
// loading, so its first calls find it ready: window.ventaloraBackend is a
// promise of the program's "backend" object (src/bridge.ts takes it over).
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
