// The page side of the web message channel: window.chrome.webview with
// postMessage() and "message" events, carried over DOM events to the
// isolated world that talks to the runtime.
(function () {
  'use strict';
  if (window.chrome && window.chrome.webview) {
    return;
  }
  var webview = new EventTarget();
  Object.defineProperty(webview, 'postMessage', {
    value: function (message) {
      window.dispatchEvent(new CustomEvent('twk-bridge-post', { detail: JSON.stringify(message) }));
    }
  });
  // Hands the text of a JSON web message to the page.
  var deliver = function (text) {
    var data;
    try {
      data = JSON.parse(text);
    } catch (e) {
      return;
    }
    webview.dispatchEvent(new MessageEvent('message', { data: data }));
  };
  Object.defineProperty(webview, '__twkDeliver', { value: deliver });
  // The runtime's replies come from the isolated world, which hands over
  // only the replies to this document's own calls.
  window.addEventListener('twk-bridge-deliver', function (event) {
    if (typeof event.detail === 'string') {
      deliver(event.detail);
    }
  }, true);
  // App files asked for in a new window go to the runtime, which opens them
  // in a new instance of the app; other addresses take the engine's way.
  var nativeOpen = window.open;
  var openWindow = function (url) {
    var href;
    try {
      href = new URL(url === undefined ? '' : String(url), document.baseURI).href;
    } catch (e) {
      href = '';
    }
    if (/^(file|twk):/i.test(href)) {
      window.dispatchEvent(new CustomEvent('twk-bridge-open', { detail: href }));
      return null;
    }
    return nativeOpen.apply(window, arguments);
  };
  Object.defineProperty(window, 'open', { value: openWindow, writable: true, configurable: true });
  // A link that opens an app file or a web address in a new window goes
  // through window.open too (the engine does nothing with such links in app
  // documents).
  document.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || !event.target || !event.target.closest) {
      return;
    }
    var link = event.target.closest('a[href]');
    if (!link || String(link.target).toLowerCase() !== '_blank' || !/^(file|twk|https?):/i.test(link.href)) {
      return;
    }
    event.preventDefault();
    openWindow(link.href);
  }, true);
  if (!window.chrome) {
    window.chrome = {};
  }
  Object.defineProperty(window.chrome, 'webview', { value: webview, enumerable: true });
})();
