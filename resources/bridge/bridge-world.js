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
  // A long message goes to the runtime in parts, each a message of its own
  // to the part handler, then its last part to the usual handler: the
  // engine makes several copies of every message it hands over, and so
  // holds them for one part at a time instead of the whole text. The parts
  // are posted in one go, so nothing comes between them. A surrogate pair
  // is never split between two parts.
  var PART_LENGTH = 1 << 20;
  var post = function (text) {
    var start = 0;
    while (text.length - start > PART_LENGTH) {
      var end = start + PART_LENGTH;
      var last = text.charCodeAt(end - 1);
      if (last >= 0xD800 && last <= 0xDBFF) {
        end -= 1;
      }
      window.webkit.messageHandlers['twk-part'].postMessage(text.slice(start, end));
      start = end;
    }
    window.webkit.messageHandlers.twk.postMessage(start === 0 ? text : text.slice(start));
  };
  window.addEventListener('twk-bridge-post', function (event) {
    if (typeof event.detail !== 'string') {
      return;
    }
    var uuid = uuidOf(event.detail);
    if (uuid !== null) {
      awaited.set(uuid, (awaited.get(uuid) || 0) + 1);
    }
    post(event.detail);
  }, true);
  // An app file the page asks to open in a new window.
  window.addEventListener('twk-bridge-open', function (event) {
    if (typeof event.detail === 'string') {
      window.webkit.messageHandlers['twk-open'].postMessage(event.detail);
    }
  }, true);
  // Called by the runtime, in this world only, with the parts of a long
  // reply before its last part, which twkDeliverReply gets.
  var replyParts = [];
  window.twkDeliverPart = function (text) {
    replyParts.push(text);
  };
  // Called by the runtime, in this world only, with the text of a reply.
  window.twkDeliverReply = function (text) {
    if (replyParts.length > 0) {
      replyParts.push(text);
      text = replyParts.join('');
      replyParts = [];
    }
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
