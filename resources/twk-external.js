// window.twk: the page half of the script bridge.
//
// The runtime injects this script into every document before the document's
// own scripts run. Each native call is posted to the runtime as one web message
// {id, uuid, data}; the runtime answers with {uuid, success, result}, and the
// promise of the call settles with the reply that carries its identifier.
window.twk = {
  // Posts one call to the runtime and returns a promise of its result.
  // funcID is the function number, args the object of named arguments.
  call: (function () {
    // The calls awaiting their reply, by identifier. Replies may arrive in
    // any order; each one settles only the call with the same identifier,
    // once.
    var pending = new Map();

    // The one "message" listener of all calls: a reply is looked up by its
    // identifier, so its cost does not grow with the number of calls pending.
    var settle = function (event) {
      var data = event.data;
      var waiting = data ? pending.get(data.uuid) : undefined;
      if (waiting === undefined) {
        return;
      }
      pending.delete(data.uuid);
      if (data.success) {
        waiting.resolve(data.result);
      } else {
        waiting.reject(data.result);
      }
    };
    var listening = false;

    return function (funcID, args) {
      // Random identifier in the form of a version-4 UUID: the engine's own
      // generator where the page has it (a tenth of the time of the pattern).
      var uuid = window.crypto && typeof window.crypto.randomUUID === "function" ? window.crypto.randomUUID() :
        "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".replace(/[xy]/g, function (c) {
          var r = Math.random() * 16 | 0;
          var v = c === "x" ? r : (r & 0x3 | 0x8);
          return v.toString(16);
        });

      return new Promise(function (resolve, reject) {
        // Listen first, then post, so that no reply can be missed.
        if (!listening) {
          window.chrome.webview.addEventListener("message", settle);
          listening = true;
        }
        pending.set(uuid, { resolve: resolve, reject: reject });
        try {
          window.chrome.webview.postMessage({ id: funcID, uuid: uuid, data: args });
        } catch (error) {
          // Never posted (arguments that cannot be sent): the promise
          // rejects with the error, and no reply is awaited.
          pending.delete(uuid);
          throw error;
        }
      });
    };
  })(),

  // Version of the runtime, for example "2025.1".
  hello: function () {
    return this.call(10001, {});
  },

  // True when the page runs inside a packaged app.
  isRuntime: function () {
    return this.call(10002, {});
  },

  dialogs: {
    openFile: function (args) {
      return window.twk.call(20001, args);
    },
    saveFile: function (args) {
      return window.twk.call(20002, args);
    },
    selFolder: function (args) {
      return window.twk.call(20003, args);
    }
  },

  files: {
    fileExists: function (args) {
      return window.twk.call(30001, args);
    },
    deleteFile: function (args) {
      return window.twk.call(30002, args);
    },
    writeTextFile: function (args) {
      return window.twk.call(30003, args);
    },
    extractFile: function (args) {
      return window.twk.call(30004, args);
    }
  },

  folders: {
    dirExists: function (args) {
      return window.twk.call(40001, args);
    },
    createDir: function (args) {
      return window.twk.call(40002, args);
    },
    deleteDir: function (args) {
      return window.twk.call(40003, args);
    },
    listFiles: function (args) {
      return window.twk.call(40004, args);
    },
    getTempDir: function () {
      return window.twk.call(40005, {});
    },
    getUserDocumentsDir: function () {
      return window.twk.call(40006, {});
    },
    getUserDesktopDir: function () {
      return window.twk.call(40007, {});
    },
    getAppExecutableDir: function () {
      return window.twk.call(40008, {});
    },
    getAppDataDir: function () {
      return window.twk.call(40009, {});
    }
  },

  app: {
    // Allows the main window to close and closes it. Never replies.
    close: function () {
      return window.twk.call(50001, {});
    },
    inFullscreen: function () {
      return window.twk.call(50002, {});
    },
    // Never replies.
    enterFullscreen: function () {
      return window.twk.call(50003, {});
    },
    // Never replies.
    exitFullscreen: function () {
      return window.twk.call(50004, {});
    },
    getArgs: function () {
      return window.twk.call(50005, {});
    },
    navigate: function (args) {
      return window.twk.call(50006, args);
    }
  },

  window: {
    getStyle: function () {
      return window.twk.call(60001, {});
    },
    setStyle: function (args) {
      return window.twk.call(60002, args);
    },
    getState: function () {
      return window.twk.call(60003, {});
    },
    setState: function (args) {
      return window.twk.call(60004, args);
    },
    getTitle: function () {
      return window.twk.call(60005, {});
    },
    setTitle: function (args) {
      return window.twk.call(60006, args);
    },
    getZoom: function () {
      return window.twk.call(60007, {});
    },
    setZoom: function (args) {
      return window.twk.call(60008, args);
    },
    getSize: function () {
      return window.twk.call(60009, {});
    },
    setSize: function (args) {
      return window.twk.call(60010, args);
    },
    getBorder: function () {
      return window.twk.call(60011, {});
    },
    // Never replies.
    setBorder: function (args) {
      return window.twk.call(60012, args);
    }
  },

  shell: {
    execute: function (args) {
      return window.twk.call(70001, args);
    },
    explore: function (args) {
      return window.twk.call(70002, args);
    },
    command: function (args) {
      return window.twk.call(70003, args);
    },
    windows: function () {
      return window.twk.call(70004, {});
    }
  },

  themes: {
    getTheme: function () {
      return window.twk.call(80001, {});
    },
    getThemes: function () {
      return window.twk.call(80002, {});
    },
    setTheme: function (args) {
      return window.twk.call(80003, args);
    }
  },

  base64: {
    decodeToFile: function (args) {
      return window.twk.call(90001, args);
    }
  },

  system: {
    logoff: function () {
      return window.twk.call(11001, {});
    },
    reboot: function () {
      return window.twk.call(11002, {});
    },
    shutdown: function () {
      return window.twk.call(11003, {});
    },
    macAddresses: function () {
      return window.twk.call(11004, {});
    },
    notification: function (args) {
      return window.twk.call(11005, args);
    }
  },

  mainMenu: {
    setItems: function (args) {
      return window.twk.call(12001, args);
    },
    updateItem: function (args) {
      return window.twk.call(12002, args);
    }
  },

  registry: {
    writeValue: function (args) {
      return window.twk.call(13001, args);
    },
    readValue: function (args) {
      return window.twk.call(13002, args);
    },
    valueExist: function (args) {
      return window.twk.call(13003, args);
    },
    deleteValue: function (args) {
      return window.twk.call(13004, args);
    },
    keyExist: function (args) {
      return window.twk.call(13005, args);
    },
    deleteKey: function (args) {
      return window.twk.call(13006, args);
    }
  },

  trayMenu: {
    showIcon: function () {
      return window.twk.call(14001, {});
    },
    hideIcon: function () {
      return window.twk.call(14002, {});
    },
    setItems: function (args) {
      return window.twk.call(14003, args);
    },
    updateItem: function (args) {
      return window.twk.call(14004, args);
    }
  },

  // Events raised by the runtime. A page replaces a handler by assigning its
  // own function to the member.
  events: {
    // The main window is asked to close. It stays open until the page calls
    // twk.app.close(); by default the page agrees at once.
    onCloseQuery: function () {
      window.twk.app.close();
    },
    // itemId: the numeric id of the clicked main-menu item, as a string.
    onMainMenuItemClick: function (itemId) {},
    // itemId: the numeric id of the clicked tray-menu item, as a string.
    onTrayMenuItemClick: function (itemId) {},
    // The tray icon was clicked with the primary mouse button.
    onTrayIconClick: function () {},
    // notifName: the name given to system.notification.
    onNotificationClick: function (notifName) {}
  }
};
