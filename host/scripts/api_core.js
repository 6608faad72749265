// Host page API: the global object window.__HOST__ with the host's page-side modules.
// Every function is a thin wrapper over core.invoke and returns a promise.
(function () {
  'use strict';
  const internals = window.__HOST_INTERNALS__;
  if (!internals) return;
  const invoke = internals.invoke;

  function call(facility, command, args) {
    return invoke(facility + '.' + command, args === undefined ? {} : args);
  }

  const core = Object.freeze({
    invoke: invoke,
    isHost: function () {
      return window.__HOST_RUNTIME__ === true;
    },
  });

  const event = Object.freeze({
    // listen(name, handler) -> Promise of an unlisten function.
    listen: function (name, handler, options) {
      const target = options && options.target !== undefined ? options.target : null;
      const callback = internals.registerCallback(handler, false);
      return call('event', 'listen', { event: name, target: target, handler: callback })
          .then(function (id) {
            return function unlisten() {
              internals.unregisterCallback(callback);
              return call('event', 'unlisten', { event: name, eventId: id });
            };
          }, function (error) {
            internals.unregisterCallback(callback);
            throw error;
          });
    },
    // once(name, handler): the handler runs for the first event only.
    once: function (name, handler, options) {
      let unlistenPromise = null;
      const wrapped = function (payload) {
        if (unlistenPromise) unlistenPromise.then(function (unlisten) { unlisten(); });
        handler(payload);
      };
      unlistenPromise = event.listen(name, wrapped, options);
      return unlistenPromise;
    },
    emit: function (name, payload) {
      return call('event', 'emit', { event: name, payload: payload === undefined ? null : payload });
    },
    emitTo: function (target, name, payload) {
      return call('event', 'emit_to', {
        target: target, event: name, payload: payload === undefined ? null : payload,
      });
    },
  });

  const app = Object.freeze({
    getName: function () { return call('app', 'name'); },
    getVersion: function () { return call('app', 'version'); },
    getIdentifier: function () { return call('app', 'identifier'); },
    getBundleType: function () { return call('app', 'bundle_type'); },
    getRuntimeVersion: function () { return call('app', 'runtime_version'); },
    supportsMultipleWindows: function () { return call('app', 'supports_multiple_windows'); },
    // onEvent(name, handler) -> Promise of a function that removes the listener.
    onEvent: function (name, handler) {
      const callback = internals.registerCallback(handler, false);
      return call('app', 'register_listener', { event: name, handler: callback }).then(function () {
        return function remove() {
          internals.unregisterCallback(callback);
          return call('app', 'remove_listener', { event: name, handler: callback });
        };
      });
    },
  });

  function facility(name, commands) {
    const module = {};
    commands.forEach(function (pair) {
      module[pair[0]] = function (args) { return call(name, pair[1], args); };
    });
    return Object.freeze(module);
  }

  // menu.new(args, onEvent) and menu.createDefault(args, onEvent): onEvent receives the
  // clicks on the menu's items ({event: 'menu-event', id, payload: {id, rid}}).
  function menuModule(base) {
    const module = Object.assign({}, base);
    ['new', 'createDefault'].forEach(function (key) {
      module[key] = function (args, onEvent) {
        const withHandler = Object.assign({}, args === undefined ? {} : args);
        if (typeof onEvent === 'function') withHandler.handler = internals.registerCallback(onEvent, false);
        return base[key](withHandler);
      };
    });
    return Object.freeze(module);
  }

  window.__HOST__ = {
    core: core,
    event: event,
    app: app,
    window: facility('window', [
      ['getAll', 'get_all_windows'], ['innerPosition', 'inner_position'],
      ['outerPosition', 'outer_position'], ['innerSize', 'inner_size'],
      ['outerSize', 'outer_size'], ['scaleFactor', 'scale_factor'], ['title', 'title'],
      ['theme', 'theme'], ['isFullscreen', 'is_fullscreen'], ['isMinimized', 'is_minimized'],
      ['isMaximized', 'is_maximized'], ['isFocused', 'is_focused'],
      ['isDecorated', 'is_decorated'], ['isResizable', 'is_resizable'],
      ['isMaximizable', 'is_maximizable'], ['isMinimizable', 'is_minimizable'],
      ['isClosable', 'is_closable'], ['isVisible', 'is_visible'], ['isEnabled', 'is_enabled'],
      ['isAlwaysOnTop', 'is_always_on_top'], ['availableMonitors', 'available_monitors'],
      ['currentMonitor', 'current_monitor'], ['primaryMonitor', 'primary_monitor'],
      ['monitorFromPoint', 'monitor_from_point'], ['cursorPosition', 'cursor_position'],
      ['activityName', 'activity_name'], ['sceneIdentifier', 'scene_identifier'],
      ['toggleMaximize', 'internal_toggle_maximize'],
    ]),
    webview: facility('webview', [
      ['getAll', 'get_all_webviews'], ['position', 'webview_position'],
      ['size', 'webview_size'], ['toggleDevtools', 'internal_toggle_devtools'],
    ]),
    path: facility('path', [
      ['resolveDirectory', 'resolve_directory'], ['resolve', 'resolve'],
      ['normalize', 'normalize'], ['join', 'join'], ['dirname', 'dirname'],
      ['extname', 'extname'], ['basename', 'basename'], ['isAbsolute', 'is_absolute'],
    ]),
    image: facility('image', [
      ['new', 'new'], ['fromBytes', 'from_bytes'], ['fromPath', 'from_path'],
      ['rgba', 'rgba'], ['size', 'size'],
    ]),
    menu: menuModule(facility('menu', [
      ['new', 'new'], ['createDefault', 'create_default'], ['append', 'append'],
      ['prepend', 'prepend'], ['insert', 'insert'], ['remove', 'remove'],
      ['removeAt', 'remove_at'], ['items', 'items'], ['get', 'get'], ['popup', 'popup'],
      ['setAsAppMenu', 'set_as_app_menu'], ['setAsWindowMenu', 'set_as_window_menu'],
      ['text', 'text'], ['setText', 'set_text'], ['isEnabled', 'is_enabled'],
      ['setEnabled', 'set_enabled'], ['isChecked', 'is_checked'],
      ['setChecked', 'set_checked'], ['setAccelerator', 'set_accelerator'],
      ['setIcon', 'set_icon'], ['setAsHelpMenuForNSApp', 'set_as_help_menu_for_nsapp'],
      ['setAsWindowsMenuForNSApp', 'set_as_windows_menu_for_nsapp'],
    ])),
    resources: facility('resources', [['close', 'close']]),
  };
})();
