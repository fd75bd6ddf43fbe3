// Runs in the bridge's isolated world of app documents only: forwards what
// the page posts to the runtime's message handlers, which pages cannot reach,
// and hands the runtime's replies to the page.
(function () {
  'use strict';
  // The uuids of the calls this document made that await their reply, with
  // how many replies each awaits. A reply is handed to the page only when it
  // answers one of them: a reply to a document that is gone never reaches
  // the document that replaced it, nor a page without this world.
  var awaited = new Map();
  // The uuid as the start of a call or a reply gives it: the page's posts
  // begin with their id and uuid, the runtime's replies with their uuid, so
  // a large message is not parsed whole twice. Any other text is parsed.
  var head = /^\{(?:"id":(?:-?[0-9][0-9.eE+-]*|"(?:[^"\\]|\\.)*"),)?"uuid": ?("(?:[^"\\]|\\.)*")/;
  var uuidOf = function (text) {
    try {
      var start = head.exec(text);
      if (start) {
        return JSON.parse(start[1]);
      }
      var message = JSON.parse(text);
      if (message && typeof message === 'object' && message.uuid !== undefined && message.uuid !== null) {
        return String(message.uuid);
      }
    } catch (e) {
    }
    return null;
  };
  window.addEventListener('twk-bridge-post', function (event) {
    if (typeof event.detail !== 'string') {
      return;
    }
    var uuid = uuidOf(event.detail);
    if (uuid !== null) {
      awaited.set(uuid, (awaited.get(uuid) || 0) + 1);
    }
    window.webkit.messageHandlers.twk.postMessage(event.detail);
  }, true);
  // An app file the page asks to open in a new window.
  window.addEventListener('twk-bridge-open', function (event) {
    if (typeof event.detail === 'string') {
      window.webkit.messageHandlers['twk-open'].postMessage(event.detail);
    }
  }, true);
  // Called by the runtime, in this world only, with the text of a reply.
  window.twkDeliverReply = function (text) {
    var uuid = uuidOf(text);
    var count = uuid === null ? 0 : (awaited.get(uuid) || 0);
    if (count === 0) {
      return;
    }
    if (count === 1) {
      awaited.delete(uuid);
    } else {
      awaited.set(uuid, count - 1);
    }
    window.dispatchEvent(new CustomEvent('twk-bridge-deliver', { detail: text }));
  };
})();
