// @ts-check
/// <reference path="../types/twk.d.ts" />
// The page's script: it asks the runtime a few things through the bridge
// window.twk. Every call returns a promise.

/**
 * Shows a call's answer in the element with the given id.
 * @param {string} id
 * @param {Promise<unknown>} answer
 * @param {(value: any) => string} [format]
 */
async function show(id, answer, format = String) {
  const element = /** @type {HTMLElement} */ (document.getElementById(id));
  try {
    element.textContent = format(await answer);
  } catch (error) {
    element.textContent = "failed: " + error;
    element.classList.add("error");
  }
}

function start() {
  show("version", twk.hello());
  show("runtime", twk.isRuntime(), (yes) => (yes ? "yes" : "no"));
  show("app-dir", twk.folders.getAppExecutableDir());
  show("data-dir", twk.folders.getAppDataDir());

  const button = /** @type {HTMLButtonElement} */ (document.getElementById("greet"));
  button.addEventListener("click", async () => {
    const version = await twk.hello();
    const greeting = /** @type {HTMLElement} */ (document.getElementById("greeting"));
    greeting.textContent = "Hello from runtime " + version + "!";
  });
}

start();
