"use strict";

// Tells the Purlnote bridge (a native-messaging host) the address and title of the active
// tab in the browser's last focused window, whenever that may have changed. The bridge
// serves it to Purlnote; it ends when the port closes, so the port is kept open and
// reopened with a back-off when the bridge goes away.
//
// The toolbar button and the page's context-menu item "Note this page in Purlnote" send the
// tab to the bridge as an add request, which starts `purlnote --add`; when that fails, the
// button shows a badge and says why in its title.

const NATIVE_HOST = "@HOST_NAME@";

const RETRY_FIRST_MS = 1000;
const RETRY_MAX_MS = 60000;
// A connection that lived this long was healthy: the next loss retries quickly again.
const HEALTHY_CONNECTION_MS = 60000;
// Characters of an address or title in one report: even fully escaped, both fit in 64 KiB.
const REPORT_TEXT_LIMIT = 4096;

const ADD_MENU_ID = "purlnote-add";
const PROBLEM_BADGE = "!";
const PROBLEM_BADGE_COLOR = "#c62828";
// Pages an extension may read and a note can be kept for. The browser's own pages and its
// add-on stores are closed to extensions: there the button and the menu item are disabled.
const NOTEABLE_SCHEMES = ["http:", "https:", "file:"];
const STORE_HOSTS = ["chromewebstore.google.com", "addons.mozilla.org", "microsoftedge.microsoft.com"];
const OLD_STORE = { host: "chrome.google.com", path: "/webstore" };

const api = typeof browser !== "undefined" ? browser : chrome;
// Firefox has both names; Chromium only the second.
const menus = api.menus || api.contextMenus;

// The texts a user sees, from _locales in the browser's language (English where it has none).
function text(name) {
  return api.i18n.getMessage(name);
}

const ACTION_TITLE = text("actionTitle");

let port = null;
let connectedAt = 0;
let retryMs = RETRY_FIRST_MS;
let retryTimer = null;
// The report last posted on the current port, as JSON text, to skip repeats.
let lastSent = null;
// Reports run one after the other, so an older query cannot overtake a newer one.
let queue = Promise.resolve();
// Tabs whose add request the bridge has not answered yet, oldest first: it answers in order.
let pendingAdds = [];

function connect() {
  retryTimer = null;
  try {
    port = api.runtime.connectNative(NATIVE_HOST);
  } catch (error) {
    console.warn("Purlnote: cannot start the bridge:", error);
    port = null;
    scheduleReconnect();
    return;
  }
  connectedAt = Date.now();
  lastSent = null;
  port.onMessage.addListener(onBridgeMessage);
  port.onDisconnect.addListener(onBridgeGone);
  report();
}

function onBridgeGone(gone) {
  // Reading the error marks it as handled in Chromium.
  const error = (api.runtime && api.runtime.lastError) || gone.error;
  if (error)
    console.warn("Purlnote: bridge ended:", error.message || error);
  if (gone === port) {
    port = null;
    const why = text("bridgeEnded") + (error ? ": " + (error.message || error) : "");
    for (const tabId of pendingAdds.splice(0))
      showProblem(tabId, why);
  }
  if (Date.now() - connectedAt >= HEALTHY_CONNECTION_MS)
    retryMs = RETRY_FIRST_MS;
  scheduleReconnect();
}

function scheduleReconnect() {
  if (retryTimer !== null)
    return;
  retryTimer = setTimeout(connect, retryMs);
  retryMs = Math.min(retryMs * 2, RETRY_MAX_MS);
}

async function activeTab() {
  const tabs = await api.tabs.query({ active: true, lastFocusedWindow: true });
  return tabs[0];
}

async function sendActiveTab() {
  if (port === null)
    return;
  const tab = await activeTab();
  if (!tab || typeof tab.url !== "string")
    return;
  // Cut so that a report always fits the host's frame limit (64 KiB); a stored link is far
  // shorter, so a cut address can never match one by accident.
  const message = {
    url: tab.url.slice(0, REPORT_TEXT_LIMIT),
    title: typeof tab.title === "string" ? tab.title.slice(0, REPORT_TEXT_LIMIT) : "",
  };
  const text = JSON.stringify(message);
  if (port === null || text === lastSent)
    return;
  port.postMessage(message);
  lastSent = text;
}

