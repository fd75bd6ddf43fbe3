(function () {
  'use strict';

  function show(id, text) {
    document.getElementById(id).textContent = text;
  }

  show('resources', 'Page loaded from ' + location.protocol + '//' + location.pathname);
  show('window', window.innerWidth + ' \u00d7 ' + window.innerHeight + ' pixels');
  window.addEventListener('resize', function () {
    show('window', window.innerWidth + ' \u00d7 ' + window.innerHeight + ' pixels');
  });

  if (window.twk && typeof window.twk.hello === 'function') {
    window.twk.hello().then(function (version) {
      show('bridge', 'Runtime version ' + version);
    }, function (error) {
      show('bridge', 'Bridge error: ' + error);
    });
  } else {
    show('bridge', 'No bridge here: this page runs in a plain browser.');
  }
})();
