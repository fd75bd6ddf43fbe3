// Type declarations for window.twk, the bridge between page script and the
// native services of a packaged app.
//
// Add this file to your project (for example with a triple-slash reference or
// the "include" list of tsconfig.json) and use the bridge as `window.twk` or
// simply `twk`.
//
// Every call returns a promise. It resolves with the call's result, or rejects
// with a message string (for example "Missing filePath") when the runtime
// refuses the call. An argument the runtime cannot use rejects with a message
// naming it: an object or array where text belongs, text holding a lone
// surrogate, a path holding a NUL character, arguments that are not an
// object; so does a call whose message is larger than 64 MiB. A few calls
// never reply: their promises never settle.
//
// Relative paths given to file and folder calls are taken relative to the
// folder of the app's executable; "/" and "\" may both be used as separators.

/** A string argument that the runtime also accepts as a number or Boolean. */
export type TwkText = string | number | boolean;

// ---------------------------------------------------------------------------
// Arguments
// ---------------------------------------------------------------------------

export interface OpenFileArgs {
  /** File name shown in the name box when the dialog opens. */
  fileName?: string;
  /** Dialog title. Default "Open file". */
  title?: string;
  /**
   * File types offered by the dialog: items separated by ";", each a display
   * name and one mask separated by "|", for example
   * "Text files|*.txt;All files|*.*".
   */
  fileTypes?: string;
}

export interface SaveFileArgs {
  /** File name shown in the name box when the dialog opens. */
  fileName?: string;
  /** Dialog title. Default "Save file". */
  title?: string;
  /** File types, written as for `dialogs.openFile`. */
  fileTypes?: string;
  /** Ask before replacing an existing file. Default false. */
  overwritePrompt?: boolean;
}

export interface SelFolderArgs {
  /** Dialog title. Default "Save file". */
  title?: string;
}

export interface FilePathArgs {
  /** Path of the file. Required. */
  filePath: string;
}

export interface WriteTextFileArgs {
  /** Path of the file to create or replace. Required. */
  filePath: string;
  /** Text to write. Default empty. */
  contents?: string;
}

export interface ExtractFileArgs {
  /**
   * Path of the file inside the app's content folder, starting with "/",
   * for example "/data/list.txt". Required.
   */
  sourceFile: string;
  /**
   * Path of the file to write. Used exactly as given: a relative path is
   * relative to the process's current folder, not to the app folder. Required.
   */
  targetFile: string;
}

export interface DirPathArgs {
  /** Path of the folder. Required. */
  dirPath: string;
}

export interface ListFilesArgs {
  /** Folder to list. Required. */
  dirPath: string;
  /** Mask the file names must match, with "*" and "?", for example "*.txt". Required. */
  fileMask: string;
  /** true (or the text "true") also lists all subfolders. Required. */
  allDirs: boolean | string;
}

export interface NavigateArgs {
  /** Address to open in the browser, for example "file:///help.html". Required. */
  url: string;
}

export interface SetStyleArgs {
  /** "ontop" keeps the window above other windows; any other value makes it an ordinary window. Default "normal". */
  style?: string;
}

export interface SetStateArgs {
  /** "normal", "minimized" or "maximized" (exact spelling); other values change nothing. Default "normal". */
  state?: string;
}

export interface SetTitleArgs {
  /** New window title. Default empty. */
  title?: string;
}

export interface SetZoomArgs {
  /** Zoom factor, 1 for 100 %, 1.5 for 150 %; a text must use "." as decimal separator. */
  factor?: number | string;
}

export interface SetSizeArgs {
  /** Top edge in pixels. Default: unchanged. */
  top?: number | string;
  /** Left edge in pixels. Default: unchanged. */
  left?: number | string;
  /** Width in pixels. Default: unchanged. */
  width?: number | string;
  /** Height in pixels. Default: unchanged. */
  height?: number | string;
}

export interface SetBorderArgs {
  /**
   * "none", "single", "sizeable", "dialog", "toolwindow" or "sizetoolwindow";
   * other values change nothing. Default "sizeable".
   */
  border?: string;
}

export interface ExecuteArgs {
  /** Program or document to open. Required. */
  filePath: string;
  /** Command-line arguments for the program. Default empty. */
  arguments?: string;
}

export interface ExploreArgs {
  /** File or folder to show selected in the file manager. Required. */
  filePath: string;
}