// For calls on a tab that may have closed meanwhile: nothing to do about their failure.
function quietly(promise) {
  if (promise && typeof promise.catch === "function")
    promise.catch(() => {});
}

function isNoteable(url) {
  let page;
  try {
    page = new URL(url);
  } catch (error) {
    return false;
  }
  if (!NOTEABLE_SCHEMES.includes(page.protocol) || STORE_HOSTS.includes(page.hostname))
    return false;
  return !(page.hostname === OLD_STORE.host && page.pathname.startsWith(OLD_STORE.path));
}

// What the bridge turns into `purlnote --add URL --title TITLE`; it cuts both to Purlnote's widths.
function addMessage(tab) {
  return {
    command: "add",
    url: tab.url.slice(0, REPORT_TEXT_LIMIT),
    title: typeof tab.title === "string" ? tab.title.slice(0, REPORT_TEXT_LIMIT) : "",
  };
}

function showProblem(tabId, why) {
  quietly(api.action.setBadgeBackgroundColor({ tabId, color: PROBLEM_BADGE_COLOR }));
  quietly(api.action.setBadgeText({ tabId, text: PROBLEM_BADGE }));
  quietly(api.action.setTitle({ tabId, title: ACTION_TITLE + " \u2014 " + why }));
}

function clearProblem(tabId) {
  quietly(api.action.setBadgeText({ tabId, text: "" }));
  quietly(api.action.setTitle({ tabId, title: ACTION_TITLE }));
}

// The handler of the toolbar button and of the menu item.
function noteTab(tab) {
  if (!tab || typeof tab.url !== "string" || !isNoteable(tab.url))
    return;
  if (port === null) {
    clearTimeout(retryTimer);
    connect();
  }
  if (port === null) {
    showProblem(tab.id, text("bridgeCannotStart"));
    return;
  }
  pendingAdds.push(tab.id);
  port.postMessage(addMessage(tab));
}

function onBridgeMessage(message) {
  if (message && message.state === "added") {
    clearProblem(pendingAdds.shift());
  } else if (message && message.state === "add-failed") {
    showProblem(pendingAdds.shift(), String(message.detail || text("purlnoteNotStarted")));
  } else {
    console.info("Purlnote bridge:", message);
  }
}

function updateAction(tab) {
  if (!tab || tab.id === undefined)
    return;
  const noteable = typeof tab.url === "string" && isNoteable(tab.url);
  quietly(noteable ? api.action.enable(tab.id) : api.action.disable(tab.id));
  if (tab.active)
    quietly(menus.update(ADD_MENU_ID, { enabled: noteable }));
}

async function updateActiveAction() {
  updateAction(await activeTab());
}

function report() {
  queue = queue.then(sendActiveTab).catch((error) => console.warn("Purlnote: report failed:", error));
}

api.tabs.onActivated.addListener(() => {
  report();
  quietly(updateActiveAction());
});
api.tabs.onUpdated.addListener((tabId, change, tab) => {
  if ("url" in change)
    updateAction(tab);
  if (tab.active && ("url" in change || "title" in change))
    report();
});
api.tabs.onReplaced.addListener(() => {
  report();
  quietly(updateActiveAction());
});
api.windows.onFocusChanged.addListener((windowId) => {
  if (windowId !== api.windows.WINDOW_ID_NONE) {
    report();
    quietly(updateActiveAction());
  }
});

api.action.onClicked.addListener(noteTab);
menus.onClicked.addListener((info, tab) => {
  if (info.menuItemId === ADD_MENU_ID)
    noteTab(tab);
});
// Made anew at each start: a menu item outlives the script in some browsers and not in others.
menus.removeAll().then(() => {
  menus.create({ id: ADD_MENU_ID, title: ACTION_TITLE, contexts: ["page"] }, () => {
    void api.runtime.lastError;
    quietly(updateActiveAction());
  });
});
quietly(api.tabs.query({}).then((tabs) => tabs.forEach(updateAction)));

connect();
