// Runs in the bridge's isolated world of app documents only: forwards what
// the page posts to the runtime's message handler, which pages cannot reach.
window.addEventListener('twk-bridge-post', function (event) {
  if (typeof event.detail === 'string') {
    window.webkit.messageHandlers.twk.postMessage(event.detail);
  }
}, true);
