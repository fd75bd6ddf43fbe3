// Runs in the bridge's isolated world of app documents only: forwards what
// the page posts to the runtime's message handlers, which pages cannot reach.
window.addEventListener('twk-bridge-post', function (event) {
  if (typeof event.detail === 'string') {
    window.webkit.messageHandlers.twk.postMessage(event.detail);
  }
}, true);
// An app file the page asks to open in a new window.
window.addEventListener('twk-bridge-open', function (event) {
  if (typeof event.detail === 'string') {
    window.webkit.messageHandlers['twk-open'].postMessage(event.detail);
  }
}, true);
