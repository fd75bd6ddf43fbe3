// Tarnwick Demo page script.
//
// Inside the packaged app, window.twk is the bridge to the runtime. In a plain
// browser it does not exist, and the page says so instead of failing.
(function () {
  'use strict';

  var scriptUrl = document.currentScript ? document.currentScript.src : '';
  var twk = (window.twk && typeof window.twk.hello === 'function') ? window.twk : null;

  function $(id) {
    return document.getElementById(id);
  }

  function setText(id, text) {
    $(id).textContent = text;
  }

  // One line of the "Served from memory" list: state is "ok" or "warn".
  function setSource(id, state, text) {
    var row = $(id);
    var url = row.querySelector('.url');
    row.setAttribute('data-state', state);
    url.textContent = text;
    url.title = text;
  }

  function errorText(error) {
    if (error && error.message) {
      return error.message;
    }
    return String(error);
  }

  // ---- Runtime -------------------------------------------------------------

  function showRuntime() {
    var pill = $('mode-pill');

    if (typeof window.demoStartedAt === 'number') {
      setText('extra-note', 'ran before this page\u2019s own script');
    } else {
      setText('extra-note', 'not run (runs only in the packaged app)');
    }

    if (!twk) {
      setText('version', 'No bridge');
      $('version').classList.add('dim');
      setText('hello-note', 'not available: window.twk is not defined');
      setText('runtime-note', 'this page runs in a plain browser');
      pill.textContent = 'Plain browser';
      pill.setAttribute('data-state', 'warn');
      return;
    }

    twk.hello().then(function (version) {
      setText('version', 'Version ' + version);
      setText('hello-note', '\u201c' + version + '\u201d');
    }, function (error) {
      setText('version', 'Bridge error');
      setText('hello-note', errorText(error));
    });

    twk.isRuntime().then(function (isRuntime) {
      setText('runtime-note', isRuntime ? 'true: running as a packaged app' : 'false: no payload attached');
      pill.textContent = isRuntime ? 'Packaged app' : 'Bridge without payload';
      pill.setAttribute('data-state', isRuntime ? 'ok' : 'warn');
    }, function (error) {
      setText('runtime-note', errorText(error));
    });
  }

  // ---- Served from memory ----------------------------------------------------

  function loadJson(url) {
    // fetch() first; older engines refuse file: URLs there, XMLHttpRequest may not.
    function viaXhr() {
      return new Promise(function (resolve, reject) {
        var xhr = new XMLHttpRequest();
        xhr.open('GET', url);
        xhr.onload = function () { resolve(xhr.responseText); };
        xhr.onerror = function () { reject(new Error('the request was refused')); };
        xhr.send();
      });
    }
    var text = typeof window.fetch === 'function'
      ? window.fetch(url).then(function (response) { return response.text(); }, viaXhr)
      : viaXhr();
    return text.then(function (body) { return JSON.parse(body); });
  }

  function showSources() {
    setSource('src-page', 'ok', location.href);

    var link = document.querySelector('link[rel="stylesheet"]');
    var cssLoaded = getComputedStyle(document.documentElement)
      .getPropertyValue('--payload-css').trim() === 'loaded';
    setSource('src-css', cssLoaded ? 'ok' : 'warn', link ? link.href : 'css/style.css');

    setSource('src-js', 'ok', scriptUrl || 'js/app.js');

    // The header logo, referenced with a relative URL.
    var logo = $('logo');
    var logoUrl = logo.getAttribute('src');
    function logoDone() {
      if (logo.naturalWidth > 0) {
        setSource('src-logo', 'ok', logo.currentSrc || logo.src);
      } else {
        setSource('src-logo', 'warn', logoUrl + ' (not loaded)');
      }
    }
    if (logo.complete) {
      logoDone();
    } else {
      logo.addEventListener('load', logoDone);
      logo.addEventListener('error', logoDone);
    }

    // A second image, referenced with an absolute file:/// URL.
    var imageUrl = 'file:///img/memory.svg';
    var image = new Image();
    image.alt = 'Memory chip';
    image.width = 64;
    image.height = 64;
    image.onload = function () {
      var slot = $('image-slot');
      slot.textContent = '';
      slot.appendChild(image);
      setSource('src-image', 'ok', imageUrl);
    };
    image.onerror = function () {
      setSource('src-image', 'warn', imageUrl + (twk ? ' (not loaded)' : ' (only in the packaged app)'));
    };
    image.src = imageUrl;

    // A data file, read with fetch() from an absolute file:/// URL.
    var jsonUrl = 'file:///data/info.json';
    loadJson(jsonUrl).then(function (info) {
      setSource('src-json', 'ok', jsonUrl);
      var message = $('json-message');
      message.className = '';
      message.textContent = info.message || 'info.json has no message.';
      var list = $('json-files');
      (info.files || []).forEach(function (name) {
        var item = document.createElement('li');
        item.textContent = name;
        list.appendChild(item);
      });
    }, function (error) {
      setSource('src-json', 'warn', jsonUrl + (twk ? ' (not read)' : ' (only in the packaged app)'));
      setText('json-message', twk
        ? 'data/info.json could not be read: ' + errorText(error)
        : 'In the packaged app, this text comes from data/info.json.');
    });
  }

  // ---- Window ----------------------------------------------------------------

  var windowControls = ['fullscreen-toggle', 'ontop-toggle', 'theme-pick'];

  // The window's mode and size, read again whenever it is resized.
  function checkWindow() {
    var state = $('fullscreen-state');
    if (!twk) {
      state.textContent = 'Not available';
      state.classList.add('dim');
      windowControls.forEach(function (id) { $(id).disabled = true; });
      setText('window-note', 'Window calls work only in the packaged app.');
      return;
    }
    Promise.all([twk.app.inFullscreen(), twk.window.getSize()]).then(function (answers) {
      var size = answers[1];
      state.classList.remove('dim');
      state.textContent = (answers[0] ? 'Full screen' : 'Windowed') + ' \u00b7 ' + size.width + ' \u00d7 ' + size.height;
      $('fullscreen-toggle').textContent = answers[0] ? 'Leave full screen' : 'Full screen';
    }, function (error) {
      state.classList.add('dim');
      state.textContent = errorText(error);
    });
  }

  function showStyle(style) {
    var onTop = style === 'ontop';
    $('ontop-toggle').setAttribute('aria-pressed', String(onTop));
    $('ontop-toggle').textContent = onTop ? 'Stop keeping on top' : 'Keep on top';
  }

  function setupThemes() {
    var pick = $('theme-pick');
    Promise.all([twk.themes.getThemes(), twk.themes.getTheme()]).then(function (answers) {
      answers[0].forEach(function (name) {
        var option = document.createElement('option');
        option.value = option.textContent = name;
        pick.appendChild(option);
      });
      pick.value = answers[1];
      setText('window-note', 'Native windows are drawn in the theme ' + answers[1] + '.');
    }).catch(function (error) { setText('window-note', errorText(error)); });
    pick.addEventListener('change', function () {
      twk.themes.setTheme({name: pick.value}).then(function (active) {
        setText('window-note', active ? pick.value + ' now draws the native windows (message boxes, prompts).'
                                      : pick.value + ' is not available.');
      });
    });
  }

  function setupWindow() {
    var timer = 0;
    checkWindow();
    if (!twk)
      return;
    // Neither full-screen call answers; the resize that follows shows the change.
    $('fullscreen-toggle').addEventListener('click', function () {
      twk.app.inFullscreen().then(function (inFullscreen) {
        if (inFullscreen)
          twk.app.exitFullscreen();
        else
          twk.app.enterFullscreen();
      });
    });
    $('ontop-toggle').addEventListener('click', function () {
      twk.window.getStyle().then(function (style) {
        var wanted = style === 'ontop' ? 'normal' : 'ontop';
        return twk.window.setStyle({style: wanted}).then(function () { return twk.window.getStyle(); });
      }).then(showStyle, function (error) { setText('window-note', errorText(error)); });
    });
    twk.window.getStyle().then(showStyle);
    setupThemes();
    window.addEventListener('resize', function () {
      clearTimeout(timer);
      timer = setTimeout(checkWindow, 250);
    });
  }

  // ---- Dialogs ---------------------------------------------------------------

  function setupDialogs() {
    if (!twk) {
      $('dialog-open').disabled = true;
      setText('dialog-note', 'Dialogs work only in the packaged app.');
      return;
    }
    $('dialog-open').addEventListener('click', function () {
      twk.dialogs.openFile({title: 'Open a file', fileTypes: 'Text files|*.txt;All files|*.*'}).then(function (path) {
        setText('dialog-note', path ? 'Chosen: ' + path : 'Cancelled.');
      }, function (error) {
        setText('dialog-note', errorText(error));
      });
    });
  }

  // ---- Closing ---------------------------------------------------------------

  function setupClosing() {
    var panel = $('close-panel');
    var closing = false;
    var focusBefore = null;

    function closeApp() {
      closing = true;
      hidePanel();
      // Allows the close; the promise of this call never settles.
      twk.app.close();
    }

    function showPanel() {
      if (panel.hidden) {
        focusBefore = document.activeElement;
        panel.hidden = false;
      }
      $('close-stay').focus();
    }

    function hidePanel() {
      if (panel.hidden) {
        return;
      }
      panel.hidden = true;
      if (focusBefore && typeof focusBefore.focus === 'function') {
        focusBefore.focus();
      }
      focusBefore = null;
    }

    if (!twk) {
      $('close-now').disabled = true;
      $('close-ask').disabled = true;
      setText('close-note', 'Closing through the bridge works only in the packaged app.');
      return;
    }

    // The runtime calls this on every close request of the window. Once the
    // user has agreed, answer at once like the default handler does.
    twk.events.onCloseQuery = function () {
      if (closing) {
        twk.app.close();
        return;
      }
      showPanel();
    };

    $('close-now').addEventListener('click', closeApp);
    $('close-ask').addEventListener('click', showPanel);
    $('close-confirm').addEventListener('click', closeApp);
    $('close-stay').addEventListener('click', function () {
      hidePanel();
      setText('close-note', 'Still open: the page did not call twk.app.close().');
    });

    // Escape means "Stay"; a click on the dimmed backdrop as well.
    document.addEventListener('keydown', function (event) {
      if (event.key === 'Escape' && !panel.hidden) {
        $('close-stay').click();
      }
    });
    panel.addEventListener('click', function (event) {
      if (event.target === panel) {
        $('close-stay').click();
      }
    });
  }

  // ---- Files -----------------------------------------------------------------

  function setupFiles() {
    var buttons = ['note-save', 'notes-list', 'notes-clear'];
    if (!twk) {
      buttons.forEach(function (id) { $(id).disabled = true; });
      setText('notes-status', 'Files work only in the packaged app.');
      return;
    }
    var folder = null;

    function status(text) {
      setText('notes-status', text);
    }

    // Notes live in this app's own folder under the user's app data folder.
    function notesFolder() {
      if (folder) {
        return Promise.resolve(folder);
      }
      return twk.folders.getAppDataDir().then(function (dataDir) {
        folder = dataDir + 'org.tarnwick.demo/notes/';
        setText('notes-folder', folder);
        return folder;
      });
    }

    // The page reads a file back through its file:/// URL, which the runtime
    // serves from the disk when the payload has no such file.
    function readBack(path) {
      return window.fetch('file://' + encodeURI(path)).then(function (response) {
        return response.arrayBuffer();
      }).then(function (buffer) {
        var bytes = new Uint8Array(buffer);
        var bom = bytes.length >= 3 && bytes[0] === 0xEF && bytes[1] === 0xBB && bytes[2] === 0xBF;
        var text = new TextDecoder().decode(bom ? bytes.subarray(3) : bytes);
        setText('note-content', path.slice(path.lastIndexOf('/') + 1) + ' — ' + bytes.length + ' bytes' +
          (bom ? ', UTF-8 with byte-order mark' : '') + '\n' + text.replace(/\r\n/g, '↵\n'));
      });
    }

    function listNotes() {
      return notesFolder().then(function (dir) {
        return twk.folders.dirExists({dirPath: dir}).then(function (exists) {
          return exists ? twk.folders.listFiles({dirPath: dir, fileMask: '*.txt', allDirs: false}) : [];
        });
      }).then(function (paths) {
        paths.sort();
        var list = $('notes-files');
        list.textContent = '';
        paths.forEach(function (path) {
          var item = document.createElement('li');
          item.className = 'pick';
          item.textContent = path.slice(path.lastIndexOf('/') + 1);
          item.title = path;
          item.addEventListener('click', function () { readBack(path).catch(showError); });
          list.appendChild(item);
        });
        status(paths.length === 1 ? '1 note' : paths.length + ' notes');
        return paths;
      });
    }

    function showError(error) {
      status(errorText(error));
    }

    $('note-save').addEventListener('click', function () {
      notesFolder().then(function (dir) {
        var path = dir + 'note-' + new Date().toISOString().replace(/[:.]/g, '-') + '.txt';
        return twk.files.writeTextFile({filePath: path, contents: $('note-text').value}).then(function () {
          return listNotes();
        }).then(function () {
          status('Saved ' + path);
          return readBack(path);
        });
      }).catch(showError);
    });
    $('notes-list').addEventListener('click', function () { listNotes().catch(showError); });
    $('notes-clear').addEventListener('click', function () {
      notesFolder().then(function (dir) {
        return twk.folders.deleteDir({dirPath: dir});
      }).then(function (deleted) {
        setText('note-content', '');
        return listNotes().then(function () { status(deleted ? 'All notes deleted' : 'No notes to delete'); });
      }).catch(showError);
    });
    listNotes().catch(showError);
  }


  // ---- Menu bar and tray icon ----------------------------------------------

  // The menus are JSON text; a click comes back as a page event with the
  // item's id. Images are payload entries (the app's folder is "app/").
  var MENU_IDS = {saveNote: 11, listNotes: 12, closeApp: 13, fullscreen: 21, trayShow: 31, trayHide: 32, about: 41};

  function setupMenus() {
    if (!twk || !twk.mainMenu) {
      return;
    }
    var tagline = document.querySelector('.tagline');
    function say(text) {
      tagline.textContent = text;
    }
    function press(id) {
      $(id).click();
    }
    var mainMenu = [
      {caption: '&File', id: 1, items: [
        {caption: '&Save note', id: MENU_IDS.saveNote, image: 'app/img/logo.svg'},
        {caption: '&List notes', id: MENU_IDS.listNotes},
        {caption: '-', id: 0},
        {caption: '&Close', id: MENU_IDS.closeApp}]},
      {caption: '&View', id: 2, items: [
        {caption: '&Full screen?', id: MENU_IDS.fullscreen, image: 'app/img/memory.svg'}]},
      {caption: '&Tray', id: 3, items: [
        {caption: '&Show tray icon', id: MENU_IDS.trayShow},
        {caption: '&Hide tray icon', id: MENU_IDS.trayHide, enabled: false}]},
      {caption: '&Help', id: 4, items: [
        {caption: '&About these menus', id: MENU_IDS.about}]}
    ];
    var trayMenu = [
      {caption: 'Save a note', id: MENU_IDS.saveNote, image: 'app/img/logo.svg'},
      {caption: '-', id: 0},
      {caption: 'Hide tray icon', id: MENU_IDS.trayHide}
    ];

    function showTray(visible) {
      (visible ? twk.trayMenu.showIcon() : twk.trayMenu.hideIcon()).then(function () {
        // Only one of the two Tray items can be chosen at a time.
        twk.mainMenu.updateItem({id: String(MENU_IDS.trayShow), enabled: String(!visible)});
        twk.mainMenu.updateItem({id: String(MENU_IDS.trayHide), enabled: String(visible)});
        say(visible ? 'The tray icon is shown: click it, or open its menu.' : 'The tray icon is hidden.');
      }).catch(function (error) { say(errorText(error)); });
    }

    var actions = {};
    actions[MENU_IDS.saveNote] = function () { press('note-save'); };
    actions[MENU_IDS.listNotes] = function () { press('notes-list'); };
    actions[MENU_IDS.closeApp] = function () { press('close-now'); };
    actions[MENU_IDS.fullscreen] = function () { press('fullscreen-check'); };
    actions[MENU_IDS.trayShow] = function () { showTray(true); };
    actions[MENU_IDS.trayHide] = function () { showTray(false); };
    actions[MENU_IDS.about] = function () {
      say('Menus come from JSON given to twk.mainMenu.setItems(); clicks arrive as twk.events.onMainMenuItemClick(id).');
    };
    function run(id) {
      var action = actions[Number(id)];
      if (action) {
        action();
      }
    }
    twk.events.onMainMenuItemClick = run;
    twk.events.onTrayMenuItemClick = run;
    twk.events.onTrayIconClick = function () {
      say('The tray icon was clicked.');
    };
    twk.mainMenu.setItems({items: JSON.stringify(mainMenu)}).catch(function (error) { say(errorText(error)); });
    twk.trayMenu.setItems({items: JSON.stringify(trayMenu)}).catch(function (error) { say(errorText(error)); });
  }

  showRuntime();
  showSources();
  setupFiles();
  setupWindow();
  setupDialogs();
  setupClosing();
  setupMenus();
})();