export interface CommandArgs {
  /** Command line run by the system's command interpreter. Required. */
  command: string;
  /** Folder the command runs in. Default: the app's current folder. */
  workingDir?: string;
  /** true (or exactly the text "true") shows the console window. Default false. */
  showWindow?: boolean | string;
}

export interface SetThemeArgs {
  /** Name of the theme to activate, as listed by `themes.getThemes`. */
  name?: string;
}

export interface DecodeToFileArgs {
  /** Path of the file to create or replace. Required. */
  filePath: string;
  /** Base64 text (standard alphabet, "=" padding) to decode into the file. Default empty. */
  contents?: string;
}

export interface NotificationArgs {
  /** Name passed back to `events.onNotificationClick` when the notification is clicked. */
  name?: string;
  /** Title of the notification. */
  title?: string;
  /** Text of the notification. */
  body?: string;
}

/** One menu item, as described in the JSON text given to `setItems`. */
export interface MenuItem {
  /** Item text; "-" draws a separator line and "&" marks the access key. Required. */
  caption: TwkText;
  /** Numeric id passed to the click event. Required. */
  id: number | string;
  /** Whether the item can be clicked. Default true. */
  enabled?: boolean | number | string;
  /** Image of the item: a path inside the payload, beside the executable, or anywhere on disk. */
  image?: string;
  /** Submenu. An item with a submenu raises no click event. */
  items?: MenuItem[];
}

export interface SetMenuItemsArgs {
  /**
   * JSON text of an array of menu items, for example
   * `JSON.stringify([{ caption: "&File", id: 1, items: [...] }])`.
   * An empty array ("[]") empties the menu; a menu that holds items is only
   * replaced after it has been emptied. Required.
   */
  items: string;
}

export interface UpdateMenuItemArgs {
  /** Id of the item to change. Required. */
  id: number | string;
  /** New text. Empty or absent: unchanged. */
  caption?: string;
  /** New enabled state. Absent: unchanged. */
  enabled?: boolean;
  /** New image, found as for `MenuItem.image`. Empty or absent: unchanged. */
  image?: string;
}

export interface RegistryKeyArgs {
  /** Key path below the current user's root, with "\" between key names. Required. */
  key: string;
}

export interface RegistryValueArgs {
  /** Key path below the current user's root, with "\" between key names. Required. */
  key: string;
  /** Name of the value. Required. */
  name: string;
}

export interface RegistryWriteArgs extends RegistryValueArgs {
  /** Text to store. Default empty. */
  value?: string;
}

// ---------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------

/** Position and size of the main window, in pixels. */
export interface WindowRect {
  top: number;
  left: number;
  width: number;
  height: number;
}

// ---------------------------------------------------------------------------
// Groups
// ---------------------------------------------------------------------------

/** System file and folder dialogs. A cancelled dialog resolves with "". */
export interface TwkDialogs {
  /** Shows the open-file dialog; resolves with the full path of the chosen file. */
  openFile(args: OpenFileArgs): Promise<string>;
  /** Shows the save-file dialog; resolves with the full path of the chosen file. */
  saveFile(args: SaveFileArgs): Promise<string>;
  /** Shows the folder dialog; resolves with the chosen folder's full path, ending with "\". */
  selFolder(args: SelFolderArgs): Promise<string>;
}

/** Files on disk and in the app's payload. */
export interface TwkFiles {
  /** Whether a file (not a folder) exists at the path. */
  fileExists(args: FilePathArgs): Promise<boolean>;
  /** Deletes the file; resolves with whether it was deleted. */
  deleteFile(args: FilePathArgs): Promise<boolean>;
  /**
   * Writes text as a UTF-8 file with byte-order mark and CR LF line ends,
   * creating missing folders. Resolves with true; rejects with the error text.
   */
  writeTextFile(args: WriteTextFileArgs): Promise<boolean>;
  /**
   * Copies a file of the app's content out of the payload to disk. Resolves
   * with true; rejects with "File not found" or the error text.
   */
  extractFile(args: ExtractFileArgs): Promise<boolean>;
}

/** Folders and the user's standard folders. Folder paths end with "\". */
export interface TwkFolders {
  /** Whether a folder exists at the path. */
  dirExists(args: DirPathArgs): Promise<boolean>;
  /** Creates the folder (its parent must exist); resolves with whether it exists afterwards. */
  createDir(args: DirPathArgs): Promise<boolean>;
  /** Deletes the folder with everything in it, without asking; resolves with whether it worked. */
  deleteDir(args: DirPathArgs): Promise<boolean>;
  /**
   * Lists the full paths of the files whose names match the mask. Rejects with
   * "The specified folder does not exist." when the folder is missing.
   */
  listFiles(args: ListFilesArgs): Promise<string[]>;
  /** The user's folder for temporary files. */
  getTempDir(): Promise<string>;
  /** The user's documents folder. */
  getUserDocumentsDir(): Promise<string>;
  /** The user's desktop folder. */
  getUserDesktopDir(): Promise<string>;
  /** The folder of the app's executable. */
  getAppExecutableDir(): Promise<string>;
  /** The user's roaming application-data folder. */
  getAppDataDir(): Promise<string>;
}

/** The app as a whole. */
export interface TwkApp {
  /**
   * Allows the main window to close and closes it. Use it in
   * `events.onCloseQuery` to agree to a close request. Never settles.
   */
  close(): Promise<never>;
  /** Whether the main window is in full-screen mode. */
  inFullscreen(): Promise<boolean>;
  /** Shows the main window full screen (no border, maximized). Never settles. */
  enterFullscreen(): Promise<never>;
  /** Leaves full-screen mode and restores the configured border. Never settles. */
  exitFullscreen(): Promise<never>;
  /** The executable's path followed by the command-line arguments. */
  getArgs(): Promise<string[]>;
  /** Opens an address in the browser. Resolves with true at once. */
  navigate(args: NavigateArgs): Promise<boolean>;
}

/** The main window. */
export interface TwkWindow {
  /** "ontop" when the window stays above other windows, else "normal". */
  getStyle(): Promise<string>;
  /** Keeps the window above other windows ("ontop") or not. Resolves with true. */
  setStyle(args: SetStyleArgs): Promise<boolean>;
  /** "normal", "minimized" or "maximized". */
  getState(): Promise<string>;
  /**
   * Restores, minimizes or maximizes the window; while the tray icon is shown,
   * "minimized" hides the window. Resolves with true.
   */
  setState(args: SetStateArgs): Promise<boolean>;
  /** The window title. */
  getTitle(): Promise<string>;
  /** Sets the window title. Resolves with true. */
  setTitle(args: SetTitleArgs): Promise<boolean>;
  /** The page zoom factor as decimal text, for example "1.25". */
  getZoom(): Promise<string>;
  /** Sets the page zoom; resolves with false (and resets to 100 %) when the factor cannot be read. */
  setZoom(args: SetZoomArgs): Promise<boolean>;
  /** Position and size of the window in pixels. */
  getSize(): Promise<WindowRect>;
  /** Moves and resizes the window; members left out keep their value. Resolves with true. */
  setSize(args: SetSizeArgs): Promise<boolean>;
  /** Border name: "none", "single", "sizeable", "dialog", "toolwindow" or "sizetoolwindow". */
  getBorder(): Promise<string>;
  /** Changes the window border. Never settles (rejects only a border that is no text). */
  setBorder(args: SetBorderArgs): Promise<never>;
}

/** Programs, commands and the file manager. */
export interface TwkShell {
  /** Opens a program or document without waiting for it. Rejects with the system's message. */
  execute(args: ExecuteArgs): Promise<boolean>;
  /** Shows a file or folder in the file manager. Rejects with the system's message. */
  explore(args: ExploreArgs): Promise<boolean>;
  /**
   * Runs a command, waits for it to end and resolves with its output
   * (standard output and standard error together). The app does not respond
   * while the command runs.
   */
  command(args: CommandArgs): Promise<string>;
  /** Titles of all top-level windows of the desktop. */
  windows(): Promise<string[]>;
}

/** Themes of the app's native user interface. */
export interface TwkThemes {
  /** Name of the active theme. */
  getTheme(): Promise<string>;
  /** Names of the available themes, sorted. */
  getThemes(): Promise<string[]>;
  /** Activates a theme; resolves with whether it is active afterwards. */
  setTheme(args: SetThemeArgs): Promise<boolean>;
}

/** Base64 data. */
export interface TwkBase64 {
  /** Decodes Base64 text into a file, creating missing folders. Resolves with true; rejects with the error text. */
  decodeToFile(args: DecodeToFileArgs): Promise<boolean>;
}

/** The computer and the desktop. */
export interface TwkSystem {
  /** Logs the user off at once, closing other applications without asking. */
  logoff(): Promise<boolean>;
  /** Restarts the computer at once, closing other applications without asking. */
  reboot(): Promise<boolean>;
  /** Shuts the computer down at once, closing other applications without asking. */
  shutdown(): Promise<boolean>;
  /**
   * Network adapters as "kind,AA:BB:CC:DD:EE:FF", where kind is "E" (Ethernet),
   * "W" (wireless) or "U" (other).
   */
  macAddresses(): Promise<string[]>;
  /**
   * Shows a desktop notification; resolves with false when the desktop offers
   * no notification service. A click on it raises `events.onNotificationClick`.
   */
  notification(args: NotificationArgs): Promise<boolean>;
}

/** Menu bar of the main window, or the pop-up menu of the tray icon. */
export interface TwkMenu {
  /**
   * Builds the menu from JSON text. Clicks raise the menu's click event with
   * the item's id. Rejects with "Missing menu items", "Wrong menu items JSON"
   * or "Wrong menu item JSON".
   */
  setItems(args: SetMenuItemsArgs): Promise<boolean>;
  /**
   * Changes the first item with the given id. Resolves with true, also when no
   * item has that id; rejects with "Missing item ID", "Wrong item ID" or
   * "No menu items".
   */
  updateItem(args: UpdateMenuItemArgs): Promise<boolean>;
}

/** Text values in the current user's registry. */
export interface TwkRegistry {
  /** Stores a text value, creating the key; resolves with whether it was written. */
  writeValue(args: RegistryWriteArgs): Promise<boolean>;
  /** Reads a text value; resolves with "" when the key or value does not exist. */
  readValue(args: RegistryValueArgs): Promise<string>;
  /** Whether the value exists. */
  valueExist(args: RegistryValueArgs): Promise<boolean>;
  /** Deletes the value; resolves with whether it was deleted. */
  deleteValue(args: RegistryValueArgs): Promise<boolean>;
  /** Whether the key exists. */
  keyExist(args: RegistryKeyArgs): Promise<boolean>;
  /** Deletes the key with all its subkeys; resolves with whether it was deleted. */
  deleteKey(args: RegistryKeyArgs): Promise<boolean>;
}

/** The app's icon in the notification area, with its pop-up menu. */
export interface TwkTrayMenu extends TwkMenu {
  /** Shows the tray icon. A click on it raises `events.onTrayIconClick`. */
  showIcon(): Promise<boolean>;
  /** Hides the tray icon. */
  hideIcon(): Promise<boolean>;
}

/**
 * Events raised by the runtime. Replace a handler by assigning your own
 * function, for example `twk.events.onTrayIconClick = () => { ... }`.
 */
export interface TwkEvents {
  /**
   * The user or the system asks the main window to close. The window stays
   * open until the page calls `twk.app.close()`; the default handler does so
   * at once. A handler that asks the user first may call it later, or never.
   */
  onCloseQuery(): void;
  /** A main-menu item was clicked; `itemId` is its id in decimal. */
  onMainMenuItemClick(itemId: string): void;
  /** A tray-menu item was clicked; `itemId` is its id in decimal. */
  onTrayMenuItemClick(itemId: string): void;
  /** The tray icon was clicked with the primary mouse button. */
  onTrayIconClick(): void;
  /** A notification shown by `system.notification` was clicked; `notifName` is its name. */
  onNotificationClick(notifName: string): void;
}

/** The bridge object `window.twk`. */
export interface Twk {
  /**
   * Posts a raw call with its function number and argument object. The
   * group methods below are shortcuts for it.
   */
  call<T = unknown>(funcID: number, args: object): Promise<T>;
  /** Version of the runtime, for example "2025.1". Call it as `twk.hello()`. */
  hello(this: Twk): Promise<string>;
  /** True when the page runs inside a packaged app. Call it as `twk.isRuntime()`. */
  isRuntime(this: Twk): Promise<boolean>;
  dialogs: TwkDialogs;
  files: TwkFiles;
  folders: TwkFolders;
  app: TwkApp;
  window: TwkWindow;
  shell: TwkShell;
  themes: TwkThemes;
  base64: TwkBase64;
  system: TwkSystem;
  mainMenu: TwkMenu;
  registry: TwkRegistry;
  trayMenu: TwkTrayMenu;
  events: TwkEvents;
}

declare global {
  interface Window {
    /** Bridge to the native services of the packaged app. */
    twk: Twk;
  }
  /** Bridge to the native services of the packaged app. */
  var twk: Twk;
}
